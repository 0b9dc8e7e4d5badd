// ziggurat-tex info FILE.dds: the header, pixel format, levels and faces of
// an image, and whether the file holds the data its header announces.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "textures/dds_image.h"
#include "tools/tex/tex_commands.h"

namespace {

// Reports on one DDS file: it reads the magic and header into a fixed buffer, measures the file,
// and prints the raw header fields before DescribeDdsLayout judges them. Levels, faces and palette
// are printed from the resulting layout, so a malformed header still gets its raw fields shown and
// then ends in an error. The last step compares the bytes behind the header with what the layout
// needs. The text helpers only format values and touch no file.
std::string FourCCText(DWORD code) {
    std::string text;
    for (int b = 0; b < 4; ++b) {
        const char c = static_cast<char>(code >> (8 * b));
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

std::string FormatText(const DDPIXELFORMAT& pf) {
    char text[160];
    // The first matching flag wins, so a palettised format that also sets DDPF_RGB is still called
    // palettised.
    const char* kind = (pf.dwFlags & DDPF_PALETTEINDEXED4)  ? "palettised, 16 colours, "
                       : (pf.dwFlags & DDPF_PALETTEINDEXED8) ? "palettised, 256 colours, "
                       : (pf.dwFlags & DDPF_LUMINANCE)       ? "luminance "
                       : (pf.dwFlags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) ? "bump map "
                       : (pf.dwFlags & DDPF_RGB)             ? "RGB "
                                                             : "";
    if (pf.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) {
        std::snprintf(text, sizeof(text), "%s%u bits", kind, (pf.dwFlags & DDPF_PALETTEINDEXED4) ? 4u : 8u);
    } else if (pf.dwFlags & DDPF_FOURCC) {
        std::snprintf(text, sizeof(text), "FOURCC %s (0x%08X)", FourCCText(pf.dwFourCC).c_str(), pf.dwFourCC);
    } else {
        // The alpha mask is shown as 0 unless DDPF_ALPHAPIXELS is set, because the field has no
        // meaning without that flag.
        std::snprintf(text, sizeof(text), "%s%u bits, masks R 0x%08X G 0x%08X B 0x%08X A 0x%08X", kind,
                      pf.dwRGBBitCount, pf.dwRBitMask, pf.dwGBitMask,
                      pf.dwBBitMask, (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0u);
    }
    return text;
}

std::string FacesText(const DdsLayout& layout) {
    if (!layout.cube) return "1 (plain texture)";
    // The names must stay in the order of DdsCubeFaces, as one index serves both tables.
    static const char* names[6] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    std::string text = std::to_string(layout.faces) + " (cube map:";
    for (int f = 0; f < 6; ++f)
        if (layout.faceMask & DdsCubeFaces[f]) text += std::string(" ") + names[f];
    return text + ")";
}

const char* ProblemText(DdsProblem problem) {
    switch (problem) {
    case DdsProblem::BadSize: return "width or height is 0 or larger than 16384";
    case DdsProblem::BadMipCount: return "the mipmap count is 0 or larger than the full chain";
    case DdsProblem::Volume: return "volume textures are not supported";
    case DdsProblem::UnsupportedFormat: return "the pixel format is none that a surface can hold";
    default: return "";
    }
}

}  // namespace

int RunInfo(const Arguments& args) {
    if (args.size() != 1) return ToolError("usage: ziggurat-tex info FILE.dds");
    const std::string& path = args[0];
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return ToolError("cannot open '" + path + "'");
    unsigned char bytes[DDS_DATA_OFFSET];
    const size_t got = std::fread(bytes, 1, sizeof(bytes), file);
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fclose(file);
    // The count is tested first because bytes past it are uninitialised. The top byte is widened
    // to DWORD before its shift, since shifting it as an int could reach the sign bit.
    if (got < 4 || (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24) != DDS_MAGIC)
        return ToolError("'" + path + "' is not a DDS file (no \"DDS \" magic)");
    if (got < DDS_DATA_OFFSET) return ToolError("'" + path + "' is too short for a DDS header");

    DdsHeader h{};
    // The header begins after the 4-byte magic.
    DecodeDdsHeader(bytes + 4, &h);
    std::printf("File:        %s (%ld bytes)\n", path.c_str(), length);
    std::printf("Size:        %u x %u\n", h.width, h.height);
    std::printf("Format:      %s\n", FormatText(h.pixelFormat).c_str());
    std::printf("Header:      flags 0x%08X, pitch/linear size %u, mipmap count %u\n", h.flags,
                h.pitchOrLinearSize, h.mipMapCount);
    std::printf("Caps:        0x%08X 0x%08X\n", h.caps.dwCaps, h.caps.dwCaps2);

    DdsLayout layout;
    const DdsProblem problem = DescribeDdsLayout(h, &layout);
    if (problem != DdsProblem::None) return ToolError("'" + path + "' is malformed: " + ProblemText(problem));
    std::printf("Levels:      %u\n", layout.levels);
    for (DWORD level = 0; level < layout.levels; ++level)
        std::printf("  level %-2u   %u x %u, %" PRIu64 " bytes\n", level, layout.LevelWidth(level),
                    layout.LevelHeight(level), layout.LevelBytes(level));
    std::printf("Faces:       %s\n", FacesText(layout).c_str());
    if (layout.paletteBytes) std::printf("Palette:     %" PRIu64 " entries before the first level\n", layout.paletteBytes / 4);
    // A file with nothing behind its header holds 0 bytes, without the subtraction wrapping. With
    // a 128-byte offset, a file of 1100 bytes holds 972, so 1000 announced bytes make it
    // truncated; surplus bytes are accepted.
    const uint64_t held = length > DDS_DATA_OFFSET ? static_cast<uint64_t>(length) - DDS_DATA_OFFSET : 0;
    const uint64_t announced = layout.paletteBytes + layout.totalBytes;
    std::printf("Data:        %" PRIu64 " bytes announced, %" PRIu64 " held\n", announced, held);
    if (held < announced) return ToolError("'" + path + "' is truncated");
    return 0;
}

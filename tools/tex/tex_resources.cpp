// ziggurat-tex resources, extract NAME OUT and info FILE.dds: the images the
// program carries, and the header, format, levels and faces of a DDS file.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "platform/resources.h"
#include "platform/whole_file.h"
#include "platform/win32.h"
#include "textures/dds_image.h"
#include "tools/tex/tex_commands.h"

namespace {

// Serves three subcommands: listing the images registered in the program, copying one of them out,
// and describing a DDS file. Listing and extraction work on resource bytes in memory, and
// extraction converts to PNG when the output's name asks for it. Info loads the whole file, hands
// pictures that are not DDS to PictureInfo, prints the header and layout, and lets JudgeDdsImage
// decide the exit code. The Run functions at the end check the argument count and pass the strings
// on.
uint32_t U16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
// Little-endian whatever the host: the bytes 44 44 53 20 give 0x20534444. U16 returns an unsigned
// value, so the shift by 16 cannot run into a sign bit. The caller must have checked that four
// bytes exist.
uint32_t U32(const unsigned char* p) { return U16(p) | (U16(p + 2) << 16); }

std::string NameText(const char* name) {
    // An integer identifier is a small number stored in the pointer itself, so it must be
    // recognised before the name is read as a string; 101 becomes "#101".
    if (IS_INTRESOURCE(name)) {
        // Appended rather than written "#" + std::to_string(...): GCC 12 at -O3
        // warns falsely (-Wrestrict) inside the inlined operator+ of that form.
        std::string text = "#";
        text += std::to_string(reinterpret_cast<uintptr_t>(name));
        return text;
    }
    return name;
}

std::string TypeText(const char* type) {
    // The predefined types are integer identifiers too, so comparing pointers is enough. Without
    // these tests NameText would print them as "#" and a number. A string type such as "DDS" falls
    // through to its own text.
    if (type == RT_BITMAP) return "BITMAP";
    if (type == RT_GROUP_ICON) return "ICON";
    return NameText(type);
}

std::string FourCCText(DWORD code) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        // Takes the lowest byte first, which is the order the characters have in the file.
        char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

// The pixel format in a few words: "DXT1", "32-bit", "8-bit palettised", ...
std::string FormatWords(const DdsLayout& layout) {
    const std::string bits = std::to_string(layout.bitsPerPixel) + "-bit";
    switch (layout.kind) {
        case DdsKind::Dxt:
        case DdsKind::Yuv:
        // These kinds are named by their four-character code, which says more than the bit count
        // does.
        case DdsKind::Raw0888: return FourCCText(layout.fourCC);
        case DdsKind::Palette4:
        case DdsKind::Palette8: return bits + " palettised";
        case DdsKind::Luminance: return bits + " luminance";
        case DdsKind::BumpMap: return bits + " bump map";
        default: return bits;
    }
}

// A one-line description of a DDS or BMP picture held in memory.
std::string Describe(const unsigned char* data, size_t size) {
    char text[160];
    // The size is tested before the magic is read, and it covers the whole header that
    // DecodeDdsHeader is given.
    if (size >= DDS_DATA_OFFSET && U32(data) == DDS_MAGIC) {
        DdsHeader header;
        DecodeDdsHeader(data + 4, &header);
        DdsLayout layout;
        if (DescribeDdsLayout(header, &layout) != DdsProblem::None) return "DDS (unreadable header)";
        std::string format = FormatWords(layout);
        std::snprintf(text, sizeof text, "DDS %ux%u %s, %u level%s%s", layout.width, layout.height, format.c_str(),
                      layout.levels, layout.levels == 1 ? "" : "s", layout.cube ? ", cube map" : "");
        return text;
    }
    // 54 bytes are the 14-byte file header and the 40-byte info header, enough for the fields read
    // here: width at 18, height at 22, bits per pixel at 28. Width and height are signed because a
    // top-down BMP stores a negative height.
    if (size >= 54 && data[0] == 'B' && data[1] == 'M') {
        std::snprintf(text, sizeof text, "BMP %dx%d %u-bit", static_cast<int32_t>(U32(data + 18)),
                      static_cast<int32_t>(U32(data + 22)), U16(data + 28));
        return text;
    }
    return "data";
}

int ListResources() {
    std::vector<zg::ResourceEntry> all = zg::RegisteredResources();
    // An empty list counts as a failure, with exit code 1, so a script can tell it from a
    // successful listing.
    if (all.empty()) {
        std::fprintf(stderr, "ziggurat-tex: this program carries no images\n");
        return 1;
    }
    for (const zg::ResourceEntry& e : all)
        std::printf("%-22s %-7s %9zu  %s\n", NameText(e.name).c_str(), TypeText(e.type).c_str(), e.size,
                    Describe(e.data, e.size).c_str());
    return 0;
}

bool WriteFile(const char* path, const void* data, size_t size, std::string* error) {
    return zg::WriteWholeFile(path, data, size, error);
}

// The top level of an image as a PNG file: a bitmap (or the icon) through
// the platform's BMP reader, a DDS image written to a temporary file and read
// back as decode reads it.
int ExtractAsPng(const char* name, const void* data, size_t size, const char* out) {
    Texels image;
    std::string error;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The choice goes by the leading bytes and not by the resource type, so data starting with
    // "BM" takes this path whichever type it was found under.
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        zg::picture::Picture picture;
        if (!zg::picture::DecodeBmp(bytes, size, &picture, &error))
            return ToolError(std::string("cannot read the image ") + name + ": " + error);
        image.width = picture.width;
        image.height = picture.height;
        // Stepping by four with i + 3 inside the bound reads complete RGBA pixels and skips alpha.
        // The texels are packed as 0xRRGGBB, the form WritePicture takes.
        for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
            image.rgb.push_back(unsigned(picture.rgba[i]) << 16 | unsigned(picture.rgba[i + 1]) << 8 | picture.rgba[i + 2]);
    } else {
        char temporary[] = "/tmp/ziggurat-tex-XXXXXX";
        const int fd = mkstemp(temporary);
        if (fd < 0) return ToolError("cannot make a temporary file");
        close(fd);
        ToolDevice tool;
        // The order matters: the loader needs a working device and a file already written. The
        // chain stops at the first failure, and a device that is not ready leaves the error empty,
        // which is why the message below allows for that.
        const bool read = tool.Ready() && WriteFile(temporary, data, size, &error) && LoadImageTexels(tool, temporary, 0, &image, &error);
        // Deleted before the result is looked at, so success and failure both leave no temporary
        // file behind.
        std::remove(temporary);
        if (!read) return ToolError(std::string("cannot read the image ") + name + (error.empty() ? "" : ": " + error));
    }
    // Extract comes here only for names ending in ".png", so WritePicture takes its PNG branch.
    if (!WritePicture(out, image.width, image.height, image.rgb, &error)) return ToolError(error);
    std::printf("%s: %d x %d written to %s\n", name, image.width, image.height, out);
    return 0;
}

int Extract(const char* name, const char* out) {
    HMODULE module = GetModuleHandleA(nullptr);
    // A plain number names an integer identifier, as "#101" does.
    std::string wanted = name;
    // FindResourceA reads "#101" as the integer identifier 101, while a bare "101" would be looked
    // up as a string name. An empty name is left alone.
    if (!wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos) wanted = "#" + wanted;
    const char* const types[] = {"DDS", RT_BITMAP, RT_GROUP_ICON};
    // The types are tried in this order and the first match ends the search, so a name present
    // both as "DDS" and as a bitmap yields the DDS image.
    for (const char* type : types) {
        HRSRC resource = FindResourceA(module, wanted.c_str(), type);
        if (resource == nullptr) continue;
        // The pointer refers to the module's own resource data, so it is not freed here.
        const void* data = LockResource(LoadResource(module, resource));
        DWORD size = SizeofResource(module, resource);
        if (data != nullptr && WritesPng(out)) return ExtractAsPng(name, data, size, out);
        // Preset for the case where the data cannot be locked, since WriteFile is then not called
        // and sets no message.
        std::string error = "cannot read the image " + wanted;
        // Without a ".png" name the resource's bytes are written unchanged, whatever ending the
        // output has.
        if (data == nullptr || !WriteFile(out, data, size, &error)) {
            std::fprintf(stderr, "ziggurat-tex: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s: %lu bytes written to %s\n", name, static_cast<unsigned long>(size), out);
        return 0;
    }
    std::fprintf(stderr, "ziggurat-tex: no image named %s (see: ziggurat-tex resources)\n", name);
    return 1;
}

int Info(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "ziggurat-tex: cannot open %s\n", path);
        return 1;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    // The DDS magic is tested first, so a DDS file is described as such whatever its name; the
    // picture test opens the file a second time.
    if ((bytes.size() < 4 || U32(bytes.data()) != DDS_MAGIC) && IsPictureFile(path)) return PictureInfo(path);
    if (bytes.size() < 4 || U32(bytes.data()) != DDS_MAGIC) {
        std::fprintf(stderr, "ziggurat-tex: %s is not a DDS file\n", path);
        return 1;
    }
    // This test also protects the subtraction of DDS_DATA_OFFSET further down from wrapping.
    if (bytes.size() < DDS_DATA_OFFSET) {
        std::fprintf(stderr, "ziggurat-tex: %s is truncated: %zu bytes, the header alone takes 128\n", path,
                     bytes.size());
        return 1;
    }
    DdsHeader h;
    DecodeDdsHeader(bytes.data() + 4, &h);
    std::printf("%s: %zu bytes\n", path, bytes.size());
    std::printf("  dwSize %u  dwFlags 0x%X  dwHeight %u  dwWidth %u  pitch/linear size %u  dwDepth %u\n", h.size,
                h.flags, h.height, h.width, h.pitchOrLinearSize, h.depth);
    std::printf("  dwMipMapCount %u  dwCaps 0x%X  dwCaps2 0x%X\n", h.mipMapCount, h.caps.dwCaps, h.caps.dwCaps2);
    const DDPIXELFORMAT& pf = h.pixelFormat;
    std::printf("  pixel format: dwFlags 0x%X  dwFourCC 0x%08X (%s)  bits %u  masks R 0x%X G 0x%X B 0x%X A 0x%X\n",
                pf.dwFlags, pf.dwFourCC, FourCCText(pf.dwFourCC).c_str(), pf.dwRGBBitCount, pf.dwRBitMask,
                pf.dwGBitMask, pf.dwBBitMask, pf.dwRGBAlphaBitMask);
    // The layout when the header describes one (shown for a truncated file
    // too), then the verdict every reader gives.
    DdsLayout layout;
    if (DescribeDdsLayout(h, &layout) == DdsProblem::None) {
        std::printf("  format %s, %ux%u, %u level%s, %u face%s%s\n", FormatWords(layout).c_str(), layout.width,
                    layout.height, layout.levels, layout.levels == 1 ? "" : "s", layout.faces,
                    layout.faces == 1 ? "" : "s", layout.cube ? " (cube map)" : "");
        for (DWORD level = 0; level < layout.levels; ++level)
            std::printf("  level %2u: %5u x %-5u %10llu bytes\n", level, layout.LevelWidth(level),
                        layout.LevelHeight(level), static_cast<unsigned long long>(layout.LevelBytes(level)));
        // An entry takes 4 bytes, so a 64-byte palette is reported as 16 entries.
        if (layout.paletteBytes)
            std::printf("  palette: %llu entries before the first level\n",
                        static_cast<unsigned long long>(layout.paletteBytes / 4));
    }
    DdsFault fault;
    // The verdict needs the number of bytes behind the header, which the layout alone does not
    // know. A refused file has its description on standard output by now; the reason goes to
    // standard error and the exit code is 1.
    if (JudgeDdsImage(h, bytes.size() - DDS_DATA_OFFSET, &layout, &fault) != DdsProblem::None) {
        std::fprintf(stderr, "ziggurat-tex: '%s' is refused: %s\n", path, fault.Text().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int RunResources(const Arguments& args) {
    // Usage errors pass 2 to ToolError, setting them apart from the failures above that return 1.
    if (!args.empty()) return ToolError("usage: ziggurat-tex resources", 2);
    return ListResources();
}

int RunExtract(const Arguments& args) {
    // The arguments do not include the subcommand's own name, so NAME and OUT are exactly two.
    if (args.size() != 2) return ToolError("usage: ziggurat-tex extract NAME OUT", 2);
    return Extract(args[0].c_str(), args[1].c_str());
}

int RunInfo(const Arguments& args) {
    if (args.size() != 1) return ToolError("usage: ziggurat-tex info FILE.dds", 2);
    return Info(args[0].c_str());
}

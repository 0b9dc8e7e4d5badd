// Decoding of DDS headers and the layout of the data behind them.
#include "textures/dds_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

// Turns the 124 header bytes into a DdsHeader and back, fills a DirectDraw surface description
// from one, and works out how the data behind the header splits into palette, faces and levels.
// Control runs from JudgeDdsImage into DescribeDdsLayout, which tests sides, volume bit, caps,
// pixel format, level count and cube shape in that order and then adds up the level sizes.
// JudgeDdsImage compares that sum with the bytes at hand. The first test that fails ends the work
// and records field, value and reason in the caller's DdsFault. No state is kept between calls.
const DWORD DdsCubeFaces[6] = {DDSCAPS2_CUBEMAP_POSITIVEX, DDSCAPS2_CUBEMAP_NEGATIVEX,
                               DDSCAPS2_CUBEMAP_POSITIVEY, DDSCAPS2_CUBEMAP_NEGATIVEY,
                               DDSCAPS2_CUBEMAP_POSITIVEZ, DDSCAPS2_CUBEMAP_NEGATIVEZ};

namespace {

// Joins single bytes, lowest first, so neither the host's byte order nor the alignment of the
// buffer matters: 00 02 00 00 gives 0x200, that is 512. The casts matter because a bare byte
// promotes to signed int, and 0x80 or more shifted by 24 would reach the sign bit. The caller must
// make sure that offset + 3 lies inside the buffer.
DWORD Word(const unsigned char* bytes, size_t offset) {
    return static_cast<DWORD>(bytes[offset]) | static_cast<DWORD>(bytes[offset + 1]) << 8 |
           static_cast<DWORD>(bytes[offset + 2]) << 16 | static_cast<DWORD>(bytes[offset + 3]) << 24;
}

// Offsets below are from the start of the header (the byte after the magic).
DDPIXELFORMAT DecodePixelFormat(const unsigned char* bytes) {
    // These eight words fill bytes 72 to 103, between the last colour key and dwCaps at 104.
    // EncodeDdsHeader writes the same offsets, so both must change together.
    DDPIXELFORMAT format{};
    format.dwSize = Word(bytes, 72);
    format.dwFlags = Word(bytes, 76);
    format.dwFourCC = Word(bytes, 80);
    format.dwRGBBitCount = Word(bytes, 84);
    format.dwRBitMask = Word(bytes, 88);
    format.dwGBitMask = Word(bytes, 92);
    format.dwBBitMask = Word(bytes, 96);
    format.dwRGBAlphaBitMask = Word(bytes, 100);
    return format;
}

// The count is believed when its flag is set, and also without the flag when it is above 1: no
// flag and a count of 5 give 5 levels. The result is at least 1, so the size loop in
// DescribeDdsLayout runs at least once.
DWORD StoredLevels(const DdsHeader& header) {
    // A count of 0 (other tools write it with the count flag set) is one level.
    if ((header.flags & DDSD_MIPMAPCOUNT) || header.mipMapCount > 1)
        return header.mipMapCount == 0 ? 1 : header.mipMapCount;
    return 1;  // no count given: one level
}

// Counts the halvings until the longer side reaches 1. A 256x64 image has bit_width(256) = 9
// levels; in the last ones the shorter side stays at 1.
DWORD FullChainLevels(DWORD width, DWORD height) {
    return static_cast<DWORD>(std::bit_width(std::max(width, height)));  // 1 + floor(log2)
}

}  // namespace

// Looks at the code alone and not at DDPF_FOURCC, so callers that need the flag must test it
// themselves.
bool IsDxtFourCC(DWORD code) {
    return code == FOURCC_DXT1 || code == FOURCC_DXT2 || code == FOURCC_DXT3 || code == FOURCC_DXT4 ||
           code == FOURCC_DXT5;
}

// Reads bytes 0 to 123 without a length check, so the caller must hold all of them. Values are
// taken as they stand; judging them is left to DescribeDdsLayout.
void DecodeDdsHeader(const unsigned char* bytes, DdsHeader* header) {
    header->size = Word(bytes, 0);
    header->flags = Word(bytes, 4);
    header->height = Word(bytes, 8);
    header->width = Word(bytes, 12);
    header->pitchOrLinearSize = Word(bytes, 16);
    header->depth = Word(bytes, 20);
    header->mipMapCount = Word(bytes, 24);
    header->alphaBitDepth = Word(bytes, 28);
    header->reserved = Word(bytes, 32);
    header->surface = Word(bytes, 36);
    // A key is two words, eight bytes. Key 3 starts at 40 + 24 = 64 and ends at byte 71, just
    // before the pixel format.
    for (int k = 0; k < 4; ++k) {
        header->colourKeys[k].dwColorSpaceLowValue = Word(bytes, 40 + 8 * k);
        header->colourKeys[k].dwColorSpaceHighValue = Word(bytes, 44 + 8 * k);
    }
    header->pixelFormat = DecodePixelFormat(bytes);
    header->caps.dwCaps = Word(bytes, 104);
    header->caps.dwCaps2 = Word(bytes, 108);
    header->caps.dwCaps3 = Word(bytes, 112);
    header->caps.dwCaps4 = Word(bytes, 116);
    header->textureStage = Word(bytes, 120);
}

// The mirror of DecodeDdsHeader: 10 plain words, 8 for the colour keys, 8 for the pixel format, 4
// caps and the texture stage make 31 words, which is all 124 bytes. A header encoded here decodes
// to the same values.
void EncodeDdsHeader(const DdsHeader& h, unsigned char* bytes) {
    auto put = [bytes](size_t offset, DWORD value) {
        for (int b = 0; b < 4; ++b) bytes[offset + b] = static_cast<unsigned char>(value >> (8 * b));
    };
    std::memset(bytes, 0, DDS_HEADER_BYTES);
    // The array order is the file order, since element i lands at offset 4 * i; surface, at index
    // 9, lands at 36.
    const DWORD words[10] = {h.size,  h.flags,       h.height,        h.width,    h.pitchOrLinearSize,
                             h.depth, h.mipMapCount, h.alphaBitDepth, h.reserved, h.surface};
    for (int i = 0; i < 10; ++i) put(4 * i, words[i]);
    for (int k = 0; k < 4; ++k) {
        put(40 + 8 * k, h.colourKeys[k].dwColorSpaceLowValue);
        put(44 + 8 * k, h.colourKeys[k].dwColorSpaceHighValue);
    }
    const DDPIXELFORMAT& f = h.pixelFormat;
    const DWORD format[8] = {f.dwSize,     f.dwFlags,    f.dwFourCC,   f.dwRGBBitCount,
                             f.dwRBitMask, f.dwGBitMask, f.dwBBitMask, f.dwRGBAlphaBitMask};
    for (int i = 0; i < 8; ++i) put(72 + 4 * i, format[i]);
    put(104, h.caps.dwCaps);
    put(108, h.caps.dwCaps2);
    put(112, h.caps.dwCaps3);
    put(116, h.caps.dwCaps4);
    put(120, h.textureStage);
}

// Carries the header over unjudged, caps and flags included, so a caller has to settle memory
// placement and level count before it creates a surface from the result.
DDSURFACEDESC2 DdsHeaderToSurfaceDesc(const DdsHeader& header) {
    DDSURFACEDESC2 desc{};
    // The size word of the file is left aside, because DirectDraw refuses a description whose
    // dwSize is not one it knows.
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    desc.dwFlags = header.flags;
    desc.dwHeight = header.height;
    desc.dwWidth = header.width;
    // dwLinearSize shares its storage with lPitch; DDSD_PITCH or DDSD_LINEARSIZE in dwFlags tells
    // which of the two is meant.
    desc.dwLinearSize = header.pitchOrLinearSize;
    desc.dwDepth = header.depth;
    desc.dwMipMapCount = header.mipMapCount;
    desc.dwAlphaBitDepth = header.alphaBitDepth;
    desc.dwReserved = header.reserved;
    desc.lpSurface = nullptr;
    desc.ddckCKDestOverlay = header.colourKeys[0];
    desc.ddckCKDestBlt = header.colourKeys[1];
    desc.ddckCKSrcOverlay = header.colourKeys[2];
    desc.ddckCKSrcBlt = header.colourKeys[3];
    desc.ddpfPixelFormat = header.pixelFormat;
    desc.ddsCaps = header.caps;
    desc.dwTextureStage = header.textureStage;
    return desc;
}

// Halves once per level, rounding down and stopping at 1: a width of 5 gives 5, 2, 1, 1. Shifting
// a 32-bit value by 32 or more is undefined, so such levels take 0, which max lifts to 1.
DWORD DdsLayout::LevelWidth(DWORD level) const { return std::max<DWORD>(1, level < 32 ? width >> level : 0); }
DWORD DdsLayout::LevelHeight(DWORD level) const { return std::max<DWORD>(1, level < 32 ? height >> level : 0); }

// The sides are widened to 64 bits before they are multiplied. A 16384x16384 level at 32 bits
// takes 1 GiB, and six such faces would no longer fit in 32 bits.
uint64_t DdsLayout::LevelBytes(DWORD level) const {
    const uint64_t w = LevelWidth(level), h = LevelHeight(level);
    if (compressed) {
        // DXT stores blocks of 4x4 texels, and a partly filled block counts as a whole one. A 5x3
        // level takes 2 x 1 blocks, so 16 bytes as DXT1 and 32 as the others; a 1x1 level still
        // takes one block.
        const uint64_t block = fourCC == FOURCC_DXT1 ? 8 : 16;
        return ((w + 3) / 4) * ((h + 3) / 4) * block;
    }
    // An odd width is rounded up to a whole pair: 5 texels take 3 pairs, 12 bytes a row.
    if (kind == DdsKind::Yuv) return (w + 1) / 2 * 4 * h;  // two texels in four bytes
    // Each row is rounded up to whole bytes before it is multiplied by the height. Five texels of
    // 4 bits are 20 bits, which take 3 bytes a row.
    return (w * bitsPerPixel + 7) / 8 * h;
}

namespace {

bool ByteSizedBits(DWORD bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The masks of an RGB, luminance or bump-map format must agree with each
// other and with the bit count: at least one colour (or luminance, or dU)
// bit, every mask inside the texel's bits, no bit in two masks. The alpha
// mask counts only with DDPF_ALPHAPIXELS. Files that break this would
// decode to garbage.
bool MasksAgree(const DDPIXELFORMAT& pf, DWORD bits) {
    const DWORD colour[3] = {pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask};
    const DWORD alpha = (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0;
    // For 16 bits this is 0xFFFF, so a mask of 0x1F0000 is found to lie outside the texel.
    const uint64_t inside = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    // Alpha is left out of this test, so a format with alpha bits alone is refused.
    if ((colour[0] | colour[1] | colour[2]) == 0) return false;
    DWORD seen = 0;
    // A zero mask passes and claims no bits, which lets a format use red alone. The masks 0xF800,
    // 0x07E0 and 0x001F pass together, while a green of 0x0FE0 would share bit 0x0800 with red.
    for (DWORD mask : {colour[0], colour[1], colour[2], alpha}) {
        if ((mask & ~inside) != 0 || (mask & seen) != 0) return false;
        seen |= mask;
    }
    return true;
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Takes the lowest byte first, so 0x31545844 reads as 0x31545844 ('DXT1'). Bytes outside printable
// ASCII become '?', which keeps control characters out of log lines.
std::string FourCCWords(DWORD code) {
    std::string text = Hex(code) + " ('";
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(code >> (8 * i));
        text += c >= 32 && c < 127 ? c : '?';
    }
    return text + "')";
}

// Hands the problem back so that a caller can record and return in one statement. With a null
// fault the words are dropped and the verdict stays the same.
DdsProblem Fault(DdsFault* fault, DdsProblem problem, std::string field, std::string value, std::string reason) {
    if (fault) *fault = DdsFault{std::move(field), std::move(value), std::move(reason)};
    return problem;
}

// A bit count outside what the format's kind takes.
DdsProblem UnsupportedBits(DdsFault* fault, DWORD bits, const char* takes) {
    return Fault(fault, DdsProblem::UnsupportedFormat, "ddpfPixelFormat.dwRGBBitCount", std::to_string(bits), takes);
}

// The kind and bits per texel of a pixel format: UnsupportedFormat for
// formats no surface of this platform holds, BadPixelFormat for fields that
// contradict each other.
DdsProblem KindOf(const DDPIXELFORMAT& pf, DdsLayout* l, DdsFault* fault) {
    // The order of the tests decides the kind: a DXT code wins over every flag, then come FourCC,
    // the palettes, bump map, luminance and RGB. The layout may be partly written when a test
    // fails, which does no harm because DescribeDdsLayout passes its local copy.
    const DWORD flags = pf.dwFlags, bits = pf.dwRGBBitCount;
    const std::string flagsField = "ddpfPixelFormat.dwFlags";
    if (IsDxtFourCC(pf.dwFourCC)) {
        // bitsPerPixel stays 0 for DXT, since LevelBytes sizes these images by block.
        l->kind = DdsKind::Dxt;
        l->compressed = true;
        return DdsProblem::None;
    }
    if (flags & DDPF_FOURCC) {
        if (pf.dwFourCC == FOURCC_0888) l->kind = DdsKind::Raw0888, l->bitsPerPixel = 24;
        else if (pf.dwFourCC == FOURCC_YUY2 || pf.dwFourCC == FOURCC_UYVY) l->kind = DdsKind::Yuv, l->bitsPerPixel = 16;
        else
            return Fault(fault, DdsProblem::UnsupportedFormat, "ddpfPixelFormat.dwFourCC", FourCCWords(pf.dwFourCC),
                         "no surface holds this four-character code (DXT1 to DXT5, YUY2, UYVY and 0888 are read)");
        // These kinds are fixed by their code, so they return before the mask check.
        return DdsProblem::None;
    }
    if (flags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXEDTO8)) {
        // 1-, 2-bit and to-8 palettes: no surface of ours holds them (read as
        // RGB, such a file once overflowed the 1-bit surface it made).
        return Fault(fault, DdsProblem::UnsupportedFormat, flagsField, Hex(flags),
                     "1-bit, 2-bit and indexed-to-8 palettes are not read");
    }
    // Must come before the two single tests, or a file with both flags would pass as 4-bit.
    if ((flags & DDPF_PALETTEINDEXED4) && (flags & DDPF_PALETTEINDEXED8))
        return Fault(fault, DdsProblem::BadPixelFormat, flagsField, Hex(flags),
                     "DDPF_PALETTEINDEXED4 and DDPF_PALETTEINDEXED8 contradict each other");
    if (flags & DDPF_PALETTEINDEXED4) {
        // The depth comes from the flag, not from dwRGBBitCount. Sixteen entries of 4 bytes take
        // 64 bytes, and the 256 entries of the 8-bit kind take 1024.
        l->kind = DdsKind::Palette4, l->bitsPerPixel = 4, l->paletteBytes = 16 * 4;
        return DdsProblem::None;
    }
    if (flags & DDPF_PALETTEINDEXED8) {
        l->kind = DdsKind::Palette8, l->bitsPerPixel = 8, l->paletteBytes = 256 * 4;
        return DdsProblem::None;
    }
    // Tested ahead of luminance and RGB, so a file that sets several of these flags counts as a
    // bump map.
    if (flags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) {
        l->kind = DdsKind::BumpMap, l->bitsPerPixel = bits;
        if (bits != 16 && bits != 24 && bits != 32) return UnsupportedBits(fault, bits, "a bump map takes 16, 24 or 32 bits");
    } else if (flags & DDPF_LUMINANCE) {
        l->kind = DdsKind::Luminance, l->bitsPerPixel = bits;
        if (bits != 4 && bits != 8 && bits != 16) return UnsupportedBits(fault, bits, "luminance takes 4, 8 or 16 bits");
    } else if (flags & DDPF_RGB) {
        l->kind = DdsKind::Rgb, l->bitsPerPixel = bits;
        if (!ByteSizedBits(bits)) return UnsupportedBits(fault, bits, "RGB takes 8, 16, 24 or 32 bits");
    } else {
        return Fault(fault, DdsProblem::UnsupportedFormat, flagsField, Hex(flags),
                     "names no pixel format (RGB, FourCC, palette, luminance or bump map)");
    }
    // Reached by bump maps, luminance and RGB, the kinds whose texels are described by masks.
    if (MasksAgree(pf, bits)) return DdsProblem::None;
    return Fault(fault, DdsProblem::BadPixelFormat, "ddpfPixelFormat masks",
                 "R " + Hex(pf.dwRBitMask) + " G " + Hex(pf.dwGBitMask) + " B " + Hex(pf.dwBBitMask) + " A " +
                     Hex(pf.dwRGBAlphaBitMask),
                 "the masks are empty, overlap or reach past the " + std::to_string(bits) + " bits of a texel");
}

// Bits of dwCaps that make a surface something other than a texture.
struct CapsName {
    DWORD bit;
    const char* name;
};
// Scanned from the top, and the first match is the one named: caps with both back buffer and flip
// bits are reported as DDSCAPS_BACKBUFFER.
const CapsName kNotTextureCaps[] = {
    {DDSCAPS_PRIMARYSURFACE, "DDSCAPS_PRIMARYSURFACE"}, {DDSCAPS_BACKBUFFER, "DDSCAPS_BACKBUFFER"},
    {DDSCAPS_FRONTBUFFER, "DDSCAPS_FRONTBUFFER"},       {DDSCAPS_FLIP, "DDSCAPS_FLIP"},
    {DDSCAPS_OVERLAY, "DDSCAPS_OVERLAY"},               {DDSCAPS_ZBUFFER, "DDSCAPS_ZBUFFER"},
};

DdsProblem CheckCaps(const DDSCAPS2& caps, DdsFault* fault) {
    for (const CapsName& c : kNotTextureCaps)
        if (caps.dwCaps & c.bit)
            return Fault(fault, DdsProblem::BadCaps, "dwCaps", Hex(caps.dwCaps),
                         std::string("holds ") + c.name + ", which no texture has");
    return DdsProblem::None;
}

}  // namespace

// A zero width, for instance, reads "dwWidth 0: a side takes 1 to 16384 texels".
std::string DdsFault::Text() const { return field + " " + value + ": " + reason; }

DdsProblem DescribeDdsLayout(const DdsHeader& header, DdsLayout* layout, DdsFault* fault) {
    // Everything is gathered in a local copy that reaches the caller after the last test, so a
    // refused image leaves *layout as it was.
    DdsLayout l;
    l.width = header.width;
    l.height = header.height;
    const std::string sides = "a side takes 1 to " + std::to_string(DDS_MAX_DIMENSION) + " texels";
    // Bounding the sides first keeps every later size sum far inside 64 bits.
    if (l.width == 0 || l.width > DDS_MAX_DIMENSION)
        return Fault(fault, DdsProblem::BadSize, "dwWidth", std::to_string(l.width), sides);
    if (l.height == 0 || l.height > DDS_MAX_DIMENSION)
        return Fault(fault, DdsProblem::BadSize, "dwHeight", std::to_string(l.height), sides);
    // DdsLayout has no depth, so the slices of a volume could not be counted below.
    if (header.caps.dwCaps2 & DDSCAPS2_VOLUME)
        return Fault(fault, DdsProblem::Volume, "dwCaps2", Hex(header.caps.dwCaps2),
                     "holds DDSCAPS2_VOLUME: volume textures are not read");
    if (DdsProblem caps = CheckCaps(header.caps, fault); caps != DdsProblem::None) return caps;

    l.fourCC = header.pixelFormat.dwFourCC;
    if (DdsProblem kind = KindOf(header.pixelFormat, &l, fault); kind != DdsProblem::None) return kind;

    l.levels = StoredLevels(header);
    // A 256x128 image may store 1 to 9 levels. With sides of at most 16384 the chain has at most
    // 15, which also bounds the summing loop.
    const DWORD fullChain = FullChainLevels(l.width, l.height);
    if (l.levels == 0 || l.levels > fullChain)
        return Fault(fault, DdsProblem::BadMipCount, "dwMipMapCount", std::to_string(header.mipMapCount),
                     "a " + std::to_string(l.width) + "x" + std::to_string(l.height) + " image has at most " +
                         std::to_string(fullChain) + " levels");

    if (header.caps.dwCaps2 & DDSCAPS2_CUBEMAP) {
        if (l.width != l.height)
            return Fault(fault, DdsProblem::BadCube, "dwWidth", std::to_string(l.width),
                         "the faces of a cube map are square, and dwHeight is " + std::to_string(l.height));
        l.cube = true;
        // The mask strips the other dwCaps2 bits, so that the count of set bits below is the count
        // of faces. Partial cubes are accepted: two face bits give two faces.
        l.faceMask = header.caps.dwCaps2 & DDSCAPS2_CUBEMAP_ALLFACES;
        if (l.faceMask == 0) l.faceMask = DDSCAPS2_CUBEMAP_ALLFACES;  // no face named: all six
        l.faces = static_cast<DWORD>(std::popcount(l.faceMask));
    }
    // Needs the kind, code and bit count settled above. A 4x4 DXT1 image with three levels adds 8
    // + 8 + 8 = 24 bytes, as the small levels still take a block each.
    for (DWORD level = 0; level < l.levels; ++level) l.faceBytes += l.LevelBytes(level);
    l.totalBytes = l.faceBytes * l.faces;
    *layout = l;
    return DdsProblem::None;
}

DdsProblem JudgeDdsImage(const DdsHeader& header, uint64_t dataBytes, DdsLayout* layout, DdsFault* fault) {
    DdsLayout l;
    if (DdsProblem problem = DescribeDdsLayout(header, &l, fault); problem != DdsProblem::None) return problem;
    // The palette is stored once, not per face: a 4x4 8-bit palettised image with one level needs
    // 1024 + 16 = 1040 bytes. Surplus bytes at the end are accepted.
    const uint64_t needed = l.paletteBytes + l.totalBytes;
    if (dataBytes < needed)
        return Fault(fault, DdsProblem::Truncated, "file length", std::to_string(DDS_DATA_OFFSET + dataBytes) + " bytes",
                     "its palette, faces and levels need " + std::to_string(needed) +
                         " bytes after the 128-byte header, it holds " + std::to_string(dataBytes));
    *layout = l;
    return DdsProblem::None;
}

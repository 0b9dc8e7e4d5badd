// Decoding of DDS headers and the layout of the data behind them.
#include "textures/dds_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

const DWORD DdsCubeFaces[6] = {DDSCAPS2_CUBEMAP_POSITIVEX, DDSCAPS2_CUBEMAP_NEGATIVEX,
                               DDSCAPS2_CUBEMAP_POSITIVEY, DDSCAPS2_CUBEMAP_NEGATIVEY,
                               DDSCAPS2_CUBEMAP_POSITIVEZ, DDSCAPS2_CUBEMAP_NEGATIVEZ};

namespace {

DWORD Word(const unsigned char* bytes, size_t offset) {
    return static_cast<DWORD>(bytes[offset]) | static_cast<DWORD>(bytes[offset + 1]) << 8 |
           static_cast<DWORD>(bytes[offset + 2]) << 16 | static_cast<DWORD>(bytes[offset + 3]) << 24;
}

// Offsets below are from the start of the header (the byte after the magic).
DDPIXELFORMAT DecodePixelFormat(const unsigned char* bytes) {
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

DWORD StoredLevels(const DdsHeader& header) {
    // A count of 0 (other tools write it with the count flag set) is one level.
    if ((header.flags & DDSD_MIPMAPCOUNT) || header.mipMapCount > 1)
        return header.mipMapCount == 0 ? 1 : header.mipMapCount;
    return 1;  // no count given: one level
}

DWORD FullChainLevels(DWORD width, DWORD height) {
    return static_cast<DWORD>(std::bit_width(std::max(width, height)));  // 1 + floor(log2)
}

}  // namespace

bool IsDxtFourCC(DWORD code) {
    return code == FOURCC_DXT1 || code == FOURCC_DXT2 || code == FOURCC_DXT3 || code == FOURCC_DXT4 ||
           code == FOURCC_DXT5;
}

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

void EncodeDdsHeader(const DdsHeader& h, unsigned char* bytes) {
    auto put = [bytes](size_t offset, DWORD value) {
        for (int b = 0; b < 4; ++b) bytes[offset + b] = static_cast<unsigned char>(value >> (8 * b));
    };
    std::memset(bytes, 0, DDS_HEADER_BYTES);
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

DDSURFACEDESC2 DdsHeaderToSurfaceDesc(const DdsHeader& header) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    desc.dwFlags = header.flags;
    desc.dwHeight = header.height;
    desc.dwWidth = header.width;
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

DWORD DdsLayout::LevelWidth(DWORD level) const { return std::max<DWORD>(1, level < 32 ? width >> level : 0); }
DWORD DdsLayout::LevelHeight(DWORD level) const { return std::max<DWORD>(1, level < 32 ? height >> level : 0); }

uint64_t DdsLayout::LevelBytes(DWORD level) const {
    const uint64_t w = LevelWidth(level), h = LevelHeight(level);
    if (compressed) {
        const uint64_t block = fourCC == FOURCC_DXT1 ? 8 : 16;
        return ((w + 3) / 4) * ((h + 3) / 4) * block;
    }
    if (kind == DdsKind::Yuv) return (w + 1) / 2 * 4 * h;  // two texels in four bytes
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
    const uint64_t inside = bits >= 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    if ((colour[0] | colour[1] | colour[2]) == 0) return false;
    DWORD seen = 0;
    for (DWORD mask : {colour[0], colour[1], colour[2], alpha}) {
        if ((mask & ~inside) != 0 || (mask & seen) != 0) return false;
        seen |= mask;
    }
    return true;
}

// The kind and bits per texel of a pixel format: UnsupportedFormat for
// formats no surface of this platform holds, BadPixelFormat for fields that
// contradict each other.
DdsProblem KindOf(const DDPIXELFORMAT& pf, DdsLayout* l) {
    const DWORD flags = pf.dwFlags, bits = pf.dwRGBBitCount;
    if (IsDxtFourCC(pf.dwFourCC)) {
        l->kind = DdsKind::Dxt;
        l->compressed = true;
        return DdsProblem::None;
    }
    if (flags & DDPF_FOURCC) {
        if (pf.dwFourCC == FOURCC_0888) l->kind = DdsKind::Raw0888, l->bitsPerPixel = 24;
        else if (pf.dwFourCC == FOURCC_YUY2 || pf.dwFourCC == FOURCC_UYVY) l->kind = DdsKind::Yuv, l->bitsPerPixel = 16;
        else return DdsProblem::UnsupportedFormat;
        return DdsProblem::None;
    }
    bool supported = true;
    if (flags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXEDTO8)) {
        // 1-, 2-bit and to-8 palettes: no surface of ours holds them (read as
        // RGB, such a file once overflowed the 1-bit surface it made).
        return DdsProblem::UnsupportedFormat;
    } else if ((flags & DDPF_PALETTEINDEXED4) && (flags & DDPF_PALETTEINDEXED8)) {
        return DdsProblem::BadPixelFormat;
    } else if (flags & DDPF_PALETTEINDEXED4) {
        l->kind = DdsKind::Palette4, l->bitsPerPixel = 4, l->paletteBytes = 16 * 4;
        return DdsProblem::None;
    } else if (flags & DDPF_PALETTEINDEXED8) {
        l->kind = DdsKind::Palette8, l->bitsPerPixel = 8, l->paletteBytes = 256 * 4;
        return DdsProblem::None;
    } else if (flags & (DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE)) {
        l->kind = DdsKind::BumpMap, l->bitsPerPixel = bits;
        supported = bits == 16 || bits == 24 || bits == 32;
    } else if (flags & DDPF_LUMINANCE) {
        l->kind = DdsKind::Luminance, l->bitsPerPixel = bits;
        supported = bits == 4 || bits == 8 || bits == 16;
    } else if (flags & DDPF_RGB) {
        l->kind = DdsKind::Rgb, l->bitsPerPixel = bits;
        supported = ByteSizedBits(bits);
    } else {
        return DdsProblem::UnsupportedFormat;
    }
    if (!supported) return DdsProblem::UnsupportedFormat;
    return MasksAgree(pf, bits) ? DdsProblem::None : DdsProblem::BadPixelFormat;
}

}  // namespace

DdsProblem DescribeDdsLayout(const DdsHeader& header, DdsLayout* layout) {
    DdsLayout l;
    l.width = header.width;
    l.height = header.height;
    if (l.width == 0 || l.height == 0 || l.width > DDS_MAX_DIMENSION || l.height > DDS_MAX_DIMENSION)
        return DdsProblem::BadSize;
    if (header.caps.dwCaps2 & DDSCAPS2_VOLUME) return DdsProblem::Volume;

    l.fourCC = header.pixelFormat.dwFourCC;
    if (DdsProblem kind = KindOf(header.pixelFormat, &l); kind != DdsProblem::None) return kind;

    l.levels = StoredLevels(header);
    if (l.levels == 0 || l.levels > FullChainLevels(l.width, l.height)) return DdsProblem::BadMipCount;

    if (header.caps.dwCaps2 & DDSCAPS2_CUBEMAP) {
        l.cube = true;
        l.faceMask = header.caps.dwCaps2 & DDSCAPS2_CUBEMAP_ALLFACES;
        if (l.faceMask == 0) l.faceMask = DDSCAPS2_CUBEMAP_ALLFACES;  // no face named: all six
        l.faces = static_cast<DWORD>(std::popcount(l.faceMask));
    }
    for (DWORD level = 0; level < l.levels; ++level) l.faceBytes += l.LevelBytes(level);
    l.totalBytes = l.faceBytes * l.faces;
    *layout = l;
    return DdsProblem::None;
}

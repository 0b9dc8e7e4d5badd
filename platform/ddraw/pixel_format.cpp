/*
 * Translates DirectDraw pixel formats into a FormatInfo and uses that to size, decode and encode
 * rows of pixels. DescribeFormat comes first: it picks a kind from the flags and fills the masks
 * and bit depth that the other functions rely on. Decoding widens each channel to eight bits and
 * writes RGBA bytes; encoding narrows RGBA bytes back into the masks. The size functions share
 * PackedRowBytes, so pitch and uncompressed level size follow from one row calculation.
 */
#include "platform/ddraw/pixel_format.h"

#include <algorithm>
#include <cstring>

namespace zg::ddraw {
namespace {

// Accepts masks that share no bit and stay inside the pixel. Zero masks pass, since they stand for
// absent channels. For 16 bits the limit is 0xFFFF, so a mask of 0x1F0000 is refused.
bool MasksFit(const uint32_t* masks, int count, int bits) {
    uint32_t seen = 0;
    // A 32-bit pixel takes the constant; below that the shift is done in 64 bits.
    uint64_t limit = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
    for (int i = 0; i < count; ++i) {
        if (masks[i] & seen) return false;
        if (masks[i] > limit) return false;
        seen |= masks[i];
    }
    return true;
}

// The DXT cases break out to the shared tail, while the other known codes fill in their own layout
// and return.
bool DescribeFourCC(const DDPIXELFORMAT& format, FormatInfo* info) {
    info->fourCC = format.dwFourCC;
    switch (format.dwFourCC) {
    case FOURCC_DXT1: info->dxt = dxt::Format::DXT1; break;
    case FOURCC_DXT2: info->dxt = dxt::Format::DXT2; break;
    case FOURCC_DXT3: info->dxt = dxt::Format::DXT3; break;
    case FOURCC_DXT4: info->dxt = dxt::Format::DXT4; break;
    case FOURCC_DXT5: info->dxt = dxt::Format::DXT5; break;
    case FOURCC_YUY2:
    case FOURCC_UYVY:
        info->kind = FormatKind::Yuv;
        info->bitsPerPixel = 16;
        return true;
    case FOURCC_0888:
        info->kind = FormatKind::Raw0888;
        info->bitsPerPixel = 24;
        info->masks[0] = 0xFF0000;
        info->masks[1] = 0x00FF00;
        info->masks[2] = 0x0000FF;
        return true;
    default:
        return false;
    }
    info->kind = FormatKind::Dxt;
    info->bitsPerPixel = info->dxt == dxt::Format::DXT1 ? 4 : 8;
    // DXT1 has alpha only when the caller flags it; the other DXT formats have it regardless of
    // the flag.
    info->hasAlpha = info->dxt != dxt::Format::DXT1 || (format.dwFlags & DDPF_ALPHAPIXELS);
    info->premultiplied = dxt::IsPremultiplied(info->dxt);
    return true;
}

bool DescribeMasked(const DDPIXELFORMAT& format, FormatKind kind, FormatInfo* info) {
    int bits = static_cast<int>(format.dwRGBBitCount);
    bool fourBitLuminance = bits == 4 && kind == FormatKind::Luminance;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && !fourBitLuminance) return false;
    info->kind = kind;
    info->bitsPerPixel = bits;
    info->masks[0] = format.dwRBitMask;
    // Luminance lives in the first mask alone, so stray green and blue masks are dropped before
    // the overlap check can trip on them.
    info->masks[1] = kind == FormatKind::Luminance ? 0 : format.dwGBitMask;
    info->masks[2] = kind == FormatKind::Luminance ? 0 : format.dwBBitMask;
    info->hasAlpha = (format.dwFlags & DDPF_ALPHAPIXELS) && format.dwRGBAlphaBitMask != 0;
    info->masks[3] = info->hasAlpha ? format.dwRGBAlphaBitMask : 0;
    if (kind == FormatKind::Bump && !(format.dwFlags & DDPF_BUMPLUMINANCE)) info->masks[2] = 0;
    // A format with only an alpha mask is accepted; one with neither a first channel nor alpha has
    // nothing to store.
    if (info->masks[0] == 0 && info->masks[3] == 0) return false;
    return MasksFit(info->masks, 4, bits);
}

bool DescribeDepth(const DDPIXELFORMAT& format, FormatInfo* info) {
    int bits = static_cast<int>(format.dwZBufferBitDepth);
    if (bits != 16 && bits != 24 && bits != 32) return false;
    info->kind = FormatKind::Depth;
    info->bitsPerPixel = bits;
    info->masks[0] = format.dwZBitMask;
    // The stencil mask uses the slot that colour formats use for alpha, but hasAlpha stays false.
    info->masks[3] = (format.dwFlags & DDPF_STENCILBUFFER) ? format.dwStencilBitMask : 0;
    if (info->masks[0] == 0) return false;
    return MasksFit(info->masks, 4, bits);
}

int PaletteBits(DWORD flags) {
    if (flags & DDPF_PALETTEINDEXED8) return 8;
    if (flags & DDPF_PALETTEINDEXED4) return 4;
    if (flags & DDPF_PALETTEINDEXED2) return 2;
    if (flags & DDPF_PALETTEINDEXED1) return 1;
    return 0;
}

// Replicates an n-bit value into 8 bits (v5 -> v<<3|v>>2, v4 -> v*17 ...).
uint8_t Expand(uint32_t v, int n) {
    if (n <= 0) return 0;
    if (n >= 8) return static_cast<uint8_t>(v >> (n - 8));
    int shift = 8 - n;
    uint32_t r = v << shift;
    // Repeats the value's bits downward until the byte is full, so the largest input gives 255.
    // With n = 3 and v = 5, 160 is joined by 20 and then by 5 >> 1 = 2, giving 182.
    while (shift > 0) {
        shift -= n;
        r |= shift >= 0 ? v << shift : v >> -shift;
    }
    return static_cast<uint8_t>(r);
}

uint8_t Channel(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    return Expand((pixel & mask) >> LowestBit(mask), CountBits(mask));
}

// Counterpart of Channel: keeps the top bits of the byte and moves them under the mask. For mask
// 0xF800, 200 becomes 200 >> 3 = 25, stored as 0xC800. An empty mask yields 0, so PackColour can
// OR absent channels in harmlessly.
uint32_t Place(uint8_t value, uint32_t mask) {
    if (!mask) return 0;
    int n = CountBits(mask);
    uint32_t v = n >= 8 ? static_cast<uint32_t>(value) << (n - 8) : value >> (8 - n);
    return (v << LowestBit(mask)) & mask;
}

// Assembles the pixel bytewise, lowest byte first, so it needs no alignment and a 24-bit pixel at
// the end of a row reads nothing past it.
uint32_t ReadPixel(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

void WritePixel(uint8_t* p, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Adding one half makes the truncating cast round to nearest. The clamp has to come before the
// cast, because converting an out-of-range float is undefined.
uint8_t Clamp255(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// One texel of a YUY2 (Y0 U Y1 V) or UYVY (U Y0 V Y1) pair, BT.601 colours.
void DecodeYuvTexel(bool uyvy, const uint8_t* pair, int which, uint8_t* out) {
    int y = uyvy ? pair[1 + 2 * which] : pair[2 * which];
    int u = uyvy ? pair[0] : pair[1];
    int v = uyvy ? pair[2] : pair[3];
    // Chroma is centred on 128, so u = v = 128 leaves all three channels equal to y.
    float c = static_cast<float>(y), d = static_cast<float>(u - 128), e = static_cast<float>(v - 128);
    out[0] = Clamp255(c + 1.402f * e);
    out[1] = Clamp255(c - 0.344f * d - 0.714f * e);
    out[2] = Clamp255(c + 1.772f * d);
    out[3] = 255;
}

}  // namespace

// The baseline x86-64 target has no popcount instruction, so the builtin
// would call libgcc for every channel of every pixel decoded; this counts in
// a few instructions the compiler inlines.
int CountBits(uint32_t mask) {
    // Sums bits in pairs, then nibbles, then bytes; the multiplication gathers the byte counts in
    // the top byte. For 0x07E0 the two low bytes count 3 each, and the result is 6.
    mask = mask - ((mask >> 1) & 0x55555555u);
    mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
    return static_cast<int>((((mask + (mask >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}
// The builtin is undefined for zero, hence the guard.
int LowestBit(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// Fields may already be partly filled when this returns false, so use info only after a true
// result.
bool DescribeFormat(const DDPIXELFORMAT& format, FormatInfo* info) {
    *info = FormatInfo{};
    DWORD flags = format.dwFlags;
    if (flags & DDPF_FOURCC) return DescribeFourCC(format, info);
    if (flags & DDPF_ZBUFFER) return DescribeDepth(format, info);
    // Must be tested before DDPF_RGB: DisplayFormat(8) sets both flags and no masks, which
    // DescribeMasked would refuse.
    if (int bits = PaletteBits(flags)) {
        info->kind = FormatKind::Palette;
        info->bitsPerPixel = bits;
        return true;
    }
    if (flags & DDPF_BUMPDUDV) return DescribeMasked(format, FormatKind::Bump, info);
    if (flags & DDPF_LUMINANCE) return DescribeMasked(format, FormatKind::Luminance, info);
    if (flags & DDPF_RGB) return DescribeMasked(format, FormatKind::Rgb, info);
    return false;
}

// Widths below 1 count as 1, and partial units round up. A width of 5 takes two DXT blocks across,
// or three YUV pairs of 4 bytes, 12 in all; nine 1-bit pixels take 2 bytes.
size_t PackedRowBytes(const FormatInfo& info, int width) {
    size_t w = static_cast<size_t>(std::max(width, 1));
    switch (info.kind) {
    case FormatKind::Dxt: return ((w + 3) / 4) * dxt::BlockBytes(info.dxt);
    case FormatKind::Yuv: return ((w + 1) / 2) * 4;
    default: return (w * static_cast<size_t>(info.bitsPerPixel) + 7) / 8;
    }
}

size_t Pitch(const FormatInfo& info, int width) {
    size_t row = PackedRowBytes(info, width);
    if (info.kind == FormatKind::Dxt) return row;
    // Rounds up to a multiple of four: three 24-bit pixels pack into 9 bytes and get a pitch of
    // 12.
    return (row + 3) & ~static_cast<size_t>(3);
}

int StoredRows(const FormatInfo& info, int height) {
    int h = std::max(height, 1);
    // DXT rows are rows of 4x4 blocks, so a height of 5 is stored as 2.
    return info.kind == FormatKind::Dxt ? (h + 3) / 4 : h;
}

size_t LevelBytes(const FormatInfo& info, int width, int height) {
    if (info.kind == FormatKind::Dxt) return dxt::LevelBytes(info.dxt, width, height);
    return Pitch(info, width) * static_cast<size_t>(StoredRows(info, height));
}

bool CanDecode(const FormatInfo& info) {
    return info.kind != FormatKind::Dxt && info.kind != FormatKind::Depth;
}

bool CanEncode(const FormatInfo& info) {
    return info.kind == FormatKind::Rgb || info.kind == FormatKind::Raw0888 || info.kind == FormatKind::Luminance;
}

// The lower bound matters for formats under 8 bits, where the division gives 0.
int BytesPerPixel(const FormatInfo& info) { return std::max(1, info.bitsPerPixel / 8); }

// The row pointer is that of pixel 0, not of x0, because pixels may share a byte or a YUV pair and
// x decides which part to read. Output is four bytes a pixel, starting at rgba.
void DecodeRow(const FormatInfo& info, const uint8_t* row, int x0, int count, const PALETTEENTRY* palette,
               uint8_t* rgba) {
    for (int i = 0; i < count; ++i) {
        int x = x0 + i;
        uint8_t* out = rgba + 4 * i;
        switch (info.kind) {
        case FormatKind::Rgb:
        case FormatKind::Raw0888: {
            uint32_t p = ReadPixel(row + x * (info.bitsPerPixel / 8), info.bitsPerPixel / 8);
            out[0] = Channel(p, info.masks[0]);
            out[1] = Channel(p, info.masks[1]);
            out[2] = Channel(p, info.masks[2]);
            out[3] = info.hasAlpha ? Channel(p, info.masks[3]) : 255;
            break;
        }
        case FormatKind::Luminance: {
            // 4-bit luminance holds two texels a byte, the left one in the low nibble.
            uint32_t p = info.bitsPerPixel == 4 ? (row[x / 2] >> ((x & 1) * 4)) & 0x0F
                                                : ReadPixel(row + x * (info.bitsPerPixel / 8), info.bitsPerPixel / 8);
            out[0] = out[1] = out[2] = Channel(p, info.masks[0]);
            out[3] = info.hasAlpha ? Channel(p, info.masks[3]) : 255;
            break;
        }
        case FormatKind::Bump: {
            uint32_t p = ReadPixel(row + x * (info.bitsPerPixel / 8), info.bitsPerPixel / 8);
            // Flipping the top bit turns a signed value into one offset by 128: 0 becomes 128,
            // -128 becomes 0 and 127 becomes 255.
            out[0] = static_cast<uint8_t>(Channel(p, info.masks[0]) ^ 0x80);
            out[1] = static_cast<uint8_t>(Channel(p, info.masks[1]) ^ 0x80);
            out[2] = info.masks[2] ? Channel(p, info.masks[2]) : 255;
            out[3] = 255;
            break;
        }
        case FormatKind::Palette: {
            int bits = info.bitsPerPixel;
            int perByte = 8 / bits;
            uint8_t byte = row[x / perByte];
            // The leftmost pixel sits in the lowest bits. At 2 bits, x = 5 reads byte 1, shifted
            // right by 2.
            int index = (byte >> ((x % perByte) * bits)) & ((1 << bits) - 1);
            if (palette) {
                out[0] = palette[index].peRed;
                out[1] = palette[index].peGreen;
                out[2] = palette[index].peBlue;
            } else {
                // Without a palette the index becomes an even grey ramp: at 4 bits, 7 gives 119
                // and 15 gives 255.
                out[0] = out[1] = out[2] = static_cast<uint8_t>(index * 255 / ((1 << bits) - 1));
            }
            out[3] = 255;
            break;
        }
        case FormatKind::Yuv:
            DecodeYuvTexel(info.fourCC == FOURCC_UYVY, row + (x / 2) * 4, x % 2, out);
            break;
        case FormatKind::Dxt:
        case FormatKind::Depth:
            // Kinds that CanDecode refuses come out as transparent black, so the output is still
            // defined.
            std::memset(out, 0, 4);
            break;
        }
    }
}

void EncodeRow(const FormatInfo& info, const uint8_t* rgba, int x0, int count, uint8_t* row) {
    int bytes = BytesPerPixel(info);
    for (int i = 0; i < count; ++i) {
        const uint8_t* in = rgba + 4 * i;
        if (info.bitsPerPixel == 4) {
            int x = x0 + i;
            int shift = (x & 1) * 4;
            uint8_t nibble = static_cast<uint8_t>(PackColour(info, in) & 0x0F);
            // Two pixels share the byte, so the other nibble is read back and kept. For x = 3 this
            // replaces the high nibble of byte 1.
            row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0x0F << shift)) | (nibble << shift));
            continue;
        }
        WritePixel(row + (x0 + i) * bytes, bytes, PackColour(info, in));
    }
}

uint32_t PackColour(const FormatInfo& info, const uint8_t rgba[4]) {
    if (info.kind == FormatKind::Luminance) {
        // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255: 255500 /
        // 1000.
        uint8_t l = static_cast<uint8_t>((rgba[0] * 299u + rgba[1] * 587u + rgba[2] * 114u + 500u) / 1000u);
        return Place(l, info.masks[0]) | Place(rgba[3], info.masks[3]);
    }
    return Place(rgba[0], info.masks[0]) | Place(rgba[1], info.masks[1]) | Place(rgba[2], info.masks[2]) |
           Place(rgba[3], info.masks[3]);
}

DDPIXELFORMAT DisplayFormat(int bpp) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_RGB;
    f.dwRGBBitCount = static_cast<DWORD>(bpp);
    if (bpp == 8) {
        // Colours come from the palette here, so the masks stay zero.
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    } else if (bpp == 16) {
        f.dwRBitMask = 0xF800;
        f.dwGBitMask = 0x07E0;
        f.dwBBitMask = 0x001F;
    } else {
        // Every depth other than 8 and 16 gets these masks, and no alpha is declared.
        f.dwRBitMask = 0xFF0000;
        f.dwGBitMask = 0x00FF00;
        f.dwBBitMask = 0x0000FF;
    }
    return f;
}

}  // namespace zg::ddraw

// Pixel formats of DirectDraw surfaces: which ones exist, how big their rows
// and levels are, and how their texels convert to and from 8-bit RGBA.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ddraw.h"
#include "platform/dxt/dxt.h"

namespace zg::ddraw {

enum class FormatKind {
    Rgb,        // DDPF_RGB with masks (8, 16, 24 or 32 bits)
    Raw0888,    // FOURCC "0888": three bytes B, G, R
    Palette,    // DDPF_PALETTEINDEXED1/2/4/8
    Luminance,  // DDPF_LUMINANCE (with or without alpha)
    Bump,       // DDPF_BUMPDUDV (with or without luminance)
    Yuv,        // FOURCC "YUY2" or "UYVY": two texels in four bytes
    Dxt,        // FOURCC "DXT1" .. "DXT5"
    Depth,      // DDPF_ZBUFFER (with or without stencil)
};

struct FormatInfo {
    FormatKind kind = FormatKind::Rgb;
    int bitsPerPixel = 0;     // per texel; 4 or 8 for DXT (its linear size is per block)
    bool hasAlpha = false;    // the format stores alpha
    bool premultiplied = false;
    dxt::Format dxt = dxt::Format::DXT1;
    uint32_t fourCC = 0;      // FOURCC formats only
    // Masks in the order R, G, B, A (luminance in R and alpha in A for
    // luminance formats; Z in R and stencil in A for depth formats).
    uint32_t masks[4] = {0, 0, 0, 0};
};

// Fills info for a format a surface may have; false for unknown or
// inconsistent ones (masks that overlap or exceed the bit count, ...).
bool DescribeFormat(const DDPIXELFORMAT& format, FormatInfo* info);

// Bytes of one row of texels as stored (without padding), of a row as locked
// (rounded up to 4), and of a whole level. For DXT a "row" is a row of blocks.
size_t PackedRowBytes(const FormatInfo& info, int width);
size_t Pitch(const FormatInfo& info, int width);
size_t LevelBytes(const FormatInfo& info, int width, int height);
// Rows of the level as stored: height, or the rows of 4x4 blocks.
int StoredRows(const FormatInfo& info, int height);

// Whether texels of this format convert to and from RGBA8 one by one.
bool CanDecode(const FormatInfo& info);
bool CanEncode(const FormatInfo& info);

// Converts `count` texels of one row starting at texel x0 to RGBA8 (R, G, B,
// A bytes). `palette` is used for palettised formats (may be null: grey).
void DecodeRow(const FormatInfo& info, const uint8_t* row, int x0, int count, const PALETTEENTRY* palette,
               uint8_t* rgba);
// Writes `count` RGBA8 texels into one row starting at texel x0. Formats
// without alpha ignore it; channels are truncated to the format's width.
void EncodeRow(const FormatInfo& info, const uint8_t* rgba, int x0, int count, uint8_t* row);

// A pixel value of the format for an RGBA8 colour, and its width in bytes
// (for colour fills).
uint32_t PackColour(const FormatInfo& info, const uint8_t rgba[4]);
int BytesPerPixel(const FormatInfo& info);

// Number of set bits, and the lowest set bit (0 for a zero mask).
int CountBits(uint32_t mask);
int LowestBit(uint32_t mask);

// The format of display surfaces at a depth: 8 = palettised, 16 = RGB 565,
// 24 = RGB 888, 32 = XRGB 8888.
DDPIXELFORMAT DisplayFormat(int bpp);

}  // namespace zg::ddraw

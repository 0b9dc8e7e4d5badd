// DXT1..DXT5 (BC1..BC3) block compression: exact decoding and a fast, high-quality encoder.
// Depends on nothing but the standard library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zg::dxt {

enum class Format { DXT1, DXT2, DXT3, DXT4, DXT5 };

// Bytes of one 4x4 block: 8 for DXT1, 16 for DXT2..DXT5.
size_t BlockBytes(Format f);

// Bytes of one level: max(1,(w+3)/4) * max(1,(h+3)/4) * BlockBytes(f). Sizes below 1 count as 1.
size_t LevelBytes(Format f, int width, int height);

// True for DXT2 and DXT4, whose colours are stored multiplied by alpha.
bool IsPremultiplied(Format f);

// The four colours a colour block's 2-bit indices pick, in whatever layout a decoder keeps them:
// calls put(k, r, g, b, a) for k = 0..3, channels 0..255. The 5:6:5 endpoints widen by repeating
// their top bits; thirds and halves round with +1. allowThreeColor is true for DXT1, where
// c0 <= c1 selects three colours and transparent black; the colour blocks of DXT2..DXT5 always
// hold four. Every decoder of the project takes its palettes from here; inline and channel by
// channel, so that each decoder's loop keeps the values in registers.
template <class Put>
inline void ColorPalette(const uint8_t* colorBlock, bool allowThreeColor, Put&& put) {
    const unsigned c0 = colorBlock[0] | colorBlock[1] << 8, c1 = colorBlock[2] | colorBlock[3] << 8;
    auto five = [](unsigned v) { return v << 3 | v >> 2; };
    auto six = [](unsigned v) { return v << 2 | v >> 4; };
    const unsigned r0 = five(c0 >> 11), g0 = six((c0 >> 5) & 63), b0 = five(c0 & 31);
    const unsigned r1 = five(c1 >> 11), g1 = six((c1 >> 5) & 63), b1 = five(c1 & 31);
    put(0, r0, g0, b0, 255u);
    put(1, r1, g1, b1, 255u);
    if (c0 > c1 || !allowThreeColor) {
        put(2, (2 * r0 + r1 + 1) / 3, (2 * g0 + g1 + 1) / 3, (2 * b0 + b1 + 1) / 3, 255u);
        put(3, (r0 + 2 * r1 + 1) / 3, (g0 + 2 * g1 + 1) / 3, (b0 + 2 * b1 + 1) / 3, 255u);
    } else {
        put(2, (r0 + r1 + 1) / 2, (g0 + g1 + 1) / 2, (b0 + b1 + 1) / 2, 255u);
        put(3, 0u, 0u, 0u, 0u);
    }
}

// The eight values a DXT4/5 alpha block's 3-bit indices pick, rounded to nearest.
inline void AlphaPalette(uint8_t a0, uint8_t a1, uint8_t values[8]) {
    values[0] = a0;
    values[1] = a1;
    if (a0 > a1) {
        for (int k = 2; k < 8; ++k) values[k] = static_cast<uint8_t>(((8 - k) * a0 + (k - 1) * a1 + 3) / 7);
    } else {
        for (int k = 2; k < 6; ++k) values[k] = static_cast<uint8_t>(((6 - k) * a0 + (k - 1) * a1 + 2) / 5);
        values[6] = 0;
        values[7] = 255;
    }
}

// Decodes one block into 16 texels, row-major, 4 bytes each in the order R, G, B, A.
// Premultiplied formats return the stored colours as they are.
void DecodeBlock(Format f, const uint8_t* block, uint8_t rgba[64]);

// Decodes a whole level into an RGBA8 image (pitch in bytes). Texels past width/height that the
// blocks store are not written.
void DecodeImage(Format f, const uint8_t* blocks, int width, int height, uint8_t* rgba, size_t pitch);

struct EncodeOptions {
    bool alpha = false;  // DXT1: texels with alpha < 128 become transparent (3-colour block, index 3)
    int quality = 1;     // 0 fast, 1 default (the benchmark's figure), 2 best
    // DXT1: blocks without transparent texels may use the three-colour mode (c0 <= c1, index 3
    // unused) where it reproduces them better; every decoder shows such blocks opaque. false
    // keeps them four-colour: c0 > c1, or c0 == c1 with every index 0.
    bool allowThreeColor = true;
};

// Encodes one 4x4 block of RGBA8 texels (row-major, 64 bytes). validMask bit (4y+x) set = texel
// exists (small mip levels use only the valid texels). For DXT2/DXT4 the texels are taken as
// already premultiplied: the encoder stores what it is given.
void EncodeBlock(Format f, const uint8_t rgba[64], uint8_t* block, const EncodeOptions& options = {},
                 uint16_t validMask = 0xFFFF);

// Encodes a whole RGBA8 image (pitch in bytes) into LevelBytes(f, width, height) bytes of blocks.
void EncodeImage(Format f, const uint8_t* rgba, int width, int height, size_t pitch, uint8_t* blocks,
                 const EncodeOptions& options = {});

}  // namespace zg::dxt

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

// The four colours a colour block's 2-bit indices pick, R, G, B, A each. allowThreeColor is true
// for DXT1, where c0 <= c1 selects three colours and transparent black; the colour blocks of
// DXT2..DXT5 always hold four. Every decoder of the project takes its palettes from here.
void ColorPalette(const uint8_t* colorBlock, bool allowThreeColor, uint8_t palette[4][4]);

// The eight values a DXT4/5 alpha block's 3-bit indices pick.
void AlphaPalette(uint8_t a0, uint8_t a1, uint8_t values[8]);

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

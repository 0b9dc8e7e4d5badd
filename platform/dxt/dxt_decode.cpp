// Block decoding exactly as the hardware reference rules state: 5:6:5 expansion by bit
// replication, thirds and halves rounded with +1, DXT5 alpha rounded to nearest.
#include "platform/dxt/dxt.h"

#include <algorithm>
#include <cstring>

#include "platform/dxt/dxt_internal.h"

namespace zg::dxt {

size_t BlockBytes(Format f) { return f == Format::DXT1 ? 8 : 16; }

size_t LevelBytes(Format f, int width, int height) {
    const size_t bx = static_cast<size_t>(std::max(1, (std::max(width, 0) + 3) / 4));
    const size_t by = static_cast<size_t>(std::max(1, (std::max(height, 0) + 3) / 4));
    return bx * by * BlockBytes(f);
}

bool IsPremultiplied(Format f) { return f == Format::DXT2 || f == Format::DXT4; }

namespace {

void DecodeColor(const uint8_t* block, bool allowThreeColor, uint8_t rgba[64]) {
    uint8_t palette[4][4];
    ColorPalette(block, allowThreeColor, [&](int k, unsigned r, unsigned g, unsigned b, unsigned a) {
        palette[k][0] = static_cast<uint8_t>(r);
        palette[k][1] = static_cast<uint8_t>(g);
        palette[k][2] = static_cast<uint8_t>(b);
        palette[k][3] = static_cast<uint8_t>(a);
    });
    // Two bits per texel, texel 0 lowest: texel 5 takes bits 10 and 11.
    const uint32_t indices = detail::ReadLE32(block + 4);
    for (int i = 0; i < 16; ++i) std::memcpy(rgba + 4 * i, palette[(indices >> (2 * i)) & 3], 4);
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t rgba[64]) {
    const uint64_t bits = detail::ReadLE64(block);
    // Times 17 repeats the four bits in both halves of the byte, so 0 stays 0, 8 gives 136 and 15
    // gives 255.
    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = static_cast<uint8_t>(((bits >> (4 * i)) & 15) * 17);
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t rgba[64]) {
    uint8_t values[8];
    AlphaPalette(block[0], block[1], values);
    // Shifting out the two endpoint bytes leaves 48 bits, 16 indices of 3 bits each; texel 15
    // takes bits 45 to 47.
    const uint64_t bits = detail::ReadLE64(block) >> 16;
    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = values[(bits >> (3 * i)) & 7];
}

}  // namespace

void DecodeBlock(Format f, const uint8_t* block, uint8_t rgba[64]) {
    switch (f) {
    case Format::DXT1:
        DecodeColor(block, true, rgba);
        break;
    case Format::DXT2:
    case Format::DXT3:
        DecodeColor(block + 8, false, rgba);
        DecodeExplicitAlpha(block, rgba);
        break;
    case Format::DXT4:
    case Format::DXT5:
        DecodeColor(block + 8, false, rgba);
        DecodeInterpolatedAlpha(block, rgba);
        break;
    }
}

void DecodeImage(Format f, const uint8_t* blocks, int width, int height, uint8_t* rgba, size_t pitch) {
    if (width <= 0 || height <= 0) return;
    const size_t blockBytes = BlockBytes(f);
    const int bx = (width + 3) / 4, by = (height + 3) / 4;
    uint8_t texels[64];
    for (int y = 0; y < by; ++y) {
        for (int x = 0; x < bx; ++x) {
            DecodeBlock(f, blocks + (static_cast<size_t>(y) * bx + x) * blockBytes, texels);
            // Blocks on the right and bottom edges are cut to the image: at width 6 the second
            // block column copies 2 texels per row.
            const int rows = std::min(4, height - 4 * y), cols = std::min(4, width - 4 * x);
            for (int r = 0; r < rows; ++r)
                std::memcpy(rgba + (4 * static_cast<size_t>(y) + r) * pitch + 16 * static_cast<size_t>(x),
                            texels + 16 * r, 4 * static_cast<size_t>(cols));
        }
    }
}

}  // namespace zg::dxt

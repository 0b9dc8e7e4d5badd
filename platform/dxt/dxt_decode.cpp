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

namespace detail {

void Expand565(uint16_t c, uint8_t rgb[3]) {
    const unsigned r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    rgb[1] = static_cast<uint8_t>(g << 2 | g >> 4);
    rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

}  // namespace detail

void ColorPalette(const uint8_t* block, bool allowThreeColor, uint8_t palette[4][4]) {
    const uint16_t c0 = detail::ReadLE16(block), c1 = detail::ReadLE16(block + 2);
    detail::Expand565(c0, palette[0]);
    detail::Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    if (c0 > c1 || !allowThreeColor) {
        for (int ch = 0; ch < 3; ++ch) {
            const int a = palette[0][ch], b = palette[1][ch];
            palette[2][ch] = static_cast<uint8_t>((2 * a + b + 1) / 3);
            palette[3][ch] = static_cast<uint8_t>((a + 2 * b + 1) / 3);
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int ch = 0; ch < 3; ++ch)
            palette[2][ch] = static_cast<uint8_t>((palette[0][ch] + palette[1][ch] + 1) / 2);
        palette[2][3] = 255;
        std::memset(palette[3], 0, 4);
    }
}

void AlphaPalette(uint8_t a0, uint8_t a1, uint8_t values[8]) {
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

namespace {

void DecodeColor(const uint8_t* block, bool allowThreeColor, uint8_t rgba[64]) {
    uint8_t palette[4][4];
    ColorPalette(block, allowThreeColor, palette);
    const uint32_t indices = detail::ReadLE32(block + 4);
    for (int i = 0; i < 16; ++i) std::memcpy(rgba + 4 * i, palette[(indices >> (2 * i)) & 3], 4);
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t rgba[64]) {
    const uint64_t bits = detail::ReadLE64(block);
    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = static_cast<uint8_t>(((bits >> (4 * i)) & 15) * 17);
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t rgba[64]) {
    uint8_t values[8];
    AlphaPalette(block[0], block[1], values);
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
            const int rows = std::min(4, height - 4 * y), cols = std::min(4, width - 4 * x);
            for (int r = 0; r < rows; ++r)
                std::memcpy(rgba + (4 * static_cast<size_t>(y) + r) * pitch + 16 * static_cast<size_t>(x),
                            texels + 16 * r, 4 * static_cast<size_t>(cols));
        }
    }
}

}  // namespace zg::dxt

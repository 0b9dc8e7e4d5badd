// Decoding of hand-made blocks: both DXT1 modes, the explicit and interpolated alpha blocks,
// the index layout and the byte order.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/dxt/dxt.h"

namespace zg::dxt {
namespace {

using Texel = std::array<int, 4>;

Texel TexelAt(const uint8_t rgba[64], int x, int y) {
    const uint8_t* p = rgba + 4 * (4 * y + x);
    return {p[0], p[1], p[2], p[3]};
}

TEST(DxtSizes, BlockAndLevelBytes) {
    struct Case {
        Format format;
        int width, height;
        size_t bytes;
    };
    const Case cases[] = {
        {Format::DXT1, 1, 1, 8},         {Format::DXT1, 4, 4, 8},       {Format::DXT1, 5, 4, 16},
        {Format::DXT1, 1024, 1024, 524288}, {Format::DXT1, 2, 1024, 2048}, {Format::DXT1, 0, 0, 8},
        {Format::DXT3, 2, 2, 16},        {Format::DXT5, 8, 12, 96},     {Format::DXT2, 13, 1, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelBytes(c.format, c.width, c.height), c.bytes) << c.width << "x" << c.height;
    EXPECT_EQ(BlockBytes(Format::DXT1), 8u);
    for (Format f : {Format::DXT2, Format::DXT3, Format::DXT4, Format::DXT5}) EXPECT_EQ(BlockBytes(f), 16u);
}

TEST(DxtDecode, FourColorBlockInterpolatesThirdsWithRounding) {
    // c0 = pure red (0xF800) > c1 = pure blue (0x001F); every row holds indices 0,1,2,3.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    uint8_t rgba[64];
    DecodeBlock(Format::DXT1, block, rgba);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(TexelAt(rgba, 0, y), (Texel{255, 0, 0, 255}));
        EXPECT_EQ(TexelAt(rgba, 1, y), (Texel{0, 0, 255, 255}));
        EXPECT_EQ(TexelAt(rgba, 2, y), (Texel{170, 0, 85, 255}));
        EXPECT_EQ(TexelAt(rgba, 3, y), (Texel{85, 0, 170, 255}));
    }
}

TEST(DxtDecode, ThreeColorBlockHasMidpointAndTransparentBlack) {
    // c0 = blue (0x001F) <= c1 = red (0xF800): index 2 is the rounded average, index 3 transparent.
    const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    uint8_t rgba[64];
    DecodeBlock(Format::DXT1, block, rgba);
    EXPECT_EQ(TexelAt(rgba, 0, 0), (Texel{0, 0, 255, 255}));
    EXPECT_EQ(TexelAt(rgba, 1, 0), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(TexelAt(rgba, 2, 0), (Texel{128, 0, 128, 255}));
    EXPECT_EQ(TexelAt(rgba, 3, 0), (Texel{0, 0, 0, 0}));
}

TEST(DxtDecode, EqualEndpointsAreThreeColorInDxt1Only) {
    const uint8_t color[8] = {0xEF, 0x7B, 0xEF, 0x7B, 0xFF, 0xFF, 0xFF, 0xFF};  // 0x7BEF twice, all index 3
    uint8_t rgba[64];
    DecodeBlock(Format::DXT1, color, rgba);
    EXPECT_EQ(TexelAt(rgba, 2, 2), (Texel{0, 0, 0, 0}));
    // Inside DXT3 the same colour block is four-colour: index 3 is the (equal) endpoint mix.
    uint8_t dxt3[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(color, color + 8, dxt3 + 8);
    DecodeBlock(Format::DXT3, dxt3, rgba);
    EXPECT_EQ(TexelAt(rgba, 2, 2), (Texel{123, 125, 123, 255}));
}

TEST(DxtDecode, ExpandsBy565BitReplication) {
    struct Case {
        uint16_t color;
        Texel expected;
    };
    const Case cases[] = {
        {0x0000, {0, 0, 0, 255}},        {0xFFFF, {255, 255, 255, 255}}, {0x7BEF, {123, 125, 123, 255}},
        {0x0841, {8, 8, 8, 255}},        {0x8410, {132, 130, 132, 255}}, {0x07E0, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        // Three-colour block with c0 = c1 = color, all indices 0.
        const uint8_t block[8] = {uint8_t(c.color), uint8_t(c.color >> 8), uint8_t(c.color), uint8_t(c.color >> 8)};
        uint8_t rgba[64];
        DecodeBlock(Format::DXT1, block, rgba);
        EXPECT_EQ(TexelAt(rgba, 3, 1), c.expected) << std::hex << c.color;
    }
}

TEST(DxtDecode, IndexOfTexelXYIsAtBitTwiceFourYPlusX) {
    // Four-colour white/black block; exactly one texel takes index 1 (black).
    for (int i = 0; i < 16; ++i) {
        const uint32_t word = 1u << (2 * i);
        const uint8_t block[8] = {0xFF, 0xFF, 0x00, 0x00, uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16),
                                  uint8_t(word >> 24)};
        uint8_t rgba[64];
        DecodeBlock(Format::DXT1, block, rgba);
        for (int t = 0; t < 16; ++t) EXPECT_EQ(rgba[4 * t], t == i ? 0 : 255) << "index bit " << i << " texel " << t;
    }
}

TEST(DxtDecode, ExplicitAlphaNibblesInTexelOrder) {
    // Texel i carries nibble i: the 64-bit little-endian value 0xFEDCBA9876543210.
    const uint8_t block[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                               0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};
    uint8_t rgba[64];
    for (Format f : {Format::DXT2, Format::DXT3}) {
        DecodeBlock(f, block, rgba);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(rgba[4 * i + 3], i * 17);
            EXPECT_EQ(rgba[4 * i], 255);  // premultiplied DXT2 returns the stored colour unchanged
        }
    }
}

TEST(DxtDecode, InterpolatedAlphaBothRampsRoundToNearest) {
    struct Case {
        uint8_t a0, a1;
        std::array<int, 8> values;
    };
    const Case cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {20, 10, {20, 10, 19, 17, 16, 14, 13, 11}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {10, 20, {10, 20, 12, 14, 16, 18, 0, 255}},
        {90, 90, {90, 90, 90, 90, 90, 90, 0, 255}},
    };
    for (const Case& c : cases) {
        // Texel i uses index i % 8: octal 76543210 packed twice into the 48-bit field.
        const uint8_t block[16] = {c.a0, c.a1, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA,
                                   0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};
        uint8_t rgba[64];
        for (Format f : {Format::DXT4, Format::DXT5}) {
            DecodeBlock(f, block, rgba);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(rgba[4 * i + 3], c.values[i % 8]) << int(c.a0) << "/" << int(c.a1) << " texel " << i;
        }
    }
}

TEST(DxtDecode, ImageWritesOnlyTexelsInsideAndHonoursPitch) {
    // 5x3 DXT1 image: two blocks, the second only partly inside. Block 0 red, block 1 blue.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    const size_t pitch = 24;
    std::vector<uint8_t> image(pitch * 4, 0xAB);
    DecodeImage(Format::DXT1, blocks, 5, 3, image.data(), pitch);
    for (int y = 0; y < 4; ++y) {
        for (size_t byte = 0; byte < pitch; ++byte) {
            const uint8_t v = image[y * pitch + byte];
            if (y == 3 || byte >= 20) {
                EXPECT_EQ(v, 0xAB) << "written outside the image at row " << y << " byte " << byte;
            } else {
                const bool red = byte < 16;
                const uint8_t expected[4] = {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255), 255};
                EXPECT_EQ(v, expected[byte % 4]) << "row " << y << " byte " << byte;
            }
        }
    }
}

}  // namespace
}  // namespace zg::dxt

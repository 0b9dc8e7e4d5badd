// Encoding: exact results where the format can hold the block, bounded error elsewhere, the
// transparency rule of DXT1, the alpha maps of DXT3/DXT5, and partial blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "platform/dxt/dxt.h"

namespace zg::dxt {
namespace {

using Block = std::array<uint8_t, 64>;

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

Block RoundTrip(Format f, const Block& in, const EncodeOptions& options = {}, uint16_t mask = 0xFFFF) {
    uint8_t block[16];
    EncodeBlock(f, in.data(), block, options, mask);
    Block out;
    DecodeBlock(f, block, out.data());
    return out;
}

// Sum of squared RGB differences over the texels in mask.
int RgbError(const Block& a, const Block& b, uint16_t mask = 0xFFFF) {
    int total = 0;
    for (int i = 0; i < 16; ++i)
        if (mask >> i & 1)
            for (int ch = 0; ch < 3; ++ch) total += (a[4 * i + ch] - b[4 * i + ch]) * (a[4 * i + ch] - b[4 * i + ch]);
    return total;
}

Block RandomBlock(std::mt19937& rng, bool randomAlpha) {
    Block b;
    for (int i = 0; i < 64; ++i) b[i] = uint8_t(rng());
    if (!randomAlpha)
        for (int i = 0; i < 16; ++i) b[4 * i + 3] = 255;
    return b;
}

// A smooth block: a random colour line, like most of a photograph.
Block GradientBlock(std::mt19937& rng) {
    std::uniform_int_distribution<int> value(0, 255);
    const int from[3] = {value(rng), value(rng), value(rng)}, to[3] = {value(rng), value(rng), value(rng)};
    Block b;
    for (int i = 0; i < 16; ++i) {
        const int t = (i % 4) + (i / 4);  // 0..6 across the diagonal
        for (int ch = 0; ch < 3; ++ch) b[4 * i + ch] = uint8_t(from[ch] + (to[ch] - from[ch]) * t / 6);
        b[4 * i + 3] = 255;
    }
    return b;
}

const Format kAllFormats[] = {Format::DXT1, Format::DXT2, Format::DXT3, Format::DXT4, Format::DXT5};

TEST(DxtEncode, SolidColoursComeBackWithinQuantisation) {
    std::mt19937 rng(1);
    for (Format f : kAllFormats) {
        for (int quality = 0; quality <= 2; ++quality) {
            for (int n = 0; n < 200; ++n) {
                const uint8_t r = uint8_t(rng()), g = uint8_t(rng()), b = uint8_t(rng());
                Block in;
                for (int i = 0; i < 16; ++i) in[4 * i] = r, in[4 * i + 1] = g, in[4 * i + 2] = b, in[4 * i + 3] = 255;
                const Block out = RoundTrip(f, in, {false, quality});
                // A single colour is always within the reach of a 5:6:5 endpoint or a mix of two.
                for (int i = 0; i < 16; ++i) {
                    EXPECT_LE(std::abs(out[4 * i] - r), 4);
                    EXPECT_LE(std::abs(out[4 * i + 1] - g), 2);
                    EXPECT_LE(std::abs(out[4 * i + 2] - b), 4);
                    EXPECT_EQ(out[4 * i], out[0]);
                }
            }
        }
    }
}

TEST(DxtEncode, TwoRepresentableColoursAreExact) {
    // Colours that are exact 5:6:5 expansions, laid out as a checkerboard.
    const uint8_t colours[][3] = {{255, 255, 255}, {0, 0, 0}, {132, 130, 132}, {8, 255, 0}};
    for (Format f : kAllFormats) {
        for (int a = 0; a < 4; ++a) {
            for (int b = a + 1; b < 4; ++b) {
                Block in;
                for (int i = 0; i < 16; ++i) {
                    const uint8_t* c = ((i + i / 4) & 1) ? colours[a] : colours[b];
                    in[4 * i] = c[0], in[4 * i + 1] = c[1], in[4 * i + 2] = c[2], in[4 * i + 3] = 255;
                }
                EXPECT_EQ(RgbError(in, RoundTrip(f, in)), 0) << "colours " << a << "," << b;
            }
        }
    }
}

TEST(DxtEncode, OpaqueSourceNeverDecodesTransparent) {
    std::mt19937 rng(2);
    for (int quality = 0; quality <= 2; ++quality) {
        for (int n = 0; n < 2000; ++n) {
            // Alpha in the source is ignored unless the alpha option is set.
            const Block in = n % 2 ? RandomBlock(rng, true) : GradientBlock(rng);
            const Block out = RoundTrip(Format::DXT1, in, {false, quality});
            for (int i = 0; i < 16; ++i) ASSERT_EQ(out[4 * i + 3], 255) << "block " << n << " texel " << i;
        }
    }
}

TEST(DxtEncode, Dxt1AlphaMakesTexelsBelowHalfTransparent) {
    std::mt19937 rng(3);
    for (int n = 0; n < 1000; ++n) {
        Block in = n % 2 ? RandomBlock(rng, true) : GradientBlock(rng);
        if (n % 2 == 0)
            for (int i = 0; i < 16; ++i) in[4 * i + 3] = uint8_t(rng() % 4 == 0 ? 127 : 128);
        if (n % 7 == 0)
            for (int i = 0; i < 16; ++i) in[4 * i + 3] = 0;  // fully transparent block
        const Block out = RoundTrip(Format::DXT1, in, {true, 1});
        for (int i = 0; i < 16; ++i) {
            const bool transparent = in[4 * i + 3] < 128;
            ASSERT_EQ(out[4 * i + 3], transparent ? 0 : 255) << "block " << n << " texel " << i;
            if (transparent) {
                ASSERT_EQ(out[4 * i] | out[4 * i + 1] | out[4 * i + 2], 0);
            }
        }
    }
}

TEST(DxtEncode, WithoutThreeColourOpaqueBlocksAreFourColour) {
    // allowThreeColor = false: c0 > c1, or a single colour stored as c0 = c1 with every index 0,
    // with or without the alpha option when no texel is transparent.
    std::mt19937 rng(4);
    for (int quality = 0; quality <= 2; ++quality) {
        for (int n = 0; n < 600; ++n) {
            Block in = n % 3 ? GradientBlock(rng) : RandomBlock(rng, false);
            if (n % 5 == 0)
                for (int i = 0; i < 16; ++i) in[4 * i] = in[0], in[4 * i + 1] = in[1], in[4 * i + 2] = in[2];
            EncodeOptions options;
            options.alpha = n % 2;
            options.quality = quality;
            options.allowThreeColor = false;
            uint8_t block[8];
            EncodeBlock(Format::DXT1, in.data(), block, options);
            const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
            if (c0 == c1)
                EXPECT_EQ(block[4] | block[5] | block[6] | block[7], 0) << "block " << n;
            else
                EXPECT_GT(c0, c1) << "block " << n;
        }
    }
}

TEST(DxtEncode, ThreeColourModeOnlyWhereItHelps) {
    // Texels at both ends and exactly halfway: the three-colour mode holds them exactly, the
    // four-colour one cannot; without the mode the error must be larger.
    Block in;
    const uint8_t levels[3] = {0, 132, 255};  // 132 is (8 + 255 + 1) / 2 of 5:6:5 levels 1 and 31
    for (int i = 0; i < 16; ++i) {
        const uint8_t v = i % 3 == 0 ? 8 : levels[i % 3];
        in[4 * i] = v, in[4 * i + 1] = 0, in[4 * i + 2] = 0, in[4 * i + 3] = 255;
    }
    EncodeOptions four;
    four.allowThreeColor = false;
    const int withMode = RgbError(in, RoundTrip(Format::DXT1, in));
    const int without = RgbError(in, RoundTrip(Format::DXT1, in, four));
    EXPECT_EQ(withMode, 0);
    EXPECT_GT(without, 0);
}

// Error of the obvious encoding of a block: its first and last texels as endpoints, each texel
// on its nearest palette entry. A real encoder does clearly better on the whole.
int ObviousEncodingError(const Block& in) {
    auto pack = [&](int i) {
        return uint16_t((in[4 * i] >> 3) << 11 | (in[4 * i + 1] >> 2) << 5 | in[4 * i + 2] >> 3);
    };
    uint16_t c0 = pack(0), c1 = pack(15);
    if (c0 < c1) std::swap(c0, c1);
    Block palette[4];
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t word = k * 0x55555555u;
        const uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                                  uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        DecodeBlock(Format::DXT1, block, palette[k].data());
    }
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 1 << 30;
        for (const Block& p : palette) best = std::min(best, RgbError(in, p, uint16_t(1u << i)));
        total += best;
    }
    return total;
}

TEST(DxtEncode, SmoothBlocksBeatTheObviousEncodingAndImproveWithQuality) {
    std::mt19937 rng(5);
    long long totals[3] = {}, obvious = 0;
    for (int n = 0; n < 2000; ++n) {
        const Block in = GradientBlock(rng);
        const int reference = ObviousEncodingError(in);
        obvious += reference;
        for (int quality = 0; quality <= 2; ++quality) {
            const int error = RgbError(in, RoundTrip(Format::DXT1, in, {false, quality}));
            // A search can settle in another local minimum than the obvious one, but never far off.
            EXPECT_LE(error, reference + reference / 2 + 48) << "block " << n << " quality " << quality;
            totals[quality] += error;
        }
    }
    EXPECT_LT(totals[0], obvious * 9 / 10);
    EXPECT_LE(totals[1], totals[0]);
    EXPECT_LE(totals[2], totals[1]);
}

// Least error of a block of two colours over every four-colour endpoint pair within `reach`
// 5:6:5 steps of the colours, with the palettes the decoder gives.
int BestTwoColourError(const uint8_t lo[3], const uint8_t hi[3], int loCount, int hiCount, int reach) {
    const int top[3] = {31, 63, 31};
    int from[3], to[3];
    for (int ch = 0; ch < 3; ++ch) {
        from[ch] = std::max(0, (std::min(lo[ch], hi[ch]) * top[ch]) / 255 - reach);
        to[ch] = std::min(top[ch], (std::max(lo[ch], hi[ch]) * top[ch]) / 255 + reach);
    }
    std::vector<uint16_t> colours;
    for (int r = from[0]; r <= to[0]; ++r)
        for (int g = from[1]; g <= to[1]; ++g)
            for (int b = from[2]; b <= to[2]; ++b) colours.push_back(uint16_t(r << 11 | g << 5 | b));
    int best = 1 << 30;
    for (uint16_t c0 : colours)
        for (uint16_t c1 : colours) {
            const uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0xE4, 0, 0, 0};
            uint8_t palette[64];
            DecodeBlock(Format::DXT1, block, palette);  // texels 0..3 show entries 0..3
            if (c0 <= c1) continue;
            int error = 0;
            for (const auto& [colour, count] : {std::pair{lo, loCount}, std::pair{hi, hiCount}}) {
                int least = 1 << 30;
                for (int k = 0; k < 4; ++k) {
                    int d = 0;
                    for (int ch = 0; ch < 3; ++ch) d += (palette[4 * k + ch] - colour[ch]) * (palette[4 * k + ch] - colour[ch]);
                    least = std::min(least, d);
                }
                error += count * least;
            }
            best = std::min(best, error);
        }
    return best;
}

TEST(DxtEncode, TwoCloseShadesGetTheBestPairAround) {
    // Two shades a few levels apart, as in a smooth photograph: the best pair is often wider
    // than the shades, with them on entries a third apart, which starting from their own
    // rounded values does not reach. Checked against every four-colour pair within three steps.
    const uint8_t shades[][2][3] = {
        {{114, 114, 114}, {117, 117, 117}}, {{112, 112, 112}, {116, 116, 116}}, {{116, 116, 116}, {118, 118, 118}},
        {{180, 180, 180}, {183, 183, 183}}, {{60, 61, 59}, {63, 65, 62}},       {{200, 180, 150}, {203, 184, 152}},
    };
    for (const auto& pair : shades) {
        for (int loCount : {8, 5}) {
            Block in;
            for (int i = 0; i < 16; ++i) {
                const uint8_t* c = i < loCount ? pair[0] : pair[1];
                in[4 * i] = c[0], in[4 * i + 1] = c[1], in[4 * i + 2] = c[2], in[4 * i + 3] = 255;
            }
            const int best = BestTwoColourError(pair[0], pair[1], loCount, 16 - loCount, 3);
            EXPECT_LE(RgbError(in, RoundTrip(Format::DXT1, in)), best)
                << int(pair[0][0]) << "," << int(pair[0][1]) << "," << int(pair[0][2]) << " x" << loCount;
        }
    }
}

TEST(DxtEncode, ExplicitAlphaKeepsTopFourBits) {
    std::mt19937 rng(6);
    for (Format f : {Format::DXT2, Format::DXT3}) {
        const Block in = RandomBlock(rng, true);
        const Block out = RoundTrip(f, in);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], (in[4 * i + 3] >> 4) * 17);
    }
}

TEST(DxtEncode, InterpolatedAlphaExactForTwoValuesAndCloseOtherwise) {
    std::mt19937 rng(7);
    for (Format f : {Format::DXT4, Format::DXT5}) {
        for (int n = 0; n < 500; ++n) {
            Block in = GradientBlock(rng);
            const uint8_t lo = uint8_t(rng()), hi = uint8_t(rng());
            for (int i = 0; i < 16; ++i) in[4 * i + 3] = rng() % 2 ? lo : hi;
            Block out = RoundTrip(f, in);
            for (int i = 0; i < 16; ++i) ASSERT_EQ(out[4 * i + 3], in[4 * i + 3]);
            // Any alpha: the eight-value ramp between the extremes leaves every texel at most half
            // a step of (max - min) / 7 away; the chosen block does at least as well in total.
            in = RandomBlock(rng, true);
            out = RoundTrip(f, in);
            int amin = 255, amax = 0, total = 0;
            for (int i = 0; i < 16; ++i) amin = std::min<int>(amin, in[4 * i + 3]), amax = std::max<int>(amax, in[4 * i + 3]);
            for (int i = 0; i < 16; ++i) total += (out[4 * i + 3] - in[4 * i + 3]) * (out[4 * i + 3] - in[4 * i + 3]);
            const int step = (amax - amin) / 14 + 1;
            ASSERT_LE(total, 16 * step * step);
        }
    }
}

TEST(DxtEncode, InterpolatedAlphaKeepsZeroAndFullExact) {
    // Zero, full and a few values in between: the six-value ramp holds 0 and 255 exactly.
    Block in{};
    const uint8_t alphas[16] = {0, 255, 100, 110, 120, 130, 0, 255, 100, 130, 0, 255, 115, 105, 125, 0};
    for (int i = 0; i < 16; ++i) in[4 * i + 3] = alphas[i];
    const Block out = RoundTrip(Format::DXT5, in);
    for (int i = 0; i < 16; ++i) {
        if (alphas[i] == 0 || alphas[i] == 255)
            EXPECT_EQ(out[4 * i + 3], alphas[i]);
        else
            EXPECT_LE(std::abs(out[4 * i + 3] - alphas[i]), 4);
    }
}

TEST(DxtEncode, OnlyValidTexelsCount) {
    // A 2x2 level: four valid texels of two exact colours, the rest wild values that must not
    // pull the endpoints away.
    std::mt19937 rng(8);
    for (Format f : kAllFormats) {
        Block in = RandomBlock(rng, true);
        const uint16_t mask = 0x0033;
        const uint8_t colours[2][4] = {{255, 0, 0, 255}, {0, 0, 255, 17}};
        for (int i : {0, 1, 4, 5})
            for (int ch = 0; ch < 4; ++ch) in[4 * i + ch] = colours[i == 0 || i == 5][ch];
        const Block out = RoundTrip(f, in, {}, mask);
        EXPECT_EQ(RgbError(in, out, mask), 0);
    }
}

TEST(DxtEncode, ImageRoundTripOnOddSizes) {
    // Odd sizes with a tight pitch: no read or write past the image (checked under ASan), and
    // a smooth image comes back close.
    for (Format f : kAllFormats) {
        for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {5, 3}, {13, 17}, {64, 8}}) {
            const size_t pitch = size_t(4 * w);
            std::vector<uint8_t> image(pitch * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t* p = &image[y * pitch + 4 * x];
                    p[0] = uint8_t(40 + 3 * x), p[1] = uint8_t(30 + 5 * y), p[2] = uint8_t(200 - 2 * x - y), p[3] = 255;
                }
            std::vector<uint8_t> blocks(LevelBytes(f, w, h));
            EncodeImage(f, image.data(), w, h, pitch, blocks.data());
            std::vector<uint8_t> decoded(pitch * h);
            DecodeImage(f, blocks.data(), w, h, decoded.data(), pitch);
            double sum = 0;
            for (size_t i = 0; i < image.size(); ++i)
                if (i % 4 != 3) sum += (image[i] - decoded[i]) * (image[i] - decoded[i]);
            EXPECT_LT(sum / (3.0 * w * h), 40.0) << w << "x" << h;
        }
    }
}

TEST(DxtEncode, LargeImagesGiveTheBlocksOfTheirBlocksEncodedOneByOne) {
    // Large images are encoded on several threads: each block must be what
    // EncodeBlock gives for it alone, edge blocks and a wide pitch included.
    std::mt19937 rng(21);
    for (Format f : kAllFormats) {
        for (auto [w, h] : {std::pair{256, 256}, {259, 131}, {1024, 20}}) {
            const size_t pitch = size_t(4 * w + 12);
            std::vector<uint8_t> image(pitch * h);
            for (uint8_t& b : image) b = uint8_t(rng());
            std::vector<uint8_t> blocks(LevelBytes(f, w, h));
            EncodeImage(f, image.data(), w, h, pitch, blocks.data());

            const size_t blockBytes = BlockBytes(f);
            const int bx = (w + 3) / 4, by = (h + 3) / 4;
            size_t wrong = 0;
            for (int y = 0; y < by; ++y)
                for (int x = 0; x < bx; ++x) {
                    Block texels{};
                    uint16_t mask = 0;
                    for (int r = 0; r < 4 && 4 * y + r < h; ++r)
                        for (int c = 0; c < 4 && 4 * x + c < w; ++c) {
                            mask |= uint16_t(1u << (4 * r + c));
                            std::memcpy(&texels[16 * r + 4 * c], &image[(4 * y + r) * pitch + 4 * (4 * x + c)], 4);
                        }
                    uint8_t alone[16];
                    EncodeBlock(f, texels.data(), alone, {}, mask);
                    wrong += std::memcmp(alone, &blocks[(size_t(y) * bx + x) * blockBytes], blockBytes) != 0;
                }
            EXPECT_EQ(wrong, 0u) << w << "x" << h;
        }
    }
}

}  // namespace
}  // namespace zg::dxt

// The rasterizer's DXT1 texels against platform/dxt's decoder, over a table of
// blocks chosen for their palettes: four- and three-colour blocks, the
// transparent index, equal endpoints and the extreme ones. Levels whose sides
// are multiples of 4 are read through the vector line fill of the pixel
// pipeline; other sizes through the scalar block decoder. Both instruction
// sets are drawn (ZIGGURAT_RASTER_SIMD=0 picks the baseline one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dxt/dxt.h"
#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

struct BlockCase {
  const char* what;
  uint16_t c0, c1;
  uint32_t indices;
};

// Every block uses all four indices, so each palette entry is drawn.
constexpr uint32_t kAllIndices = 0xE4E4E4E4u;     // rows of 0, 1, 2, 3
constexpr uint32_t kMixedIndices = 0x1B4EB1E4u;   // each row in another order
const BlockCase kBlocks[] = {
    {"black to white", 0x0000, 0xFFFF, kAllIndices},           // three-colour, transparent index 3
    {"white to black", 0xFFFF, 0x0000, kAllIndices},           // four-colour, widest range
    {"equal endpoints", 0x7BEF, 0x7BEF, kMixedIndices},        // c0 == c1: three-colour
    {"equal white", 0xFFFF, 0xFFFF, kAllIndices},
    {"equal black", 0x0000, 0x0000, kMixedIndices},
    {"one step apart", 0x0821, 0x0820, kAllIndices},           // four-colour, thirds round
    {"one step up", 0x0820, 0x0821, kMixedIndices},            // three-colour, halves round
    {"red to blue", 0xF800, 0x001F, kAllIndices},
    {"blue to red", 0x001F, 0xF800, kMixedIndices},
    {"green only", 0x07E0, 0x0020, kAllIndices},
    {"top of each field", 0xF7DE, 0x0821, kMixedIndices},
    {"odd channels", 0xA534, 0x5ACB, kAllIndices},
    {"three-colour odd", 0x5ACB, 0xA534, kMixedIndices},
    {"all index 3", 0x1234, 0xFEDC, 0xFFFFFFFFu},              // every texel transparent
    {"all index 2", 0xFEDC, 0x1234, 0xAAAAAAAAu},
    {"all index 0", 0x8410, 0x8410, 0u},
};
constexpr uint32_t kBlockCount = sizeof kBlocks / sizeof kBlocks[0];

// A level of blocksX × blocksY blocks from the table (repeated in order), with
// a pitch wider than a row of blocks.
struct Level {
  uint32_t width, height, pitch;
  std::vector<uint8_t> bytes;
};

Level MakeLevel(uint32_t width, uint32_t height) {
  Level l{width, height, 0, {}};
  const uint32_t bx = (width + 3) / 4, by = (height + 3) / 4;
  l.pitch = bx * 8 + 16;
  l.bytes.assign(static_cast<size_t>(l.pitch) * by, 0);
  for (uint32_t j = 0; j < by; ++j)
    for (uint32_t i = 0; i < bx; ++i) {
      const BlockCase& b = kBlocks[(j * bx + i) % kBlockCount];
      uint8_t* p = l.bytes.data() + j * l.pitch + i * 8;
      p[0] = static_cast<uint8_t>(b.c0), p[1] = static_cast<uint8_t>(b.c0 >> 8);
      p[2] = static_cast<uint8_t>(b.c1), p[3] = static_cast<uint8_t>(b.c1 >> 8);
      for (int k = 0; k < 4; ++k) p[4 + k] = static_cast<uint8_t>(b.indices >> (8 * k));
    }
  return l;
}

// platform/dxt's texels of the level as 0xAARRGGBB, row-major.
std::vector<uint32_t> DecodedByDxt(const Level& l) {
  const uint32_t bx = (l.width + 3) / 4, by = (l.height + 3) / 4;
  std::vector<uint8_t> packed;  // rows of blocks without the padding
  for (uint32_t j = 0; j < by; ++j)
    packed.insert(packed.end(), l.bytes.begin() + j * l.pitch, l.bytes.begin() + j * l.pitch + bx * 8);
  std::vector<uint8_t> rgba(static_cast<size_t>(l.width) * l.height * 4);
  dxt::DecodeImage(dxt::Format::DXT1, packed.data(), static_cast<int>(l.width), static_cast<int>(l.height),
                   rgba.data(), l.width * 4);
  std::vector<uint32_t> argb(static_cast<size_t>(l.width) * l.height);
  for (size_t i = 0; i < argb.size(); ++i)
    argb[i] = uint32_t{rgba[4 * i + 3]} << 24 | uint32_t{rgba[4 * i]} << 16 | uint32_t{rgba[4 * i + 1]} << 8 |
              rgba[4 * i + 2];
  return argb;
}

State SelectTexture(const Texture* t) {
  State s = FlatState();
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].colorArg1 = arg::kTexture;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.stages[0].alphaArg1 = arg::kTexture;
  s.stages[0].texture = t;
  return s;
}

// Draws the level on an A8R8G8B8 target of scale × its size: pixel x samples
// texel coordinate shift + (x + ½)/scale, so with scale 1 and shift 0 each
// pixel reads one texel at its centre. The baseline pipeline when baseline
// is set.
std::vector<uint32_t> Drawn(const Level& l, bool baseline, uint64_t id, Filter filter = Filter::Point,
                            uint32_t scale = 1, float shift = 0) {
  // The renderer picks its instruction set when it is made.
  std::optional<ScopedEnv> instructionSet;
  if (baseline) instructionSet.emplace("ZIGGURAT_RASTER_SIMD", "0");
  Texture t;
  t.format = TextureFormat::DXT1;
  t.levelCount = 1;
  t.levels[0] = {l.bytes.data(), static_cast<int32_t>(l.pitch), l.width, l.height};
  t.contentId = id;
  const uint32_t pw = l.width * scale, ph = l.height * scale;
  Surface surf(pw, ph, PixelFormat::A8R8G8B8);
  {
    Renderer r(1);
    instructionSet.reset();
    r.SetTarget(surf.target, nullptr);
    r.Clear(0, 0, static_cast<int32_t>(pw), static_cast<int32_t>(ph), kClearTarget, 0x12345678u, 1, 0);
    State s = SelectTexture(&t);
    s.stages[0].magFilter = s.stages[0].minFilter = filter;
    const float w = static_cast<float>(pw), h = static_cast<float>(ph), o = -0.5f;
    const float u0 = shift / static_cast<float>(l.width), v0 = shift / static_cast<float>(l.height);
    DrawTL(r, s, Primitive::TriangleStrip,
           {TL(o, o, ~0u, u0, v0), TL(w + o, o, ~0u, u0 + 1, v0), TL(o, h + o, ~0u, u0, v0 + 1),
            TL(w + o, h + o, ~0u, u0 + 1, v0 + 1)});
    r.Flush();
  }
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < ph; ++y)
    for (uint32_t x = 0; x < pw; ++x) pixels.push_back(surf.Pixel(x, y));
  return pixels;
}

TEST(Dxt1Texels, EveryPaletteEntryIsWhatPlatformDxtDecodes) {
  struct Size {
    uint32_t width, height;
    const char* path;
  };
  const Size sizes[] = {
      {16, 16, "vector line fill"},     // 16 blocks: the whole table once
      {32, 8, "vector line fill"},      // the table twice, wrapping rows of 8 blocks
      {18, 14, "scalar block decoder"},  // no multiple of 4: partial edge blocks
  };
  uint64_t id = 3100;
  for (const Size& size : sizes) {
    const Level level = MakeLevel(size.width, size.height);
    const std::vector<uint32_t> want = DecodedByDxt(level);
    for (bool baseline : {false, true}) {
      const std::vector<uint32_t> got = Drawn(level, baseline, ++id);
      for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x) {
          const uint32_t bx = x / 4, by = y / 4, blocksX = (size.width + 3) / 4;
          ASSERT_EQ(got[y * size.width + x], want[y * size.width + x])
              << size.width << "x" << size.height << " (" << size.path << (baseline ? ", baseline" : ", avx2 if present")
              << ") texel " << x << "," << y << ": block \"" << kBlocks[(by * blocksX + bx) % kBlockCount].what
              << "\"";
        }
    }
  }
}

// Bilinear taps straddle each block's right and lower edges, so each line's
// extra column and row (the neighbouring blocks' palettes, decoded in the
// other lanes) are read too, wrapping at the level's edge.
TEST(Dxt1Texels, BilinearTapsAcrossBlockEdgesReadTheNeighboursAsPlatformDxtDecodes) {
  const Level level = MakeLevel(16, 16);
  const std::vector<uint32_t> texels = DecodedByDxt(level);
  constexpr uint32_t kN = 16, kScale = 2;
  // Pixel x samples u = (shift + x/2 + ¼)/16: taps start ½ texel lower, in
  // 1/256 steps (exact here, every value is dyadic).
  const float shift = 0.375f;
  auto taps = [&](uint32_t pixel, uint32_t& i0, uint32_t& i1, uint32_t& weight) {
    const double texel = shift + (pixel + 0.5) / kScale;
    const int fixed = static_cast<int>(std::floor(texel * 256 - 128));
    i0 = static_cast<uint32_t>(((fixed >> 8) + kN) % kN);
    i1 = (i0 + 1) % kN;
    weight = static_cast<uint32_t>(fixed & 255);
  };
  for (bool baseline : {false, true}) {
    const std::vector<uint32_t> got = Drawn(level, baseline, baseline ? 3201 : 3202, Filter::Linear, kScale, shift);
    for (uint32_t y = 0; y < kN * kScale; ++y)
      for (uint32_t x = 0; x < kN * kScale; ++x) {
        uint32_t x0, x1, y0, y1, wx, wy;
        taps(x, x0, x1, wx);
        taps(y, y0, y1, wy);
        uint32_t want = 0;
        for (int bit : {0, 8, 16, 24}) {
          auto ch = [&](uint32_t tx, uint32_t ty) { return (texels[ty * kN + tx] >> bit) & 255; };
          auto lerp = [](uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w + 128) >> 8; };
          want |= lerp(lerp(ch(x0, y0), ch(x1, y0), wx), lerp(ch(x0, y1), ch(x1, y1), wx), wy) << bit;
        }
        ASSERT_EQ(got[y * kN * kScale + x], want)
            << "pixel " << x << "," << y << (baseline ? " (baseline)" : " (avx2 if present)") << ", taps " << x0
            << "," << y0;
      }
  }
}

}  // namespace
}  // namespace zg::raster::test

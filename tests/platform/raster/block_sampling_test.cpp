// Sampling of DXT textures straight from their blocks: every pixel must be
// what the same texels give when they are handed over already decoded, for
// every filter, mip level and addressing mode, and the renderer must hold no
// decoded copy of a DXT level, only its bounded block caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

// ---------------------------------------------------------------------------
// A reference decoder, written out plainly from the block layouts.

uint32_t Rgb565(uint32_t c, uint32_t& r, uint32_t& g, uint32_t& b) {
  // Widened to 8 bits by repeating the top bits below.
  const uint32_t r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
  r = r5 << 3 | r5 >> 2;
  g = g6 << 2 | g6 >> 4;
  b = b5 << 3 | b5 >> 2;
  return c;
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Texel (x, y) of a 4×4 block (x, y in 0..3).
uint32_t ReferenceTexel(TextureFormat f, const uint8_t* block, uint32_t x, uint32_t y) {
  const uint32_t i = y * 4 + x;
  const uint8_t* color = f == TextureFormat::DXT1 ? block : block + 8;
  const uint32_t c0 = color[0] | color[1] << 8, c1 = color[2] | color[3] << 8;
  uint32_t r[4], g[4], b[4], a = 255;
  Rgb565(c0, r[0], g[0], b[0]);
  Rgb565(c1, r[1], g[1], b[1]);
  const uint32_t index = (color[4 + i / 4] >> (2 * (i % 4))) & 3;
  const bool threeColour = f == TextureFormat::DXT1 && c0 <= c1;
  for (uint32_t* ch : {r, g, b}) {
    if (threeColour) {
      ch[2] = (ch[0] + ch[1] + 1) / 2;
      ch[3] = 0;
    } else {
      ch[2] = (2 * ch[0] + ch[1] + 1) / 3;
      ch[3] = (ch[0] + 2 * ch[1] + 1) / 3;
    }
  }
  if (threeColour && index == 3) a = 0;
  if (f == TextureFormat::DXT3) {
    a = ((block[i / 2] >> (4 * (i % 2))) & 15) * 17;
  } else if (f == TextureFormat::DXT5) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(block[2 + k]) << (8 * k);
    const uint32_t code = (bits >> (3 * i)) & 7;
    if (code == 0) a = a0;
    else if (code == 1) a = a1;
    else if (a0 > a1) a = ((8 - code) * a0 + (code - 1) * a1 + 3) / 7;
    else if (code == 6) a = 0;
    else if (code == 7) a = 255;
    else a = ((6 - code) * a0 + (code - 1) * a1 + 2) / 5;
  }
  return Pack(a, r[index], g[index], b[index]);
}

uint32_t NextRandom(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// A DXT texture with random blocks (a quarter of the DXT1 ones in
// three-colour mode) and its reference decode as an A8R8G8B8 texture.
struct DxtTexture {
  TextureFormat format;
  std::vector<std::vector<uint8_t>> blocks;
  Texture texture;
  TestTexture reference;

  DxtTexture(TextureFormat f, uint32_t w, uint32_t h, uint32_t levelCount, uint64_t id, uint32_t seed)
      : format(f), reference(w, h, levelCount, id + 1000000) {
    const uint32_t blockBytes = f == TextureFormat::DXT1 ? 8 : 16;
    texture.format = f;
    texture.levelCount = levelCount;
    texture.contentId = id;
    uint32_t s = seed * 2654435761u + 1;
    for (uint32_t l = 0; l < levelCount; ++l) {
      const uint32_t lw = reference.texture.levels[l].width, lh = reference.texture.levels[l].height;
      const uint32_t bx = (lw + 3) / 4, by = (lh + 3) / 4;
      // A pitch wider than a row of blocks, to catch pitch mistakes.
      const uint32_t pitch = bx * blockBytes + 8;
      std::vector<uint8_t> bytes(static_cast<size_t>(pitch) * by);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(NextRandom(s) >> 24);
      for (uint32_t j = 0; j < by; ++j)
        for (uint32_t i = 0; i < bx; ++i) {
          uint8_t* block = bytes.data() + j * pitch + i * blockBytes;
          uint8_t* color = f == TextureFormat::DXT1 ? block : block + 8;
          // Put the two colours in the order that picks the mode.
          const uint32_t c0 = color[0] | color[1] << 8, c1 = color[2] | color[3] << 8;
          const bool wantThree = f == TextureFormat::DXT1 && (NextRandom(s) & 3) == 0;
          if ((c0 <= c1) != wantThree) {
            std::swap(color[0], color[2]);
            std::swap(color[1], color[3]);
          }
        }
      blocks.push_back(std::move(bytes));
      texture.levels[l] = {blocks.back().data(), static_cast<int32_t>(pitch), lw, lh};
      for (uint32_t y = 0; y < lh; ++y)
        for (uint32_t x = 0; x < lw; ++x)
          reference.At(l, x, y) =
              ReferenceTexel(f, blocks.back().data() + (y / 4) * pitch + (x / 4) * blockBytes, x % 4, y % 4);
    }
  }
  uint32_t Texel(uint32_t level, uint32_t x, uint32_t y) { return reference.At(level, x, y); }
};

State SampleState(const Texture* tex) {
  State s = FlatState();
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].colorArg1 = arg::kTexture;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.stages[0].alphaArg1 = arg::kTexture;
  s.stages[0].texture = tex;
  return s;
}

// A quad over [x0, x1)×[y0, y1) with texture coordinates (u0, v0)..(u1, v1);
// rhw0 on its left edge and rhw1 on its right one (perspective when they
// differ).
std::vector<TLVertex> TexturedQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                   float rhw0 = 1, float rhw1 = 1) {
  return {TL(x0, y0, ~0u, u0, v0, 0.5f, rhw0), TL(x1, y0, ~0u, u1, v0, 0.5f, rhw1),
          TL(x0, y1, ~0u, u0, v1, 0.5f, rhw0), TL(x1, y1, ~0u, u1, v1, 0.5f, rhw1)};
}

std::vector<uint32_t> Render(const State& s, const std::vector<TLVertex>& quad, uint32_t size, unsigned threads,
                             uint32_t clear = 0xFF204060u) {
  Surface surf(size, size);
  Renderer r(threads);
  r.SetTarget(surf.target, nullptr);
  r.Clear(0, 0, static_cast<int32_t>(size), static_cast<int32_t>(size), kClearTarget, clear, 1, 0);
  DrawTL(r, s, Primitive::TriangleStrip, quad);
  r.Flush();
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < size; ++y)
    for (uint32_t x = 0; x < size; ++x) pixels.push_back(surf.Pixel(x, y));
  return pixels;
}

// ---------------------------------------------------------------------------

TEST(BlockSampling, ReferenceDecoderAgreesWithHandDecodedBlocks) {
  // Guards the oracle itself: c0 = red (0xF800), c1 = blue (0x001F),
  // indices 0, 1, 2, 3 along the first row.
  const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT1, four, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT1, four, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT1, four, 2, 0), 0xFFAA0055u);
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT1, four, 3, 0), 0xFF5500AAu);
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT1, four, 3, 1), 0xFFFF0000u);  // index 0
  const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT1, three, 2, 0), 0xFF800080u);
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT1, three, 3, 0), 0x00000000u);
  uint8_t dxt5[16] = {200, 10, 0x88, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};  // texel 1: code 2... see below
  // Texel 0 has code 0b000 = a0, texel 1 code 0b001 = a1, texel 2 code 0b010.
  dxt5[2] = 0x88;  // bits 0..7: 000 001 00 (texel 2's code continues in the next byte)
  dxt5[3] = 0x00;
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT5, dxt5, 0, 0) >> 24, 200u);
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT5, dxt5, 1, 0) >> 24, 10u);
  EXPECT_EQ(ReferenceTexel(TextureFormat::DXT5, dxt5, 2, 0) >> 24, (6u * 200 + 1 * 10 + 3) / 7);
}

TEST(BlockSampling, PointSamplesAtTexelCentresOfEveryLevelDownToOneTexel) {
  // 16×8 down to 1×1: levels of 8×4, 4×2, 2×1 and 1×1 texels lie inside one
  // block. Each level is drawn on its own (MAXMIPLEVEL picks it), one pixel per
  // texel, so pixel (x, y) reads texel (x, y) across every block boundary.
  for (TextureFormat f : {TextureFormat::DXT1, TextureFormat::DXT3, TextureFormat::DXT5}) {
    DxtTexture t(f, 16, 8, 5, 500 + static_cast<uint64_t>(f), 7);
    for (uint32_t level = 0; level < 5; ++level) {
      const uint32_t w = std::max(16u >> level, 1u), h = std::max(8u >> level, 1u);
      // One pixel per texel of the level is 2^level texels of level 0 per
      // pixel, so the level is picked by its size; MAXMIPLEVEL pins it too.
      State s = SampleState(&t.texture);
      s.stages[0].mipFilter = MipFilter::Point;
      s.stages[0].maxMipLevel = level;
      Surface surf(16, 16);
      Renderer r(1);
      r.SetTarget(surf.target, nullptr);
      DrawTL(r, s, Primitive::TriangleStrip, TexturedQuad(0, 0, 16, 16, 0, 0, 16.0f / w, 16.0f / h));
      r.Flush();
      for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
          ASSERT_EQ(surf.Pixel(x, y), t.Texel(level, x % w, y % h))
              << "format " << static_cast<int>(f) << " level " << level << " pixel " << x << "," << y;
    }
  }
}

TEST(BlockSampling, BilinearAcrossBlockBoundariesAndTheWrappedEdge) {
  // 8×8 texture on 16×16 pixels, shifted by a quarter texel: every 2×2
  // footprint of taps is computed here from the reference texels, including
  // the ones that straddle the blocks at texel 4 and wrap from texel 7 to 0.
  DxtTexture t(TextureFormat::DXT1, 8, 8, 1, 601, 11);
  State s = SampleState(&t.texture);
  s.stages[0].magFilter = Filter::Linear;
  s.stages[0].minFilter = Filter::Linear;
  const std::vector<uint32_t> pixels = Render(s, TexturedQuad(0, 0, 16, 16, 0.25f, 0.5f, 1.25f, 1.5f), 16, 1);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // Pixel x samples u = 0.25 + x/16 (pixel centres lie on whole
      // coordinates); the taps start at u·8 − 0.5 texels, in 1/256 steps
      // (exact here: every value is dyadic).
      auto taps = [](double coord, int& i0, int& i1, uint32_t& weight) {
        double wrapped = coord - std::floor(coord);
        int fixed = static_cast<int>(std::floor(wrapped * 8 * 256 - 128));
        i0 = ((fixed >> 8) + 8) % 8;
        i1 = (i0 + 1) % 8;
        weight = static_cast<uint32_t>(fixed & 255);
      };
      int x0, x1, y0, y1;
      uint32_t wx, wy;
      taps(0.25 + x / 16.0, x0, x1, wx);
      taps(0.5 + y / 16.0, y0, y1, wy);
      uint32_t expected = 0;
      for (int shift : {0, 8, 16, 24}) {
        auto ch = [&](int tx, int ty) { return (t.Texel(0, tx, ty) >> shift) & 255; };
        auto lerp = [](uint32_t a, uint32_t b, uint32_t w) { return (a * (256 - w) + b * w + 128) >> 8; };
        expected |= lerp(lerp(ch(x0, y0), ch(x1, y0), wx), lerp(ch(x0, y1), ch(x1, y1), wx), wy) << shift;
      }
      ASSERT_EQ(pixels[y * 16 + x], expected) << x << "," << y;
    }
}

// Every combination of filter and addressing on quads that magnify, minify,
// cross the texture's edges and look at it in perspective, against the same
// texels handed over decoded.
TEST(BlockSampling, MatchesTheDecodedTexelsForEveryFilterAndAddressMode) {
  struct Quad {
    const char* name;
    float u0, v0, u1, v1, rhw0, rhw1;
    float pixels;  // the quad's width and height
  };
  const Quad quads[] = {
      {"magnified", 0.1f, 0.2f, 0.6f, 0.7f, 1, 1, 48},
      {"across the edges", -0.8f, -0.6f, 1.7f, 1.45f, 1, 1, 48},
      {"minified", -0.3f, 0.1f, 2.9f, 3.4f, 1, 1, 40},
      {"tiny", 0.0f, 0.0f, 1.0f, 1.0f, 1, 1, 3},
      {"perspective", -1.2f, 0.3f, 3.1f, 2.2f, 1.0f, 0.08f, 48},
  };
  struct Sampler {
    Filter mag, min;
    MipFilter mip;
  };
  const Sampler samplers[] = {
      {Filter::Point, Filter::Point, MipFilter::None},   {Filter::Linear, Filter::Linear, MipFilter::None},
      {Filter::Point, Filter::Point, MipFilter::Point},  {Filter::Linear, Filter::Linear, MipFilter::Point},
      {Filter::Linear, Filter::Point, MipFilter::Point}, {Filter::Linear, Filter::Linear, MipFilter::Linear},
  };
  const Address modes[][2] = {{Address::Wrap, Address::Wrap},     {Address::Clamp, Address::Clamp},
                               {Address::Mirror, Address::Mirror}, {Address::Border, Address::Border},
                               {Address::Wrap, Address::Clamp},    {Address::Border, Address::Mirror}};
  struct TextureCase {
    TextureFormat format;
    uint32_t w, h, levels;
  };
  const TextureCase textures[] = {
      {TextureFormat::DXT1, 32, 32, 6},  // down to 1×1
      {TextureFormat::DXT1, 16, 4, 5},   // non-square, down to 1×1
      {TextureFormat::DXT1, 12, 20, 1},  // sizes that are no power of two
      {TextureFormat::DXT3, 16, 16, 5},
      {TextureFormat::DXT5, 16, 16, 5},
  };
  uint64_t id = 1000;
  for (const TextureCase& tx : textures) {
    ++id;
    DxtTexture t(tx.format, tx.w, tx.h, tx.levels, id, static_cast<uint32_t>(id));
    for (const Quad& q : quads)
      for (const Sampler& sm : samplers)
        for (const auto& mode : modes) {
          State dxt = SampleState(&t.texture);
          dxt.stages[0].magFilter = sm.mag;
          dxt.stages[0].minFilter = sm.min;
          dxt.stages[0].mipFilter = sm.mip;
          dxt.stages[0].addressU = mode[0];
          dxt.stages[0].addressV = mode[1];
          dxt.stages[0].borderColor = 0x80FF00FFu;
          State decoded = dxt;
          decoded.stages[0].texture = &t.reference.texture;
          const auto quad = TexturedQuad(2, 3, 2 + q.pixels, 3 + q.pixels, q.u0, q.v0, q.u1, q.v1, q.rhw0, q.rhw1);
          const std::vector<uint32_t> want = Render(decoded, quad, 56, 1);
          for (unsigned threads : {1u, 2u}) {
            const std::vector<uint32_t> got = Render(dxt, quad, 56, threads);
            size_t differ = 0, first = 0;
            for (size_t i = 0; i < want.size(); ++i)
              if (got[i] != want[i] && differ++ == 0) first = i;
            ASSERT_EQ(differ, 0u) << "format " << static_cast<int>(tx.format) << " " << tx.w << "x" << tx.h << ", "
                                  << q.name << ", filters " << static_cast<int>(sm.mag) << static_cast<int>(sm.min)
                                  << static_cast<int>(sm.mip) << ", address " << static_cast<int>(mode[0])
                                  << static_cast<int>(mode[1])
                                  << ", threads " << threads << ": first at pixel " << first % 56 << ","
                                  << first / 56 << " got " << std::hex << got[first] << " want " << want[first];
          }
        }
  }
}

TEST(BlockSampling, LanesWhoseBlocksShareACacheLineStillReadTheirOwn) {
  // 512 texels wide: blocks 32 apart share a line of the direct-mapped cache.
  // Pixel steps of 64 texels put lanes of one group of 8 on blocks 0, 16, 32,
  // 48, ... so neighbouring lanes evict each other's lines.
  DxtTexture t(TextureFormat::DXT1, 512, 8, 1, 701, 3);
  State s = SampleState(&t.texture);
  Surface surf(16, 4);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  const float halfU = 0.5f / 512, halfV = 0.5f / 8;
  DrawTL(r, s, Primitive::TriangleStrip, TexturedQuad(0, 0, 16, 4, halfU, halfV, 2 + halfU, 1 + halfV));
  r.Flush();
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      // Pixel x samples u = x/8 + ½ texel: texel 64·x, wrapped.
      ASSERT_EQ(surf.Pixel(x, y), t.Texel(0, (64 * x) % 512, 2 * y)) << x << "," << y;
}

TEST(BlockSampling, TransparentTexelsOfThreeColourBlocksFailTheAlphaTest) {
  // Each block in three-colour mode; index 3 (transparent black) on a random
  // half of the texels. ALPHAREF 1, GREATEREQUAL: those texels leave the
  // cleared pixel, every other one draws its colour.
  DxtTexture t(TextureFormat::DXT1, 8, 8, 1, 801, 5);
  uint32_t s = 99;
  std::vector<uint8_t>& bytes = t.blocks[0];
  const uint32_t pitch = static_cast<uint32_t>(t.texture.levels[0].pitch);
  for (uint32_t j = 0; j < 2; ++j)
    for (uint32_t i = 0; i < 2; ++i) {
      uint8_t* b = bytes.data() + j * pitch + i * 8;
      b[0] = 0x1F, b[1] = 0x40, b[2] = 0x00, b[3] = 0xF8;  // c0 = 0x401F ≤ c1 = 0xF800
      for (int k = 4; k < 8; ++k) b[k] = static_cast<uint8_t>(NextRandom(s));
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) t.reference.At(0, i * 4 + x, j * 4 + y) = ReferenceTexel(TextureFormat::DXT1, b, x, y);
    }
  int transparent = 0;
  for (uint32_t texel : t.reference.levels[0]) transparent += texel >> 24 == 0;
  ASSERT_GT(transparent, 4);
  ASSERT_LT(transparent, 60);
  State st = SampleState(&t.texture);
  st.alphaTest = true;
  st.alphaFunc = Cmp::GreaterEqual;
  st.alphaRef = 1;
  const uint32_t clear = 0xFF102030u;
  const std::vector<uint32_t> pixels = Render(st, TexturedQuad(0, 0, 8, 8, 0, 0, 1, 1), 8, 1, clear);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const uint32_t texel = t.Texel(0, x, y);
      EXPECT_EQ(pixels[y * 8 + x], texel >> 24 ? texel : clear) << x << "," << y;
    }
}

TEST(BlockSampling, NewContentInTheSameMemoryIsNotReadFromOldCacheLines) {
  DxtTexture t(TextureFormat::DXT1, 8, 8, 1, 901, 13);
  Surface surf(8, 8);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = SampleState(&t.texture);
  DrawTL(r, s, Primitive::TriangleStrip, TexturedQuad(0, 0, 8, 8, 0, 0, 1, 1));
  r.Flush();
  ASSERT_EQ(surf.Pixel(5, 6), t.Texel(0, 5, 6));
  // The device forgets the old content and names the new one, in place.
  r.ForgetTexture(901);
  for (uint8_t& b : t.blocks[0]) b = static_cast<uint8_t>(~b);
  t.texture.contentId = 902;
  DrawTL(r, s, Primitive::TriangleStrip, TexturedQuad(0, 0, 8, 8, 0, 0, 1, 1));
  r.Flush();
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const uint8_t* block = t.blocks[0].data() + (y / 4) * t.texture.levels[0].pitch + (x / 4) * 8;
      const uint32_t texel = ReferenceTexel(TextureFormat::DXT1, block, x % 4, y % 4);
      ASSERT_EQ(surf.Pixel(x, y), texel) << x << "," << y;
    }
}

TEST(BlockSampling, ManyTexturesHoldNoDecodedLevelAndTheCachesStayBounded) {
  // 100 textures of 256×256 with full chains, drawn minified and magnified
  // over several frames by two threads: levels decoded whole would take
  // 100 × 341 KiB; the block caches stay within their fixed bound.
  std::vector<std::unique_ptr<DxtTexture>> textures;
  for (uint32_t i = 0; i < 100; ++i)
    textures.push_back(std::make_unique<DxtTexture>(TextureFormat::DXT1, 256, 256, 9, 2000 + i, i));
  Surface surf(128, 128);
  Renderer r(2);
  r.SetTarget(surf.target, nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    for (uint32_t i = 0; i < textures.size(); ++i) {
      State s = SampleState(&textures[i]->texture);
      s.stages[0].magFilter = s.stages[0].minFilter = Filter::Linear;
      s.stages[0].mipFilter = MipFilter::Linear;
      const float x = static_cast<float>(i % 10) * 12.8f, y = static_cast<float>(i / 10) * 12.8f;
      const float scale = frame == 1 ? 0.05f : 3.0f;
      DrawTL(r, s, Primitive::TriangleStrip, TexturedQuad(x, y, x + 12.8f, y + 12.8f, 0, 0, scale, scale));
    }
    r.Flush();
    const TextureMemory m = r.TextureMemoryInUse();
    EXPECT_EQ(m.decodedBytes, 0u) << "frame " << frame;
    EXPECT_GT(m.blockCacheBytes, 0u);
    EXPECT_LE(m.blockCacheBytes, r.ThreadCount() * kBlockCacheBoundPerThread);
  }
  const TextureMemory m = r.TextureMemoryInUse();
  EXPECT_GT(m.blocksDecoded, 100u);
  // The counter is real: a texture of another format is decoded whole.
  State s = SampleState(&textures[0]->reference.texture);
  DrawTL(r, s, Primitive::TriangleStrip, TexturedQuad(0, 0, 16, 16, 0, 0, 1, 1));
  r.Flush();
  EXPECT_EQ(r.TextureMemoryInUse().decodedBytes, 256u * 256u * 4u);
}


// Layers of one DXT1 texture over each other with the depth test on, in
// three orders: front to back (the hidden rows are skipped), back to front
// and mixed (an opaque run shades each pixel once, after its depth pass),
// with one and two threads. The rows that read blocks locate all their
// groups' texels before reading them; the pixels must be those of the
// decoded copy, which is read group by group.
TEST(BlockSampling, OverlappingLayersReadTheTexelsOfTheirDecodedCopy) {
  DxtTexture t(TextureFormat::DXT1, 64, 64, 7, 1101, 17);
  struct Layer {
    float z, rhwLeft, rhwRight, uScale;
  };
  const Layer layers[] = {{0.2f, 1.0f, 1.0f, 1.0f}, {0.3f, 1.0f, 0.25f, 3.0f}, {0.4f, 0.5f, 0.5f, 0.4f},
                          {0.5f, 0.2f, 1.0f, 6.0f}};
  struct Order {
    const char* name;
    int layer[4];
  };
  const Order orders[] = {{"front to back", {0, 1, 2, 3}}, {"back to front", {3, 2, 1, 0}}, {"mixed", {3, 0, 2, 1}}};
  auto draw = [&](const Texture* tex, const Order& order, unsigned threads) {
    Surface surf(150, 110, PixelFormat::X8R8G8B8, DepthFormat::D16);
    Renderer r(threads);
    r.SetTarget(surf.target, &surf.zbuffer);
    r.Clear(0, 0, 150, 110, kClearTarget | kClearZ, 0xFF204060u, 1.0f, 0);
    State s = SampleState(tex);
    s.zEnable = true;
    s.zFunc = Cmp::Less;
    s.stages[0].magFilter = s.stages[0].minFilter = Filter::Linear;
    s.stages[0].mipFilter = MipFilter::Point;
    for (int k : order.layer) {
      const Layer& l = layers[k];
      // Each layer leaves a band of the one behind it in view.
      const float top = 8.0f * static_cast<float>(k);
      std::vector<TLVertex> quad = TexturedQuad(-3, top, 153, 113, -0.2f, 0.1f, l.uScale, 1.3f, l.rhwLeft,
                                                l.rhwRight);
      for (TLVertex& v : quad) v.z = l.z;
      DrawTL(r, s, Primitive::TriangleStrip, quad);
    }
    r.Flush();
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < surf.height; ++y)
      for (uint32_t x = 0; x < surf.width; ++x) pixels.push_back(surf.Pixel(x, y));
    return pixels;
  };
  for (const Order& order : orders)
    for (unsigned threads : {1u, 2u}) {
      SCOPED_TRACE(std::string(order.name) + ", threads " + std::to_string(threads));
      const std::vector<uint32_t> want = draw(&t.reference.texture, order, 1);
      const std::vector<uint32_t> got = draw(&t.texture, order, threads);
      size_t differ = 0;
      for (size_t i = 0; i < want.size(); ++i) differ += got[i] != want[i];
      EXPECT_EQ(differ, 0u);
      EXPECT_EQ(std::count(want.begin(), want.end(), 0xFF204060u), 0) << "the layers leave the clear colour";
    }
}
}  // namespace
}  // namespace zg::raster::test

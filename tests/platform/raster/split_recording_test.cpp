// Recording shared by the renderer's threads: with it, a frame of many draws
// leaves the pixels and depths of recording each draw on the calling thread,
// and draws keep their call order in every tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

// Makes renderers constructed in its scope record on the calling thread
// (split = false) or share the recording (split = true).
struct Random {
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  float In(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() >> 8) / 16777216.0f; }
  int Below(int n) { return static_cast<int>((Next() >> 8) % static_cast<uint32_t>(n)); }
};

// Overwrites a buffer the renderer was given once Draw has returned: the
// renderer must have taken what it needs.
template <class T>
void Scribble(std::vector<T>& v) {
  if (!v.empty()) std::memset(static_cast<void*>(v.data()), 0xA5, v.size() * sizeof(T));
}

// A perspective projection (row vectors), near plane 0.5, far plane 20.
Matrix Perspective() {
  Matrix m{};
  const float zn = 0.5f, zf = 20.0f, q = zf / (zf - zn);
  m.m[0][0] = 1.2f;
  m.m[1][1] = 1.6f;
  m.m[2][2] = q;
  m.m[2][3] = 1;
  m.m[3][2] = -q * zn;
  return m;
}

// The states a draw of the mixed frame varies: depth, culling, shading,
// blending, alpha test, specular and the first stage's texture.
State VariedState(Random& rng, const Texture* textures[3]) {
  State s = FlatState();
  s.zEnable = rng.Below(5) != 0;
  static constexpr Cmp kFuncs[] = {Cmp::Less, Cmp::LessEqual, Cmp::Always, Cmp::Greater};
  s.zFunc = kFuncs[rng.Below(4)];
  s.zWrite = rng.Below(4) != 0;
  static constexpr Cull kCulls[] = {Cull::None, Cull::CW, Cull::CCW};
  s.cull = kCulls[rng.Below(3)];
  s.shade = rng.Below(4) == 0 ? Shade::Flat : Shade::Gouraud;
  if (rng.Below(4) == 0) {
    s.alphaBlend = true;
    s.srcBlend = Blend::SrcAlpha;
    s.dstBlend = Blend::InvSrcAlpha;
  }
  if (rng.Below(8) == 0) {
    s.alphaTest = true;
    s.alphaFunc = Cmp::Greater;
    s.alphaRef = 0x60;
  }
  s.specularEnable = rng.Below(3) == 0;
  s.dither = rng.Below(2) == 0;
  const int texture = rng.Below(4);
  if (texture < 3) {
    s.stages[0].texture = textures[texture];
    s.stages[0].colorOp = TexOp::Modulate;
    s.stages[0].colorArg1 = arg::kTexture;
    s.stages[0].colorArg2 = arg::kDiffuse;
    s.stages[0].alphaOp = TexOp::Modulate;
    s.stages[0].alphaArg1 = arg::kTexture;
    s.stages[0].alphaArg2 = arg::kDiffuse;
    s.stages[0].magFilter = s.stages[0].minFilter = rng.Below(2) ? Filter::Linear : Filter::Point;
  }
  return s;
}

uint32_t RandomColour(Random& rng) { return rng.Next() | 0x30000000u; }

// Pre-transformed vertices in and around the target; some lie far outside,
// in or past the guard band, so that their triangles are clipped.
TLVertex RandomTL(Random& rng, const Surface& surf, bool far) {
  const float w = static_cast<float>(surf.width), h = static_cast<float>(surf.height);
  const float reach = far ? 30000.0f : 40.0f;
  return TL(rng.In(-reach, w + reach), rng.In(-reach, h + reach), RandomColour(rng), rng.In(-1, 3), rng.In(-1, 3),
            rng.In(0.0f, 1.0f), rng.In(0.5f, 2.0f), RandomColour(rng));
}

// One draw of the mixed frame: lists, strips, fans, indexed lists, lit
// vertices crossing the near plane and far-away pre-transformed ones.
void DrawOne(Renderer& r, const Surface& surf, Random& rng, int i, const Texture* textures[3]) {
  State s = VariedState(rng, textures);
  const int kind = i % 6;
  if (kind == 4) {  // lit, transformed, partly behind the near plane
    s.lighting = true;
    s.projection = Perspective();
    s.world.m[3][0] = rng.In(-2, 2);
    s.world.m[3][1] = rng.In(-2, 2);
    s.world.m[3][2] = rng.In(-1, 6);
    s.lights[0].enabled = true;
    s.lights[0].diffuse = {0.8f, 0.7f, 0.6f, 1};
    s.lights[0].specular = {1, 1, 1, 1};
    s.lights[0].direction[0] = rng.In(-1, 1);
    s.material.diffuse = {1, 1, 1, 1};
    s.material.ambient = {0.2f, 0.2f, 0.2f, 1};
    s.material.specular = {0.5f, 0.5f, 0.5f, 1};
    s.material.power = 8;
    s.ambient = 0x00404040u;
    std::vector<LitVertex> v;
    for (int k = 0; k < 3 * (1 + rng.Below(6)); ++k)
      v.push_back({rng.In(-3, 3), rng.In(-3, 3), rng.In(-2, 4), 0, 0, -1, rng.In(0, 2), rng.In(0, 2)});
    ASSERT_EQ(r.Draw(s, Primitive::TriangleList, Layout(kFvfLit), v.data(), static_cast<uint32_t>(v.size())),
              Result::Ok);
    Scribble(v);
    return;
  }
  std::vector<TLVertex> v;
  std::vector<uint16_t> indices;
  Primitive primitive = Primitive::TriangleList;
  switch (kind) {
    case 0:
    case 5:
      for (int k = 0; k < 3 * (1 + rng.Below(3)); ++k) v.push_back(RandomTL(rng, surf, kind == 5));
      break;
    case 1: {  // a strip across many tiles
      primitive = Primitive::TriangleStrip;
      const float y = rng.In(-10, static_cast<float>(surf.height)), z = rng.In(0, 1);
      for (int k = 0; k < 2 * (2 + rng.Below(40)); ++k)
        v.push_back(TL(static_cast<float>(k / 2) * 9.0f - 5.0f, y + (k % 2) * rng.In(5, 40), RandomColour(rng),
                       rng.In(0, 2), rng.In(0, 2), z));
      break;
    }
    case 2: {  // a fan around a centre
      primitive = Primitive::TriangleFan;
      const float cx = rng.In(0, static_cast<float>(surf.width)), cy = rng.In(0, static_cast<float>(surf.height));
      v.push_back(TL(cx, cy, RandomColour(rng), 0.5f, 0.5f, rng.In(0, 1)));
      const int spokes = 3 + rng.Below(30);
      for (int k = 0; k <= spokes; ++k) {
        const float a = 6.2831853f * static_cast<float>(k) / static_cast<float>(spokes);
        const float radius = rng.In(10, 90);
        v.push_back(TL(cx + radius * std::cos(a), cy + radius * std::sin(a), RandomColour(rng), rng.In(0, 1),
                       rng.In(0, 1), rng.In(0, 1)));
      }
      break;
    }
    case 3:  // indexed, sharing vertices
      for (int k = 0; k < 12; ++k) v.push_back(RandomTL(rng, surf, false));
      for (int k = 0; k < 3 * (2 + rng.Below(10)); ++k) indices.push_back(static_cast<uint16_t>(rng.Below(12)));
      break;
  }
  const uint32_t count = static_cast<uint32_t>(v.size());
  const Result drawn = indices.empty()
                           ? r.Draw(s, primitive, Layout(kFvfTL), v.data(), count)
                           : r.Draw(s, primitive, Layout(kFvfTL), v.data(), count, indices.data(),
                                    static_cast<uint32_t>(indices.size()));
  ASSERT_EQ(drawn, Result::Ok);
  Scribble(v);
  Scribble(indices);
}

void DrawMixedFrame(Renderer& r, Surface& surf, const Texture* textures[3]) {
  ASSERT_EQ(r.SetTarget(surf.target, &surf.zbuffer), Result::Ok);
  const int32_t w = static_cast<int32_t>(surf.width), h = static_cast<int32_t>(surf.height);
  ASSERT_EQ(r.Clear(0, 0, w, h, kClearTarget | kClearZ, 0xFF102030u, 1.0f, 0), Result::Ok);
  Random rng{2024};
  for (int i = 0; i < 400; ++i) {
    DrawOne(r, surf, rng, i, textures);
    if (i % 37 == 36) {
      const int32_t x = rng.Below(w), y = rng.Below(h);
      const uint32_t flags = rng.Below(2) ? kClearTarget | kClearZ : kClearZ;
      ASSERT_EQ(r.Clear(x, y, x + 1 + rng.Below(150), y + 1 + rng.Below(100), flags, RandomColour(rng),
                        rng.In(0, 1), 0),
                Result::Ok);
    }
    if (i % 151 == 150) r.Flush();  // a frame may be flushed part way
  }
  r.Flush();
}

struct MixedCase {
  const char* name;
  PixelFormat format;
  DepthFormat depthFormat;
  unsigned threads;
};

TEST(SplitRecording, AFrameOfManyDrawsLeavesThePixelsAndDepthsOfRecordingOnTheCallingThread) {
  const MixedCase cases[] = {
      {"8888, D16, two threads", PixelFormat::X8R8G8B8, DepthFormat::D16, 2},
      {"565, D24S8, three threads", PixelFormat::R5G6B5, DepthFormat::D24S8, 3},
      {"8888, D32, eight threads", PixelFormat::X8R8G8B8, DepthFormat::D32, 8},
  };
  TestTexture a(16, 16, 5, 11), b(8, 32, 1, 12), transient(4, 4, 1, 0);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) a.At(0, x, y) = 0x80000000u | (x * 16) << 16 | (y * 16) << 8 | ((x ^ y) * 16);
  for (uint32_t l = 1; l < 5; ++l)
    for (uint32_t y = 0; y < a.texture.levels[l].height; ++y)
      for (uint32_t x = 0; x < a.texture.levels[l].width; ++x) a.At(l, x, y) = 0xFF000000u | (l * 60) << 8;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 8; ++x) b.At(0, x, y) = ((x + y) & 1) ? 0xFFFFFFFFu : 0x20FF0000u;
  for (uint32_t i = 0; i < 16; ++i) transient.At(0, i % 4, i / 4) = 0xFF00FF00u | i * 16;
  const Texture* textures[3] = {&a.texture, &b.texture, &transient.texture};

  for (const MixedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Surface shared(300, 200, c.format, c.depthFormat), alone(300, 200, c.format, c.depthFormat);
    {
      ScopedEnv split("ZIGGURAT_RASTER_SPLIT_RECORDING", "1");
      Renderer r(c.threads);
      DrawMixedFrame(r, shared, textures);
    }
    {
      ScopedEnv callingThread("ZIGGURAT_RASTER_SPLIT_RECORDING", "0");
      Renderer r(c.threads);
      DrawMixedFrame(r, alone, textures);
    }
    const SurfaceDifferences d = CountDifferences(shared, alone);
    size_t drawn = 0;
    for (uint32_t y = 0; y < shared.height; ++y)
      for (uint32_t x = 0; x < shared.width; ++x)
        drawn += alone.Depth(x, y) != alone.Depth(299, 199) || alone.Pixel(x, y) != alone.Pixel(299, 199);
    EXPECT_EQ(d.colours, 0u);
    EXPECT_EQ(d.depths, 0u);
    EXPECT_GT(drawn, 30000u) << "the frame hardly drew";
  }
}

// Opaque and replacing-blend quads on integer corners, and clears, that
// overlap one another across tiles: each pixel must show the last of them
// in call order, worked out here by painting rectangles in that order. All
// draws come from one vertex buffer, rewritten for each.
TEST(SplitRecording, OverlappingDrawsShowTheLastOneInCallOrder) {
  constexpr uint32_t kWidth = 260, kHeight = 190;
  for (unsigned threads : {2u, 5u}) {
    SCOPED_TRACE(threads);
    ScopedEnv split("ZIGGURAT_RASTER_SPLIT_RECORDING", "1");
    Surface surf(kWidth, kHeight);
    std::vector<uint32_t> expected(kWidth * kHeight, 0);
    auto paint = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
      for (int y = std::max(y0, 0); y < std::min<int>(y1, kHeight); ++y)
        for (int x = std::max(x0, 0); x < std::min<int>(x1, kWidth); ++x) expected[y * kWidth + x] = colour & 0xFFFFFF;
    };
    Renderer r(threads);
    ASSERT_EQ(r.SetTarget(surf.target, nullptr), Result::Ok);
    ASSERT_EQ(r.Clear(0, 0, kWidth, kHeight, kClearTarget, 0, 1, 0), Result::Ok);
    Random rng{7};
    std::vector<TLVertex> quad;
    for (int i = 0; i < 1500; ++i) {
      const int x0 = rng.Below(kWidth + 20) - 10, y0 = rng.Below(kHeight + 20) - 10;
      const int x1 = x0 + 1 + rng.Below(90), y1 = y0 + 1 + rng.Below(70);
      const uint32_t colour = 0xFF000000u | (rng.Next() >> 8);
      if (i % 50 == 49) {
        ASSERT_EQ(r.Clear(x0, y0, x1, y1, kClearTarget, colour, 1, 0), Result::Ok);
      } else {
        State s = FlatState();
        if (rng.Below(3) == 0) {  // blended, but the source replaces what is there
          s.alphaBlend = true;
          s.srcBlend = Blend::One;
          s.dstBlend = Blend::Zero;
        }
        quad = Quad(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1),
                    colour);
        ASSERT_EQ(DrawTL(r, s, Primitive::TriangleStrip, quad), Result::Ok);
      }
      paint(x0, y0, x1, y1, colour);
    }
    r.Flush();
    size_t wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) wrong += (surf.Pixel(x, y) & 0xFFFFFF) != expected[y * kWidth + x];
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace zg::raster::test

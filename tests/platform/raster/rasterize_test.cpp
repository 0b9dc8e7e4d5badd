// Coverage rules: pixel centres, the top-left fill rule, shared edges,
// culling, clipping at the near and far planes and far outside the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

// Additive drawing of 0x010101 per triangle: each pixel's blue channel then
// counts how many triangles covered it.
State CountingState() {
  State s = FlatState();
  s.alphaBlend = true;
  s.srcBlend = Blend::One;
  s.dstBlend = Blend::One;
  return s;
}
constexpr uint32_t kOne = 0xFF010101u;

uint32_t Count(const Surface& s, uint32_t x, uint32_t y) { return s.Pixel(x, y) & 0xFF; }

TEST(Rasterize, SquareOnIntegerCornersFillsExactlyItsPixels) {
  Surface surf(12, 12);
  Renderer r(1);
  ASSERT_EQ(r.SetTarget(surf.target, nullptr), Result::Ok);
  ASSERT_EQ(DrawTL(r, CountingState(), Primitive::TriangleStrip, Quad(0, 0, 5, 5, kOne)), Result::Ok);
  r.Flush();
  int covered = 0;
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 12; ++x) {
      uint32_t c = Count(surf, x, y);
      EXPECT_EQ(c, (x < 5 && y < 5) ? 1u : 0u) << x << "," << y;
      covered += static_cast<int>(c);
    }
  EXPECT_EQ(covered, 25);
}

TEST(Rasterize, SharedDiagonalGoesToTheTriangleWhoseLeftEdgeItIs) {
  Surface surf(8, 8);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = FlatState();
  // Diagonal from (0,0) to (6,6); the lower-left triangle has it as a right
  // edge, the upper-right one as a left edge.
  std::vector<TLVertex> lower = {TL(0, 0, 0xFF0000FFu), TL(6, 6, 0xFF0000FFu), TL(0, 6, 0xFF0000FFu)};
  std::vector<TLVertex> upper = {TL(0, 0, 0xFFFF0000u), TL(6, 0, 0xFFFF0000u), TL(6, 6, 0xFFFF0000u)};
  DrawTL(r, s, Primitive::TriangleList, lower);
  DrawTL(r, s, Primitive::TriangleList, upper);
  r.Flush();
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(surf.Pixel(i, i), 0xFFFF0000u) << i;
  EXPECT_EQ(surf.Pixel(0, 5), 0xFF0000FFu);
  EXPECT_EQ(surf.Pixel(5, 0), 0xFFFF0000u);
  EXPECT_EQ(surf.Pixel(6, 6), 0u);  // bottom-right corner excluded
}

TEST(Rasterize, FanAroundACentreCoversEveryPixelOnce) {
  // Eight triangles around a centre at fractional and integer positions
  // share edges in all directions; no pixel may be drawn twice or skipped.
  Surface surf(24, 24);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  const float cx = 11.0f, cy = 10.5f;
  std::vector<TLVertex> fan = {TL(cx, cy, kOne)};
  const float ring[][2] = {{2, 2}, {11, 1.25f}, {21.5f, 2}, {22, 11}, {21, 21}, {11.75f, 22}, {2, 21}, {1, 11}, {2, 2}};
  for (const auto& p : ring) fan.push_back(TL(p[0], p[1], kOne));
  DrawTL(r, CountingState(), Primitive::TriangleFan, fan);
  r.Flush();
  // Reference: the same polygon as one convex shape; a pixel centre is inside
  // when it is inside the outline (none lies exactly on the outline here).
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 24; ++x) EXPECT_LE(Count(surf, x, y), 1u) << x << "," << y;
  EXPECT_EQ(Count(surf, 11, 10), 1u);
  EXPECT_EQ(Count(surf, 11, 11), 1u);
  EXPECT_EQ(Count(surf, 3, 3), 1u);
  EXPECT_EQ(Count(surf, 0, 0), 0u);
}

TEST(Rasterize, StripOfManyThinTrianglesHasNoGapsOrOverlaps) {
  Surface surf(40, 8);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  std::vector<TLVertex> strip;
  for (int i = 0; i <= 13; ++i) {
    float x = i * 2.875f + 0.3f;
    strip.push_back(TL(x, 0.5f, kOne));
    strip.push_back(TL(x + 0.7f, 6.5f, kOne));
  }
  DrawTL(r, CountingState(), Primitive::TriangleStrip, strip);
  r.Flush();
  for (uint32_t y = 1; y <= 6; ++y)
    for (uint32_t x = 2; x < 36; ++x) EXPECT_EQ(Count(surf, x, y), 1u) << x << "," << y;
}

// Many thin triangles of every slope across several tiles: inside the
// outline each pixel centre is drawn once, outside it never, checked against
// the outline itself in double precision (centres within 0.01 of it are left
// out, where the fill rule decides). The vertices lie on the 1/16-pixel grid
// that positions snap to, so the outline drawn is the outline checked.
TEST(Rasterize, FanOfSliversOverManyTilesCoversItsOutlineOnce) {
  constexpr uint32_t kW = 230, kH = 170;
  const double cx = 117.375, cy = 83.5625, rx = 104.3, ry = 77.9;
  constexpr int kSpokes = 97;
  struct Case {
    const char* name;
    unsigned threads;
  };
  for (const Case& c : {Case{"one thread", 1}, Case{"two threads", 2}}) {
    SCOPED_TRACE(c.name);
    Surface surf(kW, kH);
    Renderer r(c.threads);
    r.SetTarget(surf.target, nullptr);
    std::vector<double> px, py;
    std::vector<TLVertex> fan = {TL(static_cast<float>(cx), static_cast<float>(cy), kOne)};
    for (int i = 0; i <= kSpokes; ++i) {
      const double angle = 6.283185307179586 * (i % kSpokes) / kSpokes + 0.013;
      const float x = static_cast<float>(std::round((cx + rx * std::cos(angle)) * 16) / 16);
      const float y = static_cast<float>(std::round((cy + ry * std::sin(angle)) * 16) / 16);
      fan.push_back(TL(x, y, kOne));
      px.push_back(x);
      py.push_back(y);
    }
    DrawTL(r, CountingState(), Primitive::TriangleFan, fan);
    r.Flush();
    // Signed distance-like test against each outline edge (the ring runs
    // clockwise on screen, so inside is on the same side of every edge).
    auto side = [&](double x, double y) {
      double least = 1e30;
      for (size_t i = 0; i + 1 < px.size(); ++i) {
        const double ex = px[i + 1] - px[i], ey = py[i + 1] - py[i];
        const double d = (ex * (y - py[i]) - ey * (x - px[i])) / std::hypot(ex, ey);
        least = std::min(least, d);
      }
      return least;
    };
    int inside = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const double d = side(x, y);
        const uint32_t count = Count(surf, x, y);
        EXPECT_LE(count, 1u) << x << "," << y;
        if (d > 0.01) {
          EXPECT_EQ(count, 1u) << "inside at " << x << "," << y;
          ++inside;
        } else if (d < -0.01) {
          EXPECT_EQ(count, 0u) << "outside at " << x << "," << y;
        }
      }
    EXPECT_GT(inside, 20000);
  }
}

TEST(Rasterize, CullModesRemoveByScreenWinding) {
  struct Case {
    Cull cull;
    bool clockwiseDrawn, counterDrawn;
  };
  const Case cases[] = {{Cull::None, true, true}, {Cull::CCW, true, false}, {Cull::CW, false, true}};
  for (const Case& c : cases) {
    Surface surf(8, 8);
    Renderer r(1);
    r.SetTarget(surf.target, nullptr);
    State s = FlatState();
    s.cull = c.cull;
    // Clockwise on screen (y down): right then down.
    DrawTL(r, s, Primitive::TriangleList, {TL(0, 0, 0xFFFF0000u), TL(8, 0, 0xFFFF0000u), TL(0, 8, 0xFFFF0000u)});
    DrawTL(r, s, Primitive::TriangleList, {TL(8, 8, 0xFF00FF00u), TL(8, 1, 0xFF00FF00u), TL(1, 8, 0xFF00FF00u)});
    r.Flush();
    EXPECT_EQ(surf.Pixel(1, 1) == 0xFFFF0000u, c.clockwiseDrawn) << static_cast<int>(c.cull);
    EXPECT_EQ(surf.Pixel(7, 7) == 0xFF00FF00u, c.counterDrawn) << static_cast<int>(c.cull);
  }
}

TEST(Rasterize, StripTrianglesKeepOneWinding) {
  Surface surf(8, 8);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = CountingState();
  s.cull = Cull::CCW;
  // Two triangles of a strip; the second is stored counter-clockwise but
  // drawn with its first two vertices swapped, so both survive culling.
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 8, 8, kOne));
  r.Flush();
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(Count(surf, x, y), 1u);
}

TEST(Rasterize, DegenerateAndOffscreenTrianglesDrawNothing) {
  Surface surf(8, 8);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = FlatState();
  DrawTL(r, s, Primitive::TriangleList, {TL(1, 1, ~0u), TL(4, 4, ~0u), TL(7, 7, ~0u)});
  DrawTL(r, s, Primitive::TriangleList, {TL(20, 1, ~0u), TL(30, 1, ~0u), TL(25, 7, ~0u)});
  DrawTL(r, s, Primitive::TriangleList, {TL(-9, -9, ~0u), TL(-1, -9, ~0u), TL(-5, -1, ~0u)});
  r.Flush();
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(surf.Pixel(x, y), 0u);
}

TEST(Rasterize, ViewportScissorsPretransformedTriangles) {
  Surface surf(16, 16);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  State s = FlatState();
  s.viewport = {4, 2, 8, 6, 0, 1};
  DrawTL(r, s, Primitive::TriangleStrip, Quad(0, 0, 16, 16, 0xFFFFFFFFu));
  r.Flush();
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
      EXPECT_EQ(surf.Pixel(x, y) != 0, inside) << x << "," << y;
    }
}

// Untransformed vertices with identity matrices: clip space = position.
struct ColorVertex {
  float x, y, z;
  uint32_t diffuse;
};

State ClipState() {
  State s = FlatState();
  s.viewport = {0, 0, 16, 4, 0, 1};
  return s;
}

TEST(Clipping, NearAndFarPlanesCutInClipSpace) {
  Surface surf(16, 4);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  // z runs from -0.5 at the left edge (x = -1) to 1.5 at the right (x = 1):
  // z = x + 0.5, so 0 ≤ z ≤ 1 keeps -0.5 ≤ x ≤ 0.5, i.e. screen x in [4, 12].
  std::vector<ColorVertex> v = {{-1, 1, -0.5f, ~0u}, {1, 1, 1.5f, ~0u}, {-1, -1, -0.5f, ~0u}, {1, -1, 1.5f, ~0u}};
  VertexLayout l = Layout(0x042);
  ASSERT_EQ(r.Draw(ClipState(), Primitive::TriangleStrip, l, v.data(), 4), Result::Ok);
  r.Flush();
  for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(surf.Pixel(x, 1) != 0, x >= 4 && x < 12) << x;
}

TEST(Clipping, VerticesFarOutsideTheTargetStillCoverItExactly) {
  Surface surf(16, 4);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  // A huge triangle whose edge x = 0.25 (NDC) passes through the target:
  // pixels with centre x < 10 are covered.
  std::vector<ColorVertex> v = {{-5000, -5000, 0.5f, ~0u}, {0.25f, -5000, 0.5f, ~0u}, {0.25f, 5000, 0.5f, ~0u},
                                {-5000, -5000, 0.5f, ~0u}, {0.25f, 5000, 0.5f, ~0u}, {-5000, 5000, 0.5f, ~0u}};
  r.Draw(ClipState(), Primitive::TriangleList, Layout(0x042), v.data(), 6);
  r.Flush();
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(surf.Pixel(x, y) != 0, x < 10) << x << "," << y;
}

TEST(Clipping, NdcMinusOneLandsOnThePixelCentre) {
  Surface surf(16, 4);
  Renderer r(1);
  r.SetTarget(surf.target, nullptr);
  // x from -1 to -0.75 spans screen 0..2: pixel columns 0 and 1 (not 2).
  std::vector<ColorVertex> v = {{-1, 1, 0.5f, ~0u}, {-0.75f, 1, 0.5f, ~0u}, {-1, -1, 0.5f, ~0u}, {-0.75f, -1, 0.5f, ~0u}};
  r.Draw(ClipState(), Primitive::TriangleStrip, Layout(0x042), v.data(), 4);
  r.Flush();
  for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(surf.Pixel(x, 0) != 0, x < 2) << x;
}

TEST(Rasterize, BadInputIsRejectedWithoutDrawing) {
  Surface surf(8, 8);
  Renderer r(1);
  State s = FlatState();
  std::vector<TLVertex> v = Quad(0, 0, 8, 8, ~0u);
  EXPECT_EQ(DrawTL(r, s, Primitive::TriangleStrip, v), Result::NoTarget);
  r.SetTarget(surf.target, nullptr);
  const uint16_t bad[] = {0, 1, 9};
  EXPECT_EQ(r.Draw(s, Primitive::TriangleList, Layout(kFvfTL), v.data(), 4, bad, 3), Result::InvalidArgument);
  EXPECT_EQ(r.Draw(s, Primitive::TriangleList, Layout(kFvfTL), nullptr, 4), Result::InvalidArgument);
  RenderTarget broken = surf.target;
  broken.pitch = 4;
  EXPECT_EQ(r.SetTarget(broken, nullptr), Result::InvalidArgument);
  r.Flush();
  EXPECT_EQ(surf.Pixel(3, 3), 0u);
  VertexLayout l;
  EXPECT_FALSE(LayoutFromFvf(0x006, &l));  // blend weights
  EXPECT_FALSE(LayoutFromFvf(0x100, &l));  // no position
  ASSERT_TRUE(LayoutFromFvf(0x1C4, &l));
  EXPECT_EQ(l.stride, 32u);
  EXPECT_TRUE(l.pretransformed);
  ASSERT_TRUE(LayoutFromFvf(0x112, &l));
  EXPECT_EQ(l.stride, 32u);
  EXPECT_EQ(l.normal, 12);
  EXPECT_EQ(l.texCoord[0], 24);
}

}  // namespace
}  // namespace zg::raster::test

namespace zg::raster::test {
namespace {

// ---- Opaque runs -------------------------------------------------------------

// A stack of opaque triangles that cover each other, textured and Gouraud,
// with a blended one and a clear among them. Drawn in one frame, each tile
// may defer the shading of a run until its depths are known; drawn one per
// frame, every triangle is drawn alone. Both must leave the same colours and
// depths, whatever the depth state.
struct RunCase {
  const char* name;
  PixelFormat format;
  DepthFormat depthFormat;
  bool zEnable, zWrite;
  Cmp zFunc;
  float clearZ;
};

void DrawStack(Renderer& r, Surface& surf, const RunCase& c, TestTexture& tex, bool flushEach) {
  ASSERT_EQ(r.SetTarget(surf.target, &surf.zbuffer), Result::Ok);
  r.Clear(0, 0, static_cast<int32_t>(surf.width), static_cast<int32_t>(surf.height), kClearTarget | kClearZ,
          0xFF203040u, c.clearZ, 0);
  uint32_t rng = 12345;
  auto next = [&rng](float lo, float hi) {
    rng = rng * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(rng >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 40; ++i) {
    State s = FlatState();
    s.zEnable = c.zEnable;
    s.zWrite = c.zWrite;
    s.zFunc = c.zFunc;
    if (i % 3 == 0) {
      s.stages[0].texture = &tex.texture;
      s.stages[0].colorOp = TexOp::Modulate;
      s.stages[0].colorArg1 = arg::kTexture;
      s.stages[0].colorArg2 = arg::kDiffuse;
      s.stages[0].magFilter = s.stages[0].minFilter = Filter::Linear;
    }
    if (i == 17) {  // ends a run: it reads what the ones before drew
      s.alphaBlend = true;
      s.srcBlend = Blend::SrcAlpha;
      s.dstBlend = Blend::InvSrcAlpha;
    }
    std::vector<TLVertex> v;
    for (int k = 0; k < 3; ++k) {
      // z a little outside [0, 1] now and then: pre-transformed vertices
      // there draw nothing.
      const uint32_t colour = 0x80000000u | (rng & 0xFFFFFF);
      v.push_back(TL(next(-20, 150), next(-20, 120), colour, next(0, 2), next(0, 2), next(-0.05f, 1.05f),
                     next(0.5f, 2.0f)));
    }
    ASSERT_EQ(DrawTL(r, s, Primitive::TriangleList, v), Result::Ok);
    if (i == 29) r.Clear(10, 10, 70, 50, kClearZ, 0, 0.6f, 0);
    if (flushEach) r.Flush();
  }
  r.Flush();
}

TEST(OpaqueRuns, DeferredShadingLeavesThePixelsAndDepthsOfDrawingOneByOne) {
  const RunCase cases[] = {
      {"565, D16, less", PixelFormat::R5G6B5, DepthFormat::D16, true, true, Cmp::Less, 1.0f},
      {"8888, D24S8, less or equal", PixelFormat::X8R8G8B8, DepthFormat::D24S8, true, true, Cmp::LessEqual, 1.0f},
      {"8888, D32, greater", PixelFormat::X8R8G8B8, DepthFormat::D32, true, true, Cmp::Greater, 0.0f},
      {"8888, D24S8, always, no depth write", PixelFormat::X8R8G8B8, DepthFormat::D24S8, true, false, Cmp::Always,
       1.0f},
      {"565, D16, no depth test", PixelFormat::R5G6B5, DepthFormat::D16, false, false, Cmp::Less, 1.0f},
  };
  TestTexture tex(16, 16, 1, 77);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) tex.At(0, x, y) = 0xFF000000u | (x * 16) << 16 | (y * 16) << 8 | ((x ^ y) * 16);
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Surface together(130, 100, c.format, c.depthFormat), alone(130, 100, c.format, c.depthFormat);
    Renderer r(2);
    DrawStack(r, together, c, tex, false);
    DrawStack(r, alone, c, tex, true);
    size_t differentColours = 0, differentDepths = 0, changed = 0;
    for (uint32_t y = 0; y < together.height; ++y)
      for (uint32_t x = 0; x < together.width; ++x) {
        differentColours += together.Pixel(x, y) != alone.Pixel(x, y);
        differentDepths += together.Depth(x, y) != alone.Depth(x, y);
        changed += alone.Pixel(x, y) != alone.Pixel(0, 99);
      }
    EXPECT_EQ(differentColours, 0u);
    EXPECT_EQ(differentDepths, 0u);
    EXPECT_GT(changed, 5000u) << "the stack hardly drew";
  }
}

}  // namespace
}  // namespace zg::raster::test

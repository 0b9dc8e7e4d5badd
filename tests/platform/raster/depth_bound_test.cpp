// The tile's per-row depth bounds: rows of a triangle that fail the depth
// test everywhere are skipped, so every depth write and clear must keep the
// bounds true. A sequence of layers whose visibility depends on each rule is
// drawn in one frame (where the bounds carry from draw to draw), one flush
// per draw (where each draw starts from unknown bounds) and with the fast
// paths off (no bounds at all); the colours and depths must agree.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

constexpr uint32_t kWidth = 200, kHeight = 140;  // partial tiles at the right and bottom

enum class Look { Flat, Textured, AlphaTested };

// One draw or depth clear. Quads are strips split on their diagonal, with z
// running from zLeft to zRight across them; triangles use their three points.
struct Step {
  enum Kind { Quad, Triangle, DepthClear } kind;
  float x0, y0, x1, y1;
  float zLeft, zRight;
  Cmp zFunc;
  bool zWrite;
  Look look;
  uint32_t colour;
  float x2 = 0, y2 = 0;  // the triangle's third point
};

constexpr float kW = static_cast<float>(kWidth), kH = static_cast<float>(kHeight);

// Each later step shows where a wrong bound would hide it.
const Step kSteps[] = {
    // Near layer over everything: the rows' bounds drop to it.
    {Step::Quad, 0, 0, kW, kH, 0.30f, 0.34f, Cmp::Less, true, Look::Flat, 0xFF2040C0u},
    // Hidden everywhere, with and without depth writes: its rows are skipped.
    {Step::Quad, 0, 0, kW, kH, 0.50f, 0.50f, Cmp::Less, true, Look::Textured, 0xFFFFFFFFu},
    {Step::Quad, 0, 0, kW, kH, 0.90f, 0.30f, Cmp::LessEqual, false, Look::Flat, 0xFF00FF00u},
    // ALWAYS raises part of some rows...
    {Step::Quad, 20, 10, 120, 60, 0.80f, 0.80f, Cmp::Always, true, Look::Flat, 0xFFC08000u},
    // ...so a layer between shows there.
    {Step::Quad, 0, 0, kW, kH, 0.60f, 0.62f, Cmp::Less, true, Look::Textured, 0xFFFFFFFFu},
    // GREATER with writes raises what it passes...
    {Step::Triangle, 0, 70, kW, 80, 0.90f, 0.90f, Cmp::Greater, true, Look::Flat, 0xFF00C040u, 100, kH - 1},
    // ...and a LESSEQUAL layer shows there.
    {Step::Quad, 0, 0, kW, kH, 0.70f, 0.70f, Cmp::LessEqual, true, Look::Textured, 0xFFFFFFFFu},
    // A partial depth clear to far, then a layer that shows only there.
    {Step::DepthClear, 30, 20, 90, 110, 0.95f, 0.95f, Cmp::Always, true, Look::Flat, 0},
    {Step::Quad, 0, 0, kW, kH, 0.85f, 0.88f, Cmp::Less, true, Look::Flat, 0xFF80FF80u},
    // z below 0 on the left: those pixels are dropped and keep their depth,
    // so the span's far end does not bound them...
    {Step::Quad, 0, 0, kW, kH, -0.30f, 0.30f, Cmp::Less, true, Look::Flat, 0xFFFF00FFu},
    // ...and this layer shows on the left.
    {Step::Quad, 0, 0, kW, kH, 0.40f, 0.41f, Cmp::Less, true, Look::Textured, 0xFFFFFFFFu},
    // Alpha-tested: the holes keep their depth...
    {Step::Quad, 0, 0, kW, kH, 0.10f, 0.10f, Cmp::Less, true, Look::AlphaTested, 0xFFFFFFFFu},
    // ...and this layer shows through them.
    {Step::Quad, 0, 0, kW, kH, 0.20f, 0.22f, Cmp::Less, true, Look::Flat, 0xFF00FFFFu},
    // Partly covered rows, then the same triangle again: LESSEQUAL passes
    // at equal depths, LESS fails there.
    {Step::Triangle, 5, 5, 190, 20, 0.05f, 0.07f, Cmp::LessEqual, true, Look::Flat, 0xFFFF0000u, 60, 130},
    {Step::Triangle, 5, 5, 190, 20, 0.05f, 0.07f, Cmp::LessEqual, true, Look::Flat, 0xFF00FF00u, 60, 130},
    {Step::Triangle, 5, 5, 190, 20, 0.05f, 0.07f, Cmp::Less, true, Look::Flat, 0xFF0000FFu, 60, 130},
    // A full clear of a band of rows, then layers over it in both orders.
    {Step::DepthClear, 0, 100, kW, kH, 0.5f, 0.5f, Cmp::Always, true, Look::Flat, 0},
    {Step::Quad, 0, 90, kW, kH, 0.45f, 0.47f, Cmp::Less, true, Look::Flat, 0xFF808080u},
    {Step::Quad, 0, 95, kW, kH, 0.46f, 0.46f, Cmp::Less, true, Look::Textured, 0xFFFFFFFFu},
    {Step::Quad, 0, 95, kW, kH, 0.44f, 0.44f, Cmp::Less, false, Look::Textured, 0xFFFFFFFFu},
    // Whole rows at one depth, drawn again: LESSEQUAL passes where the bound
    // equals its depth.
    {Step::Quad, 0, 30, kW, 50, 0.04f, 0.04f, Cmp::LessEqual, true, Look::Flat, 0xFFFF8000u},
    {Step::Quad, 0, 30, kW, 50, 0.04f, 0.04f, Cmp::LessEqual, true, Look::Flat, 0xFF8000FFu},
    // Near layers that leave a gap in their rows, of a few columns inside a
    // tile or of the first column of one: the rows are not covered, and a
    // layer behind shows in the gap.
    {Step::DepthClear, 0, 110, kW, kH, 0.9f, 0.9f, Cmp::Always, true, Look::Flat, 0},
    {Step::Quad, 0, 110, 100, 125, 0.2f, 0.2f, Cmp::Less, true, Look::Flat, 0xFF404040u},
    {Step::Quad, 108, 110, kW, 125, 0.2f, 0.2f, Cmp::Less, true, Look::Flat, 0xFF606060u},
    {Step::Quad, 0, 125, 64, kH, 0.2f, 0.2f, Cmp::Less, true, Look::Flat, 0xFF404040u},
    {Step::Quad, 65, 125, kW, kH, 0.2f, 0.2f, Cmp::Less, true, Look::Flat, 0xFF606060u},
    {Step::Quad, 0, 110, kW, kH, 0.3f, 0.3f, Cmp::Less, true, Look::Flat, 0xFFFFFF00u},
};

struct BoundCase {
  const char* name;
  PixelFormat format;
  DepthFormat depthFormat;
};

uint32_t Pack(PixelFormat f, uint32_t c) {
  if (f != PixelFormat::R5G6B5) return c;
  return (((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 | (c & 0xFF) >> 3;
}

State StepState(const Step& step, TestTexture& tex) {
  State s = FlatState();
  s.zEnable = true;
  s.zFunc = step.zFunc;
  s.zWrite = step.zWrite;
  if (step.look != Look::Flat) {
    StageState& st = s.stages[0];
    st.texture = &tex.texture;
    st.colorOp = TexOp::Modulate;
    st.colorArg1 = arg::kTexture;
    st.colorArg2 = arg::kDiffuse;
    st.alphaOp = TexOp::SelectArg1;
    st.alphaArg1 = arg::kTexture;
    st.magFilter = st.minFilter = Filter::Point;
  }
  if (step.look == Look::AlphaTested) {
    s.alphaTest = true;
    s.alphaFunc = Cmp::Greater;
    s.alphaRef = 128;
  }
  return s;
}

// Random small triangles after the designed steps: partial rows, all four
// depth functions, with and without writes, flat and textured.
std::vector<Step> SceneSteps() {
  std::vector<Step> steps(std::begin(kSteps), std::end(kSteps));
  uint32_t rng = 2024;
  auto next = [&rng](float lo, float hi) {
    rng = rng * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(rng >> 8) / 16777216.0f;
  };
  const Cmp funcs[] = {Cmp::Less, Cmp::LessEqual, Cmp::Greater, Cmp::Always};
  for (int i = 0; i < 30; ++i) {
    Step s{Step::Triangle, next(-10, kW + 10), next(-10, kH + 10), next(-10, kW + 10), next(-10, kH + 10),
           next(0.0f, 1.0f), next(0.0f, 1.0f), funcs[i % 4], i % 5 != 0,
           i % 3 == 0 ? Look::Textured : Look::Flat, 0xFF000000u | (rng & 0xFFFFFF)};
    s.x2 = next(-10, kW + 10);
    s.y2 = next(-10, kH + 10);
    steps.push_back(s);
  }
  return steps;
}

// Draws the first stepCount steps of the scene.
void DrawScene(Renderer& r, Surface& surf, TestTexture& tex, size_t stepCount, bool flushEach) {
  ASSERT_EQ(r.SetTarget(surf.target, &surf.zbuffer), Result::Ok);
  r.Clear(0, 0, static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight), kClearTarget | kClearZ, 0xFF102030u,
          1.0f, 0);
  if (flushEach) r.Flush();
  const std::vector<Step> steps = SceneSteps();
  for (size_t i = 0; i < stepCount && i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.kind == Step::DepthClear) {
      r.Clear(static_cast<int32_t>(step.x0), static_cast<int32_t>(step.y0), static_cast<int32_t>(step.x1),
              static_cast<int32_t>(step.y1), kClearZ, 0, step.zLeft, 0);
    } else if (step.kind == Step::Quad) {
      std::vector<TLVertex> v = {TL(step.x0, step.y0, step.colour, 0, 0, step.zLeft),
                                 TL(step.x1, step.y0, step.colour, 3, 0, step.zRight),
                                 TL(step.x0, step.y1, step.colour, 0, 2, step.zLeft),
                                 TL(step.x1, step.y1, step.colour, 3, 2, step.zRight)};
      ASSERT_EQ(DrawTL(r, StepState(step, tex), Primitive::TriangleStrip, v), Result::Ok);
    } else {
      std::vector<TLVertex> v = {TL(step.x0, step.y0, step.colour, 0, 0, step.zLeft),
                                 TL(step.x1, step.y1, step.colour, 2, 0, step.zRight),
                                 TL(step.x2, step.y2, step.colour, 1, 2, (step.zLeft + step.zRight) / 2)};
      ASSERT_EQ(DrawTL(r, StepState(step, tex), Primitive::TriangleList, v), Result::Ok);
    }
    if (flushEach) r.Flush();
  }
  r.Flush();
}

TEST(DepthBounds, SkippedRowsLeaveThePixelsAndDepthsOfDrawingWithoutBounds) {
  const BoundCase cases[] = {
      {"565, D16", PixelFormat::R5G6B5, DepthFormat::D16},
      {"8888, D24S8", PixelFormat::X8R8G8B8, DepthFormat::D24S8},
      {"8888, D32", PixelFormat::X8R8G8B8, DepthFormat::D32},
      {"565, D24S8", PixelFormat::R5G6B5, DepthFormat::D24S8},
  };
  // Texels with holes of alpha 0 for the alpha test, opaque colours else.
  TestTexture tex(16, 16, 1, 91);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      tex.At(0, x, y) = ((x + y) % 4 == 0 ? 0u : 0xFF000000u) | (x * 16) << 16 | (y * 16) << 8 | ((x ^ y) * 16);
  // Later layers cover what a wrong skip did to earlier ones, so the frames
  // are compared after every designed step as well as at the end.
  std::vector<size_t> checkpoints;
  for (size_t k = 1; k <= std::size(kSteps); ++k) checkpoints.push_back(k);
  checkpoints.push_back(SceneSteps().size());
  for (const char* simd : {static_cast<const char*>(nullptr), "0"}) {
    ScopedEnv instructionSet("ZIGGURAT_RASTER_SIMD", simd);
    for (const BoundCase& c : cases) {
      for (size_t stepCount : checkpoints) {
        SCOPED_TRACE(std::string(c.name) + (simd ? ", baseline" : "") + ", steps " + std::to_string(stepCount));
        Surface together(kWidth, kHeight, c.format, c.depthFormat), alone(kWidth, kHeight, c.format, c.depthFormat),
            general(kWidth, kHeight, c.format, c.depthFormat);
        {
          Renderer r(2);
          DrawScene(r, together, tex, stepCount, false);
          DrawScene(r, alone, tex, stepCount, true);
        }
        {
          ScopedEnv noFastPaths("ZIGGURAT_RASTER_FASTPATH", "0");
          Renderer r(2);
          DrawScene(r, general, tex, stepCount, false);
        }
        const SurfaceDifferences toAlone = CountDifferences(together, alone),
                                 toGeneral = CountDifferences(together, general);
        EXPECT_EQ(toAlone.colours, 0u);
        EXPECT_EQ(toAlone.depths, 0u);
        EXPECT_EQ(toGeneral.colours, 0u);
        EXPECT_EQ(toGeneral.depths, 0u);
        if (stepCount != checkpoints.back()) continue;
        // The scene is not trivial: the layer behind the alpha-tested holes
        // shows through them, the LESSEQUAL repeats win where LESS fails, and
        // the layer behind the gap shows there.
        std::set<uint32_t> seen;
        for (uint32_t y = 0; y < kHeight; ++y)
          for (uint32_t x = 0; x < kWidth; ++x) seen.insert(alone.Pixel(x, y));
        EXPECT_GT(seen.size(), 20u);
        for (uint32_t colour : {0xFF00FF00u, 0xFF00FFFFu, 0xFF8000FFu, 0xFFFFFF00u})
          EXPECT_TRUE(seen.count(Pack(c.format, colour))) << std::hex << colour;
        EXPECT_FALSE(seen.count(Pack(c.format, 0xFF0000FFu))) << "LESS passed at an equal depth";
      }
    }
  }
}

}  // namespace
}  // namespace zg::raster::test

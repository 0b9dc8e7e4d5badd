// The draw and clear preparation both renderers start from: the verdict on a call, the
// scissor and the resolved viewport, the matrices and lights, the facts the
// states imply, and the order and winding of assembled triangles. Expected
// values are worked out here from the rules, not from the renderers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/raster/draw_preparation.h"
#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {
namespace {

// Default target of every draw here: bound, 64 by 48 pixels, 32-bit colour, with a Z buffer. The
// clamped scissors and whole-target viewports expected below follow from these two sizes, so
// changing them means recomputing those rows.
const TargetFacts kTarget{true, 64, 48, PixelFormat::X8R8G8B8, true};

// Runs PrepareDraw on a fresh PreparedDraw and returns it. The verdict is handed back only when
// result is given; tests that omit it rely on the prepared fields alone. The target is taken by
// value, so a row can alter its own copy.
PreparedDraw Prepare(const State& s, Primitive p, const VertexLayout& l, const void* v, uint32_t count,
                     const uint16_t* indices = nullptr, uint32_t indexCount = 0, TargetFacts target = kTarget,
                     Result* result = nullptr) {
  PreparedDraw out;
  const Result r = PrepareDraw(s, p, l, v, count, indices, indexCount, target, &out);
  if (result) *result = r;
  return out;
}

TEST(DrawPreparation, VerdictOnEveryKindOfCall) {
  const std::vector<TLVertex> quad = Quad(0, 0, 4, 4, ~0u);
  // The quad has four vertices, so 3 is the highest valid index; the 4 in the second array is the
  // first one out of range.
  const uint16_t inRange[] = {0, 1, 2, 2, 1, 3}, pastTheEnd[] = {0, 1, 4};
  VertexLayout shortStride = Layout(kFvfTL);
  shortStride.stride = 12;  // pre-transformed positions need 16 bytes
  // An untransformed position is three floats, 12 bytes, so a stride of 8 must be refused just as
  // the short pre-transformed one is.
  VertexLayout xyz = Layout(0x002);
  xyz.stride = 8;
  State offTarget = FlatState();
  // The viewport starts at x = 70 on a target 64 wide, so its intersection with the target is
  // empty. That is a legal call with nothing to draw, not an error.
  offTarget.viewport = {70, 0, 8, 8, 0, 1};
  // The verdict and whether anything is drawn are separate expectations, because Ok covers both a
  // real draw and a harmless call that leaves no triangles.
  struct Row {
    const char* what;
    bool bound;
    Primitive primitive;
    VertexLayout layout;
    const void* vertices;
    uint32_t count;
    const uint16_t* indices;
    uint32_t indexCount;
    const State* state;
    Result result;
    bool draws;
  };
  const State flat = FlatState();
  // Neighbouring rows mostly change one thing from the first. Null vertices are refused with a
  // count of 4 but accepted with a count of 0; points, lines and a two-vertex fan are accepted yet
  // form no triangle.
  const Row rows[] = {
      {"a quad", true, Primitive::TriangleStrip, Layout(kFvfTL), quad.data(), 4, nullptr, 0, &flat, Result::Ok, true},
      {"indexed", true, Primitive::TriangleList, Layout(kFvfTL), quad.data(), 4, inRange, 6, &flat, Result::Ok, true},
      {"no target", false, Primitive::TriangleStrip, Layout(kFvfTL), quad.data(), 4, nullptr, 0, &flat,
       Result::NoTarget, false},
      {"short stride", true, Primitive::TriangleStrip, shortStride, quad.data(), 4, nullptr, 0, &flat,
       Result::InvalidArgument, false},
      {"short xyz stride", true, Primitive::TriangleStrip, xyz, quad.data(), 4, nullptr, 0, &flat,
       Result::InvalidArgument, false},
      {"missing vertices", true, Primitive::TriangleStrip, Layout(kFvfTL), nullptr, 4, nullptr, 0, &flat,
       Result::InvalidArgument, false},
      {"no vertices at all", true, Primitive::TriangleStrip, Layout(kFvfTL), nullptr, 0, nullptr, 0, &flat,
       Result::Ok, false},
      {"unknown primitive", true, static_cast<Primitive>(7), Layout(kFvfTL), quad.data(), 4, nullptr, 0, &flat,
       Result::InvalidArgument, false},
      {"primitive 0", true, static_cast<Primitive>(0), Layout(kFvfTL), quad.data(), 4, nullptr, 0, &flat,
       Result::InvalidArgument, false},
      {"index past the vertices", true, Primitive::TriangleList, Layout(kFvfTL), quad.data(), 4, pastTheEnd, 3,
       &flat, Result::InvalidArgument, false},
      {"points", true, Primitive::PointList, Layout(kFvfTL), quad.data(), 4, nullptr, 0, &flat, Result::Ok, false},
      {"lines", true, Primitive::LineStrip, Layout(kFvfTL), quad.data(), 4, nullptr, 0, &flat, Result::Ok, false},
      {"two vertices", true, Primitive::TriangleFan, Layout(kFvfTL), quad.data(), 2, nullptr, 0, &flat, Result::Ok,
       false},
      {"viewport off the target", true, Primitive::TriangleStrip, Layout(kFvfTL), quad.data(), 4, nullptr, 0,
       &offTarget, Result::Ok, false},
  };
  for (const Row& row : rows) {
    TargetFacts target = kTarget;
    target.bound = row.bound;
    Result result;
    const PreparedDraw p = Prepare(*row.state, row.primitive, row.layout, row.vertices, row.count, row.indices,
                                   row.indexCount, target, &result);
    EXPECT_EQ(result, row.result) << row.what;
    // A refused call must also report that it draws nothing, so the flag alone is enough to decide
    // whether to go on.
    EXPECT_EQ(!p.drawsNothing, row.draws) << row.what;
  }
}

TEST(DrawPreparation, ScissorIsTheViewportInsideTheTargetAndWidthZeroIsAllOfIt) {
  struct Row {
    Viewport viewport;
    Scissor scissor;
    ScreenMapping screen;  // centre, half sizes (y running down), depth range
  };
  // First row by hand: the centre is 4 + 8/2 = 8 and 2 + 6/2 = 5, the half sizes are 4 and -3, and
  // the depth scale is 0.5 - 0.25 = 0.25. In the second row only the scissor is cut; the centre
  // stays at 60 + 10/2 = 65, beyond the target, so clipping does not squeeze the picture. In the
  // last row width 0 discards the given depth range too, giving 0 to 1.
  const Row rows[] = {
      {{4, 2, 8, 6, 0.25f, 0.5f}, {4, 2, 12, 8}, {8, 5, 4, -3, 0.25f, 0.25f}},
      {{60, 40, 10, 20, 0, 1}, {60, 40, 64, 48}, {65, 50, 5, -10, 0, 1}},  // cut at the target's edges
      {{0, 0, 0, 0, 0, 1}, {0, 0, 64, 48}, {32, 24, 32, -24, 0, 1}},
      {{5, 3, 0, 7, 0.3f, 0.6f}, {0, 0, 64, 48}, {32, 24, 32, -24, 0, 1}},  // width 0: the whole target
  };
  // All three vertices coincide, which is enough: preparation must not reject a triangle for
  // having no area. The untransformed layout is what makes the screen mapping come from the
  // viewport.
  const std::vector<LitVertex> v(3, LitVertex{0, 0, 0, 0, 0, 1, 0, 0});
  for (const Row& row : rows) {
    State s = FlatState();
    s.viewport = row.viewport;
    const PreparedDraw p = Prepare(s, Primitive::TriangleList, Layout(kFvfLit), v.data(), 3);
    ASSERT_FALSE(p.drawsNothing);
    EXPECT_EQ(p.scissor.x0, row.scissor.x0);
    EXPECT_EQ(p.scissor.y0, row.scissor.y0);
    EXPECT_EQ(p.scissor.x1, row.scissor.x1);
    EXPECT_EQ(p.scissor.y1, row.scissor.y1);
    EXPECT_FLOAT_EQ(p.screen.x0, row.screen.x0);
    EXPECT_FLOAT_EQ(p.screen.y0, row.screen.y0);
    EXPECT_FLOAT_EQ(p.screen.halfWidth, row.screen.halfWidth);
    EXPECT_FLOAT_EQ(p.screen.halfHeight, row.screen.halfHeight);
    EXPECT_FLOAT_EQ(p.screen.minZ, row.screen.minZ);
    EXPECT_FLOAT_EQ(p.screen.scaleZ, row.screen.scaleZ);
  }
  // Pre-transformed vertices are in pixels already; the scissor still holds.
  State s = FlatState();
  // The same viewport as the first row above, where the half sizes were 4 and -3; here the mapping
  // must stay at scale 1 while the scissor still ends at 4 + 8 = 12.
  s.viewport = {4, 2, 8, 6, 0.25f, 0.5f};
  const std::vector<TLVertex> quad = Quad(0, 0, 4, 4, ~0u);
  const PreparedDraw p = Prepare(s, Primitive::TriangleStrip, Layout(kFvfTL), quad.data(), 4);
  EXPECT_EQ(p.screen.x0, 0);
  EXPECT_EQ(p.screen.halfWidth, 1);
  EXPECT_EQ(p.screen.halfHeight, 1);
  EXPECT_EQ(p.screen.scaleZ, 1);
  EXPECT_EQ(p.scissor.x1, 12);
}

TEST(DrawPreparation, MatricesAndLightsInCameraSpace) {
  // A default State rather than FlatState: the test never switches lighting on yet expects two
  // lights, so it depends on lighting being on by default.
  State s;
  // World: scale 2 along x, then a move; view: a quarter turn about y
  // (x goes to -z, z to x); projection: a scale.
  s.world = Matrix::Identity();
  s.world.m[0][0] = 2;
  // Vectors are rows multiplied from the left, so the translation sits in the last row and world
  // is applied before view.
  s.world.m[3][0] = 1, s.world.m[3][1] = 2, s.world.m[3][2] = 3;
  s.view = Matrix::Identity();
  s.view.m[0][0] = 0, s.view.m[0][2] = -1, s.view.m[2][0] = 1, s.view.m[2][2] = 0;
  s.projection = Matrix::Identity();
  // Scaling y alone by 3 changes just column 1 of the full product; the moved y of 2, for
  // instance, becomes 6.
  s.projection.m[1][1] = 3;
  // Lights 1 and 3 are enabled with gaps before and between them, so the result must pack them
  // into slots 0 and 1 in their original order.
  s.lights[1].enabled = true;
  s.lights[1].direction[0] = 0, s.lights[1].direction[1] = 0, s.lights[1].direction[2] = 4;  // travels along +z
  s.lights[1].diffuse = {0.5f, 0.25f, 1, 1};
  s.lights[3].enabled = true;
  // The x part tells whether lights skip the world matrix: its scale of 2 would turn (3,4,0) into
  // (6,4,0) and change the expected direction.
  s.lights[3].direction[0] = 3, s.lights[3].direction[1] = 4, s.lights[3].direction[2] = 0;
  const std::vector<LitVertex> v(3, LitVertex{0, 0, 0, 0, 0, 1, 0, 0});
  const PreparedDraw p = Prepare(s, Primitive::TriangleList, Layout(kFvfLit), v.data(), 3);
  ASSERT_FALSE(p.drawsNothing);
  // world·view by hand: row 0 is (2,0,0)·view = (0,0,-2); row 2 is (0,0,1)·view = (1,0,0);
  // the move (1,2,3) becomes (3,2,-1).
  const float wv[4][4] = {{0, 0, -2, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {3, 2, -1, 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_FLOAT_EQ(p.worldView.m[i][j], wv[i][j]) << i << "," << j;
      EXPECT_FLOAT_EQ(p.worldViewProj.m[i][j], wv[i][j] * (j == 1 ? 3.0f : 1.0f)) << i << "," << j;
    }
  // The normal transform: a normal n goes to n·N with N the inverse transpose
  // of world·view's 3×3; for this one, x halves (the world's scale) and
  // turns with the view: (1,0,0) → (0,0,-½), (0,0,1) → (1,0,0).
  const float n[3][3] = {{0, 0, -0.5f}, {0, 1, 0}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(p.normalMatrix[i][j], n[i][j], 1e-6) << i << "," << j;
  // Lights: only the enabled ones, unit length, pointing back at the light.
  // (0,0,4)·view = (4,0,0); (3,4,0)·view = (0,4,-3).
  ASSERT_EQ(p.lightCount, 2);
  // The camera-space directions are negated and divided by their lengths: (4,0,0)/4 gives
  // (-1,0,0), and (0,4,-3)/5 gives (0,-0.8,0.6).
  const float toLight[2][3] = {{-1, 0, 0}, {0, -0.8f, 0.6f}};
  for (int l = 0; l < 2; ++l)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.lights[l].toLight[c], toLight[l][c], 1e-6) << l << "," << c;
  EXPECT_EQ(p.lights[0].diffuse.g, 0.25f);
  // Without LIGHTING, or with pre-transformed vertices, nothing is lit.
  State unlit = s;
  // The copy keeps both lights enabled, so a count of zero can only come from the lighting switch.
  unlit.lighting = false;
  EXPECT_EQ(Prepare(unlit, Primitive::TriangleList, Layout(kFvfLit), v.data(), 3).lightCount, 0);
  const std::vector<TLVertex> tl = Quad(0, 0, 4, 4, ~0u);
  // Here lighting is still on in s; the pre-transformed layout alone has to turn it off.
  const PreparedDraw pre = Prepare(s, Primitive::TriangleStrip, Layout(kFvfTL), tl.data(), 4);
  EXPECT_FALSE(pre.lit);
  EXPECT_EQ(pre.lightCount, 0);
}

TEST(DrawPreparation, StateFacts) {
  // Four levels, 8, 4, 2 and 1 texels wide, so the last level index expected below is 3.
  TestTexture tex(8, 8, 4, 77);
  TestTexture empty(8, 8, 1, 78);
  // The texture pointer stays valid but there is no level to read, which must count the same as
  // having no texture bound.
  empty.texture.levelCount = 0;
  const std::vector<TLVertex> quad = Quad(0, 0, 4, 4, ~0u);
  struct Row {
    const char* what;
    StageState stage;
    bool samples, needsLod;
    uint32_t firstLevel, lastLevel;
  };
  // Both alpha arguments are diffuse, so whether a stage samples is decided by its colour
  // operation and arguments. An argument the chosen operation ignores is passed as 0.
  auto stage = [](TexOp colorOp, uint8_t a1, uint8_t a2, TexOp alphaOp, const Texture* t) {
    StageState st;
    st.colorOp = colorOp;
    st.colorArg1 = a1;
    st.colorArg2 = a2;
    st.alphaOp = alphaOp;
    st.alphaArg1 = arg::kDiffuse;
    st.alphaArg2 = arg::kDiffuse;
    st.texture = t;
    return st;
  };
  // The maximum mip level names the largest image allowed, so it becomes the first level: 2 leaves
  // levels 2 and 3. Mip filtering also makes the level of detail necessary.
  StageState mipped = stage(TexOp::Modulate, arg::kTexture, arg::kDiffuse, TexOp::Disable, &tex.texture);
  mipped.mipFilter = MipFilter::Linear;
  mipped.maxMipLevel = 2;
  StageState clampedLevel = mipped;
  // 9 lies past the last level and must be clamped to 3, leaving one level rather than an empty
  // range.
  clampedLevel.maxMipLevel = 9;
  // No mip filter is set, yet the level of detail is still needed: it decides between the
  // magnifying and the minifying filter once they differ.
  StageState filters = stage(TexOp::SelectArg1, arg::kTexture, 0, TexOp::Disable, &tex.texture);
  filters.magFilter = Filter::Linear;
  // A texture counts as sampled only if the operation reads it, it is bound and it has levels.
  // When one of these fails, both level bounds are expected to be 0.
  const Row rows[] = {
      {"reads the texture", stage(TexOp::SelectArg1, arg::kTexture, 0, TexOp::Disable, &tex.texture), true, false, 0,
       3},
      {"complemented texture", stage(TexOp::SelectArg2, 0, arg::kTexture | arg::kComplement, TexOp::Disable,
                                     &tex.texture),
       true, false, 0, 3},
      {"blends by texture alpha", stage(TexOp::BlendTextureAlpha, arg::kDiffuse, arg::kCurrent, TexOp::Disable,
                                        &tex.texture),
       true, false, 0, 3},
      {"texture bound, not read", stage(TexOp::SelectArg1, arg::kDiffuse, 0, TexOp::Disable, &tex.texture), false,
       false, 0, 0},
      {"read, none bound", stage(TexOp::SelectArg1, arg::kTexture, 0, TexOp::Disable, nullptr), false, false, 0, 0},
      {"read, no levels", stage(TexOp::SelectArg1, arg::kTexture, 0, TexOp::Disable, &empty.texture), false, false, 0,
       0},
      {"mip levels from MAXMIPLEVEL", mipped, true, true, 2, 3},
      {"MAXMIPLEVEL past the last", clampedLevel, true, true, 3, 3},
      {"filters differ", filters, true, true, 0, 3},
  };
  for (const Row& row : rows) {
    State s = FlatState();
    s.stages[0] = row.stage;
    // Ends the cascade after the stage under test, so the stage count is 1 in each row.
    s.stages[1].colorOp = TexOp::Disable;
    const PreparedDraw p = Prepare(s, Primitive::TriangleStrip, Layout(kFvfTL), quad.data(), 4);
    ASSERT_EQ(p.stageCount, 1) << row.what;
    EXPECT_EQ(p.stages[0].samples, row.samples) << row.what;
    EXPECT_EQ(p.stages[0].needsLod, row.needsLod) << row.what;
    EXPECT_EQ(p.stages[0].firstLevel, row.firstLevel) << row.what;
    EXPECT_EQ(p.stages[0].lastLevel, row.lastLevel) << row.what;
  }
  // Stages stop at the first disabled colour operation; LOD bias 1 scales ρ² by 4.
  State s = FlatState();
  s.stages[0].mipLodBias = 1;
  s.stages[1].colorOp = TexOp::Modulate;
  s.stages[2].colorOp = TexOp::Disable;
  // An active stage behind the disabled stage 2 must be ignored: the count is 2, not 3.
  s.stages[3].colorOp = TexOp::Add;
  PreparedDraw p = Prepare(s, Primitive::TriangleStrip, Layout(kFvfTL), quad.data(), 4);
  EXPECT_EQ(p.stageCount, 2);
  EXPECT_FLOAT_EQ(p.stages[0].lodScale, 4.0f);
  // Depth: a Z buffer and ZENABLE; writes with ZWRITEENABLE. Dither only on
  // 16-bit targets.
  s.zEnable = true;
  // With the Z buffer present and writes off, testing and writing are shown to be independent
  // facts.
  s.zWrite = false;
  s.dither = true;
  p = Prepare(s, Primitive::TriangleStrip, Layout(kFvfTL), quad.data(), 4);
  EXPECT_TRUE(p.depthTest);
  EXPECT_FALSE(p.depthWrite);
  EXPECT_FALSE(p.dither);
  TargetFacts sixteen{true, 64, 48, PixelFormat::R5G6B5, false};
  // Both depth switches are now on, so the false results below come from the target having no Z
  // buffer.
  s.zWrite = true;
  p = Prepare(s, Primitive::TriangleStrip, Layout(kFvfTL), quad.data(), 4, nullptr, 0, sixteen);
  EXPECT_FALSE(p.depthTest);
  EXPECT_FALSE(p.depthWrite);
  EXPECT_TRUE(p.dither);
}

TEST(DrawPreparation, ClearsAreCheckedAndCutToTheTarget) {
  const TargetFacts d16{true, 64, 48, PixelFormat::X8R8G8B8, true, DepthFormat::D16};
  const TargetFacts d24s8{true, 64, 48, PixelFormat::X8R8G8B8, true, DepthFormat::D24S8};
  const TargetFacts noDepth{true, 64, 48, PixelFormat::X8R8G8B8, false};
  // Value-initialised facts describe an unbound target, which a clear must report as NoTarget.
  const TargetFacts unbound{};
  struct Row {
    const char* what;
    TargetFacts target;
    int32_t x0, y0, x1, y1;
    uint32_t flags;
    Result result;
    bool clears;
    Scissor area;
  };
  // A rectangle that is empty or misses the target is accepted and clears nothing, as is a call
  // naming no buffer. Naming a buffer that does not exist is refused as a whole: the colour clear
  // asked for together with the missing stencil is not carried out either.
  const Row rows[] = {
      {"inside", d16, 2, 3, 10, 12, kClearTarget, Result::Ok, true, {2, 3, 10, 12}},
      {"over every edge", d16, -5, -7, 100, 90, kClearTarget | kClearZ, Result::Ok, true, {0, 0, 64, 48}},
      {"stencil of D24S8", d24s8, 0, 0, 8, 8, kClearStencil, Result::Ok, true, {0, 0, 8, 8}},
      {"outside", d16, 70, 0, 80, 8, kClearTarget, Result::Ok, false, {}},
      {"empty", d16, 5, 5, 5, 9, kClearTarget, Result::Ok, false, {}},
      {"no buffer named", d16, 0, 0, 8, 8, 0, Result::Ok, false, {}},
      {"no target", unbound, 0, 0, 8, 8, kClearTarget, Result::NoTarget, false, {}},
      {"Z without a Z buffer", noDepth, 0, 0, 8, 8, kClearZ, Result::InvalidArgument, false, {}},
      {"stencil without one", d16, 0, 0, 8, 8, kClearTarget | kClearStencil, Result::InvalidArgument, false, {}},
  };
  for (const Row& row : rows) {
    // Both outputs start with wrong values, so PrepareClear has to write the flag even when it
    // refuses the call, and the area whenever something is cleared.
    Scissor area{-1, -1, -1, -1};
    bool clears = true;
    EXPECT_EQ(PrepareClear(row.x0, row.y0, row.x1, row.y1, row.flags, row.target, &area, &clears), row.result)
        << row.what;
    EXPECT_EQ(clears, row.clears) << row.what;
    // The area carries no promise when nothing is cleared, so it is not compared.
    if (!row.clears) continue;
    EXPECT_EQ(area.x0, row.area.x0) << row.what;
    EXPECT_EQ(area.y0, row.area.y0) << row.what;
    EXPECT_EQ(area.x1, row.area.x1) << row.what;
    EXPECT_EQ(area.y1, row.area.y1) << row.what;
  }
}

TEST(DrawPreparation, TrianglesOfListsStripsAndFansInDrawOrderAndWinding) {
  using Tri = std::array<uint32_t, 3>;
  struct Row {
    Primitive primitive;
    uint32_t count;
    std::vector<Tri> triangles;
  };
  // Odd strip triangles swap their last two vertices: 1, 2, 3 becomes 1, 3, 2, which restores the
  // winding and keeps vertex 1 first. Fans put the shared vertex last; 1, 2, 0 is a rotation of 0,
  // 1, 2, so the winding is unchanged. Two strip vertices, or lines of whatever count, give no
  // triangles.
  const Row rows[] = {
      {Primitive::TriangleList, 7, {{0, 1, 2}, {3, 4, 5}}},  // the seventh vertex is left over
      {Primitive::TriangleStrip, 6, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}}},
      {Primitive::TriangleFan, 5, {{1, 2, 0}, {2, 3, 0}, {3, 4, 0}}},
      {Primitive::TriangleStrip, 2, {}},
      {Primitive::LineList, 6, {}},
  };
  for (const Row& row : rows) {
    std::vector<Tri> got;
    // Triangles are collected as they are reported, so comparing the vectors checks their order
    // and number as well as the vertices in each.
    ForEachTriangle(row.primitive, row.count, [&](uint32_t i, uint32_t j, uint32_t k) { got.push_back({i, j, k}); });
    EXPECT_EQ(got, row.triangles) << "primitive " << static_cast<int>(row.primitive) << ", " << row.count;
  }
}

}  // namespace
}  // namespace zg::raster::test

// The preparation of a draw call, shared by both renderers (see
// draw_preparation.h).
#include "platform/raster/draw_preparation.h"

#include <algorithm>
#include <cmath>

namespace zg::raster {
namespace {

// Points and lines are valid primitives to PrepareDraw, but this test makes them end as Ok with
// nothing drawn.
bool IsTriangles(Primitive p) {
  return p == Primitive::TriangleList || p == Primitive::TriangleStrip || p == Primitive::TriangleFan;
}

// The viewport inside the target; false when nothing of it is inside.
bool ScissorOf(const Viewport& vp, const TargetFacts& target, Scissor* out) {
  *out = {0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height)};
  // A width of zero stands for an unset viewport and selects the whole target, whatever x, y and
  // height hold; MappingOf uses the same test, so the two must change together.
  if (!vp.width) return true;
  out->x0 = static_cast<int32_t>(std::min<uint32_t>(vp.x, target.width));
  out->y0 = static_cast<int32_t>(std::min<uint32_t>(vp.y, target.height));
  // Summed in 64 bits so that a huge origin cannot wrap: x 0xFFFFFFF0 plus width 0x20 would come
  // to 0x10 in 32 bits.
  out->x1 = static_cast<int32_t>(std::min<uint64_t>(uint64_t{vp.x} + vp.width, target.width));
  out->y1 = static_cast<int32_t>(std::min<uint64_t>(uint64_t{vp.y} + vp.height, target.height));
  return out->x0 < out->x1 && out->y0 < out->y1;
}

// Gives the centre, the half extents and the depth range. The y extent is negative because screen
// rows grow downwards: a 640x480 viewport at the origin gives centre (320, 240) and scale (320,
// -240), so y = +1 lands on row 0.
ScreenMapping MappingOf(const Viewport& viewport, const TargetFacts& target, bool pretransformed) {
  if (pretransformed) return {};
  const Viewport vp = viewport.width ? viewport : Viewport{0, 0, target.width, target.height, 0, 1};
  const float w = static_cast<float>(vp.width), h = static_cast<float>(vp.height);
  return {static_cast<float>(vp.x) + w / 2, static_cast<float>(vp.y) + h / 2, w / 2, -h / 2, vp.minZ,
          vp.maxZ - vp.minZ};
}

// The two texture-alpha blends read the texture even when no argument names it, so the operations
// are tested as well as the arguments.
bool ReadsTexture(const StageState& st) {
  auto uses = [](uint8_t a) { return (a & arg::kSourceMask) == arg::kTexture; };
  auto blendsByTextureAlpha = [](TexOp op) {
    return op == TexOp::BlendTextureAlpha || op == TexOp::BlendTextureAlphaPM;
  };
  return uses(st.colorArg1) || uses(st.colorArg2) || uses(st.alphaArg1) || uses(st.alphaArg2) ||
         blendsByTextureAlpha(st.colorOp) || blendsByTextureAlpha(st.alphaOp);
}

StageFacts FactsOf(const StageState& st) {
  StageFacts f;
  f.samples = st.texture && st.texture->levelCount > 0 && ReadsTexture(st);
  // This is the square of 2^bias: a bias of 0.5 gives 2, a bias of 1 gives 4.
  f.lodScale = std::exp2(2.0f * st.mipLodBias);
  if (!f.samples) return f;
  f.needsLod = st.magFilter != st.minFilter || st.mipFilter != MipFilter::None;
  // Cannot wrap below zero, since a stage that samples has at least one level.
  f.lastLevel = std::min<uint32_t>(st.texture->levelCount, kMaxLevels) - 1;
  f.firstLevel = std::min(st.maxMipLevel, f.lastLevel);
  return f;
}

// The enabled lights with their directions carried into camera space by the
// view matrix and turned round to point at the light.
int CameraLights(const State& s, CameraLight out[kMaxLights]) {
  int n = 0;
  for (const DirectionalLight& light : s.lights) {
    if (!light.enabled) continue;
    float d[3];
    // The direction is a row vector times the upper 3x3 of the view matrix; the translation row is
    // left out because a direction has no position.
    for (int c = 0; c < 3; ++c)
      d[c] = light.direction[0] * s.view.m[0][c] + light.direction[1] * s.view.m[1][c] +
             light.direction[2] * s.view.m[2][c];
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    CameraLight& l = out[n++];
    // A zero-length direction stays zero instead of being divided by its length.
    for (int c = 0; c < 3; ++c) l.toLight[c] = -(len > 0 ? d[c] / len : d[c]);
    l.diffuse = light.diffuse;
    l.specular = light.specular;
    l.ambient = light.ambient;
  }
  return n;
}

}  // namespace

// An Ok result may still mean nothing to draw, so callers must look at drawsNothing too. It is set
// first and cleared only after the last early return; until then most of the other fields keep
// whatever *out held before.
Result PrepareDraw(const State& state, Primitive primitive, const VertexLayout& layout, const void* vertices,
                   uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const TargetFacts& target,
                   PreparedDraw* out) {
  PreparedDraw& p = *out;
  p.drawsNothing = true;
  if (!target.bound) return Result::NoTarget;
  // The least stride holds the position alone: four floats when pretransformed, three otherwise.
  if (layout.stride < (layout.pretransformed ? 16u : 12u) || (vertexCount && !vertices))
    return Result::InvalidArgument;
  if (primitive < Primitive::PointList || primitive > Primitive::TriangleFan) return Result::InvalidArgument;
  // Checked before the early returns below, so a bad index is refused even in a call that would
  // draw nothing.
  if (indices)
    for (uint32_t i = 0; i < indexCount; ++i)
      if (indices[i] >= vertexCount) return Result::InvalidArgument;
  p.count = indices ? indexCount : vertexCount;
  if (!IsTriangles(primitive) || p.count < 3) return Result::Ok;
  if (!ScissorOf(state.viewport, target, &p.scissor)) return Result::Ok;
  p.drawsNothing = false;

  p.screen = MappingOf(state.viewport, target, layout.pretransformed);
  p.pretransformed = layout.pretransformed;
  p.lit = state.lighting && !layout.pretransformed;
  p.worldView = layout.pretransformed ? Matrix::Identity() : Multiply(state.world, state.view);
  p.worldViewProj = layout.pretransformed ? Matrix::Identity() : Multiply(p.worldView, state.projection);
  NormalMatrix(p.worldView, p.normalMatrix);
  p.lightCount = p.lit ? CameraLights(state, p.lights) : 0;

  p.stageCount = 0;
  // The first disabled stage ends the chain; stages after it are ignored even if they are set up.
  for (int i = 0; i < kMaxStages && state.stages[i].colorOp != TexOp::Disable; ++i) {
    p.stages[i] = FactsOf(state.stages[i]);
    p.stageCount = i + 1;
  }
  // Clears what an earlier draw may have left in a reused *out.
  for (int i = p.stageCount; i < kMaxStages; ++i) p.stages[i] = StageFacts{};

  p.depthTest = target.hasDepth && state.zEnable;
  // Without the depth test there are no depth writes either, even with zWrite set.
  p.depthWrite = p.depthTest && state.zWrite;
  p.dither = state.dither && (target.format == PixelFormat::R5G6B5 || target.format == PixelFormat::X1R5G5B5);
  return Result::Ok;
}

// The rectangle is clipped to the target: x from -10 to 50 on a target 40 wide becomes 0 to 40. An
// empty result or no clear flag is still Ok, with *clears false; on an error *area is left
// untouched.
Result PrepareClear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, const TargetFacts& target,
                    Scissor* area, bool* clears) {
  *clears = false;
  if (!target.bound) return Result::NoTarget;
  if ((flags & (kClearZ | kClearStencil)) && !target.hasDepth) return Result::InvalidArgument;
  if ((flags & kClearStencil) && target.depthFormat != DepthFormat::D24S8) return Result::InvalidArgument;
  *area = {std::max(x0, 0), std::max(y0, 0), std::min(x1, static_cast<int32_t>(target.width)),
           std::min(y1, static_cast<int32_t>(target.height))};
  *clears = area->x0 < area->x1 && area->y0 < area->y1 && (flags & (kClearTarget | kClearZ | kClearStencil));
  return Result::Ok;
}

}  // namespace zg::raster

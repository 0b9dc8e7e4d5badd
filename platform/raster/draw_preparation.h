// What both renderers work out of a draw call before either touches a vertex:
// the checks of the call, the scissor, the viewport's mapping, the matrices,
// the lights in camera space and the facts the render states imply. The
// rasterizer and the OpenGL renderer each call PrepareDraw at the top of
// their Draw and build from what it gives; ForEachTriangle is the one
// primitive assembly (order and winding) both draw in. Standard library only.
#pragma once

#include <cstdint>

#include "platform/raster/raster.h"

namespace zg::raster {

// The renderer's target as far as a draw's or clear's preparation needs it.
struct TargetFacts {
  bool bound = false;  // a target is set
  uint32_t width = 0, height = 0;
  PixelFormat format = PixelFormat::X8R8G8B8;
  bool hasDepth = false;
  DepthFormat depthFormat = DepthFormat::D16;  // when hasDepth
};

struct Scissor {
  int32_t x0, y0, x1, y1;  // [x0, x1) × [y0, y1)
};

// Where clip coordinates (x, y, z, w) land in pixels: x0 + halfWidth·x/w,
// y0 + halfHeight·y/w (halfHeight is negative: rows run down) and depth
// minZ + scaleZ·z/w; pixel centres lie on whole coordinates. Pre-transformed
// vertices are in pixels already: the identity.
struct ScreenMapping {
  float x0 = 0, y0 = 0, halfWidth = 1, halfHeight = 1, minZ = 0, scaleZ = 1;
};

// A directional light in camera space.
struct CameraLight {
  float toLight[3];  // unit vector from a lit point towards the light
  ColorF diffuse, specular, ambient;
};

// What a texture stage's states imply (stages before stageCount only).
struct StageFacts {
  // The stage has a texture with levels and reads it: an argument is TEXTURE
  // or the operation blends by the texture's alpha.
  bool samples = false;
  // Sampling picks a level of detail: the filters differ or mip levels are on.
  bool needsLod = false;
  float lodScale = 1;  // 4^MIPMAPLODBIAS, applied to ρ²
  // The levels the mip selection may use: firstLevel (MAXMIPLEVEL) to
  // lastLevel; 0 and 0 without a sampled texture.
  uint32_t firstLevel = 0, lastLevel = 0;
};

struct PreparedDraw {
  // The call is valid but draws nothing: points, lines, fewer than three
  // vertices, or a viewport outside the target.
  bool drawsNothing = true;
  uint32_t count = 0;  // vertices (or indices) the primitive is assembled from
  Scissor scissor{};   // the viewport inside the target
  // The viewport's mapping; a viewport of width 0 is the whole target at
  // depth 0..1.
  ScreenMapping screen;
  bool pretransformed = false;
  bool lit = false;  // LIGHTING on and the vertices not pre-transformed
  // world·view, world·view·projection and the normal transform of world·view
  // (identities for pre-transformed vertices).
  Matrix worldView = Matrix::Identity(), worldViewProj = Matrix::Identity();
  float normalMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int lightCount = 0;  // the enabled lights, when lit
  CameraLight lights[kMaxLights] = {};
  int stageCount = 0;  // stages before the first COLOROP DISABLE
  StageFacts stages[kMaxStages];
  bool depthTest = false, depthWrite = false;  // Z buffer present and enabled; writes on
  bool dither = false;                          // asked for, and the target has 16 bits
};

// Checks a draw call and works out its preparation. NoTarget without a
// target; InvalidArgument for a stride too short for the position, missing
// vertices, an unknown primitive or an index past the vertices; otherwise Ok,
// with out->drawsNothing telling whether there is anything to draw.
Result PrepareDraw(const State& state, Primitive primitive, const VertexLayout& layout, const void* vertices,
                   uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, const TargetFacts& target,
                   PreparedDraw* out);

// Checks a clear and cuts its rectangle [x0,x1)×[y0,y1) to the target.
// NoTarget without a target; InvalidArgument when flags name a Z buffer the
// target lacks, or a stencil its Z buffer lacks; otherwise Ok, with *area
// the rectangle inside the target and *clears whether anything is cleared.
Result PrepareClear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, const TargetFacts& target,
                    Scissor* area, bool* clears);

// Calls triangle(i, j, k) for each triangle of a list, strip or fan of count
// vertices, with positions in the call's vertex (or index) order, every
// triangle wound as the first: odd strip triangles swap their last two, fan
// triangles start at their outer vertex.
template <class TriangleFunction>
void ForEachTriangle(Primitive primitive, uint32_t count, TriangleFunction&& triangle) {
  switch (primitive) {
    case Primitive::TriangleList:
      for (uint32_t i = 0; i + 2 < count; i += 3) triangle(i, i + 1, i + 2);
      break;
    case Primitive::TriangleStrip:
      for (uint32_t i = 0; i + 2 < count; ++i) {
        if (i & 1)
          triangle(i, i + 2, i + 1);
        else
          triangle(i, i + 1, i + 2);
      }
      break;
    case Primitive::TriangleFan:
      for (uint32_t i = 1; i + 1 < count; ++i) triangle(i, i + 1, 0u);
      break;
    default:
      break;  // points and lines are not drawn
  }
}

}  // namespace zg::raster

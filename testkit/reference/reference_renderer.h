// A reference renderer from outside the project: Mesa's compatibility-profile
// OpenGL, whose fixed-function pipeline (glLight, glMaterial, GL_COMBINE
// texture environments, the texture matrix, glAlphaFunc, glBlendFunc, depth,
// culling, flat shading) draws the device's draw calls. It translates a
// raster::State and the vertices into those calls and lets OpenGL do every
// piece of maths: matrices go in as they are, lights and materials as their
// colours, blending as factors. It shares no code with the rasterizer or the
// OpenGL renderer beyond the plain data types of raster.h.
//
// Conventions bridged once each:
// - Pixel centres: the device puts pixel (i, j) at screen point (i, j);
//   OpenGL at (i + 0.5, j + 0.5). The viewport is moved by half a pixel
//   right and down (glViewportIndexedf), so a device screen point lands on
//   the same pixel.
// - Edge rule: a pixel whose centre lies exactly on a horizontal edge
//   belongs to the triangle below the edge on the device (top-left rule),
//   to the one above in llvmpipe with the upper-left origin. Where a whole
//   frame has screen-aligned quads on whole pixel rows this fills whole rows
//   differently; GiveRowTiesToTheTriangleBelow bridges it (off by default).
// - Rows and depth range: glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE) makes
//   window row 0 the top row and clip z run from 0 to w, as the device's.
// - Matrices: the device's row-vector matrices, loaded as OpenGL's
//   column-major arrays, are already the matrices OpenGL multiplies by.
// - Pre-transformed vertices (x, y in pixels, z, 1/w) go in as homogeneous
//   points (x·w, y·w, z·w, w) under a projection from pixels to clip space.
//
// Without a compatibility context (EGL without a window, Mesa's surfaceless
// platform) Create returns null with the reason; callers that need the
// reference must then fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/raster/raster.h"

namespace zg::reference {

class Renderer {
 public:
  static std::unique_ptr<Renderer> Create(std::string* why = nullptr);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The same contract as raster::Renderer's functions of the same names.
  // SetTarget takes the target's pixels as they are in memory; the depth
  // buffer starts cleared to 1. Draw returns InvalidArgument for what
  // fixed-function OpenGL cannot express (see the .cpp).
  raster::Result SetTarget(const raster::RenderTarget& target, const raster::DepthBuffer* depth);
  raster::Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil);
  raster::Result Draw(const raster::State& state, raster::Primitive primitive, const raster::VertexLayout& layout,
                      const void* vertices, uint32_t vertexCount, const uint16_t* indices = nullptr,
                      uint32_t indexCount = 0);
  // Reads the target back into its memory.
  void Flush();

  // One byte per target pixel, row by row: 1 where a triangle edge of some
  // draw since SetTarget passes within a pixel (the pixel or one of its
  // eight neighbours belongs to another triangle or to none), else 0.
  const std::vector<uint8_t>& EdgeMask() const;

  // On: the drawing moves up by 1/128 of a pixel, so rows of pixel centres
  // on horizontal edges go to the triangle below as on the device. Texture
  // coordinates and colours are then sampled 1/128 pixel off too, which
  // shows where a point-sampled texel boundary passes through pixel centres;
  // the conformance table, which compares away from edges, leaves it off.
  void GiveRowTiesToTheTriangleBelow(bool on);

  // On (the default), each draw also adds its edges to EdgeMask, which
  // draws it a second time and reads that back, and is waited for. Off, a
  // draw is only queued, as a program's would be: for timing.
  void KeepEdgeMask(bool on);

  // The context's renderer and version strings.
  std::string Description() const;

  struct Impl;

 private:
  Renderer();
  std::unique_ptr<Impl> impl_;
};

}  // namespace zg::reference

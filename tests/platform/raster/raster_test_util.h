// Small render targets and vertex helpers for the rasterizer tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/raster.h"

namespace zg::raster::test {

// Pre-transformed vertex, format 0x1C4: x, y, z, rhw, diffuse, specular, u, v.
struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
constexpr uint32_t kFvfTL = 0x1C4;

// Untransformed lit vertex, format 0x112: position, normal, u, v.
struct LitVertex {
  float x, y, z, nx, ny, nz, u, v;
};
constexpr uint32_t kFvfLit = 0x112;

struct Surface {
  uint32_t width, height;
  PixelFormat format;
  DepthFormat depthFormat;
  std::vector<uint8_t> color, depth;
  RenderTarget target;
  DepthBuffer zbuffer;

  Surface(uint32_t w, uint32_t h, PixelFormat f = PixelFormat::X8R8G8B8,
          DepthFormat df = DepthFormat::D16)
      : width(w), height(h), format(f), depthFormat(df) {
    uint32_t bpp = (f == PixelFormat::R5G6B5 || f == PixelFormat::X1R5G5B5) ? 2 : 4;
    uint32_t zbpp = df == DepthFormat::D16 ? 2 : 4;
    // Pitches a little wider than a row, to catch pitch mistakes.
    target = {nullptr, w, h, static_cast<int32_t>(w * bpp + 12), f};
    zbuffer = {nullptr, w, h, static_cast<int32_t>(w * zbpp + 8), df};
    color.assign(static_cast<size_t>(target.pitch) * h, 0);
    depth.assign(static_cast<size_t>(zbuffer.pitch) * h, 0);
    target.pixels = color.data();
    zbuffer.pixels = depth.data();
  }
  uint32_t Pixel(uint32_t x, uint32_t y) const {
    const uint8_t* row = color.data() + static_cast<size_t>(y) * target.pitch;
    if (format == PixelFormat::R5G6B5 || format == PixelFormat::X1R5G5B5) {
      uint16_t v;
      std::memcpy(&v, row + 2 * x, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
  }
  uint32_t Depth(uint32_t x, uint32_t y) const {
    const uint8_t* row = depth.data() + static_cast<size_t>(y) * zbuffer.pitch;
    if (depthFormat == DepthFormat::D16) {
      uint16_t v;
      std::memcpy(&v, row + 2 * x, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return v;
  }
};

inline VertexLayout Layout(uint32_t fvf) {
  VertexLayout l;
  LayoutFromFvf(fvf, &l);
  return l;
}

// How many pixels of two surfaces of the same size differ in colour and in
// depth.
struct SurfaceDifferences {
  size_t colours = 0, depths = 0;
};

inline SurfaceDifferences CountDifferences(const Surface& a, const Surface& b) {
  SurfaceDifferences d;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      d.colours += a.Pixel(x, y) != b.Pixel(x, y);
      d.depths += a.Depth(x, y) != b.Depth(x, y);
    }
  return d;
}

// Sets an environment word for the life of the object (a null value leaves
// it as it is), then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// A state for unlit, untextured drawing of pre-transformed vertices: the
// diffuse colour goes straight to the target, no culling, no depth.
inline State FlatState() {
  State s;
  s.lighting = false;
  s.cull = Cull::None;
  s.zEnable = false;
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].colorArg1 = arg::kDiffuse;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.stages[0].alphaArg1 = arg::kDiffuse;
  return s;
}

inline TLVertex TL(float x, float y, uint32_t diffuse, float u = 0, float v = 0, float z = 0.5f,
                   float rhw = 1.0f, uint32_t specular = 0) {
  return {x, y, z, rhw, diffuse, specular, u, v};
}

// An axis-aligned quad as a triangle strip of four TL vertices.
inline std::vector<TLVertex> Quad(float x0, float y0, float x1, float y1, uint32_t diffuse,
                                  float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
                                  float z = 0.5f) {
  return {TL(x0, y0, diffuse, u0, v0, z), TL(x1, y0, diffuse, u1, v0, z),
          TL(x0, y1, diffuse, u0, v1, z), TL(x1, y1, diffuse, u1, v1, z)};
}

inline Result DrawTL(Renderer& r, const State& s, Primitive p, const std::vector<TLVertex>& v) {
  return r.Draw(s, p, Layout(kFvfTL), v.data(), static_cast<uint32_t>(v.size()));
}

// A texture of one or more levels held in vectors of 0xAARRGGBB texels.
struct TestTexture {
  std::vector<std::vector<uint32_t>> levels;
  Texture texture;

  TestTexture(uint32_t w, uint32_t h, uint32_t levelCount, uint64_t id) {
    texture.format = TextureFormat::A8R8G8B8;
    texture.levelCount = levelCount;
    texture.contentId = id;
    for (uint32_t l = 0; l < levelCount; ++l) {
      uint32_t lw = w > 1 ? w >> l : 1, lh = h > 1 ? h >> l : 1;
      if (lw == 0) lw = 1;
      if (lh == 0) lh = 1;
      levels.emplace_back(static_cast<size_t>(lw) * lh, 0xFF000000u);
      texture.levels[l] = {nullptr, static_cast<int32_t>(lw * 4), lw, lh};
    }
    for (uint32_t l = 0; l < levelCount; ++l) texture.levels[l].data = levels[l].data();
  }
  uint32_t& At(uint32_t level, uint32_t x, uint32_t y) {
    return levels[level][static_cast<size_t>(y) * texture.levels[level].width + x];
  }
};

}  // namespace zg::raster::test

// The rows of the conformance table: one feature or state combination of the
// device each, as a list of draw calls that any of the three renderers (the
// rasterizer, the OpenGL renderer, the reference) can replay.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/raster/raster_test_util.h"

namespace zg::conformance {

using namespace zg::raster;
using raster::test::Surface;
using raster::test::TestTexture;

struct Call {
  State state;
  Primitive primitive = Primitive::TriangleList;
  uint32_t fvf = 0;
  std::vector<uint8_t> vertices;
  uint32_t vertexCount = 0;
  std::vector<uint16_t> indices;
};

struct Row {
  std::string name;
  PixelFormat format = PixelFormat::X8R8G8B8;
  uint32_t clear = 0xFF203040u;
  std::vector<Call> calls;
  std::vector<std::shared_ptr<TestTexture>> textures;  // the calls' states point into these
  // Where the device's rule and OpenGL's differ: which one the row follows
  // and what it compares (empty where they agree).
  std::string rule;
  double minPsnr = 45;
  // Rounding of a product differs by a level at most; the 4x modulation
  // scales that by four.
  uint32_t worstLevels = 6;
};

constexpr uint32_t kSize = 64;

template <class V>
Call MakeCall(const State& s, Primitive p, uint32_t fvf, const std::vector<V>& v, std::vector<uint16_t> indices = {}) {
  Call c;
  c.state = s;
  c.primitive = p;
  c.fvf = fvf;
  c.vertexCount = static_cast<uint32_t>(v.size());
  c.vertices.resize(sizeof(V) * v.size());
  std::memcpy(c.vertices.data(), v.data(), c.vertices.size());
  c.indices = std::move(indices);
  return c;
}

// Replays a row into a renderer and its surface.
template <class R>
void Replay(R& r, const Row& row, Surface& surface) {
  r.SetTarget(surface.target, &surface.zbuffer);
  r.Clear(0, 0, static_cast<int32_t>(surface.width), static_cast<int32_t>(surface.height), kClearTarget | kClearZ,
          row.clear, 1.0f, 0);
  for (const Call& c : row.calls) {
    VertexLayout layout;
    LayoutFromFvf(c.fvf, &layout);
    r.Draw(c.state, c.primitive, layout, c.vertices.data(), c.vertexCount, c.indices.empty() ? nullptr : c.indices.data(),
           static_cast<uint32_t>(c.indices.size()));
  }
  r.Flush();
}

std::vector<Row> ConformanceRows();

}  // namespace zg::conformance

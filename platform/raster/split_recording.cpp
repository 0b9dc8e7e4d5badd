// Recording shared by the renderer's threads (see split_recording.h).
#include "platform/raster/split_recording.h"

#include <algorithm>
#include <cstring>

namespace zg::raster::detail {
namespace {

// The bounds of one frame's recorded work: larger frames are drawn in parts.
// The triangles are bounded as the serial recording bounds them (a
// primitive clipped by all planes makes up to 8).
constexpr size_t kMaxPrimitives = size_t{1} << 17;
constexpr size_t kMaxVertexBytes = size_t{64} << 20;

size_t PrimitivesOf(Primitive primitive, uint32_t count) {
  if (primitive == Primitive::TriangleList) return count / 3;
  return count >= 3 ? count - 2 : 0;
}

}  // namespace

bool SplitRecording::Full() const { return primitives_ > kMaxPrimitives || vertexBytes_.size() > kMaxVertexBytes; }

void SplitRecording::AddDraw(const State& state, Primitive primitive, const VertexLayout& layout,
                             const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                             const PreparedDraw& prep, uint32_t draw, uint32_t attrMask) {
  Draw& d = draws_.emplace_back();
  d.geometry.From(state, layout, prep, attrMask);
  d.primitive = primitive;
  d.count = prep.count;
  d.vertexCount = vertexCount;
  d.draw = draw;
  d.indexed = indices != nullptr;
  d.vertexOffset = vertexBytes_.size();
  d.indexOffset = indices_.size();
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  vertexBytes_.insert(vertexBytes_.end(), bytes, bytes + static_cast<size_t>(vertexCount) * layout.stride);
  if (indices) indices_.insert(indices_.end(), indices, indices + prep.count);
  primitives_ += PrimitivesOf(primitive, prep.count);
  commands_.push_back({false, static_cast<uint32_t>(draws_.size() - 1), 0, 0, 0, 0});
}

void SplitRecording::AddClear(uint32_t clear) { commands_.push_back({true, clear, 0, 0, 0, 0}); }

void SplitRecording::ProcessDraws(unsigned lane) {
  Lane& own = lanes_[lane];
  for (;;) {
    const size_t claimed = nextCommand_.fetch_add(1, std::memory_order_relaxed);
    if (claimed >= commands_.size()) return;
    Command& c = commands_[claimed];
    if (c.isClear) continue;
    const Draw& d = draws_[c.index];
    c.lane = lane;
    c.begin = static_cast<uint32_t>(own.triangles.size());
    own.geometry.Begin(d.geometry);
    own.geometry.ProcessVertices(vertexBytes_.data() + d.vertexOffset, d.vertexCount);
    own.geometry.Assemble(d.primitive, d.indexed ? indices_.data() + d.indexOffset : nullptr, d.count, d.draw,
                          own.triangles);
    c.end = static_cast<uint32_t>(own.triangles.size());
  }
}

void SplitRecording::PlaceTriangles(Frame& frame) {
  uint32_t next = static_cast<uint32_t>(frame.triangles.size());
  for (Command& c : commands_) {
    c.first = next;
    next += c.end - c.begin;
  }
  frame.triangles.resize(next);
}

void SplitRecording::BinAndCopy(unsigned lane, Frame& frame) {
  const unsigned laneCount = static_cast<unsigned>(lanes_.size());
  // Each thread copies every laneCount-th draw's triangles into place...
  for (size_t i = lane; i < commands_.size(); i += laneCount) {
    const Command& c = commands_[i];
    if (c.isClear || c.begin == c.end) continue;
    const Triangle* from = lanes_[c.lane].triangles.data();
    std::copy(from + c.begin, from + c.end, frame.triangles.begin() + c.first);
  }
  // ...and bins all commands, in call order, into its band of tile rows.
  const int rowBegin = frame.tilesY * static_cast<int>(lane) / static_cast<int>(laneCount);
  const int rowEnd = frame.tilesY * static_cast<int>(lane + 1) / static_cast<int>(laneCount);
  if (rowBegin == rowEnd) return;
  for (const Command& c : commands_) {
    if (c.isClear) {
      BinClear(frame.clears[c.index], c.index, frame, rowBegin, rowEnd);
      continue;
    }
    const Triangle* from = lanes_[c.lane].triangles.data();
    for (uint32_t k = c.begin; k < c.end; ++k) BinTriangle(from[k], c.first + (k - c.begin), frame, rowBegin, rowEnd);
  }
}

void SplitRecording::Clear() {
  commands_.clear();
  draws_.clear();
  vertexBytes_.clear();
  indices_.clear();
  primitives_ = 0;
  for (Lane& lane : lanes_) lane.triangles.clear();
  nextCommand_.store(0, std::memory_order_relaxed);
}

}  // namespace zg::raster::detail

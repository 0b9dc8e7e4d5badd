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

bool SplitRecording::Full() const {
  return recorded_ == kMaxBlocks * kBlockRecords || primitives_ > kMaxPrimitives || vertexBytes_ > kMaxVertexBytes;
}

SplitRecording::Record& SplitRecording::Next() {
  std::unique_ptr<Record[]>& block = blocks_[recorded_ >> kBlockBits];
  if (!block) block = std::make_unique<Record[]>(kBlockRecords);
  return At(recorded_);
}

void SplitRecording::Publish() { published_.store(++recorded_, std::memory_order_release); }

void SplitRecording::AddDraw(const State& state, Primitive primitive, const VertexLayout& layout,
                             const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                             const PreparedDraw& prep, uint32_t draw, uint32_t attrMask) {
  Record& r = Next();
  r.isClear = false;
  r.index = draw;
  r.geometry.From(state, layout, prep, attrMask);
  r.primitive = primitive;
  r.count = prep.count;
  // The caller's buffers may change once Draw returns.
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  r.vertices.assign(bytes, bytes + static_cast<size_t>(vertexCount) * layout.stride);
  if (indices)
    r.indices.assign(indices, indices + prep.count);
  else
    r.indices.clear();
  primitives_ += PrimitivesOf(primitive, prep.count);
  vertexBytes_ += r.vertices.size();
  Publish();
}

void SplitRecording::AddClear(uint32_t clear) {
  Record& r = Next();
  r.isClear = true;
  r.index = clear;
  Publish();
}

uint32_t SplitRecording::Untaken() const {
  const uint32_t taken = taken_.load();
  const uint32_t published = published_.load();
  return published > taken ? published - taken : 0;
}

void SplitRecording::ProcessDraws(unsigned lane) {
  Lane& own = lanes_[lane];
  uint32_t next = taken_.load();
  for (;;) {
    if (next >= published_.load(std::memory_order_acquire)) return;
    if (!taken_.compare_exchange_weak(next, next + 1)) continue;
    Record& r = At(next);
    next = taken_.load();
    if (r.isClear) continue;
    r.lane = lane;
    r.begin = static_cast<uint32_t>(own.triangles.size());
    own.geometry.Begin(r.geometry);
    own.geometry.ProcessVertices(r.vertices.data(), static_cast<uint32_t>(r.vertices.size() / r.geometry.layout.stride));
    own.geometry.Assemble(r.primitive, r.indices.empty() ? nullptr : r.indices.data(), r.count, r.index,
                          own.triangles);
    r.end = static_cast<uint32_t>(own.triangles.size());
  }
}

void SplitRecording::PlaceTriangles(Frame& frame) {
  uint32_t next = static_cast<uint32_t>(frame.triangles.size());
  for (uint32_t i = 0; i < recorded_; ++i) {
    Record& r = At(i);
    if (r.isClear) continue;
    r.first = next;
    next += r.end - r.begin;
  }
  frame.triangles.resize(next);
}

void SplitRecording::BinAndCopy(unsigned lane, Frame& frame) {
  const unsigned laneCount = static_cast<unsigned>(lanes_.size());
  // Each thread copies every laneCount-th draw's triangles into place...
  for (uint32_t i = lane; i < recorded_; i += laneCount) {
    const Record& r = At(i);
    if (r.isClear || r.begin == r.end) continue;
    const Triangle* from = lanes_[r.lane].triangles.data();
    std::copy(from + r.begin, from + r.end, frame.triangles.begin() + r.first);
  }
  // ...and bins all records, in call order, into its band of tile rows.
  const int rowBegin = frame.tilesY * static_cast<int>(lane) / static_cast<int>(laneCount);
  const int rowEnd = frame.tilesY * static_cast<int>(lane + 1) / static_cast<int>(laneCount);
  if (rowBegin == rowEnd) return;
  for (uint32_t i = 0; i < recorded_; ++i) {
    const Record& r = At(i);
    if (r.isClear) {
      BinClear(frame.clears[r.index], r.index, frame, rowBegin, rowEnd);
      continue;
    }
    const Triangle* from = lanes_[r.lane].triangles.data();
    for (uint32_t k = r.begin; k < r.end; ++k) BinTriangle(from[k], r.first + (k - r.begin), frame, rowBegin, rowEnd);
  }
}

void SplitRecording::Clear() {
  // In this order: a thread that sees no records taken then sees none
  // published either (see ProcessDraws).
  published_.store(0);
  taken_.store(0);
  recorded_ = 0;
  primitives_ = 0;
  vertexBytes_ = 0;
  for (Lane& lane : lanes_) lane.triangles.clear();
}

}  // namespace zg::raster::detail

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

size_t PrimitivesOf(Primitive primitive, uint32_t count) {
  if (primitive == Primitive::TriangleList) return count / 3;
  return count >= 3 ? count - 2 : 0;
}

}  // namespace

bool SplitRecording::Full() const {
  return recorded_ == kMaxBlocks * kBlockRecords || primitives_ > kMaxPrimitives || byteBlock_ == kMaxByteBlocks - 1;
}

const uint8_t* SplitRecording::Copy(const void* data, size_t bytes) {
  uint8_t* to;
  if (bytes > kByteBlock / 4) {
    to = largeCopies_.emplace_back(new uint8_t[bytes]).get();
  } else {
    if (byteBlockUsed_ + bytes > kByteBlock) {
      ++byteBlock_;
      byteBlockUsed_ = 0;
    }
    std::unique_ptr<uint8_t[]>& block = byteBlocks_[byteBlock_];
    if (!block) block.reset(new uint8_t[kByteBlock]());  // written once, like the lists
    to = block.get() + byteBlockUsed_;
    byteBlockUsed_ += (bytes + 15) & ~size_t{15};  // indices stay aligned
  }
  std::memcpy(to, data, bytes);
  return to;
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
  r.vertices = Copy(vertices, static_cast<size_t>(vertexCount) * layout.stride);
  r.vertexCount = vertexCount;
  r.indices = indices ? reinterpret_cast<const uint16_t*>(Copy(indices, prep.count * sizeof(uint16_t))) : nullptr;
  primitives_ += PrimitivesOf(primitive, prep.count);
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
    own.geometry.ProcessVertices(r.vertices, r.vertexCount);
    own.geometry.Assemble(r.primitive, r.indices, r.count, r.index, own.triangles);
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
  placed_ = next;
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
  byteBlock_ = 0;
  byteBlockUsed_ = 0;
  largeCopies_.clear();
  // Each thread's list gets room for all of this frame's triangles, written
  // once: however the next frames' draws fall to the threads, the lists then
  // touch no new memory (their memory follows the largest frame).
  const size_t frameTriangles = placed_;
  for (Lane& lane : lanes_) {
    if (lane.written < frameTriangles) {
      lane.triangles.resize(frameTriangles);
      std::memset(static_cast<void*>(lane.triangles.data()), 0, frameTriangles * sizeof(Triangle));
      lane.written = frameTriangles;
    }
    lane.triangles.clear();
  }
}

}  // namespace zg::raster::detail

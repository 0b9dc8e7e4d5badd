// Recording shared by the renderer's threads. Draw keeps on the calling
// thread only what must happen in call order (the checks, the draw-state
// table and its texture entries) and copies the rest of each draw: its
// geometry constants, vertices and indices. Worker threads take draws as
// they are recorded, and at Flush every thread takes what is left; each
// transforms, lights, clips and sets up the triangles of the draws it takes
// into its own list. Then the triangles are placed in the frame in call
// order and binned, each thread filling the bins of its own band of tile
// rows. The frame then holds exactly the triangles and bins of recording
// the draws one by one on one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/raster/geometry.h"

namespace zg::raster::detail {

class SplitRecording {
 public:
  explicit SplitRecording(unsigned threads) : lanes_(threads) {}

  bool Empty() const { return recorded_ == 0; }
  // Whether the recorded work is large enough that the frame should be
  // flushed before it grows further.
  bool Full() const;
  // Record a draw or a clear (of the frame's clears); calling thread only.
  void AddDraw(const State& state, Primitive primitive, const VertexLayout& layout, const void* vertices,
               uint32_t vertexCount, const uint16_t* indices, const PreparedDraw& prep, uint32_t draw,
               uint32_t attrMask);
  void AddClear(uint32_t clear);
  // Recorded draws no thread has taken yet.
  uint32_t Untaken() const;

  // Takes recorded draws one at a time and sets up their triangles, until
  // none is left untaken; any thread (lane = thread), also while the calling
  // thread records more.
  void ProcessDraws(unsigned lane);
  // A flush: every thread runs ProcessDraws; once all have returned,
  // PlaceTriangles runs on one thread; once it has, every thread runs
  // BinAndCopy.
  void PlaceTriangles(Frame& frame);
  void BinAndCopy(unsigned lane, Frame& frame);
  // Forgets the recorded work, once the frame has been drawn.
  void Clear();

 private:
  // A draw or a clear, in call order, with what the draw's geometry reads and
  // where its triangles went. Records stay where they are (they are kept in
  // blocks) so that other threads read them while more are recorded; their
  // buffers keep their capacity from frame to frame.
  struct Record {
    bool isClear;
    uint32_t index;  // the clear's in the frame, or the draw's DrawState
    DrawGeometry geometry;
    Primitive primitive;
    uint32_t count;  // vertices or indices the primitive is assembled from
    const uint8_t* vertices;   // copies, in the byte blocks
    uint32_t vertexCount;
    const uint16_t* indices;  // null: not indexed
    // Written by the thread that sets the draw up.
    uint32_t lane;        // that thread
    uint32_t begin, end;  // its triangles in that thread's list
    uint32_t first;       // the frame's index of its first triangle
  };
  static constexpr int kBlockBits = 8;
  static constexpr uint32_t kBlockRecords = 1u << kBlockBits;
  static constexpr int kMaxBlocks = 64;
  struct alignas(64) Lane {  // one cache line apart: each thread grows its own
    Geometry geometry;
    TriangleVector triangles;
    size_t written = 0;  // triangles of room in the list written once (see Clear)
  };

  Record& At(uint32_t i) { return blocks_[i >> kBlockBits][i & (kBlockRecords - 1)]; }
  // The next record to fill, made when first needed.
  Record& Next();
  void Publish();
  // Copies bytes into the byte blocks (or a block of their own, when large).
  const uint8_t* Copy(const void* data, size_t bytes);

  std::unique_ptr<Record[]> blocks_[kMaxBlocks];
  // The draws' vertices and indices, in blocks that stay where they are and
  // are kept from flush to flush, so that memory follows the largest frame.
  static constexpr size_t kByteBlock = size_t{1} << 20;
  static constexpr int kMaxByteBlocks = 64;
  std::unique_ptr<uint8_t[]> byteBlocks_[kMaxByteBlocks];
  int byteBlock_ = 0;
  size_t byteBlockUsed_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> largeCopies_;  // this flush's
  uint32_t recorded_ = 0;             // calling thread only
  size_t primitives_ = 0;             // triangles the recorded draws assemble, before clipping
  size_t placed_ = 0;                 // triangles in the frame after PlaceTriangles
  // Apart: the calling thread writes the one, workers the other.
  alignas(64) std::atomic<uint32_t> published_{0};  // records complete
  alignas(64) std::atomic<uint32_t> taken_{0};      // records some thread has taken
  std::vector<Lane> lanes_;
};

}  // namespace zg::raster::detail

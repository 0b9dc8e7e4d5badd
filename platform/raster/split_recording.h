// Recording shared by the renderer's threads. Draw keeps on the calling
// thread only what must happen in call order (the checks, the draw-state
// table and its texture entries) and copies the rest of each draw: its
// geometry constants, vertices and indices. At Flush every thread takes
// draws in turn and transforms, lights, clips and sets up their triangles
// into its own list; then the triangles are placed in the frame in call
// order and binned, each thread filling the bins of its own band of tile
// rows. The frame then holds exactly the triangles and bins of recording
// the draws one by one on one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/raster/geometry.h"

namespace zg::raster::detail {

class SplitRecording {
 public:
  explicit SplitRecording(unsigned threads) : lanes_(threads) {}

  bool Empty() const { return commands_.empty(); }
  // Whether the recorded work is large enough that the frame should be
  // flushed before it grows further.
  bool Full() const;
  void AddDraw(const State& state, Primitive primitive, const VertexLayout& layout, const void* vertices,
               uint32_t vertexCount, const uint16_t* indices, const PreparedDraw& prep, uint32_t draw,
               uint32_t attrMask);
  void AddClear(uint32_t clear);

  // A flush's two steps, each run by every thread at once (lane = thread);
  // every thread must finish ProcessDraws before PlaceTriangles runs (on one
  // thread), and that before any starts BinAndCopy.
  void ProcessDraws(unsigned lane);
  void PlaceTriangles(Frame& frame);
  void BinAndCopy(unsigned lane, Frame& frame);
  // Forgets the recorded work, once the frame has been drawn.
  void Clear();

 private:
  struct Draw {
    DrawGeometry geometry;
    Primitive primitive;
    uint32_t count;        // vertices or indices the primitive is assembled from
    uint32_t vertexCount;  // vertices copied, from vertexOffset in vertexBytes_
    uint32_t draw;         // its DrawState
    bool indexed;
    size_t vertexOffset, indexOffset;
  };
  // A draw or a clear, in call order, and where its triangles went.
  struct Command {
    bool isClear;
    uint32_t index;  // into draws_, or the frame's clears
    uint32_t lane;   // the thread that set up its triangles
    uint32_t begin, end;  // its triangles in that lane
    uint32_t first;  // the frame's index of its first triangle
  };
  struct alignas(64) Lane {  // one cache line apart: each thread grows its own
    Geometry geometry;
    std::vector<Triangle> triangles;
  };

  std::vector<Command> commands_;
  std::vector<Draw> draws_;
  std::vector<uint8_t> vertexBytes_;
  std::vector<uint16_t> indices_;
  size_t primitives_ = 0;  // triangles the recorded draws assemble, before clipping
  std::vector<Lane> lanes_;
  std::atomic<size_t> nextCommand_{0};
};

}  // namespace zg::raster::detail

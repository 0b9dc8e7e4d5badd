// Internal structures shared by the rasterizer's units: the decoded-texture
// cache, the per-draw pixel state, triangle setups and the frame's tile bins.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/raster/raster.h"

namespace zg::raster::detail {

constexpr int kTileShift = 6;  // 64×64-pixel tiles
constexpr int kTileSize = 1 << kTileShift;
constexpr int kSubPixelBits = 4;  // vertex positions snap to 1/16 pixel
constexpr int kSubPixel = 1 << kSubPixelBits;
constexpr float kGuardBand = 8192.0f;  // pixels; farther vertices are clipped
// Interpolated attributes: diffuse r,g,b,a, specular r,g,b, then u,v per stage.
constexpr int kAttrDiffuse = 0, kAttrSpecular = 4, kAttrTex = 7;
constexpr int kMaxAttrs = kAttrTex + 2 * kMaxStages;

// One texture content. DXT levels are sampled straight from their blocks
// through the per-thread BlockCache; a level of any other format (or a block
// level whose description is unusable) is decoded to 0xAARRGGBB on first use.
struct TextureEntry {
  struct Level {
    std::once_flag once;
    std::unique_ptr<uint32_t[]> storage;
    const uint32_t* texels = nullptr;  // set (release) once decoded
    uint32_t width = 0, height = 0;
  };
  // What the samplers need of a level read from its blocks.
  struct BlockLevel {
    int32_t width = 0, height = 0;
    int32_t blocksX = 0;
    // The level's part of a cache tag: the tag is the block's index in the
    // level (below 2^24) or'ed with keyLo, and keyHi.
    uint32_t keyLo = 0, keyHi = 0;
    uint32_t salt = 0;  // xor'ed into the cache line index
  };
  Texture desc;
  uint32_t palette[256] = {};
  Level levels[kMaxLevels];
  BlockLevel blockLevels[kMaxLevels];
  uint32_t blockLevelMask = 0;  // bit l: level l is sampled from its blocks
  uint64_t lastUsedFlush = 0;
  std::atomic<size_t> bytes{0};

  // Sets up block sampling of the usable DXT levels; serial must be unique
  // among the entries one renderer ever makes (it keys the cached blocks).
  void PrepareBlockLevels(uint64_t serial);
  // The decoded level; never null (a level that cannot be decoded reads as
  // opaque black).
  const Level& Get(uint32_t level);
};

// A small cache of decoded 4×4 blocks, one per drawing thread, direct-mapped.
// A line holds a block widened by one column and one row: texel (c, r) of the
// line is texel (4·bx + c, 4·by + r) of the level, wrapped at its edges, so a
// bilinear footprint whose first tap lies in a block is read from one line.
struct BlockCache {
  static constexpr int kSetBits = 11;
  static constexpr int kLines = 1 << kSetBits;
  static constexpr int kRow = 5;          // texels from one row of a line to the next
  static constexpr int kLineTexels = 32;  // 5×5 used, padded to two cache lines

  BlockCache();
  alignas(128) uint32_t texels[kLines * kLineTexels];
  uint32_t tags[kLines * 2];  // per line: the tag's low and high words
  uint64_t fills = 0;         // lines decoded since the cache was made
};

// Decodes the widened block (bx, by) of a block level into line[r·5 + c].
void FillBlockLine(const Texture& texture, uint32_t level, uint32_t bx, uint32_t by, uint32_t* line);

struct StageRuntime {
  TexOp colorOp, alphaOp;
  uint8_t colorArg1, colorArg2, alphaArg1, alphaArg2;
  TextureEntry* texture;  // null: TEXTURE reads (1,1,1,1)
  Address addressU, addressV;
  uint32_t borderColor;
  Filter magFilter, minFilter;
  MipFilter mipFilter;
  float lodScale;  // 4^MIPMAPLODBIAS, applied to ρ²
  float lodBias;
  uint32_t minLevel, maxLevel;  // levels the mip selection may use
  float width0, height0;        // level-0 size in texels
  bool needsLod;
  // MODULATE of TEXTURE with the diffuse colour (colour and alpha), which a
  // white diffuse turns into TEXTURE alone.
  bool modulatesDiffuse;
  // The first stage's colour is TEXTURE as it is; its alpha is the texture's,
  // or the diffuse alpha when keepsDiffuseAlpha.
  bool selectsTexture, keepsDiffuseAlpha;
  // An untextured first stage whose result is the diffuse colour, with the
  // diffuse alpha or with alpha 1.
  enum class Passes : uint8_t { Nothing, Diffuse, DiffuseOpaque } passes;
};

// The pixel half of a draw call's state.
struct DrawState {
  bool zTest, zWrite;
  Cmp zFunc;
  bool blend;
  Blend srcBlend, dstBlend;
  bool alphaTest;
  Cmp alphaFunc;
  uint8_t alphaRef;
  bool specular;
  bool dither;
  bool discardOutsideZ;  // pre-transformed: z outside [0,1] draws nothing
  uint32_t textureFactor;
  int stageCount;  // stages before the first COLOROP DISABLE
  bool usesSpecular;  // specular add, or a stage reads SPECULAR
  bool stagesReadSpecular;  // a stage reads SPECULAR
  uint32_t attrMask;  // attributes the pixels read
  StageRuntime stages[kMaxStages];
};

struct Plane {
  float a, b, c;  // value = c + b·fy + a·fx, (fx, fy) relative to the reference
};

struct Triangle {
  int32_t minX, minY, maxX, maxY;  // pixel bounds, inclusive, inside the scissor
  int64_t edgeA[3], edgeB[3], edgeC[3];  // E(px,py) = A·px + B·py + C ≥ 0 inside
  float refX, refY;
  uint32_t draw;
  uint32_t flags;  // kConstDiffuse, kConstSpecular
  uint32_t diffuse, specular;  // the constant colours, 0xAARRGGBB
  Plane z, q;
  Plane attr[kMaxAttrs];  // attribute·q, for perspective-correct division
};

struct ClearCommand {
  int32_t x0, y0, x1, y1;
  uint32_t flags;
  uint32_t color;  // in the target's format
  uint32_t depth;  // in the depth buffer's format (stencil bits included)
  uint32_t depthMask;  // bits the clear writes
};

// What a tile bin holds, one 32-bit word per command: its kind in the top
// bit, below it the index of its triangle or clear in the frame.
enum class Command : uint32_t { DrawTriangle = 0, Clear = 0x80000000u };
constexpr uint32_t kCommandKindMask = 0x80000000u;
constexpr uint32_t BinnedCommand(Command kind, uint32_t index) { return static_cast<uint32_t>(kind) | index; }
constexpr Command CommandKind(uint32_t binned) { return static_cast<Command>(binned & kCommandKindMask); }
constexpr uint32_t CommandIndex(uint32_t binned) { return binned & ~kCommandKindMask; }
constexpr uint32_t kConstDiffuse = 1, kConstSpecular = 2;

// A list of triangles whose resize leaves the new ones unwritten: the
// shared recording copies every one of them in afterwards.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using TriangleVector = std::vector<Triangle, UninitialisedAllocator<Triangle>>;

// Everything the tile workers read during a flush.
struct Frame {
  RenderTarget target;
  DepthBuffer depth;
  bool hasDepth = false;
  int tilesX = 0, tilesY = 0;
  TriangleVector triangles;
  std::vector<DrawState> draws;
  std::vector<ClearCommand> clears;
  std::vector<std::vector<uint32_t>> bins;  // per tile, commands in order
};

// Per drawing thread, for the tile being drawn: an upper bound on the stored
// depth of each of its rows, in the quantised form the depth test compares
// (without the stencil bits), so that a triangle's row that would fail the
// test at every pixel is skipped. Each row also keeps a stretch of columns
// [coverLeft, coverRight] whose stored depths are at most coverZ: writes that
// only lower depths grow it, and once it spans the tile's row, coverZ bounds
// the whole row (two triangles sharing an edge across the row, say). Only the
// fast paths keep and use them (see pipeline_output.inl).
struct TileDepthBounds {
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;  // at least any stored value
  struct Row {
    uint32_t bound;
    uint32_t coverZ;
    int32_t coverLeft, coverRight;  // empty when coverLeft > coverRight
  };
  int x0 = 0, x1 = -1, y0 = 0;  // the tile's pixels, inside the target
  Row rows[kTileSize] = {};
};

// Per drawing thread: which triangle of an opaque run drew each pixel of the
// tile last, for the deferred shading of the run (see RasterTile). The
// triangles are numbered on from run to run, tile to tile and frame to
// frame, so the buffer is cleared only when the numbers run out: an owner
// below runFirst belongs to an earlier run. Not over-aligned: aligned
// allocations of this size kept the allocator from giving memory back after
// a renderer was destroyed.
struct TileOwners {
  uint32_t pixel[kTileSize * kTileSize] = {};
  uint32_t nextId = 1;      // the first number of the next run
  uint32_t runFirst = 1;    // the first number of this run
  bool overlapped = false;  // a recorded triangle passed where another of the run had
  TileDepthBounds depth;    // the row depth bounds of the tile being drawn
};

// How a triangle takes part in an opaque run: drawn as usual, drawn and
// noting the pixels it passes (Record), or shading only the pixels it drew
// last in the run's depth pass (Owned).
enum class OwnerMode : uint8_t { Off, Record, Owned };

// What the tile rasterizer reads, as plain pointers: the per-instruction-set
// units must not share inline library code compiled for another one.
struct FrameView {
  RenderTarget target;
  DepthBuffer depth;
  bool hasDepth;
  int tilesX;
  const Triangle* triangles;
  const DrawState* draws;
  const ClearCommand* clears;
  BlockCache* blocks;  // the drawing thread's own
  // Off (ZIGGURAT_RASTER_FASTPATH=0): every triangle takes the general row
  // loop, with varying q, the unpacked stages and the per-channel blend, and
  // opaque runs are not deferred.
  bool fastPaths;
  TileOwners* owners;  // the drawing thread's own
  // Set by RasterTile for the triangle being drawn: its part in an opaque
  // run, its number there and the tile's corner.
  OwnerMode ownerMode;
  uint32_t ownerId;
  int ownerX0, ownerY0;
};


// Rasterizes the commands binned to one tile; one implementation per
// instruction set, chosen at run time.
using TileFunction = void (*)(const FrameView& frame, int tile, const uint32_t* commands, size_t count);
namespace base { void RasterTile(const FrameView& frame, int tile, const uint32_t* commands, size_t count); }
namespace avx2 { void RasterTile(const FrameView& frame, int tile, const uint32_t* commands, size_t count); }

// Texel conversion helpers shared by decoding, clearing and tests.
inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Expand6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Expand4(uint32_t v) { return v * 17; }
// Rounded a·b/255 for bytes, exact.
inline uint32_t Mul8(uint32_t a, uint32_t b) { return ((a * b + 127) * 32897u) >> 23; }

}  // namespace zg::raster::detail

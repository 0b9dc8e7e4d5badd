// zg_raster: a software rasterizer for the fixed-function pipeline of the
// platform's 3D device. It knows pixels, vertices and states, nothing of COM
// objects or surfaces: the device translates its own state into a State and
// describes its surfaces with RenderTarget, DepthBuffer and Texture.
//
// Work is recorded per frame: draws are transformed, lit, clipped and their
// triangles binned into screen tiles, either on the calling thread as they
// come or (with more than one thread) by all threads from a copy of each
// draw, in the background and at Flush; Flush rasterizes every tile on all
// threads and returns when the pixels are in memory. Call Flush before
// anything else reads or writes the target or the depth buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/raster/matrix.h"

namespace zg::raster {

constexpr int kMaxStages = 4;   // texture stages evaluated per pixel
constexpr int kMaxLights = 8;   // directional lights per draw
constexpr int kMaxLevels = 16;  // mip levels of a texture
constexpr int kMaxTexCoordSets = 8;


struct ColorF {
  float r = 0, g = 0, b = 0, a = 0;
};

// Comparison functions, numbered as the device numbers them.
enum class Cmp : uint8_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class Cull : uint8_t { None = 1, CW, CCW };
enum class Shade : uint8_t { Flat = 1, Gouraud };
enum class Blend : uint8_t {
  Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha,
  DestAlpha, InvDestAlpha, DestColor, InvDestColor, SrcAlphaSat
};
enum class TexOp : uint8_t {
  Disable = 1, SelectArg1, SelectArg2, Modulate, Modulate2x, Modulate4x, Add, AddSigned,
  AddSigned2x, Subtract, AddSmooth, BlendDiffuseAlpha, BlendTextureAlpha, BlendFactorAlpha,
  BlendTextureAlphaPM, BlendCurrentAlpha
};
// Texture-stage arguments: a source in the low bits plus modifier flags.
namespace arg {
constexpr uint8_t kDiffuse = 0, kCurrent = 1, kTexture = 2, kFactor = 3, kSpecular = 4;
constexpr uint8_t kSourceMask = 0x0F, kComplement = 0x10, kAlphaReplicate = 0x20;
}  // namespace arg
enum class Address : uint8_t { Wrap = 1, Mirror, Clamp, Border };
enum class Filter : uint8_t { Point = 1, Linear };
enum class MipFilter : uint8_t { None = 1, Point, Linear };
// Texture-coordinate transform: 0 = off, else the count of results kept (1..4),
// optionally with kTexTransformProjected (not used by the program; ignored).
constexpr uint32_t kTexTransformProjected = 256;

enum class PixelFormat : uint8_t { R5G6B5, X1R5G5B5, X8R8G8B8, A8R8G8B8 };
enum class DepthFormat : uint8_t { D16, D24S8, D32 };
enum class TextureFormat : uint8_t {
  R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4, R8G8B8, X8R8G8B8, A8R8G8B8,
  P4, P8, L8, A8L8, A4L4, DXT1, DXT2, DXT3, DXT4, DXT5
};

struct RenderTarget {
  void* pixels = nullptr;
  uint32_t width = 0, height = 0;
  int32_t pitch = 0;  // bytes from one row to the next
  PixelFormat format = PixelFormat::X8R8G8B8;
};

struct DepthBuffer {
  void* pixels = nullptr;
  uint32_t width = 0, height = 0;
  int32_t pitch = 0;
  DepthFormat format = DepthFormat::D16;
};

struct TextureLevel {
  const void* data = nullptr;
  int32_t pitch = 0;  // bytes per row; for DXT formats bytes per row of blocks
  uint32_t width = 0, height = 0;
};

// A texture as the device holds it. DXT1..DXT5 levels are sampled from their
// blocks, through a small cache of decoded blocks per drawing thread; levels
// of the other formats are decoded on first use. Both are keyed by contentId,
// which must be unique among all textures and change whenever the texels or
// the palette change (0 = never cache). The level data must stay valid and
// unchanged until the draws that use it are flushed, or, for a cached
// content, until ForgetTexture.
struct Texture {
  TextureFormat format = TextureFormat::A8R8G8B8;
  uint32_t levelCount = 0;
  TextureLevel levels[kMaxLevels];
  const uint32_t* palette = nullptr;  // 0xAARRGGBB entries, for P4/P8
  uint32_t paletteSize = 0;
  uint64_t contentId = 0;
};

struct StageState {
  TexOp colorOp = TexOp::Disable;
  uint8_t colorArg1 = arg::kTexture, colorArg2 = arg::kCurrent;
  TexOp alphaOp = TexOp::Disable;
  uint8_t alphaArg1 = arg::kTexture, alphaArg2 = arg::kCurrent;
  uint32_t texCoordIndex = 0;
  Address addressU = Address::Wrap, addressV = Address::Wrap;
  uint32_t borderColor = 0;
  Filter magFilter = Filter::Point, minFilter = Filter::Point;
  MipFilter mipFilter = MipFilter::None;
  float mipLodBias = 0;
  uint32_t maxMipLevel = 0;
  uint32_t transformFlags = 0;
  Matrix transform = Matrix::Identity();
  const Texture* texture = nullptr;  // read during Draw only
};

struct Material {
  ColorF diffuse, ambient, specular, emissive;
  float power = 0;
};

struct DirectionalLight {
  bool enabled = false;
  ColorF diffuse, specular, ambient;
  float direction[3] = {0, 0, 1};  // where the light travels
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0, maxZ = 1;
};

// Everything a draw call reads, with the device's defaults for a new device
// that has a depth buffer attached.
struct State {
  State();
  bool zEnable = true;
  Cmp zFunc = Cmp::LessEqual;
  bool zWrite = true;
  Cull cull = Cull::CCW;
  Shade shade = Shade::Gouraud;
  bool alphaBlend = false;
  Blend srcBlend = Blend::One, dstBlend = Blend::Zero;
  bool alphaTest = false;
  Cmp alphaFunc = Cmp::Always;
  uint8_t alphaRef = 0;
  bool specularEnable = false;
  bool dither = false;
  bool lighting = true;
  uint32_t ambient = 0;  // 0xAARRGGBB, alpha ignored
  bool colorVertex = true;
  bool localViewer = true;
  bool normalizeNormals = false;
  bool texturePerspective = true;
  uint32_t textureFactor = 0xFFFFFFFF;
  Matrix world = Matrix::Identity(), view = Matrix::Identity(), projection = Matrix::Identity();
  Material material;
  DirectionalLight lights[kMaxLights];
  Viewport viewport;  // width 0 = the whole target
  StageState stages[kMaxStages];
};

// Where the parts of a vertex are, from the flexible vertex format code.
struct VertexLayout {
  uint32_t stride = 0;
  bool pretransformed = false;  // x, y, z, rhw already in pixels
  int32_t normal = -1, diffuse = -1, specular = -1;  // byte offsets, -1 = absent
  uint32_t texCoordSets = 0;
  int32_t texCoord[kMaxTexCoordSets] = {};
  uint8_t texCoordSize[kMaxTexCoordSets] = {};  // floats per set (1..4)
};
// Decodes a vertex format code; false for codes the rasterizer cannot draw
// (blend weights, no position, unknown bits).
bool LayoutFromFvf(uint32_t fvf, VertexLayout* layout);

enum class Primitive : uint8_t { PointList = 1, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan };

enum class Result : uint8_t { Ok, InvalidArgument, NoTarget };

// The most memory one drawing thread's cache of decoded DXT blocks takes.
constexpr size_t kBlockCacheBoundPerThread = size_t{320} << 10;

// What the renderer holds of textures besides the textures themselves.
struct TextureMemory {
  size_t decodedBytes = 0;     // levels decoded whole (formats other than DXT)
  size_t blockCacheBytes = 0;  // the block caches of all drawing threads
  uint64_t blocksDecoded = 0;  // blocks decoded into those caches so far
};

constexpr uint32_t kClearTarget = 1, kClearZ = 2, kClearStencil = 4;

class Renderer {
 public:
  // threads = 0: one per hardware thread (ZIGGURAT_RASTER_THREADS overrides).
  explicit Renderer(unsigned threads = 0);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Sets where later draws go; flushes pending work first if it changes.
  // depth may be null. Returns InvalidArgument for impossible descriptions.
  Result SetTarget(const RenderTarget& target, const DepthBuffer* depth);
  // Fills the rectangle [x0,x1)×[y0,y1) (clipped to the target) of the
  // buffers that flags name.
  Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t color,
               float z, uint32_t stencil);
  // Draws vertexCount vertices (or indexCount 16-bit indices into them).
  Result Draw(const State& state, Primitive primitive, const VertexLayout& layout,
              const void* vertices, uint32_t vertexCount, const uint16_t* indices = nullptr,
              uint32_t indexCount = 0);
  // Completes all recorded work.
  void Flush();
  // Drops decoded copies of a texture content (when the texture is destroyed).
  void ForgetTexture(uint64_t contentId);
  unsigned ThreadCount() const;
  TextureMemory TextureMemoryInUse() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Decodes one texel block or texel of any texture format to 0xAARRGGBB.
// Exposed for tests and tools; returns false on a bad description.
bool DecodeLevel(const Texture& texture, uint32_t level, uint32_t* out);

}  // namespace zg::raster

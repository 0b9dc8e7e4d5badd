// zg_gl: an OpenGL renderer for the fixed-function pipeline of the platform's
// hardware 3D devices, the second renderer beside the software rasterizer.
// It takes the rasterizer's own descriptions (raster::State, RenderTarget,
// DepthBuffer, Texture, VertexLayout) and knows nothing of COM objects or
// surfaces either.
//
// The target and depth buffer live on the GPU while drawing: the first draw or
// clear after a Flush uploads the memory the caller described (unless it
// clears all of it), and Flush reads what was drawn back into that memory, so
// that whatever reads or writes surface memory between flushes sees the
// picture. Textures are uploaded once per content id: DXT1, DXT3 and DXT5 as
// compressed textures, the other formats in the nearest OpenGL format.
//
// Fixed-function states become shader variants, generated on first use and
// kept. The context is one per process, made with EGL without a window
// (Mesa's surfaceless platform first); every renderer shares it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/raster/raster.h"

namespace zg::gl {

// Whether an OpenGL 3.3 core context can be made (tried once per process);
// otherwise why not, in a few words.
bool ContextAvailable(std::string* why = nullptr);
// The renderer and version strings of the context ("" without one).
std::string ContextDescription();
// Whether an OpenGL renderer string (GL_RENDERER) names a rasterizer that
// draws on the processor (Mesa's llvmpipe, softpipe, swrast), not a GPU.
bool DrawsOnProcessor(const std::string& glRenderer);
// Whether the process's context is such a rasterizer (false without one).
bool ContextDrawsOnProcessor();

class Renderer {
 public:
  // Null (with the reason) when no context can be made.
  static std::unique_ptr<Renderer> Create(std::string* why = nullptr);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The same contract as raster::Renderer's functions of the same names.
  raster::Result SetTarget(const raster::RenderTarget& target, const raster::DepthBuffer* depth);
  raster::Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil);
  raster::Result Draw(const raster::State& state, raster::Primitive primitive, const raster::VertexLayout& layout,
                      const void* vertices, uint32_t vertexCount, const uint16_t* indices = nullptr,
                      uint32_t indexCount = 0);
  // Uploads a texture now (a texture load), so the first draw with it does
  // not pay for it. Textures with content id 0 are not kept.
  void LoadTexture(const raster::Texture& texture);
  // Reads every drawn pixel back into the memory of the target and the
  // depth buffer, and waits for the GPU.
  void Flush();
  void ForgetTexture(uint64_t contentId);

  // Counters for tests and benchmarks.
  struct Stats {
    uint64_t shaderVariants = 0;    // programs built by this renderer
    uint64_t textureUploads = 0;    // textures uploaded
    uint64_t compressedUploads = 0; // of them, uploaded compressed
    uint64_t targetUploads = 0;     // memory-to-GPU copies of the target
    uint64_t readbacks = 0;         // GPU-to-memory copies of the target
  };
  Stats GetStats() const;

  // Why OpenGL can draw no more for this renderer, "" while it can: its
  // context could not be made current, or a shader program or a texture
  // could not be made. From then on every call does nothing (SetTarget,
  // Clear and Draw return NoTarget); the caller draws with the rasterizer.
  const std::string& Failure() const;

  struct Impl;

 private:
  Renderer();
  std::unique_ptr<Impl> impl_;
};

}  // namespace zg::gl

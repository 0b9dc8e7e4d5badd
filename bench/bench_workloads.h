// The benchmark workloads: their textures, quads and vertices, and a renderer
// that draws one frame of a workload.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// A pre-transformed vertex: x, y, z, rhw, diffuse, u, v (format 0x144).
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kVertexFormat = 0x144;

struct Quad3 {
  float x0, y0, width, height, z;
  int texture;
};

class Workloads {
 public:
  static constexpr int kTextureCount = 63;
  static constexpr int kTextureSize = 1024;
  static constexpr int kLevels = 11;

  Workloads();
  // DXT1 data of texture t, level l (blocks row by row).
  const std::vector<uint8_t>& Level(int t, int l) const { return levels_[t][l]; }
  const std::vector<Quad3>& Quads() const { return quads_; }
  double Fragments(const std::string& work, uint32_t width, uint32_t height) const;

  // Vertices of one W1 layer (strip order), W2 layer, or W3 quad, in pixels.
  static std::vector<Vertex> W1Layer(int layer, uint32_t width, uint32_t height);
  static std::vector<Vertex> W2Layer(int layer, uint32_t width, uint32_t height);
  static std::vector<Vertex> W3Quad(const Quad3& q, uint32_t width, uint32_t height);

 private:
  std::vector<std::vector<std::vector<uint8_t>>> levels_;
  std::vector<Quad3> quads_;
};

class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  // Clears, draws the workload and waits until the frame is complete.
  virtual void Frame(const std::string& work) = 0;
  // FNV-1a hash of the target's visible pixels, to compare the output of two builds.
  virtual uint64_t Checksum() = 0;
  // "software", "gl" or "reference": what the device draws with.
  virtual const char* RendererName() const = 0;
};

enum class Drawer {
  Software,   // the RGB device and its rasterizer
  Gl,         // the HAL device with the OpenGL renderer
  Reference,  // the RGB device's calls drawn by the reference renderer: Mesa's
              // fixed-function OpenGL, the same states as plain OpenGL calls
};

// Null when the device, or the reference renderer's context, cannot be made.
std::unique_ptr<FrameRenderer> MakeRenderer(uint32_t width, uint32_t height, uint32_t bpp,
                                            const Workloads& workloads, Drawer drawer);

}  // namespace bench

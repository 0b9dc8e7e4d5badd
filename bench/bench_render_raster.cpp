// Draws the workloads straight through zg_raster (the states the device would
// hand it for these draw calls).
#include <memory>

#include "bench/bench_workloads.h"
#include "platform/raster/raster.h"

namespace bench {
namespace {

using namespace zg::raster;

// Owns the colour and depth memory it draws into. Texture levels point straight into the Workloads
// data, which must therefore outlive this object.
class RasterFrameRenderer : public FrameRenderer {
 public:
  RasterFrameRenderer(uint32_t width, uint32_t height, uint32_t bpp, const Workloads& w)
      : width_(width), height_(height), workloads_(w) {
    bool wide = bpp == 32;
    // Rows have no padding: 640x480 takes 614400 bytes at 16 bits and 1228800 at 32. target_ and
    // zbuffer_ keep raw pointers into these vectors, so neither may be resized later.
    color_.assign(static_cast<size_t>(width) * height * (wide ? 4 : 2), 0);
    depth_.assign(static_cast<size_t>(width) * height * (wide ? 4 : 2), 0);
    target_ = {color_.data(), width, height, static_cast<int32_t>(width * (wide ? 4 : 2)),
               wide ? PixelFormat::X8R8G8B8 : PixelFormat::R5G6B5};
    zbuffer_ = {depth_.data(), width, height, static_cast<int32_t>(width * (wide ? 4 : 2)),
                wide ? DepthFormat::D24S8 : DepthFormat::D16};
    LayoutFromFvf(kVertexFormat, &layout_);
    for (int t = 0; t < Workloads::kTextureCount; ++t) {
      Texture& tex = textures_[t];
      tex.format = TextureFormat::DXT1;
      tex.levelCount = Workloads::kLevels;
      // A distinct number for each texture, fixed for its lifetime because the texels never
      // change.
      tex.contentId = 1000 + static_cast<uint64_t>(t);
      for (int l = 0; l < Workloads::kLevels; ++l) {
        uint32_t size = static_cast<uint32_t>(Workloads::kTextureSize >> l);
        // The pitch is that of a row of 4x4 blocks at 8 bytes each. Levels under 4 texels still
        // fill one block: size 2 gives 2 / 4 = 0, raised to 1, so 8 bytes.
        tex.levels[l] = {w.Level(t, l).data(), static_cast<int32_t>(std::max(1u, size / 4) * 8), size, size};
      }
    }
    for (int i = 0; i < 4; ++i) w1_[i] = Workloads::W1Layer(i, width, height);
    for (int i = 0; i < 10; ++i) w2_[i] = Workloads::W2Layer(i, width, height);
    for (const Quad3& q : w.Quads()) w3_.push_back(Workloads::W3Quad(q, width, height));
    base_.cull = Cull::None;
    base_.lighting = false;
    base_.zFunc = Cmp::Less;
    base_.stages[0].magFilter = Filter::Linear;
    base_.stages[0].minFilter = Filter::Linear;
    base_.stages[0].mipFilter = MipFilter::Point;
  }

  // More than a query: it binds the target, so it must succeed before the first Frame.
  // MakeRenderer calls it once.
  bool Ready() { return renderer_.SetTarget(target_, &zbuffer_) == Result::Ok; }

  void Frame(const std::string& work) override {
    renderer_.Clear(0, 0, static_cast<int32_t>(width_), static_cast<int32_t>(height_), kClearTarget | kClearZ,
                    0, 1.0f, 0);
    // Starting from a copy keeps W2's blending and disabled depth writes out of the next frame.
    State s = base_;
    if (work == "W1-f2b" || work == "W1-b2f") {
      s.stages[0].texture = &textures_[0];
      for (int i = 0; i < 4; ++i) {
        int layer = work == "W1-f2b" ? i : 3 - i;
        Draw(s, w1_[layer]);
      }
    } else if (work == "W2") {
      s.zWrite = false;
      s.alphaBlend = true;
      s.srcBlend = Blend::SrcAlpha;
      s.dstBlend = Blend::InvSrcAlpha;
      // No texture is set on this copy of the state, so the layers are drawn from their vertex
      // colours.
      for (int i = 0; i < 10; ++i) Draw(s, w2_[i]);
    } else {
      const auto& quads = workloads_.Quads();
      for (size_t i = 0; i < quads.size(); ++i) {
        s.stages[0].texture = &textures_[quads[i].texture];
        Draw(s, w3_[i]);
      }
    }
    // Finishes the queued draws, so a caller timing Frame measures the drawing and not just its
    // submission.
    renderer_.Flush();
  }

 private:
  // Without indices the vertices are taken in order, n of them making n - 2 triangles.
  void Draw(const State& s, const std::vector<Vertex>& v) {
    renderer_.Draw(s, Primitive::TriangleStrip, layout_, v.data(), static_cast<uint32_t>(v.size()));
  }

  uint32_t width_, height_;
  const Workloads& workloads_;
  std::vector<uint8_t> color_, depth_;
  RenderTarget target_;
  DepthBuffer zbuffer_;
  VertexLayout layout_;
  Texture textures_[Workloads::kTextureCount];
  std::vector<Vertex> w1_[4], w2_[10];
  std::vector<std::vector<Vertex>> w3_;
  State base_;
  // Declared last and so destroyed first, while the pixel memory, textures and vertices it was
  // given still exist.
  Renderer renderer_;
};

}  // namespace

// Returns null if the rasterizer refuses the target or depth buffer. A bpp of 32 selects X8R8G8B8
// with D24S8, any other value R5G6B5 with D16.
std::unique_ptr<FrameRenderer> MakeRenderer(uint32_t width, uint32_t height, uint32_t bpp,
                                            const Workloads& workloads) {
  auto r = std::make_unique<RasterFrameRenderer>(width, height, bpp, workloads);
  if (!r->Ready()) return nullptr;
  return r;
}

}  // namespace bench

// Draws the workloads through the platform's Direct3D device, headless: an
// offscreen 3D-device target with a Z buffer, DXT1 mipmapped textures filled
// through Lock, and pre-transformed strips drawn with DrawPrimitive. The
// software renderer draws on the RGB device in system memory; the OpenGL
// renderer on the HAL device in video memory (ZIGGURAT_RENDERER=gl). The
// reference drawer takes the RGB device's calls (the same raster::State
// values the rasterizer gets) and draws them with the reference renderer's
// fixed-function OpenGL calls on Mesa's compatibility profile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/bench_util.h"
#include "bench/bench_workloads.h"
#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/d3d/device.h"
#include "platform/d3d/device_render.h"
#include "platform/ddraw/surface.h"
#include "platform/runtime.h"
#include "testkit/reference/reference_renderer.h"

namespace bench {
namespace {

// Describes the raw memory of the Vertex arrays that Draw passes to DrawPrimitive. XYZRHW marks
// the positions as already in screen space, so the device applies no transforms and each layer
// must be built for the target's size.
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kFvf == kVertexFormat);

// The Z bit depth counts the stencil bits too: at 32 bits the upper 24 hold depth and the low byte
// stencil, and the two masks together cover the whole word. At 16 bits all of it is depth and the
// stencil fields stay zero.
DDPIXELFORMAT DepthFormat(uint32_t bpp) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_ZBUFFER | (bpp == 32 ? DDPF_STENCILBUFFER : 0);
  f.dwZBufferBitDepth = bpp;
  f.dwZBitMask = bpp == 32 ? 0xFFFFFF00 : 0xFFFF;
  f.dwStencilBitDepth = bpp == 32 ? 8 : 0;
  f.dwStencilBitMask = bpp == 32 ? 0xFF : 0;
  return f;
}

DDPIXELFORMAT Dxt1Format() {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_FOURCC;
  f.dwFourCC = FOURCC_DXT1;
  return f;
}

// Ends the process on a failed call, so a frame that did not draw can't be counted as a fast one.
// std::exit does not unwind the stack, so the renderer's destructor does not run on this path.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s failed: 0x%08x\n", what, static_cast<unsigned>(hr));
    std::exit(1);
  }
}

// The device's renderer replaced by the reference renderer. It names a new
// target to the reference only when the device's target changes (naming one
// uploads it and clears the depth buffer), and its Flush reads the frame
// back into the device's target memory, where the rasterizer draws it.
class ReferenceBackend final : public zg::d3d::RenderBackend {
 public:
  explicit ReferenceBackend(zg::reference::Renderer& reference) : reference_(reference) {}
  const char* Name() const override { return "reference"; }
  zg::raster::Result SetTarget(const zg::raster::RenderTarget& target, const zg::raster::DepthBuffer* depth) override {
    if (named_ && target.pixels == target_.pixels && target.width == target_.width &&
        target.height == target_.height && target.pitch == target_.pitch && target.format == target_.format)
      return zg::raster::Result::Ok;
    named_ = true;
    target_ = target;
    return reference_.SetTarget(target, depth);
  }
  zg::raster::Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t colour, float z,
                           uint32_t stencil) override {
    return reference_.Clear(x0, y0, x1, y1, flags, colour, z, stencil);
  }
  zg::raster::Result Draw(const zg::raster::State& state, zg::raster::Primitive primitive,
                          const zg::raster::VertexLayout& layout, const void* vertices, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount) override {
    return reference_.Draw(state, primitive, layout, vertices, vertexCount, indices, indexCount);
  }
  // Loading and forgetting textures ahead of a draw are not passed on; the reference gets only
  // targets, clears, draws and flushes.
  void LoadTexture(const zg::raster::Texture&) override {}
  void Flush() override { reference_.Flush(); }
  void ForgetTexture(uint64_t) override {}

 private:
  // Not owned: the DeviceFrameRenderer that made the device holds it and must keep it until the
  // device is released.
  zg::reference::Renderer& reference_;
  // False until the first target arrives, so the zeroed target_ is never taken for a match.
  bool named_ = false;
  zg::raster::RenderTarget target_{};
};

// UseReference is handed only the device's own renderer, so the reference reaches it through this
// global, which must be set before the wrapper is installed.
zg::reference::Renderer* theReference = nullptr;  // of the device being made

// The renderer passed in is dropped unused: the reference replaces it instead of running beside
// it.
std::unique_ptr<zg::d3d::RenderBackend> UseReference(std::unique_ptr<zg::d3d::RenderBackend>) {
  return std::make_unique<ReferenceBackend>(*theReference);
}

// Accepts null and leaves null behind, so the destructor can run after an Open that stopped
// halfway.
template <class T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

class DeviceFrameRenderer : public FrameRenderer {
 public:
  // The reference and its wrapper must be in place before Open creates the device. If the
  // reference can't be made, the constructor returns with ready_ still false and MakeRenderer
  // gives null.
  DeviceFrameRenderer(uint32_t width, uint32_t height, uint32_t bpp, const Workloads& w, Drawer drawer)
      : width_(width), height_(height), gl_(drawer == Drawer::Gl), workloads_(w) {
    if (drawer == Drawer::Reference) {
      std::string why;
      reference_ = zg::reference::Renderer::Create(&why);
      if (!reference_) {
        std::fprintf(stderr, "no reference renderer: %s\n", why.c_str());
        return;
      }
      // Nothing in this benchmark reads the edge mask.
      reference_->KeepEdgeMask(false);
      theReference = reference_.get();
      zg::d3d::SetRenderBackendWrapper(UseReference);
    }
    // All vertices are built here, once, so that the timed frames measure drawing and not the
    // making of the workloads.
    for (int i = 0; i < 4; ++i) w1_[i] = Workloads::W1Layer(i, width, height);
    for (int i = 0; i < 10; ++i) w2_[i] = Workloads::W2Layer(i, width, height);
    // Keeps the order of Quads(): Frame pairs w3_[i] with the texture of quad i.
    for (const Quad3& q : w.Quads()) w3_.push_back(Workloads::W3Quad(q, width, height));
    ready_ = Open(bpp);
    // The device makes its renderer when first asked for it; later devices
    // take theirs as made.
    if (ready_) RendererName();
    zg::d3d::SetRenderBackendWrapper(nullptr);
  }

  // Unbinds the texture and releases the device before the surfaces it uses, and the DirectDraw
  // object last. The platform is stopped here as well, so a caller measuring several renderers in
  // turn should destroy one before making the next, as bench_raster's loop does.
  ~DeviceFrameRenderer() override {
    if (device_) device_->SetTexture(0, nullptr);
    Release(device_);
    for (IDirectDrawSurface7*& t : textures_) Release(t);
    Release(zbuffer_);
    Release(target_);
    Release(d3d_);
    Release(dd_);
    zg::PlatformStop();
  }

  bool Ready() const { return ready_; }

  // Each frame clears colour and depth and sets the states that differ between workloads, so its
  // picture doesn't depend on the frame before. A name that is neither W1 nor W2 draws W3.
  void Frame(const std::string& work) override {
    Check(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), "Clear");
    Check(device_->BeginScene(), "BeginScene");
    bool w2 = work == "W2";
    // W2 blends its ten layers without writing depth, so no layer can hide a later one and all of
    // them cost fill.
    device_->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, w2 ? FALSE : TRUE);
    device_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, w2 ? TRUE : FALSE);
    if (work == "W1-f2b" || work == "W1-b2f") {
      device_->SetTexture(0, textures_[0]);
      // Both W1 orders use the same four layers: W1-f2b draws 0, 1, 2, 3 and W1-b2f draws 3, 2, 1,
      // 0.
      for (int i = 0; i < 4; ++i) Draw(w1_[work == "W1-f2b" ? i : 3 - i]);
    } else if (w2) {
      device_->SetTexture(0, nullptr);
      for (int i = 0; i < 10; ++i) Draw(w2_[i]);
    } else {
      const auto& quads = workloads_.Quads();
      for (size_t i = 0; i < quads.size(); ++i) {
        device_->SetTexture(0, textures_[quads[i].texture]);
        Draw(w3_[i]);
      }
    }
    // EndScene finishes every recorded draw: the frame is in the target.
    Check(device_->EndScene(), "EndScene");
  }

  // Hashes the last frame's bytes in order, top row first; 0 also stands for a target that could
  // not be locked.
  uint64_t Checksum() override {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    if (FAILED(target_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return 0;
    // Only the pixels count, not the padding up to lPitch: 640 pixels give 2560 bytes a row at 32
    // bits and 1280 at 16.
    const uint32_t rowBytes = width_ * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t y = 0; y < height_; ++y) {
      const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + size_t(y) * desc.lPitch;
      for (uint32_t i = 0; i < rowBytes; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
    }
    target_->Unlock(nullptr);
    return hash;
  }

 private:
  // Stops at the first failure and leaves what it has made in the members, for the destructor to
  // release.
  bool Open(uint32_t bpp) {
    setenv("ZIGGURAT_BACKEND", "headless", 1);
    if (!zg::PlatformStart()) return false;
    void* object = nullptr;
    if (FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr))) return false;
    dd_ = static_cast<IDirectDraw7*>(object);
    if (FAILED(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) return false;
    if (FAILED(dd_->QueryInterface(IID_IDirect3D7, &object))) return false;
    d3d_ = static_cast<IDirect3D7*>(object);
    target_ = MakeSurface(width_, height_, RgbFormat(bpp), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 0);
    zbuffer_ = MakeSurface(width_, height_, DepthFormat(bpp), DDSCAPS_ZBUFFER, 0);
    // The Z buffer has to be attached before CreateDevice, which takes the depth buffer it finds
    // on the target.
    if (!target_ || !zbuffer_ || FAILED(target_->AddAttachedSurface(zbuffer_))) return false;
    // Set in both cases, so a "gl" left by an earlier renderer in the same process does not carry
    // over. The reference drawer runs as "software" on the RGB device.
    setenv("ZIGGURAT_RENDERER", gl_ ? "gl" : "software", 1);
    if (FAILED(d3d_->CreateDevice(gl_ ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice, target_, &device_)))
      return false;
    for (int t = 0; t < Workloads::kTextureCount; ++t) {
      textures_[t] = MakeSurface(Workloads::kTextureSize, Workloads::kTextureSize, Dxt1Format(),
                                 DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, Workloads::kLevels);
      if (!textures_[t] || !FillTexture(t)) return false;
    }
    // These states hold for the renderer's whole life; Frame changes only depth writes, blending
    // and the texture. Without culling, a strip is drawn whichever way it winds.
    device_->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    // Strictly less: of two fragments at equal depth the first drawn stays, and one at the cleared
    // depth of 1.0 is rejected.
    device_->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS);
    device_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    // Linear filtering within a single mip level, with no blending between levels.
    device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    return true;
  }

  // The caller owns the surface returned, or gets null. A mips of 0 leaves the mip count out of
  // the request. The memory follows the device: video for HAL, system for RGB.
  IDirectDrawSurface7* MakeSurface(uint32_t w, uint32_t h, const DDPIXELFORMAT& format, DWORD caps, DWORD mips) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (mips ? DDSD_MIPMAPCOUNT : 0);
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.dwMipMapCount = mips;
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = caps | (gl_ ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* s = nullptr;
    if (FAILED(dd_->CreateSurface(&desc, &s, nullptr))) return nullptr;
    return s;
  }

  // Writes every level of texture t through Lock: a compressed level is
  // locked as its blocks row by row without gaps (dwLinearSize bytes).
  bool FillTexture(int t) {
    zg::ddraw::Surface* level = zg::ddraw::Surface::From(textures_[t]);
    for (int l = 0; l < Workloads::kLevels && level; ++l, level = level->NextLevel()) {
      const std::vector<uint8_t>& data = workloads_.Level(t, l);
      DDSURFACEDESC2 desc{};
      desc.dwSize = sizeof desc;
      if (FAILED(level->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
      // Checked before the copy, so a level of another size is never overrun. DXT1 packs 4x4
      // pixels in 8 bytes: a 64x64 level is 16 x 16 blocks, 2048 bytes.
      bool whole = (desc.dwFlags & DDSD_LINEARSIZE) && desc.dwLinearSize == data.size();
      if (whole) std::memcpy(desc.lpSurface, data.data(), data.size());
      // Unlocked before the mismatch is reported, so no level stays locked.
      level->Unlock(nullptr);
      if (!whole) return false;
    }
    return true;
  }

  // A strip of n vertices gives n - 2 triangles. The vector is not const because DrawPrimitive
  // takes a non-const pointer.
  void Draw(std::vector<Vertex>& v) {
    Check(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFvf, v.data(), static_cast<DWORD>(v.size()), 0),
          "DrawPrimitive");
  }

  uint32_t width_, height_;
  bool gl_;
  std::unique_ptr<zg::reference::Renderer> reference_;  // outlives the device (released first)
  // Borrowed from the caller, whose Workloads must outlive this renderer.
  const Workloads& workloads_;
  std::vector<Vertex> w1_[4], w2_[10];
  std::vector<std::vector<Vertex>> w3_;
  IDirectDraw7* dd_ = nullptr;
  IDirect3D7* d3d_ = nullptr;
  IDirectDrawSurface7* target_ = nullptr;
  IDirectDrawSurface7* zbuffer_ = nullptr;
  IDirectDrawSurface7* textures_[Workloads::kTextureCount] = {};
  IDirect3DDevice7* device_ = nullptr;
  bool ready_ = false;

 public:
  // bench_raster prints this name and looks for "software" in it to choose the lines it compares.
  const char* RendererName() const override {
    return device_ ? zg::d3d::Device::From(device_)->RendererName() : "none";
  }
};

}  // namespace

// Returns null when set-up failed at any step; whatever had been opened is released as r goes out
// of scope.
std::unique_ptr<FrameRenderer> MakeRenderer(uint32_t width, uint32_t height, uint32_t bpp,
                                            const Workloads& workloads, Drawer drawer) {
  auto r = std::make_unique<DeviceFrameRenderer>(width, height, bpp, workloads, drawer);
  if (!r->Ready()) return nullptr;
  return r;
}

}  // namespace bench

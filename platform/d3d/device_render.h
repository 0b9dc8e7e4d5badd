// The device's link to its renderer. A renderer draws pixels from the
// rasterizer's descriptions (raster::State, RenderTarget, DepthBuffer,
// Texture, VertexLayout): the software rasterizer for every device, or the
// OpenGL renderer for the hardware devices when a context can be made
// (ZIGGURAT_RENDERER=gl|software forces the choice). DeviceRenderer describes
// the device's surfaces and states to it at every draw, clear and texture
// load, and finishes the recorded work whenever surface memory is about to be
// used outside the renderer (it is registered as pending rendering with
// ddraw).
#pragma once

#include <memory>

#include "platform/d3d.h"
#include "platform/ddraw/pending_rendering.h"
#include "platform/raster/raster.h"

namespace zg::ddraw {
class Surface;
}

namespace zg::d3d {

class Device;

// What draws: one interface, two implementations (device_render.cpp).
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual const char* Name() const = 0;  // "software" or "gl"
    virtual raster::Result SetTarget(const raster::RenderTarget& target, const raster::DepthBuffer* depth) = 0;
    virtual raster::Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t colour,
                                 float z, uint32_t stencil) = 0;
    virtual raster::Result Draw(const raster::State& state, raster::Primitive primitive,
                                const raster::VertexLayout& layout, const void* vertices, uint32_t vertexCount,
                                const uint16_t* indices, uint32_t indexCount) = 0;
    // A texture's content was loaded: a renderer that keeps textures of its
    // own (on the GPU) takes it now.
    virtual void LoadTexture(const raster::Texture& texture) = 0;
    virtual void Flush() = 0;
    virtual void ForgetTexture(uint64_t contentId) = 0;
};

enum class RendererChoice { Software, Gl };
// The renderer of a device: the software device always draws with the
// rasterizer; the hardware devices with OpenGL when ZIGGURAT_RENDERER is gl,
// or unset and a context can be made that draws on a GPU (else one line says
// why not: no context, or one that draws on the processor, where the
// rasterizer is faster). Once OpenGL has failed in the process, the
// rasterizer.
RendererChoice ChooseRenderer(bool hardwareDevice);
// Makes the renderer of that choice (the rasterizer when OpenGL fails, then
// or later while drawing, with one line saying why), passed through the
// installed wrapper if there is one.
std::unique_ptr<RenderBackend> MakeRenderBackend(RendererChoice choice);

// A function every renderer made from now on is passed through: it returns
// the backend the device draws with, for example a tee that forwards each
// call to the renderer it was given and to a second renderer as well. Null
// (the default) takes the renderers as they are made; a benchmark or test
// installs one for a run and removes it after.
using RenderBackendWrapper = std::unique_ptr<RenderBackend> (*)(std::unique_ptr<RenderBackend> made);
void SetRenderBackendWrapper(RenderBackendWrapper wrapper);

class DeviceRenderer final : public ddraw::PendingRendering {
public:
    explicit DeviceRenderer(bool hardwareDevice = false);
    ~DeviceRenderer() override;
    DeviceRenderer(const DeviceRenderer&) = delete;
    DeviceRenderer& operator=(const DeviceRenderer&) = delete;

    // Records a draw of the device's current state. The vertices (and
    // indices) have been validated by the caller.
    HRESULT Draw(const Device& device, D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices, DWORD vertexCount,
                 const WORD* indices, DWORD indexCount);
    // Records a clear of one rectangle (in target pixels); false when the
    // target or depth format is not one the rasterizer writes (the caller
    // then clears the memory itself).
    bool Clear(const Device& device, const RECT& area, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);
    // The texture's levels were loaded (Device::Load).
    void TextureLoaded(ddraw::Surface& texture);
    // "software" or "gl": what this device draws with.
    const char* RendererName();

    void FinishRendering() override;
    void ForgetContent(uint64_t contentId) override;

private:
    // Points the renderer at the device's target and Z buffer as they are
    // now (a flip moves their memory); false for formats it cannot draw.
    bool BindTarget(const Device& device);

    RenderBackend& Backend();

    bool hardware_;
    std::unique_ptr<RenderBackend> renderer_;  // made at the first use
    bool hasDepth_ = false;
};

}  // namespace zg::d3d

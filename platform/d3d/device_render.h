// The device's link to the software rasterizer: it describes the device's
// surfaces and states to a raster::Renderer at every draw and clear, and
// finishes the recorded work whenever surface memory is about to be used
// outside the renderer (it is registered as pending rendering with ddraw).
#pragma once

#include <memory>

#include "platform/d3d.h"
#include "platform/ddraw/pending_rendering.h"
#include "platform/raster/raster.h"

namespace zg::d3d {

class Device;

class DeviceRenderer final : public ddraw::PendingRendering {
public:
    DeviceRenderer();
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

    void FinishRendering() override;
    void ForgetContent(uint64_t contentId) override;

private:
    // Points the renderer at the device's target and Z buffer as they are
    // now (a flip moves their memory); false for formats it cannot draw.
    bool BindTarget(const Device& device);

    std::unique_ptr<raster::Renderer> renderer_;  // made at the first use
    bool hasDepth_ = false;
};

}  // namespace zg::d3d

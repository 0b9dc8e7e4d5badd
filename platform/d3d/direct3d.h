// The Direct3D object of a DirectDraw object: device enumeration, Z-buffer
// formats, devices and vertex buffers.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d.h"
#include "platform/ddraw/display.h"

namespace zg::d3d {

// What one enumerated device is and how it describes itself.
struct DeviceKind {
    GUID guid;
    const char* name;
    const char* description;
    bool hardware;  // textures and Z buffers in video memory
};

// The devices EnumDevices offers, in order: RGB software device, HAL, T&L
// HAL, and the reference device when ZIGGURAT_REFDEVICE=1.
std::vector<DeviceKind> AvailableDevices();
const DeviceKind* FindDevice(REFCLSID guid);
D3DDEVICEDESC7 DescribeDevice(const DeviceKind& kind);
// The Z-buffer formats every device accepts, in enumeration order.
std::vector<DDPIXELFORMAT> ZBufferFormats();
// The texture formats devices sample, in enumeration order.
std::vector<DDPIXELFORMAT> TextureFormats();

// The IDirect3D7 interface of a DirectDraw object (QueryInterface). It holds
// a reference to the DirectDraw object.
HRESULT CreateDirect3D(IDirectDraw7* directDraw, std::shared_ptr<ddraw::DisplayContext> context,
                       IDirect3D7** out);

}  // namespace zg::d3d

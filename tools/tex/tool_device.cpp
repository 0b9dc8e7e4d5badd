// The platform objects every subcommand works with, and the BMP writer.
#include <cstdio>
#include <vector>

#include "platform/bmp_file.h"
#include "tools/tex/tex_commands.h"

// Builds the DirectDraw and Direct3D objects in order of dependence, stopping at the first
// failure; the destructor releases whatever was obtained, in reverse order. WriteBmp24 is
// independent of them and passes texels to the platform's BMP writer as a 24-bit layout.
ToolDevice::ToolDevice() {
    void* object = nullptr;
    if (FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr))) return;
    directDraw = static_cast<IDirectDraw7*>(object);
    if (FAILED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL))) return;
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 16;
    desc.dwHeight = 16;
    // DDSCAPS_3DDEVICE is needed because CreateDevice below takes this surface as its render
    // target.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
    if (FAILED(directDraw->CreateSurface(&desc, &target, nullptr))) return;
    if (FAILED(directDraw->QueryInterface(IID_IDirect3D7, &object))) return;
    direct3D = static_cast<IDirect3D7*>(object);
    // Null after a failure keeps the destructor from releasing a device that was never made.
    if (FAILED(direct3D->CreateDevice(IID_IDirect3DRGBDevice, target, &device))) device = nullptr;
}

ToolDevice::~ToolDevice() {
    if (device) device->Release();
    if (direct3D) direct3D->Release();
    if (target) target->Release();
    if (directDraw) directDraw->Release();
}

bool WriteBmp24(const std::string& path, int width, int height, const std::vector<unsigned>& rgb,
                std::string* error) {
    const zg::bmp::Layout layout{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 24};
    return zg::bmp::WriteFile(path, layout, rgb, error);
}

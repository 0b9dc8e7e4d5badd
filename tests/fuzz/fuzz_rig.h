// What the fuzz targets share: the headless platform started once per
// process, and DirectDraw with a Direct3D device of a chosen kind on a small
// render target, made on first use and kept for the life of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/runtime.h"

namespace fuzzrig {

inline void StartPlatform() {
    static const bool started = [] {
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        setenv("ZIGGURAT_CLOCK_STEP_MS", "10", 1);
        unsetenv("ZIGGURAT_INPUT");
        unsetenv("ZIGGURAT_LOG");
        return zg::PlatformStart();
    }();
    if (!started) std::abort();
}

struct Devices {
    IDirectDraw7* directDraw = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirect3D7* direct3D = nullptr;
    IDirect3DDevice7* device = nullptr;
};

// hardware: the HAL device on a video-memory target (textures uploaded);
// otherwise the RGB software device.
inline Devices MakeDevices(bool hardware) {
    StartPlatform();
    Devices d;
    void* object = nullptr;
    if (FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr))) std::abort();
    d.directDraw = static_cast<IDirectDraw7*>(object);
    d.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 64;
    desc.dwHeight = 64;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE |
                          (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    if (FAILED(d.directDraw->CreateSurface(&desc, &d.target, nullptr))) std::abort();
    if (FAILED(d.directDraw->QueryInterface(IID_IDirect3D7, &object))) std::abort();
    d.direct3D = static_cast<IDirect3D7*>(object);
    if (FAILED(d.direct3D->CreateDevice(hardware ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice, d.target,
                                        &d.device)))
        std::abort();
    return d;
}

// Reads fixed-size values off the front of the input, then hands out the rest.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    T Take() {
        T value{};
        unsigned char* out = reinterpret_cast<unsigned char*>(&value);
        for (size_t i = 0; i < sizeof(T) && size_ > 0; ++i, ++data_, --size_) out[i] = *data_;
        return value;
    }
    uint8_t Byte() { return Take<uint8_t>(); }
    // Up to max bytes as text (a zero byte ends it early).
    std::string Text(size_t max) {
        size_t n = 0;
        while (n < size_ && n < max && data_[n] != 0) ++n;
        std::string text(reinterpret_cast<const char*>(data_), n);
        size_t used = n < size_ ? n + 1 : n;
        data_ += used;
        size_ -= used;
        return text;
    }
    std::string Rest() { return Text(size_); }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace fuzzrig

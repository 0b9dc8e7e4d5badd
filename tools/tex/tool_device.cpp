// The platform objects every subcommand works with, and the BMP writer.
#include <cstdio>
#include <vector>

#include "platform/whole_file.h"
#include "tools/tex/tex_commands.h"

// Builds the DirectDraw and Direct3D objects in order of dependence, and packs texels into 24-bit
// BMP files. The constructor stops at the first failure and keeps what it has made so far; the
// destructor releases the pointers that are set, so a half-built device is cleaned up too. The BMP
// writer is independent of the device.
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
    // The surface becomes the device's render target, hence DDSCAPS_3DDEVICE; the RGB device
    // renders in software and needs system memory.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
    if (FAILED(directDraw->CreateSurface(&desc, &target, nullptr))) return;
    if (FAILED(directDraw->QueryInterface(IID_IDirect3D7, &object))) return;
    direct3D = static_cast<IDirect3D7*>(object);
    if (FAILED(direct3D->CreateDevice(IID_IDirect3DRGBDevice, target, &device))) device = nullptr;
}

ToolDevice::~ToolDevice() {
    // Released in the reverse order of creation.
    if (device) device->Release();
    if (direct3D) direct3D->Release();
    if (target) target->Release();
    if (directDraw) directDraw->Release();
}

namespace {

// Stores the low byte first: 54 in four bytes becomes 36 00 00 00. The range must already lie
// inside the vector.
void Put(std::vector<unsigned char>& out, size_t at, unsigned value, int bytes) {
    for (int b = 0; b < bytes; ++b) out[at + b] = static_cast<unsigned char>(value >> (8 * b));
}

}  // namespace

bool WriteBmp24(const std::string& path, int width, int height, const std::vector<unsigned>& rgb,
                std::string* error) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // The zero fill supplies the row padding and the header fields not set below, among them
    // compression 0 for uncompressed.
    std::vector<unsigned char> file(54 + stride * height, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put(file, 2, static_cast<unsigned>(file.size()), 4);
    Put(file, 10, 54, 4);
    Put(file, 14, 40, 4);
    Put(file, 18, static_cast<unsigned>(width), 4);
    Put(file, 22, static_cast<unsigned>(height), 4);
    Put(file, 26, 1, 2);
    Put(file, 28, 24, 2);
    Put(file, 34, static_cast<unsigned>(stride * height), 4);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = file.data() + 54 + stride * (height - 1 - y);  // bottom-up
        for (int x = 0; x < width; ++x) {
            const unsigned texel = rgb[static_cast<size_t>(y) * width + x];
            // BMP stores blue first, so 0x102030 is written as 30 20 10.
            row[3 * x] = texel & 0xFF;
            row[3 * x + 1] = (texel >> 8) & 0xFF;
            row[3 * x + 2] = (texel >> 16) & 0xFF;
        }
    }
    return zg::WriteWholeFile(path, file.data(), file.size(), error);
}

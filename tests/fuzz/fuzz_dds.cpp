// The DDS texture reader on an image among the program's resources: the
// input's first byte picks the device, the requested format and the flags,
// the rest is the DDS file. KovTextureReadDDS and KovTextureLoadDDS must
// either make a texture or fail with their line; nothing may crash or leak.
#include <cstdint>
#include <vector>

#include "fuzz_rig.h"
#include "platform/resources.h"
#include "textures/dds_reader.h"
#include "textures/formats.h"
#include "textures/upload.h"

namespace {

DDPIXELFORMAT Request(uint8_t choice) {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    switch (choice % 4) {
    case 0:
        format.dwFlags = DDPF_FOURCC;
        format.dwFourCC = FOURCC_DXT1;
        break;
    case 1:
        format.dwFlags = DDPF_RGB;
        format.dwRGBBitCount = 16;
        format.dwRBitMask = 0xF800;
        format.dwGBitMask = 0x07E0;
        format.dwBBitMask = 0x001F;
        break;
    case 2:
        format.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
        format.dwRGBBitCount = 32;
        format.dwRBitMask = 0xFF0000;
        format.dwGBitMask = 0xFF00;
        format.dwBBitMask = 0xFF;
        format.dwRGBAlphaBitMask = 0xFF000000u;
        break;
    default:
        format.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
        format.dwRGBBitCount = 16;
        format.dwRBitMask = 0x0F00;
        format.dwGBitMask = 0x00F0;
        format.dwBBitMask = 0x000F;
        format.dwRGBAlphaBitMask = 0xF000;
        break;
    }
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzrig::Devices software = fuzzrig::MakeDevices(false);
    static fuzzrig::Devices hardware = fuzzrig::MakeDevices(true);
    fuzzrig::Input input(data, size);
    const uint8_t choice = input.Byte();
    fuzzrig::Devices& devices = (choice & 0x80) ? hardware : software;
    const DDPIXELFORMAT format = Request(choice);
    const DWORD flags = (choice & 0x10) ? KOVTEXTURE_TEXTUREMANAGE : 0;

    std::vector<uint8_t> file(input.data(), input.data() + input.size());
    zg::ResourceEntry entry{"FUZZ", "DDS", file.data(), file.size()};
    zg::RegisterResources(&entry, 1);
    KovTextureListFormats(devices.device);
    IDirectDrawSurface7* texture = nullptr;
    if (KovTextureReadDDS(devices.directDraw, devices.device, "FUZZ", flags, &format, &texture) && texture)
        KovTextureRelease(&texture);
    texture = nullptr;
    if (KovTextureLoadDDS(devices.directDraw, devices.device, "FUZZ", flags, &format, &texture) && texture)
        KovTextureRelease(&texture);
    zg::UnregisterResources(&entry);
    return 0;
}

// The BMP loader: LoadImageA on a bitmap among the program's resources, then
// KovTextureLoadBMP into a format the device offers. The input's first two
// bytes pick the device, the format, the size asked for and the flags; the
// rest is the BMP file.
#include <cstdint>
#include <vector>

#include "fuzz_rig.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/win32.h"
#include "textures/bmp_texture.h"
#include "textures/formats.h"
#include "textures/upload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzrig::Devices software = fuzzrig::MakeDevices(false);
    static fuzzrig::Devices hardware = fuzzrig::MakeDevices(true);
    fuzzrig::Input input(data, size);
    const uint8_t choice = input.Byte();
    const uint8_t sizes = input.Byte();
    fuzzrig::Devices& devices = (choice & 0x80) ? hardware : software;

    std::vector<uint8_t> file(input.data(), input.data() + input.size());
    zg::ResourceEntry entry{"FUZZ", RT_BITMAP, file.data(), file.size()};
    zg::RegisterResources(&entry, 1);

    if (HANDLE image = LoadImageA(GetModuleHandleA(nullptr), "FUZZ", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)) {
        BITMAP picture{};
        GetObjectA(image, sizeof picture, &picture);
        DeleteObject(image);
    }

    if (KovTextureListFormats(devices.device) > 0) {
        // One of the device's formats, or the best opaque or translucent one.
        const int count = NumTextureFormats;
        DDPIXELFORMAT* format = nullptr;
        const int pick = choice & 0x1F;
        if (pick < count) format = &TextureFormats[pick].pixelFormat;
        else if (pick & 1) format = KovTextureBestTranslucentFormat(0);
        else format = KovTextureBestOpaqueFormat(0);
        // Width and height: 0 for the image's own size, else a power of two
        // up to 256 (kept small so that one input runs quickly).
        const int width = (sizes & 0x0F) > 8 ? 0 : 1 << (sizes & 0x0F);
        const int height = (sizes >> 4) > 8 ? 0 : 1 << (sizes >> 4);
        DWORD flags = 0;
        if (choice & 0x20) flags |= KOVTEXTURE_DITHER;
        if (choice & 0x40) flags |= KOVTEXTURE_MIPMAP2X2;
        DWORD_PTR alpha = (choice & 0x60) == 0x60 ? 0x00FF00FF : 0;
        if (alpha) flags |= KOVTEXTURE_KEYCOLOR;
        IDirectDrawSurface7* texture = nullptr;
        if (format && KovTextureLoadBMP(devices.directDraw, devices.device, "FUZZ", alpha, width, height, flags,
                                        format, &texture) &&
            texture)
            KovTextureRelease(&texture);
    }
    zg::UnregisterResources(&entry);
    return 0;
}

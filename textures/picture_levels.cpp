/*
 * Builds a mipmapped texture from square pictures of 0x00RRGGBB texels. CreatePictureTexture
 * derives one PixelPacking from the chosen format, creates a complex surface in system memory and
 * walks its mip chain, where FillLevel locks each surface and writes the matching picture level.
 * On a hardware device the filled chain is then copied by KovTextureUpload and the system copy
 * released; otherwise the chain itself is returned. The caller owns the reference it gets.
 */
#include "textures/picture_levels.h"

#include <cstring>

#include "textures/formats.h"
#include "textures/upload.h"

namespace {

// Arrays are indexed red, green, blue, alpha; loss is the count of low bits dropped from an 8-bit
// channel before it moves up by shift.
struct PixelPacking {
    BYTE shift[4] = {}, loss[4] = {}, bits[4] = {};
    DWORD bytes = 0;
};

PixelPacking PackingOf(const DDPIXELFORMAT* format) {
    PixelPacking p;
    GetPixelFormatInfo(format, &p.bits[0], &p.bits[1], &p.bits[2], &p.bits[3], &p.shift[0], &p.shift[1],
                       &p.shift[2], &p.shift[3], &p.loss[0], &p.loss[1], &p.loss[2], &p.loss[3]);
    p.bytes = format->dwRGBBitCount / 8;
    return p;
}

// With losses 3, 2, 3, shifts 11, 5, 0 and no alpha bits, 0xFF8040 becomes 0xF800 | 0x0400 |
// 0x0008 = 0xFC08. Alpha goes in as 0xFF, so texels are opaque if the format has alpha.
uint32_t Pack(const PixelPacking& p, uint32_t rgb) {
    const uint32_t channel[4] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF};
    uint32_t texel = 0;
    for (int c = 0; c < 4; ++c)
        if (p.bits[c]) texel |= (channel[c] >> p.loss[c]) << p.shift[c];
    return texel;
}

bool FillLevel(IDirectDrawSurface7* surface, const PictureLevel& level, const PixelPacking& packing) {
    DDSURFACEDESC2 locked;
    std::memset(&locked, 0, sizeof locked);
    locked.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (surface->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK) return false;
    const size_t side = static_cast<size_t>(level.size);
    // A mismatch skips the copy loop but still reaches Unlock, as the surface is already locked
    // here.
    const bool fits = locked.dwWidth == side && locked.dwHeight == side && level.texels.size() == side * side;
    // 32-bit texels with red, green and blue where the pictures keep them
    // take the picture's texels as they are, with the alpha bits set.
    const bool sameLayout = packing.bytes == 4 && packing.shift[0] == 16 && packing.shift[1] == 8 &&
                            packing.shift[2] == 0 && packing.bits[0] == 8 && packing.bits[1] == 8 && packing.bits[2] == 8;
    // Black leaves just the alpha bits set, or 0 for a format without alpha.
    const uint32_t alpha = Pack(packing, 0);
    for (int y = 0; fits && y < level.size; ++y) {
        // Rows are lPitch bytes apart, which can be more than width times texel size.
        auto* row = static_cast<uint8_t*>(locked.lpSurface) + static_cast<size_t>(y) * locked.lPitch;
        const uint32_t* in = level.texels.data() + static_cast<size_t>(y) * level.size;
        for (int x = 0; x < level.size; ++x) {
            const uint32_t texel = sameLayout ? in[x] | alpha : Pack(packing, in[x]);
            // Copies the low bytes of the little-endian texel, so 3-byte texels work too.
            std::memcpy(row + static_cast<size_t>(x) * packing.bytes, &texel, packing.bytes);
        }
    }
    surface->Unlock(nullptr);
    return fits;
}

}  // namespace

IDirectDrawSurface7* CreatePictureTexture(IDirectDraw7* directDraw, IDirect3DDevice7* device,
                                          const std::vector<PictureLevel>& levels) {
    const DDPIXELFORMAT* format = KovTextureBestOpaqueFormat(0);
    if (format == nullptr || levels.empty() || directDraw == nullptr) return nullptr;
    const PixelPacking packing = PackingOf(format);
    // FillLevel copies this many bytes out of a 32-bit texel, so 4 is the upper limit.
    if (packing.bytes < 2 || packing.bytes > 4) return nullptr;
    DDSURFACEDESC2 description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    description.dwWidth = description.dwHeight = static_cast<DWORD>(levels[0].size);
    description.dwMipMapCount = static_cast<DWORD>(levels.size());
    description.ddpfPixelFormat = *format;
    description.ddsCaps.dwCaps = DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* picture = nullptr;
    if (directDraw->CreateSurface(&description, &picture, nullptr) != DD_OK) return nullptr;

    DDSCAPS2 mipCaps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
    IDirectDrawSurface7* level = picture;
    bool filled = true;
    for (size_t l = 0; l < levels.size() && level != nullptr && filled; ++l) {
        filled = FillLevel(level, levels[l], packing);
        IDirectDrawSurface7* next = nullptr;
        if (l + 1 < levels.size() && level->GetAttachedSurface(&mipCaps, &next) == DD_OK && next)
            next->Release();  // the chain keeps the level alive
        level = next;
    }
    if (!filled || !ReadDeviceFacts(device).hardware) {
        // Also nulls picture, so the return below reports the failure.
        if (!filled) KovTextureRelease(&picture);
        return picture;
    }
    IDirectDrawSurface7* texture = nullptr;
    KovTextureUpload(directDraw, device, picture, 0, &texture);
    // The upload leaves this reference with us; texture is null if it failed.
    picture->Release();
    return texture;
}


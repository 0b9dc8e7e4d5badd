// Texture upload and release.
#include "textures/upload.h"

#include <cstdint>

#include "textures/log.h"

namespace {

// Copies a finished source surface into a newly created texture, placed according to the device
// and the caller's flags, and releases such textures. KovTextureUpload drives the steps in order:
// settle the flags, read the device facts, describe the source, fill in the new surface's
// description, create it, attach the palette, then load. Free texture memory is sampled before
// creation so that ReportPlacement can work out afterwards what the texture took. A failure after
// creation releases the new texture, so the caller's pointer is null when 0 comes back.
constexpr DWORD kCubeFaces[6] = {DDSCAPS2_CUBEMAP_POSITIVEX, DDSCAPS2_CUBEMAP_NEGATIVEX,
                                 DDSCAPS2_CUBEMAP_POSITIVEY, DDSCAPS2_CUBEMAP_NEGATIVEY,
                                 DDSCAPS2_CUBEMAP_POSITIVEZ, DDSCAPS2_CUBEMAP_NEGATIVEZ};

// Accepts a null texture pointer, so the parameter check in KovTextureUpload can use it even when
// that pointer is the missing one.
int Fail(IDirectDrawSurface7** texture, const char* line) {
    if (line) KovLog("%s", line);
    if (texture) *texture = nullptr;
    return 0;
}

// Resolves conflicting flags before placement: KOVTEXTURE_TEXTUREMANAGE wins over the D3D variant,
// and either kind of management wins over forced AGP.
DWORD SettleFlags(DWORD flags) {
    if (flags & KOVTEXTURE_TEXTUREMANAGE) flags &= ~KOVTEXTURE_D3DTEXTUREMANAGE;
    if ((flags & KOVTEXTURE_MANAGEMENT_MASK) && (flags & KOVTEXTURE_FORCEAGP)) {
        KovLog("KovTextureUpload : Cannot force AGP texturing when texture management is used\n");
        flags &= ~KOVTEXTURE_FORCEAGP;
    }
    return flags;
}

// Bytes the texture will take, from its bits per pixel (0 for DXT formats).
uint64_t EstimateBytes(const DDSURFACEDESC2& desc, bool mipmapped) {
    const uint64_t bits = desc.ddpfPixelFormat.dwRGBBitCount;
    uint64_t width = desc.dwWidth, height = desc.dwHeight, total = 0;
    if (!mipmapped) return width * height * bits / 8;
    // Adds up the mip levels until the shorter side shifts down to 0. A 4x4 texture of 32 bits
    // gives 64 + 16 + 4 = 84 bytes.
    while (width && height) {
        total += width * height * bits / 8;
        width >>= 1;
        height >>= 1;
    }
    return total;
}

bool FreeTextureMemory(IDirectDraw7* directDraw, DWORD* free) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE;
    return SUCCEEDED(directDraw->GetAvailableVidMem(&caps, nullptr, free));
}

// The cube faces the source holds besides +X, found by their attachments.
DWORD PresentFaces(IDirectDrawSurface7* source, DWORD sourceCaps2) {
    // +X is taken from the source's own caps because the source surface is itself that face; the
    // loop therefore starts at 1.
    DWORD mask = sourceCaps2 & DDSCAPS2_CUBEMAP_POSITIVEX;
    for (int face = 1; face < 6; ++face) {
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE;
        caps.dwCaps2 = DDSCAPS2_CUBEMAP | kCubeFaces[face];
        IDirectDrawSurface7* attached = nullptr;
        if (SUCCEEDED(source->GetAttachedSurface(&caps, &attached)) && attached) {
            mask |= kCubeFaces[face];
            // GetAttachedSurface adds a reference, and the face was fetched just to learn that it
            // exists.
            attached->Release();
        }
    }
    return mask;
}

bool IsYuv(const DDPIXELFORMAT& format) {
    return (format.dwFlags & DDPF_FOURCC) && (format.dwFourCC == FOURCC_UYVY || format.dwFourCC == FOURCC_YUY2);
}

void PlaceTexture(DDSURFACEDESC2& desc, const DeviceFacts& facts, DWORD flags, const DDPIXELFORMAT& format) {
    // Without a hardware device the texture stays in system memory, and the management and AGP
    // flags are ignored.
    if (!facts.hardware) {
        desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
        return;
    }
    if ((flags & KOVTEXTURE_MANAGEMENT_MASK) && IsYuv(format)) {
        KovLog("KovTextureUpload : Can't set automatic texture management for a YUV texture.\n");
        // Clearing the local copy sends a YUV texture to the video memory branch below.
        // SettleFlags has already dropped forced AGP in this case, so it gets no AGP request
        // either.
        flags &= ~KOVTEXTURE_MANAGEMENT_MASK;
    }
    if (flags & KOVTEXTURE_D3DTEXTUREMANAGE) {
        desc.ddsCaps.dwCaps2 |= DDSCAPS2_D3DTEXTUREMANAGE;
    } else if (flags & KOVTEXTURE_TEXTUREMANAGE) {
        desc.ddsCaps.dwCaps2 |= DDSCAPS2_TEXTUREMANAGE;
    } else {
        desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
        if ((flags & KOVTEXTURE_FORCEAGP) && (facts.description.dwDevCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM))
            desc.ddsCaps.dwCaps |= DDSCAPS_NONLOCALVIDMEM;
    }
}

// The new texture shares the source's palette object.
bool SharePalette(IDirectDrawSurface7* source, IDirectDrawSurface7* texture) {
    IDirectDrawPalette* palette = nullptr;
    if (FAILED(source->GetPalette(&palette)) || !palette) {
        KovLog("KovTextureUpload : GetPalette() failed\n");
        return false;
    }
    palette->Release();  // the source keeps it alive
    if (FAILED(texture->SetPalette(palette))) {
        KovLog("KovTextureUpload : SetPalette() failed\n");
        return false;
    }
    return true;
}

void ReportPlacement(IDirectDraw7* directDraw, IDirectDrawSurface7* texture, DWORD freeBefore,
                     bool knewFreeBefore) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    texture->GetSurfaceDesc(&desc);
    DWORD freeAfter = 0;
    // If either reading is missing it borrows the other, so the report shows 0.0K used instead of
    // a meaningless difference.
    if (!FreeTextureMemory(directDraw, &freeAfter)) freeAfter = freeBefore;
    if (!knewFreeBefore) freeBefore = freeAfter;
    const char* where = (desc.ddsCaps.dwCaps & DDSCAPS_NONLOCALVIDMEM) ? "AGP" : "LOCAL VIDEO";
    // The subtraction is done in double because the unsigned DWORD values would wrap if more
    // memory were free after the load than before.
    const double used = (static_cast<double>(freeBefore) - static_cast<double>(freeAfter)) / 1024.0;
    // Above 4 MB free the remainder is printed in megabytes: 8388608 bytes gives 8.0Megs, while
    // 2097152 gives 2048.0K.
    const bool megs = freeAfter > 4194304u;
    const double remaining = megs ? freeAfter / 1048576.0 : freeAfter / 1024.0;
    KovLog("KovTextureUpload : Texture loaded in %s memory (%.1fK, %.1f%s remaining)\n", where, used, remaining,
           megs ? "Megs" : "K");
}

}  // namespace

DeviceFacts ReadDeviceFacts(IDirect3DDevice7* device) {
    DeviceFacts facts;
    // A null device or a failed GetCaps leaves a zeroed description, which matches neither
    // hardware GUID and makes the three booleans false.
    if (!device || FAILED(device->GetCaps(&facts.description))) facts.description = D3DDEVICEDESC7{};
    const GUID& guid = facts.description.deviceGUID;
    facts.hardware = guid == IID_IDirect3DTnLHalDevice || guid == IID_IDirect3DHALDevice;
    facts.squareOnly = (facts.description.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
    facts.canMipmap = (facts.description.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MIPNEAREST) != 0;
    return facts;
}

int KovTextureUpload(IDirectDraw7* directDraw, IDirect3DDevice7* device, IDirectDrawSurface7* source,
                     DWORD flags, IDirectDrawSurface7** texture) {
    if (!directDraw || !device || !source || !texture)
        return Fail(texture, "KovTextureUpload : Bad parameters\n");
    flags = SettleFlags(flags);

    const DeviceFacts facts = ReadDeviceFacts(device);
    // Only a hardware device is turned away here; for others PlaceTexture asks for system memory.
    if (facts.hardware &&
        !(facts.description.dwDevCaps & (D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY)))
        return Fail(texture, "D3D device does not support texturing\n");

    DDSURFACEDESC2 sourceDesc{};
    sourceDesc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (FAILED(source->GetSurfaceDesc(&sourceDesc)))
        return Fail(texture, "KovTextureUpload : GetSurfaceDesc() failed\n");
    const DDPIXELFORMAT format = sourceDesc.ddpfPixelFormat;
    const bool mipmapped = (sourceDesc.ddsCaps.dwCaps & DDSCAPS_MIPMAP) != 0;
    const bool palettised = (format.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) != 0;

    const uint64_t estimate = EstimateBytes(sourceDesc, mipmapped);
    DWORD freeBefore = 0;
    const bool knewFreeBefore = FreeTextureMemory(directDraw, &freeBefore);
    if (!knewFreeBefore) {
        KovLog("KovTextureUpload : GetAvailableVidMem() failed\n");
    } else if (freeBefore < estimate) {
        KovLog("KovTextureUpload : Not enough memory to store texture.\nFree texture memory=%d  Texture=%d\n",
               static_cast<int>(freeBefore), static_cast<int>(estimate));
    }

    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD;
    DWORD faces = 0;
    if (sourceDesc.ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP) {
        faces = PresentFaces(source, sourceDesc.ddsCaps.dwCaps2);
        desc.ddsCaps.dwCaps |= DDSCAPS_COMPLEX;
        // This assigns dwCaps2 outright, so it must come before PlaceTexture, which ORs the
        // management bits into the same field.
        desc.ddsCaps.dwCaps2 = DDSCAPS2_CUBEMAP | faces;
    }
    PlaceTexture(desc, facts, flags, format);
    if (mipmapped) desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    desc.dwWidth = sourceDesc.dwWidth;
    desc.dwHeight = sourceDesc.dwHeight;
    desc.ddpfPixelFormat = format;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    *texture = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, texture, nullptr)) || !*texture)
        return Fail(texture, "KovTextureUpload : CreateSurface() failed\n");

    // The palette goes on before the load. SharePalette has already logged its reason, so this
    // path just releases the texture and returns 0.
    if (palettised && !SharePalette(source, *texture)) {
        KovTextureRelease(texture);
        return 0;
    }
    // The last argument names the cube faces to copy; it stays 0 for a plain texture. The faces
    // match those requested in the new surface's caps.
    if (FAILED(device->Load(*texture, nullptr, source, nullptr, faces))) {
        KovTextureRelease(texture);
        return Fail(texture, "KovTextureUpload : Load() failed\n");
    }
    if (facts.hardware) ReportPlacement(directDraw, *texture, freeBefore, knewFreeBefore);
    return 1;
}

ULONG KovTextureRelease(IDirectDrawSurface7** texture) {
    // The pointer is nulled after a release, so a second call through the same pointer returns 0
    // and does no harm.
    if (!texture || !*texture) return 0;
    ULONG left = (*texture)->Release();
    *texture = nullptr;
    return left;
}

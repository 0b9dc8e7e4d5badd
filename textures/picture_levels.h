// Pictures as textures: square levels of 0x00RRGGBB texels packed into the
// device's widest opaque texture format, made in system memory and moved to
// the device as every texture of the toolkit is (KovTextureUpload).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d.h"
#include "platform/ddraw.h"

// One square picture level: 0x00RRGGBB texels, rows top first.
struct PictureLevel {
    int size = 0;
    std::vector<uint32_t> texels;
};

// A mipmapped texture of the levels (largest first, each half the one
// before), in the widest opaque format of the device's list
// (KovTextureListFormats), in video memory on a hardware device. Null on
// failure, or when a level does not match its place in the chain (its size
// or its count of texels).
IDirectDrawSurface7* CreatePictureTexture(IDirectDraw7* directDraw, IDirect3DDevice7* device,
                                          const std::vector<PictureLevel>& levels);

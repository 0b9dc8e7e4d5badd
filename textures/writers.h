// Bitmap-to-surface writers: a 24-bit RGB bitmap (rows bottom-up, texels
// blue, green, red) written into a surface level of any pixel format the
// device offers. Each locks the level, converts every texel and unlocks it;
// 1 on success, 0 with a line on failure.
#pragma once

#include "platform/ddraw.h"
#include "platform/gdi.h"

// RGB of 8, 16 or 32 bits, with alpha from byte 2 of the alpha map's texels
// when one is given; FOURCC "0888" is a raw copy of the rows.
int CopyBitmapToRGBASurface(IDirectDrawSurface7* surface, const BITMAP* bitmap, const BITMAP* alphaMap);
// 4- or 8-bit palettised: a 24-bit bitmap is mapped onto the palette; a 4- or
// 8-bit bitmap already holds indices.
int CopyBitmapToPALSurface(IDirectDrawSurface7* surface, const BITMAP* bitmap, PALETTEENTRY* palette, int nColors);
// Luminance 4, 4 with alpha 4, 8, 8 with alpha 8.
int CopyBitmapToLuminanceSurface(IDirectDrawSurface7* surface, const BITMAP* bitmap, const BITMAP* alphaMap);
// FOURCC "YUY2" and "UYVY".
int CopyBitmapToYUVSurface(IDirectDrawSurface7* surface, const BITMAP* bitmap);
// DXT1 ... DXT5, encoded by the blitter from a 32-bit system-memory surface.
int CopyBitmapToDXTSurface(IDirectDraw7* directDraw, IDirectDrawSurface7* surface, const BITMAP* bitmap,
                           const BITMAP* alphaMap);
// du dv 8:8, du dv luminance 5:5:6 and 8:8:8, from the blue channel as height.
int CopyBitmapToBumpMapSurface(IDirectDrawSurface7* surface, const BITMAP* bitmap);

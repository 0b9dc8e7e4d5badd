// The registry of the texture formats the Direct3D device offers, the best
// opaque and translucent RGB formats among them, and the channel information
// with which every pixel of the toolkit is packed.
#pragma once

#include "platform/d3d.h"
#include "platform/ddraw.h"

#define KOVTEXTURE_MAX_FORMATS 30

struct TextureFormatEntry {
    DWORD used;
    DDPIXELFORMAT pixelFormat;
    DWORD isPalettised4;
    DWORD isPalettised8;
    DWORD isLuminance;
    DWORD isYUV;
    DWORD isCompressed;
    DWORD isBumpMap;
    BYTE redBits;
    BYTE greenBits;
    BYTE blueBits;
    BYTE alphaBits;
};

// Rows filled from index 0 in the device's enumeration order.
extern TextureFormatEntry TextureFormats[KOVTEXTURE_MAX_FORMATS];
// Rows filled, or -1 while the formats have not been enumerated.
extern int NumTextureFormats;

// Clears and refills the registry from the device. 1 on success, 0 when the
// enumeration failed (NumTextureFormats is then -1).
int KovTextureListFormats(IDirect3DDevice7* device);

// The registry row of the widest opaque RGB format (at most 16 bits of
// colour when sixteenBitsOnly is non-zero), or null.
DDPIXELFORMAT* KovTextureBestOpaqueFormat(int sixteenBitsOnly);
// The registry row of the RGB format with the widest alpha (at most 16 bits
// in all when sixteenBitsOnly is non-zero), or null.
DDPIXELFORMAT* KovTextureBestTranslucentFormat(int sixteenBitsOnly);

// Widths, lowest bit positions and losses (8 minus the width) of the red,
// green, blue and alpha masks of a format. Null pointers are skipped; a zero
// mask leaves its shift untouched.
void GetPixelFormatInfo(const DDPIXELFORMAT* format, BYTE* redBits, BYTE* greenBits, BYTE* blueBits,
                        BYTE* alphaBits, BYTE* redShift, BYTE* greenShift, BYTE* blueShift,
                        BYTE* alphaShift, BYTE* redLoss, BYTE* greenLoss, BYTE* blueLoss,
                        BYTE* alphaLoss);

// The BMP texture reader: a BMP image (the file itself read by the platform's
// BMP reader, through textures/bitmap.h) becomes a texture surface of any
// pixel format the device offers (RGB with or without alpha, 4- or 8-bit
// palettised, luminance, bump map, YUV, DXT), with an optional alpha map from
// a second BMP or a key colour, dithering, a computed or fixed palette,
// colour-bleeding removal and mipmap levels.
#pragma once

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "textures/texture_flags.h"

// alphaSource: 0 for an opaque texture; with KOVTEXTURE_KEYCOLOR a colour
// 0x00RRGGBB whose texels become transparent; otherwise the name (a
// const char* held in the pointer-sized word) of a BMP whose red channel is
// the alpha. width and height: powers of two up to 2048, or 0 for the
// image's own size. 1 on success with *surface holding one reference.
int KovTextureReadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name, DWORD_PTR alphaSource,
                      int width, int height, DWORD flags, DDPIXELFORMAT* pixelFormat,
                      IDirectDrawSurface7** surface);
// Reads a texture this way and, on a hardware device without texture
// management, uploads it to video memory.
int KovTextureLoadBMP(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name, DWORD_PTR alphaSource,
                      int width, int height, DWORD flags, DDPIXELFORMAT* pixelFormat,
                      IDirectDrawSurface7** texture);

// An alpha source naming a BMP.
inline DWORD_PTR KovAlphaBitmap(const char* name) { return reinterpret_cast<DWORD_PTR>(name); }

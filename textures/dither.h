// Dithering and colour quantisation of 24-bit RGB bitmaps: error diffusion
// towards a 16-bit format, a palette by repeated box splitting, and the
// mapping of a bitmap onto a palette with error diffusion.
#pragma once

#include "platform/ddraw.h"
#include "platform/gdi.h"

// Spreads the truncation error of a 565, 555, 1555 or 4444 target over the
// neighbouring texels, in place (alpha bytes too when alpha texels are given).
void DitherBitmap(int width, int height, const DDPIXELFORMAT* pixelFormat, BYTE* colour, BYTE* alpha);
// A palette of at most `colours` entries (1 ... 256); the count written, 0 on failure.
int ColourQuantizer(const BITMAP* bitmap, int colours, PALETTEENTRY* palette);
// One palette index per texel into indices: width x height bytes, rows in the
// bitmap's order.
void MapBitmapToPalette(const BITMAP* bitmap, const PALETTEENTRY* palette, int nColors, BYTE* indices);

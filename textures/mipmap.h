// Mipmap generation: the 2 x 2 and 4 x 4 box filters between RGB bitmaps
// (alpha-weighted when alpha maps are given) and the Fourier method, which
// cuts each level's spectrum out of the top level's and writes the levels of
// a square texture surface directly.
#pragma once

#include <cstddef>

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"

// Both always 1. Alpha maps are given for both levels or for neither.
int CreateNextMipmapLevel2x2(const BITMAP* source, const BITMAP* sourceAlpha, BITMAP* destination,
                             BITMAP* destinationAlpha);
int CreateNextMipmapLevel4x4(const BITMAP* source, const BITMAP* sourceAlpha, BITMAP* destination,
                             BITMAP* destinationAlpha);

// Fills levels 1 ... log2 N of an N x N mipmapped surface whose level 0 holds
// the bitmap. order: the low-pass filter's order (0 = none). 1 / 0.
int CreateFourierMipmapLevels(IDirectDraw7* directDraw, IDirect3DDevice7* device, const BITMAP* bitmap,
                              const BITMAP* alphaMap, IDirectDrawSurface7* surface, int order);

// Shapes a packed S x S spectrum with max(0, 1 - (f^2)^(order/2) / cutoff^order).
void ApplyLowPassFilter(float* data, float* nyquist, unsigned size, float cutoff, int order);

// The 2-D transform of a real array of rows x columns floats (dataCount of
// them, one block) in place: direction 1 forward (exponent +2 pi i), -1
// inverse without normalisation (forward then inverse = rows * columns / 2
// times the input). Row r holds vertical frequency r; its float pairs
// 0 ... columns/2 - 1 the horizontal frequencies 0 ... columns/2 - 1, and
// nyquist[2r], nyquist[2r + 1] frequency columns/2. Both sizes are powers of
// two, columns at least 2.
void RealFFT2D(float* data, size_t dataCount, float* nyquist, unsigned rows, unsigned columns, int direction);

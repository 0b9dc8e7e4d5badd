// Colour-bleeding removal: fully transparent texels take the average colour
// of the visible texels around them, growing out from the visible region.
#pragma once

#include "platform/gdi.h"

// Changes the colour bitmap in place; the alpha map (byte 2 of each texel)
// is only read. 1 when done, 0 when refused (sizes differ, or nothing visible).
int ComputeTransparentPixels(BITMAP* colour, const BITMAP* alphaMap);

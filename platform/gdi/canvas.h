// Device contexts over pictures that other parts of the platform own, such as
// the memory of a locked DirectDraw surface. GDI draws straight into the
// pixels; the owner keeps them alive until the DC is destroyed.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace zg::gdi {

struct Canvas {
    void* pixels;      // row 0 is the top row
    int width, height;
    int pitch;         // bytes from one row to the next
    int bpp;           // 16, 24 or 32
    uint32_t rMask, gMask, bMask;  // e.g. 0xF800/0x07E0/0x001F; bits outside them are written 0
};

// Null when the canvas is unusable (no pixels, bad size or depth).
HDC CreateCanvasDC(const Canvas& canvas);
void DestroyCanvasDC(HDC dc);

}  // namespace zg::gdi

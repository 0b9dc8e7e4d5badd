// Colour-bleeding removal: passes over the bitmap from its last texel to its
// first give each unknown (fully transparent) texel the average colour of its
// known neighbours, marking it known at once, until none is left.
#include "textures/bleeding.h"

#include <cstdint>
#include <vector>

#include "textures/log.h"

namespace {

BYTE* TexelOf(const BITMAP* b, LONG x, LONG y) {
    return static_cast<BYTE*>(b->bmBits) + (size_t)y * b->bmWidthBytes + 3 * (size_t)x;
}

// Gives the texel the average of its known neighbours; false when it has none.
bool FillFromNeighbours(BITMAP* colour, const std::vector<int32_t>& known, LONG x, LONG y) {
    const LONG w = colour->bmWidth, h = colour->bmHeight;
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (LONG dy = -1; dy <= 1; ++dy)
        for (LONG dx = -1; dx <= 1; ++dx) {
            LONG nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (!known[(size_t)ny * w + nx]) continue;
            const BYTE* t = TexelOf(colour, nx, ny);
            for (int c = 0; c < 3; ++c) sum[c] += t[c];
            ++count;
        }
    if (count == 0) return false;
    double reciprocal = 1.0 / count;
    BYTE* t = TexelOf(colour, x, y);
    for (int c = 0; c < 3; ++c) t[c] = (BYTE)(int)(sum[c] * reciprocal);
    return true;
}

}  // namespace

int ComputeTransparentPixels(BITMAP* colour, const BITMAP* alphaMap) {
    if (!colour || !alphaMap || colour->bmWidth != alphaMap->bmWidth || colour->bmHeight != alphaMap->bmHeight) {
        KovLog("ComputeTransparentPixels : Bitmap do not share same dimensions\n");
        return 0;
    }
    const LONG w = colour->bmWidth, h = colour->bmHeight;
    std::vector<int32_t> known(w > 0 && h > 0 ? (size_t)w * h : 0, 0);
    size_t visible = 0;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x)
            if (TexelOf(alphaMap, x, y)[2] != 0) known[(size_t)y * w + x] = 1, ++visible;
    if (visible == 0) {
        KovLog("ComputeTransparentPixels : Image is completely transparent! Aborting...\n");
        return 0;
    }
    for (;;) {
        bool metUnknown = false, filled = false;
        for (LONG y = h - 1; y >= 0; --y)
            for (LONG x = w - 1; x >= 0; --x) {
                int32_t& mark = known[(size_t)y * w + x];
                if (mark) continue;
                metUnknown = true;
                if (FillFromNeighbours(colour, known, x, y)) mark = 1, filled = true;
            }
        if (!metUnknown || !filled) break;
    }
    return 1;
}

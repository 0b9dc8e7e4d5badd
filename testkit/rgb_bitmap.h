// RGB bitmaps in memory for the toolkit's tests.
#pragma once

#include <functional>
#include <vector>

#include "platform/gdi.h"
#include "textures/bitmap.h"

// A 24-bit bitmap in memory whose texels come from a function of (x, y).
struct OwnedBitmap {
    BITMAP bm{};
    std::vector<BYTE> bytes;
    explicit OwnedBitmap(LONG w, LONG h, std::function<uint32_t(LONG, LONG)> rgb = nullptr) {
        bm = BITMAP{0, w, h, RGBBitmapRowBytes(w), 1, 24, nullptr};
        bytes.assign((size_t)bm.bmWidthBytes * h, 0);
        bm.bmBits = bytes.data();
        if (rgb)
            for (LONG y = 0; y < h; ++y)
                for (LONG x = 0; x < w; ++x) Set(x, y, rgb(x, y));
    }
    void Set(LONG x, LONG y, uint32_t rgb) {
        BYTE* t = bytes.data() + (size_t)y * bm.bmWidthBytes + 3 * x;
        t[0] = (BYTE)rgb;
        t[1] = (BYTE)(rgb >> 8);
        t[2] = (BYTE)(rgb >> 16);
    }
    uint32_t At(LONG x, LONG y) const {
        const BYTE* t = bytes.data() + (size_t)y * bm.bmWidthBytes + 3 * x;
        return (uint32_t)t[2] << 16 | (uint32_t)t[1] << 8 | t[0];
    }
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;
};

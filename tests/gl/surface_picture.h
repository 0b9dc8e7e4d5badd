// A test surface as a picture for the comparisons of cross_check.h: each
// pixel as 0xRRGGBB, 16-bit formats widened by repeating their top bits.
#pragma once

#include <cstdint>

#include "tests/gl/cross_check.h"
#include "tests/platform/raster/raster_test_util.h"

namespace zg::gltest {

inline Picture PictureOf(const raster::test::Surface& s) {
    using raster::PixelFormat;
    Picture p;
    p.width = s.width;
    p.height = s.height;
    for (uint32_t y = 0; y < s.height; ++y)
        for (uint32_t x = 0; x < s.width; ++x) {
            uint32_t v = s.Pixel(x, y);
            if (s.format == PixelFormat::R5G6B5) {
                uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                v = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
            } else if (s.format == PixelFormat::X1R5G5B5) {
                uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                v = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
            }
            p.pixels.push_back(v & 0xFFFFFFu);
        }
    return p;
}

}  // namespace zg::gltest

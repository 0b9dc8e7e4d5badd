// Builds BMP files in memory for the tests: any header size, depth,
// compression, colour table and row order.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

namespace zg::test {

struct BmpSpec {
    int width = 1;
    int height = 1;               // as stored: negative for top-down
    int bpp = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    std::vector<uint8_t> palette;  // entries of 4 bytes (3 for the core header)
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> masks;   // written after a 40-byte header, or inside a larger one
    std::vector<uint8_t> pixels;   // exactly as stored in the file
};

inline void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = (uint8_t)x;
    v[at + 1] = (uint8_t)(x >> 8);
}

inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = (uint8_t)(x >> (8 * i));
}

inline std::vector<uint8_t> BuildBmp(const BmpSpec& s) {
    size_t masksAfter = (s.headerSize == 40) ? s.masks.size() * 4 : 0;
    size_t paletteAt = 14 + s.headerSize + masksAfter;
    size_t pixelsAt = paletteAt + s.palette.size();
    std::vector<uint8_t> f(pixelsAt + s.pixels.size(), 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, (uint32_t)f.size());
    Put32(f, 10, (uint32_t)pixelsAt);
    Put32(f, 14, s.headerSize);
    if (s.headerSize == 12) {
        Put16(f, 18, (uint32_t)s.width);
        Put16(f, 20, (uint32_t)s.height);
        Put16(f, 22, 1);
        Put16(f, 24, (uint32_t)s.bpp);
    } else {
        Put32(f, 18, (uint32_t)s.width);
        Put32(f, 22, (uint32_t)s.height);
        Put16(f, 26, 1);
        Put16(f, 28, (uint32_t)s.bpp);
        Put32(f, 30, s.compression);
        Put32(f, 34, (uint32_t)s.pixels.size());
        Put32(f, 46, s.colorsUsed);
        for (size_t i = 0; i < s.masks.size(); ++i) Put32(f, 54 + 4 * i, s.masks[i]);
    }
    std::copy(s.palette.begin(), s.palette.end(), f.begin() + (long)paletteAt);
    std::copy(s.pixels.begin(), s.pixels.end(), f.begin() + (long)pixelsAt);
    return f;
}

// Rows padded to 4 bytes from tightly packed rows of `rowBytes` bytes.
inline std::vector<uint8_t> PadRows(const std::vector<uint8_t>& tight, int rowBytes, int rows) {
    int stride = (rowBytes + 3) / 4 * 4;
    std::vector<uint8_t> out((size_t)stride * rows, 0);
    for (int r = 0; r < rows; ++r) std::memcpy(out.data() + (size_t)r * stride, tight.data() + (size_t)r * rowBytes, rowBytes);
    return out;
}

}  // namespace zg::test

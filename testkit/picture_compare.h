// Pictures compared and written by the tests and the benchmarks: PSNR over
// the colour channels, the share of pixels where some channel differs by
// more than 16, and the picture as a BMP file to look at.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bmp_file.h"

namespace zg::testkit {

// A picture as 0xXXRRGGBB pixels, row by row.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

struct Agreement {
    double psnr = 0;            // dB; infinity when identical
    double farShare = 0;        // pixels with a channel more than 16 apart, as a share
    uint32_t maxDifference = 0; // over all channels
};

inline Agreement Compare(const Picture& a, const Picture& b) {
    Agreement r;
    double squares = 0;
    size_t far = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        bool isFar = false;
        for (int c = 0; c < 3; ++c) {
            int d = static_cast<int>((a.pixels[i] >> (8 * c)) & 255) - static_cast<int>((b.pixels[i] >> (8 * c)) & 255);
            squares += static_cast<double>(d) * d;
            uint32_t ad = static_cast<uint32_t>(std::abs(d));
            if (ad > r.maxDifference) r.maxDifference = ad;
            if (ad > 16) isFar = true;
        }
        far += isFar;
    }
    double mse = squares / (3.0 * static_cast<double>(a.pixels.size()));
    r.psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    r.farShare = static_cast<double>(far) / static_cast<double>(a.pixels.size());
    return r;
}

// A 32-bit BMP, rows top first, alpha 255.
inline void WriteBmp(const std::string& path, const Picture& p) {
    std::vector<uint32_t> texels(p.pixels);
    for (uint32_t& t : texels) t |= 0xFF000000u;
    zg::bmp::WriteFile(path, {p.width, p.height, 32, true}, texels, nullptr);
}

}  // namespace zg::testkit

// Comparing the pictures of the two renderers (testkit/picture_compare.h).
// A failed check writes both pictures and their difference as BMP files into
// the build tree (gl_cross_check/), named after the case.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/picture_compare.h"

namespace zg::gltest {

using testkit::Agreement;
using testkit::Compare;
using testkit::Picture;
using testkit::WriteBmp;

// The pictures and an amplified difference (8x per channel), for a look.
inline std::string WriteDifference(const std::string& name, const Picture& software, const Picture& gl) {
    std::filesystem::path dir = std::filesystem::path(ZIGGURAT_BINARY_DIR) / "gl_cross_check";
    std::filesystem::create_directories(dir);
    Picture diff = software;
    for (size_t i = 0; i < diff.pixels.size(); ++i) {
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(static_cast<int>((software.pixels[i] >> (8 * c)) & 255) -
                             static_cast<int>((gl.pixels[i] >> (8 * c)) & 255));
            v |= static_cast<uint32_t>(std::min(255, d * 8)) << (8 * c);
        }
        diff.pixels[i] = v;
    }
    WriteBmp((dir / (name + "_software.bmp")).string(), software);
    WriteBmp((dir / (name + "_gl.bmp")).string(), gl);
    WriteBmp((dir / (name + "_difference.bmp")).string(), diff);
    return (dir / (name + "_difference.bmp")).string();
}

// The agreement the two renderers must reach on every picture.
constexpr double kMinPsnr = 40.0;
constexpr double kMaxFarShare = 0.005;

}  // namespace zg::gltest

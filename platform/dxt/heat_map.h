// The colour of a compression error in a heat map: how far a texel moved,
// from black (unchanged) to full red (16 levels or more in some channel).
// Depends on nothing but the standard library.
#pragma once

#include <cstdint>

namespace zg::dxt {

// Errors at or above this many levels (of 255) show as full red.
constexpr int kHeatFullError = 16;

// error: the largest of |a-b| over R, G and B of one texel, in 8-bit levels.
// Returns 0x00RRGGBB: red = min(255, error*255/16) rounded down, green and
// blue 0; negative errors count as 0. 0 is black, 8 is 0x7F0000, 16 and
// above 0xFF0000, and a larger error never gives a darker red.
constexpr uint32_t HeatColour(int error) {
    if (error <= 0) return 0;
    if (error >= kHeatFullError) return 0xFF0000u;
    return static_cast<uint32_t>(error * 255 / kHeatFullError) << 16;
}

}  // namespace zg::dxt

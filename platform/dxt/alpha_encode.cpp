// Alpha blocks: DXT2/3 keep the top four bits of each alpha; DXT4/5 interpolate between two
// endpoints, trying both the eight-value ramp and the six-value ramp with exact 0 and 255.
#include <algorithm>

#include "platform/dxt/dxt_internal.h"

namespace zg::dxt::detail {

void EncodeExplicitAlpha(const uint8_t rgba[64], uint16_t validMask, uint8_t out[8]) {
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        const uint64_t nibble = (validMask >> i & 1) ? rgba[4 * i + 3] >> 4 : 15;
        bits |= nibble << (4 * i);
    }
    WriteLE64(out, bits);
}

namespace {

// Picks the nearest of the block's values for every texel; returns the squared error.
uint32_t AssignAlpha(const uint8_t rgba[64], uint16_t validMask, uint8_t a0, uint8_t a1, uint64_t& indices) {
    uint8_t values[8];
    AlphaPalette(a0, a1, values);
    uint32_t total = 0;
    indices = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(validMask >> i & 1)) continue;
        const int a = rgba[4 * i + 3];
        int best = 0, bestError = 1 << 30;
        for (int k = 0; k < 8; ++k) {
            const int d = (a - values[k]) * (a - values[k]);
            if (d < bestError) bestError = d, best = k;
        }
        total += static_cast<uint32_t>(bestError);
        indices |= static_cast<uint64_t>(best) << (3 * i);
    }
    return total;
}

void WriteAlphaBlock(uint8_t a0, uint8_t a1, uint64_t indices, uint8_t out[8]) {
    WriteLE64(out, static_cast<uint64_t>(a0) | static_cast<uint64_t>(a1) << 8 | indices << 16);
}

}  // namespace

void EncodeInterpolatedAlpha(const uint8_t rgba[64], uint16_t validMask, int quality, uint8_t out[8]) {
    int lo = 255, hi = 0, innerLo = 255, innerHi = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(validMask >> i & 1)) continue;
        const int a = rgba[4 * i + 3];
        lo = std::min(lo, a), hi = std::max(hi, a);
        if (a != 0 && a != 255) innerLo = std::min(innerLo, a), innerHi = std::max(innerHi, a);
    }
    if (lo > hi) lo = hi = 255;  // no valid texel
    if (lo == hi) {
        // One value: a0 = a1 selects the six-value ramp, whose index 0 is a0 itself.
        WriteAlphaBlock(static_cast<uint8_t>(hi), static_cast<uint8_t>(lo), 0, out);
        return;
    }
    // Eight-value ramp between the block's extremes (a0 > a1).
    uint64_t indices = 0;
    uint32_t error = AssignAlpha(rgba, validMask, static_cast<uint8_t>(hi), static_cast<uint8_t>(lo), indices);
    uint8_t best0 = static_cast<uint8_t>(hi), best1 = static_cast<uint8_t>(lo);
    if (quality > 0 && error > 0 && (lo == 0 || hi == 255)) {
        // Six-value ramp over the values strictly between 0 and 255; those two come exact.
        if (innerLo > innerHi) innerLo = innerHi = lo == 0 ? 0 : 255;
        uint64_t sixIndices = 0;
        const uint32_t sixError = AssignAlpha(rgba, validMask, static_cast<uint8_t>(innerLo),
                                              static_cast<uint8_t>(innerHi), sixIndices);
        if (sixError < error) {
            error = sixError, indices = sixIndices;
            best0 = static_cast<uint8_t>(innerLo), best1 = static_cast<uint8_t>(innerHi);
        }
    }
    WriteAlphaBlock(best0, best1, indices, out);
}

}  // namespace zg::dxt::detail

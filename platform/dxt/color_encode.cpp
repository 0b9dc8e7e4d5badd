// DXT colour block encoder: principal-axis endpoints refined by least squares over the index
// assignment, in four-colour and (where allowed) three-colour mode, keeping the lowest error.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dxt/dxt_internal.h"

namespace zg::dxt::detail {

namespace {

uint16_t Pack565(float r, float g, float b) {
    const int ri = std::clamp(static_cast<int>(std::lround(r * 31.0f / 255.0f)), 0, 31);
    const int gi = std::clamp(static_cast<int>(std::lround(g * 63.0f / 255.0f)), 0, 63);
    const int bi = std::clamp(static_cast<int>(std::lround(b * 31.0f / 255.0f)), 0, 31);
    return static_cast<uint16_t>(ri << 11 | gi << 5 | bi);
}

struct Candidate {
    uint16_t c0 = 0, c1 = 0;
    uint32_t indices = 0;
    uint32_t error = UINT32_MAX;
};

// The palette the decoder will build for the endpoints in the given mode.
void Palette(uint16_t c0, uint16_t c1, bool threeColor, int palette[4][3]) {
    uint8_t e0[3], e1[3];
    Expand565(c0, e0);
    Expand565(c1, e1);
    for (int ch = 0; ch < 3; ++ch) {
        palette[0][ch] = e0[ch];
        palette[1][ch] = e1[ch];
        if (threeColor) {
            palette[2][ch] = (e0[ch] + e1[ch] + 1) / 2;
            palette[3][ch] = 0;
        } else {
            palette[2][ch] = (2 * e0[ch] + e1[ch] + 1) / 3;
            palette[3][ch] = (e0[ch] + 2 * e1[ch] + 1) / 3;
        }
    }
}

// Assigns every opaque texel its nearest palette entry (index 3 excluded in three-colour mode).
Candidate Evaluate(const uint8_t rgba[64], uint16_t opaqueMask, uint16_t c0, uint16_t c1, bool threeColor) {
    int palette[4][3];
    Palette(c0, c1, threeColor, palette);
    const int entries = threeColor ? 3 : 4;
    Candidate c{c0, c1, 0, 0};
    for (int i = 0; i < 16; ++i) {
        if (!(opaqueMask >> i & 1)) continue;
        int best = 0, bestError = 1 << 30;
        for (int k = 0; k < entries; ++k) {
            const int dr = rgba[4 * i] - palette[k][0], dg = rgba[4 * i + 1] - palette[k][1],
                      db = rgba[4 * i + 2] - palette[k][2];
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestError) bestError = d, best = k;
        }
        c.error += static_cast<uint32_t>(bestError);
        c.indices |= static_cast<uint32_t>(best) << (2 * i);
    }
    return c;
}

// Least-squares endpoints for a fixed assignment, given each index's weight on endpoint 0.
bool SolveEndpoints(const uint8_t rgba[64], uint16_t opaqueMask, uint32_t indices, const float weights[4],
                    float e0[3], float e1[3]) {
    float aa = 0, bb = 0, ab = 0, ax[3] = {}, bx[3] = {};
    for (int i = 0; i < 16; ++i) {
        if (!(opaqueMask >> i & 1)) continue;
        const int k = indices >> (2 * i) & 3;
        const float a = weights[k], b = 1.0f - a;
        aa += a * a, bb += b * b, ab += a * b;
        for (int ch = 0; ch < 3; ++ch) ax[ch] += a * rgba[4 * i + ch], bx[ch] += b * rgba[4 * i + ch];
    }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f) return false;
    for (int ch = 0; ch < 3; ++ch) {
        e0[ch] = std::clamp((ax[ch] * bb - bx[ch] * ab) / det, 0.0f, 255.0f);
        e1[ch] = std::clamp((bx[ch] * aa - ax[ch] * ab) / det, 0.0f, 255.0f);
    }
    return true;
}

// Principal axis of the opaque texels by power iteration; endpoints at the extreme projections.
// Also reports the texels at both extremes.
void AxisEndpoints(const uint8_t rgba[64], uint16_t opaqueMask, float e0[3], float e1[3], int* hiTexel,
                   int* loTexel) {
    float mean[3] = {}, n = 0;
    for (int i = 0; i < 16; ++i)
        if (opaqueMask >> i & 1) {
            for (int ch = 0; ch < 3; ++ch) mean[ch] += rgba[4 * i + ch];
            n += 1;
        }
    for (float& m : mean) m /= n;
    float cov[6] = {};
    for (int i = 0; i < 16; ++i) {
        if (!(opaqueMask >> i & 1)) continue;
        const float r = rgba[4 * i] - mean[0], g = rgba[4 * i + 1] - mean[1], b = rgba[4 * i + 2] - mean[2];
        cov[0] += r * r, cov[1] += r * g, cov[2] += r * b, cov[3] += g * g, cov[4] += g * b, cov[5] += b * b;
    }
    // Start from the covariance column of the widest channel: never orthogonal to the main axis.
    const int widest = cov[0] >= cov[3] && cov[0] >= cov[5] ? 0 : cov[3] >= cov[5] ? 1 : 2;
    const float columns[3][3] = {{cov[0], cov[1], cov[2]}, {cov[1], cov[3], cov[4]}, {cov[2], cov[4], cov[5]}};
    float axis[3] = {columns[widest][0], columns[widest][1], columns[widest][2]};
    for (int iter = 0; iter < 8; ++iter) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float len = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
        if (len < 1e-12f) break;
        axis[0] = x / len, axis[1] = y / len, axis[2] = z / len;
    }
    const float len2 = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    if (len2 < 1e-12f) {  // one colour
        for (int ch = 0; ch < 3; ++ch) e0[ch] = e1[ch] = mean[ch];
        return;
    }
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < 16; ++i) {
        if (!(opaqueMask >> i & 1)) continue;
        const float t = (rgba[4 * i] - mean[0]) * axis[0] + (rgba[4 * i + 1] - mean[1]) * axis[1] +
                        (rgba[4 * i + 2] - mean[2]) * axis[2];
        if (t > hi) hi = t, *hiTexel = i;
        if (t < lo) lo = t, *loTexel = i;
    }
    for (int ch = 0; ch < 3; ++ch) {
        e0[ch] = std::clamp(mean[ch] + axis[ch] * hi / len2, 0.0f, 255.0f);
        e1[ch] = std::clamp(mean[ch] + axis[ch] * lo / len2, 0.0f, 255.0f);
    }
}

uint16_t Pack565Texel(const uint8_t* p) { return Pack565(p[0], p[1], p[2]); }

// Greedy search over the 5:6:5 neighbours of both endpoints: one step in one channel at a time.
void RefineNeighbours(const uint8_t rgba[64], uint16_t opaqueMask, bool threeColor, int passes, Candidate& best) {
    static const int kShift[3] = {11, 5, 0}, kMax[3] = {31, 63, 31};
    for (int pass = 0; pass < passes && best.error > 0; ++pass) {
        bool improved = false;
        for (int endpoint = 0; endpoint < 2; ++endpoint) {
            for (int ch = 0; ch < 3; ++ch) {
                for (int step : {-1, 1}) {
                    uint16_t c[2] = {best.c0, best.c1};
                    const int v = (c[endpoint] >> kShift[ch] & kMax[ch]) + step;
                    if (v < 0 || v > kMax[ch]) continue;
                    c[endpoint] = static_cast<uint16_t>((c[endpoint] & ~(kMax[ch] << kShift[ch])) | v << kShift[ch]);
                    const Candidate next = Evaluate(rgba, opaqueMask, c[0], c[1], threeColor);
                    if (next.error < best.error) best = next, improved = true;
                }
            }
        }
        if (!improved) break;
    }
}

// Refines endpoints of one mode by alternating assignment and least squares.
Candidate FitMode(const uint8_t rgba[64], uint16_t opaqueMask, bool threeColor, int iterations) {
    static const float kFour[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    static const float kThree[4] = {1.0f, 0.0f, 0.5f, 0.0f};
    float e0[3], e1[3];
    int hiTexel = 0, loTexel = 0;
    for (int i = 0; i < 16; ++i)
        if (opaqueMask >> i & 1) hiTexel = loTexel = i;
    AxisEndpoints(rgba, opaqueMask, e0, e1, &hiTexel, &loTexel);
    Candidate best = Evaluate(rgba, opaqueMask, Pack565(e0[0], e0[1], e0[2]), Pack565(e1[0], e1[1], e1[2]), threeColor);
    // The extreme texels themselves are a second start.
    const Candidate texels = Evaluate(rgba, opaqueMask, Pack565Texel(rgba + 4 * hiTexel),
                                      Pack565Texel(rgba + 4 * loTexel), threeColor);
    if (texels.error < best.error) best = texels;
    for (int iter = 0; iter < iterations && best.error > 0; ++iter) {
        if (!SolveEndpoints(rgba, opaqueMask, best.indices, threeColor ? kThree : kFour, e0, e1)) break;
        const Candidate next =
            Evaluate(rgba, opaqueMask, Pack565(e0[0], e0[1], e0[2]), Pack565(e1[0], e1[1], e1[2]), threeColor);
        if (next.error >= best.error) break;
        best = next;
    }
    RefineNeighbours(rgba, opaqueMask, threeColor, iterations, best);
    return best;
}

// Puts the block in the order its mode needs: c0 > c1 for four colours, c0 <= c1 for three.
void Order(Candidate& c, bool threeColor, uint16_t opaqueMask) {
    if (threeColor) {
        if (c.c0 > c.c1) {
            std::swap(c.c0, c.c1);
            uint32_t swapped = 0;
            for (int i = 0; i < 16; ++i) {
                const uint32_t k = c.indices >> (2 * i) & 3;
                swapped |= (k < 2 ? k ^ 1 : k) << (2 * i);
            }
            c.indices = swapped;
        }
        return;
    }
    if (c.c0 < c.c1) {
        std::swap(c.c0, c.c1);
        c.indices ^= 0x55555555u;  // 0<->1, 2<->3
    } else if (c.c0 == c.c1) {
        c.indices = 0;  // every index would decode to c0
    }
    (void)opaqueMask;
}

}  // namespace

void EncodeColorBlock(const uint8_t rgba[64], const ColorEncodeParams& params, uint8_t out[8]) {
    const bool hasTransparent = params.transparentMask != 0 && !params.fourColorOnly;
    const uint16_t opaqueMask = static_cast<uint16_t>(params.validMask & ~(hasTransparent ? params.transparentMask : 0));
    Candidate best;
    if (opaqueMask == 0) {
        // Nothing to show: all texels transparent (index 3 of a three-colour block) or none valid.
        best.c0 = best.c1 = 0;
        best.indices = hasTransparent ? 0xFFFFFFFFu : 0;
        WriteLE16(out, best.c0);
        WriteLE16(out + 2, best.c1);
        WriteLE32(out + 4, best.indices);
        return;
    }
    const int iterations = params.quality == 0 ? 1 : params.quality == 1 ? 4 : 8;
    bool threeColor = hasTransparent;
    best = FitMode(rgba, opaqueMask, threeColor, iterations);
    if (!hasTransparent && !params.fourColorOnly && best.error > 0 && params.quality > 0) {
        const Candidate three = FitMode(rgba, opaqueMask, true, iterations);
        if (three.error < best.error) best = three, threeColor = true;
    }
    Order(best, threeColor, opaqueMask);
    if (hasTransparent) {
        for (int i = 0; i < 16; ++i)
            if (params.transparentMask >> i & 1) best.indices |= 3u << (2 * i);
    }
    WriteLE16(out, best.c0);
    WriteLE16(out + 2, best.c1);
    WriteLE32(out + 4, best.indices);
}

}  // namespace zg::dxt::detail

// DXT colour block encoder.
//
// Blocks of one colour take the best endpoint pair from tables built once. Other blocks start
// from the extremes of the texels along their principal axis and then alternate two exact
// steps: every texel takes its nearest palette entry (an SSE2 kernel that also sums the error
// and the moments of the assignment), and, with those indices fixed, each channel takes the
// quantised endpoint pair of least error around its least-squares solution. Nearly flat blocks
// also start from the best single-colour fit of their mean.
// Blocks that stay hard then get two more chances: a search over orderings (texels sorted
// along the endpoint line, split into four runs; splits near the current one are scored from
// prefix sums) and a three-colour fit, which wins where its exact midpoint fits better.
// Quality 0 refits once and stops there; quality 2 tries wider splits and quantised pairs and
// ends with a greedy walk over the 5:6:5 neighbours of both endpoints.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/dxt/dxt_internal.h"

namespace zg::dxt::detail {

namespace {

constexpr int kShift[3] = {11, 5, 0};
constexpr int kMaxValue[3] = {31, 63, 31};

inline int ExpandChannel(int ch, int v) { return ch == 1 ? (v << 2 | v >> 4) : (v << 3 | v >> 2); }
inline int ChannelOf(uint16_t c, int ch) { return c >> kShift[ch] & kMaxValue[ch]; }
inline uint16_t Pack(const int v[3]) { return static_cast<uint16_t>(v[0] << 11 | v[1] << 5 | v[2]); }

// Palette value between expanded endpoints a and b for index k in the given mode.
inline int Interpolate(int a, int b, int k, bool threeColor) {
    switch (k) {
    case 0: return a;
    case 1: return b;
    case 2: return threeColor ? (a + b + 1) / 2 : (2 * a + b + 1) / 3;
    default: return threeColor ? 0 : (a + 2 * b + 1) / 3;
    }
}

// Best endpoint pair for a single 8-bit value, per channel width and mode.
struct SingleColorFit {
    uint8_t a, b;  // quantised endpoints
    uint8_t error; // absolute difference of the reproduced value
};

struct SingleColorTables {
    // [mode: 0 four-colour (index 2), 1 three-colour (index 2)][channel width: 0 five bits, 1 six][value]
    SingleColorFit fit[2][2][256];
    // Nearest quantised value of each 8-bit value [channel width][value].
    uint8_t nearest[2][256];

    SingleColorTables() {
        for (int wide = 0; wide < 2; ++wide)
            for (int v = 0; v < 256; ++v) {
                const int ch = wide ? 1 : 0;
                int best = 0;
                for (int q = 1; q <= kMaxValue[ch]; ++q)
                    if (std::abs(ExpandChannel(ch, q) - v) < std::abs(ExpandChannel(ch, best) - v)) best = q;
                nearest[wide][v] = static_cast<uint8_t>(best);
            }
        for (int mode = 0; mode < 2; ++mode)
            for (int wide = 0; wide < 2; ++wide) {
                const int ch = wide ? 1 : 0, top = kMaxValue[ch];
                for (int v = 0; v < 256; ++v) {
                    SingleColorFit best{0, 0, 255};
                    for (int a = 0; a <= top; ++a)
                        for (int b = 0; b <= top; ++b) {
                            const int value = Interpolate(ExpandChannel(ch, a), ExpandChannel(ch, b), 2, mode == 1);
                            const int error = std::abs(value - v);
                            if (error < best.error) best = {uint8_t(a), uint8_t(b), uint8_t(error)};
                        }
                    fit[mode][wide][v] = best;
                }
            }
    }
};

const SingleColorTables& Tables() {
    static const SingleColorTables tables;
    return tables;
}

// One block's texels, laid out for the SSE2 kernel and for the scalar sums.
struct BlockTexels {
    __m128i rg[4];    // (r, g) as int16 pairs, four texels per register
    __m128i b[4];     // (b, 0) as int16 pairs
    __m128i keep[4];  // all ones in the 32-bit lanes of texels that count
    const uint8_t* rgba = nullptr;
    int total[3] = {};  // per-channel sums of the counted texels
    uint16_t mask = 0;
    int count = 0;
};

inline int HorizontalSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

inline __m128i LaneMask(unsigned bits) {
    return _mm_set_epi32(bits & 8 ? -1 : 0, bits & 4 ? -1 : 0, bits & 2 ? -1 : 0, bits & 1 ? -1 : 0);
}

void LoadTexels(const uint8_t rgba[64], uint16_t mask, BlockTexels& t) {
    const __m128i low8 = _mm_set1_epi32(0xFF), green = _mm_set1_epi32(0xFF0000), low16 = _mm_set1_epi32(0xFFFF);
    __m128i sumRG = _mm_setzero_si128(), sumB = _mm_setzero_si128();
    for (int j = 0; j < 4; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16 * j));
        t.rg[j] = _mm_or_si128(_mm_and_si128(v, low8), _mm_and_si128(_mm_slli_epi32(v, 8), green));
        t.b[j] = _mm_and_si128(_mm_srli_epi32(v, 16), low8);
        t.keep[j] = mask == 0xFFFF ? _mm_set1_epi32(-1) : LaneMask(mask >> (4 * j) & 15);
        sumRG = _mm_add_epi32(sumRG, _mm_and_si128(t.rg[j], t.keep[j]));
        sumB = _mm_add_epi32(sumB, _mm_and_si128(t.b[j], t.keep[j]));
    }
    t.total[0] = HorizontalSum(_mm_and_si128(sumRG, low16));
    t.total[1] = HorizontalSum(_mm_srli_epi32(sumRG, 16));
    t.total[2] = HorizontalSum(sumB);
    t.rgba = rgba;
    t.mask = mask;
    t.count = __builtin_popcount(mask);
}

struct Fit {
    uint16_t c0 = 0, c1 = 0;
    uint32_t error = UINT32_MAX;
    alignas(16) uint8_t index[16] = {};
    // Moments of the assignment for the least-squares refit. Each texel's weight on c0 is
    // w / scale (scale 3 in four-colour mode, 2 in three-colour mode).
    int sumW = 0, sumW2 = 0, sumWX[3] = {};
};

// Gives every counted texel its nearest palette entry, sums the squared RGB error and
// gathers the moments the least-squares refit needs.
Fit Evaluate(const BlockTexels& t, uint16_t c0, uint16_t c1, bool threeColor) {
    int pal[4][3];
    for (int ch = 0; ch < 3; ++ch) {
        const int a = ExpandChannel(ch, ChannelOf(c0, ch)), b = ExpandChannel(ch, ChannelOf(c1, ch));
        for (int k = 0; k < 4; ++k) pal[k][ch] = Interpolate(a, b, k, threeColor);
    }
    static const int kWeight[2][4] = {{3, 0, 2, 1}, {2, 0, 1, 0}};
    const int* weights = kWeight[threeColor];
    const int entries = threeColor ? 3 : 4;
    __m128i best[4], index[4], weight[4];
    for (int k = 0; k < entries; ++k) {
        const __m128i prg = _mm_set1_epi32(pal[k][0] | pal[k][1] << 16);
        const __m128i pb = _mm_set1_epi32(pal[k][2]);
        const __m128i kk = _mm_set1_epi32(k), wk = _mm_set1_epi32(weights[k]);
        for (int j = 0; j < 4; ++j) {
            const __m128i drg = _mm_sub_epi16(t.rg[j], prg);
            const __m128i db = _mm_sub_epi16(t.b[j], pb);
            const __m128i d = _mm_add_epi32(_mm_madd_epi16(drg, drg), _mm_madd_epi16(db, db));
            if (k == 0) {
                best[j] = d, index[j] = kk, weight[j] = wk;
            } else {
                const __m128i closer = _mm_cmplt_epi32(d, best[j]);
                best[j] = _mm_or_si128(_mm_and_si128(closer, d), _mm_andnot_si128(closer, best[j]));
                index[j] = _mm_or_si128(_mm_and_si128(closer, kk), _mm_andnot_si128(closer, index[j]));
                weight[j] = _mm_or_si128(_mm_and_si128(closer, wk), _mm_andnot_si128(closer, weight[j]));
            }
        }
    }
    __m128i error = _mm_setzero_si128(), w = _mm_setzero_si128(), w2 = _mm_setzero_si128();
    __m128i wrg = _mm_setzero_si128(), wb = _mm_setzero_si128();
    for (int j = 0; j < 4; ++j) {
        const __m128i wj = _mm_and_si128(weight[j], t.keep[j]);
        error = _mm_add_epi32(error, _mm_and_si128(best[j], t.keep[j]));
        w = _mm_add_epi32(w, wj);
        w2 = _mm_add_epi32(w2, _mm_mullo_epi16(wj, wj));
        wrg = _mm_add_epi16(wrg, _mm_mullo_epi16(t.rg[j], _mm_or_si128(wj, _mm_slli_epi32(wj, 16))));
        wb = _mm_add_epi32(wb, _mm_mullo_epi16(t.b[j], wj));
    }
    Fit fit;
    fit.c0 = c0, fit.c1 = c1;
    fit.error = static_cast<uint32_t>(HorizontalSum(error));
    fit.sumW = HorizontalSum(w);
    fit.sumW2 = HorizontalSum(w2);
    fit.sumWX[0] = HorizontalSum(_mm_and_si128(wrg, _mm_set1_epi32(0xFFFF)));
    fit.sumWX[1] = HorizontalSum(_mm_srli_epi32(wrg, 16));
    fit.sumWX[2] = HorizontalSum(wb);
    const __m128i lo = _mm_packs_epi32(index[0], index[1]), hi = _mm_packs_epi32(index[2], index[3]);
    _mm_store_si128(reinterpret_cast<__m128i*>(fit.index), _mm_packus_epi16(lo, hi));
    return fit;
}

// Per-index texel count and per-channel sums for a fixed assignment.
struct Clusters {
    int n[4] = {};
    int sum[3][4] = {};
};

Clusters Gather(const BlockTexels& t, const Fit& fit) {
    Clusters c;
    for (int i = 0; i < 16; ++i) {
        if (!(t.mask >> i & 1)) continue;
        const int k = fit.index[i];
        ++c.n[k];
        for (int ch = 0; ch < 3; ++ch) c.sum[ch][k] += t.rgba[4 * i + ch];
    }
    return c;
}

// With the assignment fixed, picks each channel's quantised endpoints of least error within
// `reach` steps of the least-squares solution. Returns false when the assignment cannot
// determine two endpoints (all texels on one index).
bool RefitEndpoints(const Clusters& c, bool threeColor, int reach, uint16_t& c0, uint16_t& c1) {
    static const float kFourWeights[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    static const float kThreeWeights[4] = {1.0f, 0.0f, 0.5f, 0.0f};
    const float* w = threeColor ? kThreeWeights : kFourWeights;
    const int entries = threeColor ? 3 : 4;
    float aa = 0, ab = 0, bb = 0;
    for (int k = 0; k < entries; ++k) {
        aa += c.n[k] * w[k] * w[k];
        ab += c.n[k] * w[k] * (1 - w[k]);
        bb += c.n[k] * (1 - w[k]) * (1 - w[k]);
    }
    const float det = aa * bb - ab * ab;
    if (det < 1e-3f) return false;
    int q0[3], q1[3];
    for (int ch = 0; ch < 3; ++ch) {
        float ax = 0, bx = 0;
        for (int k = 0; k < entries; ++k) ax += w[k] * c.sum[ch][k], bx += (1 - w[k]) * c.sum[ch][k];
        const float e0 = std::clamp((ax * bb - bx * ab) / det, 0.0f, 255.0f);
        const float e1 = std::clamp((bx * aa - ax * ab) / det, 0.0f, 255.0f);
        const int top = kMaxValue[ch];
        const int base0 = static_cast<int>(e0 * top / 255.0f), base1 = static_cast<int>(e1 * top / 255.0f);
        // Error of this channel up to a constant: sum over indices of n*p^2 - 2*p*sum.
        long best = LONG_MAX;
        for (int a = std::max(0, base0 - reach + 1); a <= std::min(top, base0 + reach); ++a) {
            const int ea = ExpandChannel(ch, a);
            for (int b = std::max(0, base1 - reach + 1); b <= std::min(top, base1 + reach); ++b) {
                const int eb = ExpandChannel(ch, b);
                long error = 0;
                for (int k = 0; k < entries; ++k) {
                    const int p = Interpolate(ea, eb, k, threeColor);
                    error += static_cast<long>(c.n[k]) * p * p - 2L * p * c.sum[ch][k];
                }
                if (error < best) best = error, q0[ch] = a, q1[ch] = b;
            }
        }
    }
    c0 = Pack(q0), c1 = Pack(q1);
    return true;
}

// The quick refit: least squares from the moments of the assignment, then per channel the
// quantised pair (floor or ceiling of each endpoint) of least error, the palette taken as the
// exact linear mix. Returns false when the assignment cannot determine two endpoints.
bool RefitFromMoments(const BlockTexels& t, const Fit& fit, bool threeColor, uint16_t& c0, uint16_t& c1) {
    const float scale = threeColor ? 2.0f : 3.0f;
    const float sw = fit.sumW / scale, sw2 = fit.sumW2 / (scale * scale);
    const float aa = sw2, ab = sw - sw2, bb = t.count - 2 * sw + sw2;
    const float det = aa * bb - ab * ab;
    if (det < 1e-3f) return false;
    const float inv = 1.0f / det;
    int q0[3], q1[3];
    for (int ch = 0; ch < 3; ++ch) {
        const float ax = fit.sumWX[ch] / scale, bx = t.total[ch] - ax;
        const float e0 = std::clamp((ax * bb - bx * ab) * inv, 0.0f, 255.0f);
        const float e1 = std::clamp((bx * aa - ax * ab) * inv, 0.0f, 255.0f);
        const int top = kMaxValue[ch];
        const float toLevels = top / 255.0f;
        const int base0 = std::min(static_cast<int>(e0 * toLevels), top - 1);
        const int base1 = std::min(static_cast<int>(e1 * toLevels), top - 1);
        // The four pairs in one register: (a0,b0) (a0,b1) (a1,b0) (a1,b1).
        const float a0 = static_cast<float>(ExpandChannel(ch, base0)), a1 = static_cast<float>(ExpandChannel(ch, base0 + 1));
        const float b0 = static_cast<float>(ExpandChannel(ch, base1)), b1 = static_cast<float>(ExpandChannel(ch, base1 + 1));
        const __m128 ea = _mm_setr_ps(a0, a0, a1, a1), eb = _mm_setr_ps(b0, b1, b0, b1);
        const __m128 inner = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(ea, _mm_set1_ps(aa)), _mm_mul_ps(eb, _mm_set1_ps(2 * ab))),
                                        _mm_set1_ps(2 * ax));
        const __m128 error = _mm_add_ps(_mm_mul_ps(ea, inner),
                                        _mm_mul_ps(eb, _mm_sub_ps(_mm_mul_ps(eb, _mm_set1_ps(bb)), _mm_set1_ps(2 * bx))));
        __m128 least = _mm_min_ps(error, _mm_shuffle_ps(error, error, _MM_SHUFFLE(2, 3, 0, 1)));
        least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(1, 0, 3, 2)));
        const int pick = __builtin_ctz(static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(error, least))) | 16u) & 3;
        q0[ch] = base0 + (pick >> 1), q1[ch] = base1 + (pick & 1);
    }
    c0 = Pack(q0), c1 = Pack(q1);
    return true;
}

// Nearest 5:6:5 colour of a float RGB triple.
uint16_t Quantize(const float e[3]) {
    const SingleColorTables& tables = Tables();
    int q[3];
    for (int ch = 0; ch < 3; ++ch) q[ch] = tables.nearest[ch == 1][static_cast<int>(e[ch] + 0.5f)];
    return Pack(q);
}

// Endpoints at the extremes of the counted texels along their principal axis.
void AxisEndpoints(const BlockTexels& t, uint16_t& c0, uint16_t& c1) {
    // Second moments in integers: each madd multiplies one channel pair per texel.
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    __m128i rr = _mm_setzero_si128(), rg = rr, rb = rr, gg = rr, gb = rr, bb = rr;
    for (int j = 0; j < 4; ++j) {
        const __m128i r = _mm_and_si128(_mm_and_si128(t.rg[j], low16), t.keep[j]);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(t.rg[j], 16), t.keep[j]);
        const __m128i b = _mm_and_si128(t.b[j], t.keep[j]);
        rr = _mm_add_epi32(rr, _mm_madd_epi16(r, r)), rg = _mm_add_epi32(rg, _mm_madd_epi16(r, g));
        rb = _mm_add_epi32(rb, _mm_madd_epi16(r, b)), gg = _mm_add_epi32(gg, _mm_madd_epi16(g, g));
        gb = _mm_add_epi32(gb, _mm_madd_epi16(g, b)), bb = _mm_add_epi32(bb, _mm_madd_epi16(b, b));
    }
    const float n = static_cast<float>(t.count);
    const float mean[3] = {t.total[0] / n, t.total[1] / n, t.total[2] / n};
    const float cov[6] = {HorizontalSum(rr) - mean[0] * t.total[0], HorizontalSum(rg) - mean[0] * t.total[1],
                          HorizontalSum(rb) - mean[0] * t.total[2], HorizontalSum(gg) - mean[1] * t.total[1],
                          HorizontalSum(gb) - mean[1] * t.total[2], HorizontalSum(bb) - mean[2] * t.total[2]};
    // Power iteration from the covariance column of the widest channel, which is never
    // orthogonal to the principal axis.
    const int widest = cov[0] >= cov[3] && cov[0] >= cov[5] ? 0 : cov[3] >= cov[5] ? 1 : 2;
    const float columns[3][3] = {{cov[0], cov[1], cov[2]}, {cov[1], cov[3], cov[4]}, {cov[2], cov[4], cov[5]}};
    float axis[3] = {columns[widest][0], columns[widest][1], columns[widest][2]};
    // Unnormalised steps: from a column of at most about 1e6, three stay far inside float range.
    for (int iter = 0; iter < 3; ++iter) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        axis[0] = x, axis[1] = y, axis[2] = z;
    }
    const float top = std::max({std::fabs(axis[0]), std::fabs(axis[1]), std::fabs(axis[2])});
    if (!(top > 1e-20f) || cov[0] + cov[3] + cov[5] < 1e-3f) {
        c0 = c1 = Quantize(mean);
        return;
    }
    // Projections in integers: the axis scaled so its largest component is 256.
    const float unit = 256.0f / top;
    const int ax = _mm_cvtss_si32(_mm_set_ss(axis[0] * unit)), ay = _mm_cvtss_si32(_mm_set_ss(axis[1] * unit)),
              az = _mm_cvtss_si32(_mm_set_ss(axis[2] * unit));
    const __m128i axy = _mm_set1_epi32((ax & 0xFFFF) | ay << 16), az0 = _mm_set1_epi32(az & 0xFFFF);
    __m128i lo = _mm_set1_epi32(INT32_MAX), hi = _mm_set1_epi32(INT32_MIN);
    for (int j = 0; j < 4; ++j) {
        const __m128i p = _mm_add_epi32(_mm_madd_epi16(t.rg[j], axy), _mm_madd_epi16(t.b[j], az0));
        const __m128i pLo = _mm_or_si128(_mm_and_si128(t.keep[j], p), _mm_andnot_si128(t.keep[j], lo));
        const __m128i pHi = _mm_or_si128(_mm_and_si128(t.keep[j], p), _mm_andnot_si128(t.keep[j], hi));
        const __m128i less = _mm_cmplt_epi32(pLo, lo), more = _mm_cmpgt_epi32(pHi, hi);
        lo = _mm_or_si128(_mm_and_si128(less, pLo), _mm_andnot_si128(less, lo));
        hi = _mm_or_si128(_mm_and_si128(more, pHi), _mm_andnot_si128(more, hi));
    }
    alignas(16) int los[4], his[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(los), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(his), hi);
    const int minP = std::min({los[0], los[1], los[2], los[3]}), maxP = std::max({his[0], his[1], his[2], his[3]});
    const float meanP = mean[0] * ax + mean[1] * ay + mean[2] * az;
    const float axisLen2 = static_cast<float>(ax * ax + ay * ay + az * az);
    const float toHigh = (maxP - meanP) / axisLen2, toLow = (minP - meanP) / axisLen2;
    float e0[3], e1[3];
    for (int ch = 0; ch < 3; ++ch) {
        const float a = static_cast<float>(ch == 0 ? ax : ch == 1 ? ay : az);
        e0[ch] = std::clamp(mean[ch] + a * toHigh, 0.0f, 255.0f);
        e1[ch] = std::clamp(mean[ch] + a * toLow, 0.0f, 255.0f);
    }
    c0 = Quantize(e0), c1 = Quantize(e1);
}

// Search over orderings: the counted texels sorted along the line between the endpoints are
// split into four runs (c1, 1/3, 2/3, c0). Splits near the current one are scored from prefix
// sums: least-squares endpoints, rounded to 5:6:5, and the error of the split with them. The
// best split's endpoints are then evaluated exactly. With `greedySteps` > 0 the search moves
// one boundary by one texel per step, keeping the best move; otherwise it tries every split
// within `radius` texels of the current boundaries.
void ClusterSearch(const BlockTexels& t, int greedySteps, int radius, Fit& best) {
    // Unique sort keys: projection on c0 - c1, times 16, plus the texel number.
    int d[3];
    for (int ch = 0; ch < 3; ++ch)
        d[ch] = ExpandChannel(ch, ChannelOf(best.c0, ch)) - ExpandChannel(ch, ChannelOf(best.c1, ch));
    const __m128i dxy = _mm_set1_epi32((d[0] & 0xFFFF) | d[1] << 16), dz = _mm_set1_epi32(d[2] & 0xFFFF);
    __m128i key[4];
    for (int j = 0; j < 4; ++j) {
        const __m128i p = _mm_add_epi32(_mm_madd_epi16(t.rg[j], dxy), _mm_madd_epi16(t.b[j], dz));
        const __m128i unique = _mm_add_epi32(_mm_slli_epi32(p, 4), _mm_setr_epi32(4 * j, 4 * j + 1, 4 * j + 2, 4 * j + 3));
        key[j] = _mm_or_si128(_mm_and_si128(t.keep[j], unique), _mm_andnot_si128(t.keep[j], _mm_set1_epi32(INT32_MAX)));
    }
    alignas(16) int keys[16];
    for (int j = 0; j < 4; ++j) _mm_store_si128(reinterpret_cast<__m128i*>(keys + 4 * j), key[j]);
    // Rank of each texel = number of smaller keys; texels that do not count rank last.
    int order[16];
    for (int i = 0; i < 16; ++i) {
        if (!(t.mask >> i & 1)) continue;
        const __m128i ki = _mm_set1_epi32(keys[i]);
        __m128i smaller = _mm_setzero_si128();
        for (int j = 0; j < 4; ++j) smaller = _mm_sub_epi32(smaller, _mm_cmpgt_epi32(ki, key[j]));
        order[HorizontalSum(smaller)] = i;
    }
    const int n = t.count;
    alignas(16) float prefix[17][4];
    _mm_store_ps(prefix[0], _mm_setzero_ps());
    for (int r = 0; r < n; ++r) {
        const uint8_t* x = t.rgba + 4 * order[r];
        _mm_store_ps(prefix[r + 1], _mm_add_ps(_mm_load_ps(prefix[r]), _mm_setr_ps(x[0], x[1], x[2], 0.0f)));
    }
    // Current split: run lengths on indices 1, 3, 2, 0.
    int runs[4] = {};
    static const int kRunOf[4] = {3, 0, 2, 1};
    for (int i = 0; i < 16; ++i) runs[kRunOf[best.index[i]]] += t.mask >> i & 1;
    const int s1 = runs[0], s2 = runs[0] + runs[1], s3 = runs[0] + runs[1] + runs[2];

    const __m128 toLevels = _mm_setr_ps(31.0f / 255, 63.0f / 255, 31.0f / 255, 0.0f);
    const __m128 toValues = _mm_setr_ps(255.0f / 31, 255.0f / 63, 255.0f / 31, 0.0f);
    const __m128 zero = _mm_setzero_ps(), full = _mm_set1_ps(255.0f);
    const __m128 total = _mm_load_ps(prefix[n]);
    // Predicted error of the split at i <= j <= k (up to a constant); the rounded endpoint
    // levels come back in qa and qb.
    auto predict = [&](int i, int j, int k, __m128i& qa, __m128i& qb) {
        const float n1 = static_cast<float>(i), n3 = static_cast<float>(j - i), n2 = static_cast<float>(k - j),
                    n0 = static_cast<float>(n - k);
        const float aa = n0 + n2 * (4.0f / 9) + n3 * (1.0f / 9), bb = n1 + n3 * (4.0f / 9) + n2 * (1.0f / 9);
        const float ab = (n2 + n3) * (2.0f / 9);
        const float det = aa * bb - ab * ab;
        if (det < 1e-3f) return 1e30f;
        const __m128 pi = _mm_load_ps(prefix[i]), pj = _mm_load_ps(prefix[j]), pk = _mm_load_ps(prefix[k]);
        const __m128 S1 = pi, S3 = _mm_sub_ps(pj, pi), S2 = _mm_sub_ps(pk, pj), S0 = _mm_sub_ps(total, pk);
        const __m128 third = _mm_set1_ps(1.0f / 3), twoThirds = _mm_set1_ps(2.0f / 3);
        const __m128 ax = _mm_add_ps(S0, _mm_add_ps(_mm_mul_ps(S2, twoThirds), _mm_mul_ps(S3, third)));
        const __m128 bx = _mm_add_ps(S1, _mm_add_ps(_mm_mul_ps(S3, twoThirds), _mm_mul_ps(S2, third)));
        const __m128 inv = _mm_set1_ps(1.0f / det), vaa = _mm_set1_ps(aa), vbb = _mm_set1_ps(bb), vab = _mm_set1_ps(ab);
        const __m128 a = _mm_min_ps(full, _mm_max_ps(zero, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(ax, vbb), _mm_mul_ps(bx, vab)), inv)));
        const __m128 b = _mm_min_ps(full, _mm_max_ps(zero, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(bx, vaa), _mm_mul_ps(ax, vab)), inv)));
        qa = _mm_cvtps_epi32(_mm_mul_ps(a, toLevels));
        qb = _mm_cvtps_epi32(_mm_mul_ps(b, toLevels));
        // Bit replication of 5 and 6 bits equals rounding level * 255 / max.
        const __m128 A = _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(qa), toValues)));
        const __m128 B = _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(qb), toValues)));
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 inner = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(A, vaa), _mm_mul_ps(_mm_mul_ps(two, B), vab)), _mm_mul_ps(two, ax));
        __m128 e = _mm_add_ps(_mm_mul_ps(A, inner), _mm_mul_ps(B, _mm_sub_ps(_mm_mul_ps(B, vbb), _mm_mul_ps(two, bx))));
        e = _mm_add_ps(e, _mm_movehl_ps(e, e));
        e = _mm_add_ss(e, _mm_shuffle_ps(e, e, 1));
        return _mm_cvtss_f32(e);
    };
    __m128i bestA = _mm_setzero_si128(), bestB = bestA;
    float bestPredicted = 1e30f;
    bool found = false;
    if (greedySteps > 0) {
        int b[3] = {s1, s2, s3};
        __m128i qa, qb;
        bestPredicted = predict(b[0], b[1], b[2], qa, qb);
        for (int step = 0; step < greedySteps; ++step) {
            int moved[3] = {}, improved = 0;
            for (int m = 0; m < 6; ++m) {
                int c[3] = {b[0], b[1], b[2]};
                c[m >> 1] += (m & 1) ? 1 : -1;
                if (c[0] < 0 || c[0] > c[1] || c[1] > c[2] || c[2] > n) continue;
                const float p = predict(c[0], c[1], c[2], qa, qb);
                if (p < bestPredicted) {
                    bestPredicted = p, bestA = qa, bestB = qb, improved = 1;
                    std::copy(c, c + 3, moved);
                }
            }
            if (!improved) break;
            found = true;
            std::copy(moved, moved + 3, b);
        }
    } else {
        for (int i = std::max(0, s1 - radius); i <= std::min(n, s1 + radius); ++i)
            for (int j = std::max(i, s2 - radius); j <= std::min(n, s2 + radius); ++j)
                for (int k = std::max(j, s3 - radius); k <= std::min(n, s3 + radius); ++k) {
                    __m128i qa, qb;
                    const float p = predict(i, j, k, qa, qb);
                    if (p < bestPredicted) bestPredicted = p, bestA = qa, bestB = qb, found = true;
                }
    }
    if (!found) return;
    alignas(16) int la[4], lb[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(la), bestA);
    _mm_store_si128(reinterpret_cast<__m128i*>(lb), bestB);
    const uint16_t c0 = Pack(la), c1 = Pack(lb);
    if (c0 == best.c0 && c1 == best.c1) return;
    const Fit next = Evaluate(t, c0, c1, false);
    if (next.error < best.error) best = next;
}

// Alternates exact assignment and quantised refit until the error stops falling.
void Refine(const BlockTexels& t, bool threeColor, int rounds, int reach, Fit& best) {
    for (int round = 0; round < rounds && best.error > 0; ++round) {
        uint16_t c0, c1;
        const bool refitted = reach <= 1 ? RefitFromMoments(t, best, threeColor, c0, c1)
                                         : RefitEndpoints(Gather(t, best), threeColor, reach, c0, c1);
        if (!refitted) break;
        if (c0 == best.c0 && c1 == best.c1) break;
        const Fit next = Evaluate(t, c0, c1, threeColor);
        if (next.error >= best.error) break;
        best = next;
    }
}

// Greedy walk over the 5:6:5 neighbours of both endpoints, one step in one channel at a time.
void WalkNeighbours(const BlockTexels& t, bool threeColor, int passes, Fit& best) {
    for (int pass = 0; pass < passes && best.error > 0; ++pass) {
        bool improved = false;
        for (int endpoint = 0; endpoint < 2; ++endpoint)
            for (int ch = 0; ch < 3; ++ch)
                for (int step : {-1, 1}) {
                    uint16_t c[2] = {best.c0, best.c1};
                    const int v = ChannelOf(c[endpoint], ch) + step;
                    if (v < 0 || v > kMaxValue[ch]) continue;
                    c[endpoint] = static_cast<uint16_t>((c[endpoint] & ~(kMaxValue[ch] << kShift[ch])) | v << kShift[ch]);
                    const Fit next = Evaluate(t, c[0], c[1], threeColor);
                    if (next.error < best.error) best = next, improved = true;
                }
        if (!improved) break;
    }
}

struct Settings {
    int rounds;                   // refit rounds of the four-colour fit
    int reach;                    // quantised endpoints tried around the least-squares solution
    int walkPasses;               // passes of the neighbour walk
    int threeColorRounds;         // refit rounds of the three-colour fit; -1 skips it
    uint32_t threeColorMinError;  // four-colour error below which three colours are not tried
    int clusterSteps;             // greedy steps of the ordering search (0: exhaustive by radius)
    int clusterRadius;            // reach of the exhaustive ordering search; -1 no search
    uint32_t clusterMinError;     // four-colour error below which the ordering search is skipped
};

// Quality 1 is tuned on the encoder benchmark for the speed of the fastest good encoders:
// the three-colour fit and the ordering search only run on blocks whose four-colour error is
// large, where they pay.
Settings SettingsFor(int quality) {
    switch (quality) {
    case 0: return {1, 1, 0, -1, 0, 0, -1, 0};
    case 1: return {2, 1, 0, 1, 2000, 1, -1, 2000};
    default: return {4, 2, 2, 4, 0, 0, 2, 0};
    }
}

Fit FitMode(const BlockTexels& t, bool threeColor, int rounds, const Settings& s, uint16_t c0, uint16_t c1) {
    Fit fit = Evaluate(t, c0, c1, threeColor);
    Refine(t, threeColor, rounds, s.reach, fit);
    if (!threeColor && (s.clusterSteps > 0 || s.clusterRadius >= 0) && fit.error > s.clusterMinError) {
        const uint32_t before = fit.error;
        ClusterSearch(t, s.clusterSteps, s.clusterRadius, fit);
        if (fit.error < before) Refine(t, threeColor, rounds, s.reach, fit);
    }
    if (s.walkPasses > 0) WalkNeighbours(t, threeColor, s.walkPasses, fit);
    return fit;
}

// True when the two colours are at most one step apart in every channel.
bool Adjacent(uint16_t c0, uint16_t c1) {
    for (int ch = 0; ch < 3; ++ch)
        if (std::abs(ChannelOf(c0, ch) - ChannelOf(c1, ch)) > 1) return false;
    return true;
}

// A block of one colour: the table pair that reproduces it best, on index 2.
Fit SingleColor(const BlockTexels& t, const uint8_t rgb[3], bool allowFourColor, bool allowThreeColor,
                bool& threeColor) {
    const SingleColorTables& tables = Tables();
    int bestError = INT32_MAX, bestA[3] = {}, bestB[3] = {};
    for (int mode = allowFourColor ? 0 : 1; mode < (allowThreeColor ? 2 : 1); ++mode) {
        int a[3], b[3], error = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const SingleColorFit& f = tables.fit[mode][ch == 1][rgb[ch]];
            a[ch] = f.a, b[ch] = f.b, error += f.error * f.error;
        }
        if (error < bestError) {
            bestError = error, threeColor = mode == 1;
            std::copy(a, a + 3, bestA), std::copy(b, b + 3, bestB);
        }
    }
    return Evaluate(t, Pack(bestA), Pack(bestB), threeColor);
}

// The single-colour fit of the block's mean, evaluated on the real texels.
Fit MeanColorFit(const BlockTexels& t, bool allowFourColor, bool threeColor) {
    uint8_t mean[3];
    for (int ch = 0; ch < 3; ++ch) mean[ch] = static_cast<uint8_t>((t.total[ch] + t.count / 2) / t.count);
    bool meanThree = threeColor;
    Fit fit = SingleColor(t, mean, allowFourColor && !threeColor, threeColor, meanThree);
    if (meanThree != threeColor) fit.error = UINT32_MAX;  // not in the mode asked for
    return fit;
}

bool IsOneColor(const BlockTexels& t, uint8_t rgb[3]) {
    const int first = __builtin_ctz(t.mask);
    for (int ch = 0; ch < 3; ++ch) rgb[ch] = t.rgba[4 * first + ch];
    const __m128i rg = _mm_set1_epi32(rgb[0] | rgb[1] << 16), b = _mm_set1_epi32(rgb[2]);
    __m128i same = _mm_set1_epi32(-1);
    for (int j = 0; j < 4; ++j) {
        const __m128i equal = _mm_and_si128(_mm_cmpeq_epi32(t.rg[j], rg), _mm_cmpeq_epi32(t.b[j], b));
        same = _mm_and_si128(same, _mm_or_si128(equal, _mm_andnot_si128(t.keep[j], _mm_set1_epi32(-1))));
    }
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// Puts the endpoints in the order their mode needs (c0 > c1 four-colour, c0 <= c1 three) and
// packs the indices of the counted texels.
uint32_t OrderAndPack(Fit& fit, bool threeColor, uint16_t counted) {
    uint8_t remap[4] = {0, 1, 2, 3};
    if (threeColor && fit.c0 > fit.c1) {
        std::swap(fit.c0, fit.c1);
        remap[0] = 1, remap[1] = 0;
    } else if (!threeColor && fit.c0 < fit.c1) {
        std::swap(fit.c0, fit.c1);
        remap[0] = 1, remap[1] = 0, remap[2] = 3, remap[3] = 2;
    } else if (!threeColor && fit.c0 == fit.c1) {
        return 0;  // every entry equals c0; index 0 is the one that means it in both modes
    }
    uint32_t word = 0;
    for (int i = 0; i < 16; ++i)
        if (counted >> i & 1) word |= static_cast<uint32_t>(remap[fit.index[i]]) << (2 * i);
    return word;
}

}  // namespace

void EncodeColorBlock(const uint8_t rgba[64], const ColorEncodeParams& params, uint8_t out[8]) {
    const bool hasTransparent = params.transparentMask != 0 && !params.fourColorOnly;
    const bool threeColorOpaque = !params.fourColorOnly && params.threeColorOpaque;
    const uint16_t opaque = static_cast<uint16_t>(params.validMask & ~(hasTransparent ? params.transparentMask : 0));
    uint16_t c0 = 0, c1 = 0;
    uint32_t indices = 0;
    if (opaque != 0) {
        BlockTexels t;
        LoadTexels(rgba, opaque, t);
        const Settings s = SettingsFor(params.quality);
        bool threeColor = hasTransparent;
        Fit best;
        uint8_t rgb[3];
        if (IsOneColor(t, rgb)) {
            best = SingleColor(t, rgb, !hasTransparent, hasTransparent || threeColorOpaque, threeColor);
        } else {
            AxisEndpoints(t, c0, c1);
            best = FitMode(t, threeColor, s.rounds, s, c0, c1);
            // Nearly flat blocks quantise both extremes to (almost) one colour; the best
            // reproduction of the block's mean may then be the better start.
            if (Adjacent(c0, c1)) {
                const Fit fromMean = MeanColorFit(t, !hasTransparent, threeColor);
                if (fromMean.error < best.error) best = FitMode(t, threeColor, s.rounds, s, fromMean.c0, fromMean.c1);
            }
            if (!hasTransparent && threeColorOpaque && s.threeColorRounds >= 0 && best.error > s.threeColorMinError) {
                const Fit three = FitMode(t, true, s.threeColorRounds, s, best.c0, best.c1);
                if (three.error < best.error) best = three, threeColor = true;
            }
        }
        indices = OrderAndPack(best, threeColor, opaque);
        c0 = best.c0, c1 = best.c1;
    }
    if (hasTransparent) {
        for (int i = 0; i < 16; ++i)
            if (params.transparentMask >> i & 1) indices |= 3u << (2 * i);
    }
    WriteLE16(out, c0);
    WriteLE16(out + 2, c1);
    WriteLE32(out + 4, indices);
}

}  // namespace zg::dxt::detail

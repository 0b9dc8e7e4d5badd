// DXT colour block encoder.
//
// Blocks of one colour take the best endpoint pair from tables built once. Other blocks start
// from the better of the two best of eight span fits, which lay the texels on the whole
// palette line or on part of it by where they lie along their principal axis and refit
// (ranked together from sums, four to a register; the narrow spans find the wider pairs whose
// in-between colours hold a block that is narrow next to the 5:6:5 steps), or from the
// extremes of the texels along the axis where no span fits. From there two exact steps
// alternate: every texel takes its nearest palette entry (an SSE2 kernel that also sums the
// error), and, with those indices fixed, each channel takes the quantised endpoint pair of
// least error around its least-squares solution (from the moments of the assignment). Nearly
// flat blocks also start from the best single-colour fit of their mean.
// Blocks that stay hard then get two more chances: a search over orderings (texels sorted
// along the endpoint line, split into four runs; splits near the current one are scored from
// prefix sums) and a three-colour fit, which wins where its exact midpoint fits better.
// Quality 0 skips those two; quality 2 refits more, tries wider splits and quantised pairs and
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

// The 5:6:5 scale of each lane of a register: the lanes hold channels (r, g, b) or, for the
// span fits, one channel of several candidates.
struct LaneScale {
    __m128 toLevels;  // max / 255
    __m128 belowTop;  // max - 1
    __m128 times, over;  // ExpandChannel(v) = v * times + floor(v * over)
};

// Bit replication, v * 8 + v / 4 for five bits and v * 4 + v / 16 for six, which is not plain
// rounding of v * 255 / max (six-bit 48 gives 195, not 194).
inline __m128 ExpandLevels(__m128 level, const LaneScale& s) {
    return _mm_add_ps(_mm_mul_ps(level, s.times), _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(level, s.over))));
}

LaneScale ChannelLanes() {
    return {_mm_setr_ps(31.0f / 255, 63.0f / 255, 31.0f / 255, 0.0f), _mm_setr_ps(30.0f, 62.0f, 30.0f, 0.0f),
            _mm_setr_ps(8.0f, 4.0f, 8.0f, 0.0f), _mm_setr_ps(0.25f, 0.0625f, 0.25f, 0.0f)};
}

LaneScale OneChannel(int ch) {
    const bool six = ch == 1;
    return {_mm_set1_ps(six ? 63.0f / 255 : 31.0f / 255), _mm_set1_ps(six ? 62.0f : 30.0f), _mm_set1_ps(six ? 4.0f : 8.0f),
            _mm_set1_ps(six ? 0.0625f : 0.25f)};
}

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

// The index a block stores for each place, in four- and three-colour mode, before OrderAndPack
// swaps the endpoints for the mode.
constexpr int kIndexOfPlace[2][4] = {{1, 3, 2, 0}, {1, 2, 0, 0}};

struct Fit {
    uint16_t c0 = 0, c1 = 0;
    uint32_t error = UINT32_MAX;
    // Each texel's place on the palette line, from c1 (0) to c0 (3 in four-colour mode, 2 in
    // three-colour mode); kIndexOfPlace gives the index the block stores.
    alignas(16) uint8_t place[16] = {};
};

// Moments of an assignment for the least-squares refit. Each texel's weight on c0 is its
// place / scale (scale 3 in four-colour mode, 2 in three-colour mode).
struct Moments {
    int sumW = 0, sumW2 = 0, sumWX[3] = {};
};

Moments MomentsOf(const BlockTexels& t, const Fit& fit) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(fit.place)), zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(bytes, zero), hi = _mm_unpackhi_epi8(bytes, zero);
    const __m128i place[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
                              _mm_unpackhi_epi16(hi, zero)};
    __m128i w = _mm_setzero_si128(), w2 = _mm_setzero_si128();
    __m128i wrg = _mm_setzero_si128(), wb = _mm_setzero_si128();
    for (int j = 0; j < 4; ++j) {
        const __m128i wj = _mm_and_si128(place[j], t.keep[j]);
        w = _mm_add_epi32(w, wj);
        w2 = _mm_add_epi32(w2, _mm_mullo_epi16(wj, wj));
        wrg = _mm_add_epi16(wrg, _mm_mullo_epi16(t.rg[j], _mm_or_si128(wj, _mm_slli_epi32(wj, 16))));
        wb = _mm_add_epi32(wb, _mm_mullo_epi16(t.b[j], wj));
    }
    Moments m;
    m.sumW = HorizontalSum(w);
    m.sumW2 = HorizontalSum(w2);
    m.sumWX[0] = HorizontalSum(_mm_and_si128(wrg, _mm_set1_epi32(0xFFFF)));
    m.sumWX[1] = HorizontalSum(_mm_srli_epi32(wrg, 16));
    m.sumWX[2] = HorizontalSum(wb);
    return m;
}

// Gives every counted texel its nearest palette entry and sums the squared RGB error.
Fit Evaluate(const BlockTexels& t, uint16_t c0, uint16_t c1, bool threeColor) {
    const int places = threeColor ? 3 : 4;
    int pal[4][3];
    for (int ch = 0; ch < 3; ++ch) {
        const int a = ExpandChannel(ch, ChannelOf(c0, ch)), b = ExpandChannel(ch, ChannelOf(c1, ch));
        for (int p = 0; p < places; ++p) pal[p][ch] = Interpolate(a, b, kIndexOfPlace[threeColor][p], threeColor);
    }
    // Key = squared distance * 4 + place, below 2^20: the least key is the nearest entry, the
    // lower place on a tie.
    __m128i key[4];
    for (int p = 0; p < places; ++p) {
        const __m128i prg = _mm_set1_epi32(pal[p][0] | pal[p][1] << 16);
        const __m128i pb = _mm_set1_epi32(pal[p][2]);
        const __m128i pp = _mm_set1_epi32(p);
        for (int j = 0; j < 4; ++j) {
            const __m128i drg = _mm_sub_epi16(t.rg[j], prg);
            const __m128i db = _mm_sub_epi16(t.b[j], pb);
            const __m128i d = _mm_add_epi32(_mm_madd_epi16(drg, drg), _mm_madd_epi16(db, db));
            const __m128i k = _mm_or_si128(_mm_slli_epi32(d, 2), pp);
            if (p == 0) {
                key[j] = k;
            } else {
                const __m128i closer = _mm_cmplt_epi32(k, key[j]);
                key[j] = _mm_or_si128(_mm_and_si128(closer, k), _mm_andnot_si128(closer, key[j]));
            }
        }
    }
    __m128i error = _mm_setzero_si128(), place[4];
    const __m128i low2 = _mm_set1_epi32(3);
    for (int j = 0; j < 4; ++j) {
        error = _mm_add_epi32(error, _mm_and_si128(_mm_srli_epi32(key[j], 2), t.keep[j]));
        place[j] = _mm_and_si128(key[j], low2);
    }
    Fit fit;
    fit.c0 = c0, fit.c1 = c1;
    fit.error = static_cast<uint32_t>(HorizontalSum(error));
    const __m128i lo = _mm_packs_epi32(place[0], place[1]), hi = _mm_packs_epi32(place[2], place[3]);
    _mm_store_si128(reinterpret_cast<__m128i*>(fit.place), _mm_packus_epi16(lo, hi));
    return fit;
}

// Per-place texel count and per-channel sums for a fixed assignment.
struct Clusters {
    int n[4] = {};
    int sum[3][4] = {};
};

Clusters Gather(const BlockTexels& t, const Fit& fit) {
    Clusters c;
    for (int i = 0; i < 16; ++i) {
        if (!(t.mask >> i & 1)) continue;
        const int k = fit.place[i];
        ++c.n[k];
        for (int ch = 0; ch < 3; ++ch) c.sum[ch][k] += t.rgba[4 * i + ch];
    }
    return c;
}

// With the assignment fixed, picks each channel's quantised endpoints of least error within
// `reach` steps of the least-squares solution. Returns false when the assignment cannot
// determine two endpoints (all texels on one index).
bool RefitEndpoints(const Clusters& c, bool threeColor, int reach, uint16_t& c0, uint16_t& c1) {
    static const float kFourWeights[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    static const float kThreeWeights[4] = {0.0f, 0.5f, 1.0f, 0.0f};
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
                    const int p = Interpolate(ea, eb, kIndexOfPlace[threeColor][k], threeColor);
                    error += static_cast<long>(c.n[k]) * p * p - 2L * p * c.sum[ch][k];
                }
                if (error < best) best = error, q0[ch] = a, q1[ch] = b;
            }
        }
    }
    c0 = Pack(q0), c1 = Pack(q1);
    return true;
}

// Per lane, the least-squares endpoints of a fixed assignment, clamped to 0..255. aa, ab, bb
// are the sums of w^2, w (1 - w) and (1 - w)^2 over the texels, w the weight on c0; ax, bx the
// sums of w x and (1 - w) x; inv is 1 / (aa bb - ab^2).
inline void LeastSquaresEndpoints(__m128 ax, __m128 bx, __m128 aa, __m128 ab, __m128 bb, __m128 inv, __m128& e0,
                                  __m128& e1) {
    const __m128 zero = _mm_setzero_ps(), full = _mm_set1_ps(255.0f);
    e0 = _mm_min_ps(full, _mm_max_ps(zero, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(ax, bb), _mm_mul_ps(bx, ab)), inv)));
    e1 = _mm_min_ps(full, _mm_max_ps(zero, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(bx, aa), _mm_mul_ps(ax, ab)), inv)));
}

// Error of expanded endpoints a, b for that assignment, the palette taken as the exact linear
// mix, up to a constant of the lane: a (a aa + 2 b ab - 2 ax) + b (b bb - 2 bx).
inline __m128 PairError(__m128 a, __m128 b, __m128 ax, __m128 bx, __m128 aa, __m128 ab, __m128 bb) {
    const __m128 two = _mm_set1_ps(2.0f);
    return _mm_add_ps(_mm_mul_ps(a, _mm_sub_ps(_mm_add_ps(_mm_mul_ps(a, aa), _mm_mul_ps(b, _mm_mul_ps(two, ab))),
                                               _mm_mul_ps(two, ax))),
                      _mm_mul_ps(b, _mm_sub_ps(_mm_mul_ps(b, bb), _mm_mul_ps(two, bx))));
}

// Quantised endpoints per lane and their PairError.
struct QuantisedPair {
    __m128 least;
    __m128i q0, q1;
};

// Of the floor and ceiling of each least-squares endpoint, the pair of least error; the first
// least pair in the order (a0,b0) (a0,b1) (a1,b0) (a1,b1) wins.
QuantisedPair QuantisePair(__m128 ax, __m128 bx, __m128 aa, __m128 ab, __m128 bb, __m128 inv, const LaneScale& s) {
    __m128 e0, e1;
    LeastSquaresEndpoints(ax, bx, aa, ab, bb, inv, e0, e1);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i base0 = _mm_cvttps_epi32(_mm_min_ps(s.belowTop, _mm_mul_ps(e0, s.toLevels)));
    const __m128i base1 = _mm_cvttps_epi32(_mm_min_ps(s.belowTop, _mm_mul_ps(e1, s.toLevels)));
    const __m128 l0 = _mm_cvtepi32_ps(base0), l1 = _mm_cvtepi32_ps(base1);
    const __m128 a[2] = {ExpandLevels(l0, s), ExpandLevels(_mm_add_ps(l0, one), s)};
    const __m128 b[2] = {ExpandLevels(l1, s), ExpandLevels(_mm_add_ps(l1, one), s)};
    QuantisedPair out{_mm_set1_ps(3.4e38f), _mm_setzero_si128(), _mm_setzero_si128()};
    __m128i pick = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
        const __m128 e = PairError(a[k >> 1], b[k & 1], ax, bx, aa, ab, bb);
        const __m128 smaller = _mm_cmplt_ps(e, out.least);
        out.least = _mm_or_ps(_mm_and_ps(smaller, e), _mm_andnot_ps(smaller, out.least));
        pick = _mm_or_si128(_mm_and_si128(_mm_castps_si128(smaller), _mm_set1_epi32(k)),
                            _mm_andnot_si128(_mm_castps_si128(smaller), pick));
    }
    out.q0 = _mm_add_epi32(base0, _mm_srli_epi32(pick, 1));
    out.q1 = _mm_add_epi32(base1, _mm_and_si128(pick, _mm_set1_epi32(1)));
    return out;
}

// Each least-squares endpoint rounded to its nearest level: the cheaper estimate that ranks
// the span fits.
QuantisedPair NearestPair(__m128 ax, __m128 bx, __m128 aa, __m128 ab, __m128 bb, __m128 inv, const LaneScale& s) {
    __m128 e0, e1;
    LeastSquaresEndpoints(ax, bx, aa, ab, bb, inv, e0, e1);
    QuantisedPair out;
    out.q0 = _mm_cvtps_epi32(_mm_mul_ps(e0, s.toLevels));
    out.q1 = _mm_cvtps_epi32(_mm_mul_ps(e1, s.toLevels));
    out.least = PairError(ExpandLevels(_mm_cvtepi32_ps(out.q0), s), ExpandLevels(_mm_cvtepi32_ps(out.q1), s), ax, bx, aa,
                          ab, bb);
    return out;
}

// The quick refit: least squares from the moments of the assignment, quantised by
// QuantisePair with the three channels in the lanes. Returns false when the assignment cannot
// determine two endpoints.
bool RefitFromMoments(const BlockTexels& t, const Fit& fit, bool threeColor, uint16_t& c0, uint16_t& c1) {
    const Moments m = MomentsOf(t, fit);
    const float scale = threeColor ? 2.0f : 3.0f;
    const float sw = m.sumW / scale, sw2 = m.sumW2 / (scale * scale);
    const float aa = sw2, ab = sw - sw2, bb = t.count - 2 * sw + sw2;
    const float det = aa * bb - ab * ab;
    if (det < 1e-3f) return false;
    const __m128 ax = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(m.sumWX[0], m.sumWX[1], m.sumWX[2], 0)),
                                 _mm_set1_ps(1.0f / scale));
    const __m128 bx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(t.total[0], t.total[1], t.total[2], 0)), ax);
    const QuantisedPair pair = QuantisePair(ax, bx, _mm_set1_ps(aa), _mm_set1_ps(ab), _mm_set1_ps(bb),
                                            _mm_set1_ps(1.0f / det), ChannelLanes());
    alignas(16) int q0[4], q1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(q0), pair.q0);
    _mm_store_si128(reinterpret_cast<__m128i*>(q1), pair.q1);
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

// Where the counted texels lie along the block's principal axis.
struct AxisPlaces {
    __m128 place[4];   // projection of each texel, four per register
    float low = 0, high = 0;  // least and greatest projection of the counted texels
};

// Endpoints at the extremes of the counted texels along their principal axis.
void AxisEndpoints(const BlockTexels& t, uint16_t& c0, uint16_t& c1, AxisPlaces& places) {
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
        places.low = places.high = 0;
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
        places.place[j] = _mm_cvtepi32_ps(p);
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
    places.low = static_cast<float>(minP), places.high = static_cast<float>(maxP);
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
    // Current split: run lengths on places 0 to 3.
    int runs[4] = {};
    for (int i = 0; i < 16; ++i) runs[best.place[i]] += t.mask >> i & 1;
    const int s1 = runs[0], s2 = runs[0] + runs[1], s3 = runs[0] + runs[1] + runs[2];

    const LaneScale lanes = ChannelLanes();
    const __m128 toLevels = lanes.toLevels;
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
        const __m128 A = ExpandLevels(_mm_cvtepi32_ps(qa), lanes), B = ExpandLevels(_mm_cvtepi32_ps(qb), lanes);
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

// The span fits lay the texels on palette places (0 is c1, 3 is c0) by where they lie along
// the axis, and refit. A texel's place is the span's `first` plus the number of the span's cuts
// at or below it; the cuts are fractions of the range of projections. Besides the whole
// palette (places split evenly, or toward either end), the narrower spans reach the pairs
// whose in-between colours land on a narrow block where its extremes, rounded to 5:6:5,
// cannot: two shades a few levels apart are best held by entries a third apart of a wider pair.
constexpr float kCuts[5] = {1.0f / 6, 1.0f / 4, 1.0f / 2, 3.0f / 4, 5.0f / 6};
struct Span {
    int first;
    int cuts[3];  // indices into kCuts, -1 unused
};
constexpr Span kSpans[] = {
    {0, {0, 2, 4}},   {0, {1, 2, 4}},   {0, {0, 2, 3}},    // places 0..3
    {0, {2, -1, -1}}, {1, {2, -1, -1}}, {2, {2, -1, -1}},  // two neighbouring places
    {0, {1, 3, -1}},  {1, {1, 3, -1}},                     // three neighbouring places
};
constexpr int kSpanCount = sizeof kSpans / sizeof kSpans[0];
constexpr int kSpanLanes = (kSpanCount + 3) / 4 * 4;

// The spans in the lanes of registers: with w = first + m, m the number of cuts passed,
// sum w = first n + sum over the cuts of (cut passed), and w^2 = first^2 + 2 first m + m^2
// with m^2 = sum over the passed cuts of 1, 3, 5.
struct SpanLanes {
    alignas(16) float first[kSpanLanes] = {};
    alignas(16) float passes[5][kSpanLanes] = {};  // 1 where the cut is one of the span's
    alignas(16) float square[5][kSpanLanes] = {};  // the cut's share of sum w^2
    alignas(16) float used[kSpanLanes] = {};       // all ones for the lanes that hold a span
};

const SpanLanes& SpanLaneTable() {
    static const SpanLanes lanes = [] {
        SpanLanes l;
        for (int i = 0; i < kSpanCount; ++i) {
            const Span& span = kSpans[i];
            l.first[i] = static_cast<float>(span.first);
            for (int c = 0; c < 3 && span.cuts[c] >= 0; ++c) {
                l.passes[span.cuts[c]][i] = 1.0f;
                l.square[span.cuts[c]][i] = static_cast<float>(2 * c + 1 + 2 * span.first);
            }
            const uint32_t ones = UINT32_MAX;
            std::memcpy(&l.used[i], &ones, sizeof ones);
        }
        return l;
    }();
    return lanes;
}

// Lanes (sum of a, sum of b, sum of c, sum of d).
inline __m128i HorizontalSums(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Count and channel sums (count, r, g, b) of the counted texels at or past each cut.
struct CutSums {
    alignas(16) float past[5][4];
};

CutSums SumsPastCuts(const BlockTexels& t, const AxisPlaces& places) {
    CutSums sums;
    const float range = places.high - places.low;
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    for (int m = 0; m < 5; ++m) {
        const __m128 cut = _mm_set1_ps(places.low + kCuts[m] * range);
        __m128i count = _mm_setzero_si128(), rg = count, b = count;
        for (int j = 0; j < 4; ++j) {
            const __m128i past = _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(places.place[j], cut)), t.keep[j]);
            count = _mm_sub_epi32(count, past);
            rg = _mm_add_epi32(rg, _mm_and_si128(past, t.rg[j]));
            b = _mm_add_epi32(b, _mm_and_si128(past, t.b[j]));
        }
        const __m128i total = HorizontalSums(count, _mm_and_si128(rg, low16), _mm_srli_epi32(rg, 16), b);
        _mm_store_ps(sums.past[m], _mm_cvtepi32_ps(total));
    }
    return sums;
}

// Fits every span, four to a register, and evaluates the two of least predicted error (their
// endpoints rounded to the nearest levels: the refinement that follows picks floor or
// ceiling); each replaces `best` where it does better.
void SpanSearch(const BlockTexels& t, const AxisPlaces& places, Fit& best) {
    if (!(places.high > places.low)) return;
    const CutSums cuts = SumsPastCuts(t, places);
    const SpanLanes& lanes = SpanLaneTable();
    const __m128 n = _mm_set1_ps(static_cast<float>(t.count)), third = _mm_set1_ps(1.0f / 3), ninth = _mm_set1_ps(1.0f / 9);
    alignas(16) float aa[kSpanLanes], ab[kSpanLanes], bb[kSpanLanes], inv[kSpanLanes], ax[3][kSpanLanes], bx[3][kSpanLanes];
    for (int g = 0; g < kSpanLanes; g += 4) {
        const __m128 u = _mm_load_ps(lanes.first + g), u2 = _mm_mul_ps(u, u);
        __m128 sumW = _mm_mul_ps(u, n), sumW2 = _mm_mul_ps(u2, n), sumWX[3];
        for (int ch = 0; ch < 3; ++ch) sumWX[ch] = _mm_mul_ps(u, _mm_set1_ps(static_cast<float>(t.total[ch])));
        for (int m = 0; m < 5; ++m) {
            const __m128 passes = _mm_load_ps(lanes.passes[m] + g), count = _mm_set1_ps(cuts.past[m][0]);
            sumW = _mm_add_ps(sumW, _mm_mul_ps(passes, count));
            sumW2 = _mm_add_ps(sumW2, _mm_mul_ps(_mm_load_ps(lanes.square[m] + g), count));
            for (int ch = 0; ch < 3; ++ch)
                sumWX[ch] = _mm_add_ps(sumWX[ch], _mm_mul_ps(passes, _mm_set1_ps(cuts.past[m][ch + 1])));
        }
        const __m128 sw = _mm_mul_ps(sumW, third), sw2 = _mm_mul_ps(sumW2, ninth);
        const __m128 vaa = sw2, vab = _mm_sub_ps(sw, sw2), vbb = _mm_add_ps(_mm_sub_ps(n, _mm_add_ps(sw, sw)), sw2);
        const __m128 det = _mm_sub_ps(_mm_mul_ps(vaa, vbb), _mm_mul_ps(vab, vab));
        // A lane whose assignment cannot determine two endpoints (or past the spans) gets 0.
        const __m128 usable = _mm_and_ps(_mm_cmpge_ps(det, _mm_set1_ps(1e-3f)), _mm_load_ps(lanes.used + g));
        _mm_store_ps(aa + g, vaa), _mm_store_ps(ab + g, vab), _mm_store_ps(bb + g, vbb);
        _mm_store_ps(inv + g, _mm_and_ps(usable, _mm_div_ps(_mm_set1_ps(1.0f), _mm_max_ps(det, _mm_set1_ps(1e-3f)))));
        for (int ch = 0; ch < 3; ++ch) {
            const __m128 a = _mm_mul_ps(sumWX[ch], third);
            _mm_store_ps(ax[ch] + g, a);
            _mm_store_ps(bx[ch] + g, _mm_sub_ps(_mm_set1_ps(static_cast<float>(t.total[ch])), a));
        }
    }
    alignas(16) float predicted[kSpanLanes];
    alignas(16) int q0[3][kSpanLanes], q1[3][kSpanLanes];
    for (int g = 0; g < kSpanLanes; g += 4) {
        const __m128 vaa = _mm_load_ps(aa + g), vab = _mm_load_ps(ab + g), vbb = _mm_load_ps(bb + g);
        const __m128 vinv = _mm_load_ps(inv + g);
        __m128 sum = _mm_setzero_ps();
        for (int ch = 0; ch < 3; ++ch) {
            const QuantisedPair pair =
                NearestPair(_mm_load_ps(ax[ch] + g), _mm_load_ps(bx[ch] + g), vaa, vab, vbb, vinv, OneChannel(ch));
            sum = _mm_add_ps(sum, pair.least);
            _mm_store_si128(reinterpret_cast<__m128i*>(q0[ch] + g), pair.q0);
            _mm_store_si128(reinterpret_cast<__m128i*>(q1[ch] + g), pair.q1);
        }
        _mm_store_ps(predicted + g, sum);
    }
    // The two spans of least predicted error are evaluated; the first lane wins a tie.
    int first = -1, second = -1;
    for (int i = 0; i < kSpanCount; ++i) {
        if (inv[i] == 0.0f) continue;
        if (first < 0 || predicted[i] < predicted[first]) {
            second = first, first = i;
        } else if (second < 0 || predicted[i] < predicted[second]) {
            second = i;
        }
    }
    for (int i : {first, second}) {
        if (i < 0) continue;
        const int a[3] = {q0[0][i], q0[1][i], q0[2][i]}, b[3] = {q1[0][i], q1[1][i], q1[2][i]};
        const uint16_t c0 = Pack(a), c1 = Pack(b);
        if (c0 == best.c0 && c1 == best.c1) continue;
        const Fit fit = Evaluate(t, c0, c1, false);
        if (fit.error < best.error) best = fit;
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

// Quality 1 is tuned on the encoder benchmark (bench_dxt --set photos) to stay above 50
// megapixels a second on one core: quality 0 plus the three-colour fit and the ordering search
// on blocks whose four-colour error is large, where they pay.
Settings SettingsFor(int quality) {
    switch (quality) {
    case 0: return {1, 1, 0, -1, 0, 0, -1, 0};
    case 1: return {1, 1, 0, 1, 2000, 1, -1, 2000};
    default: return {4, 2, 2, 4, 0, 0, 2, 0};
    }
}

Fit FitMode(const BlockTexels& t, bool threeColor, int rounds, const Settings& s, Fit fit) {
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
    uint8_t remap[4];
    for (int p = 0; p < 4; ++p) remap[p] = static_cast<uint8_t>(kIndexOfPlace[threeColor][p]);
    if (threeColor && fit.c0 > fit.c1) {
        std::swap(fit.c0, fit.c1);
        for (uint8_t& index : remap) index = index < 2 ? 1 - index : index;
    } else if (!threeColor && fit.c0 < fit.c1) {
        std::swap(fit.c0, fit.c1);
        for (uint8_t& index : remap) index ^= 1;
    } else if (!threeColor && fit.c0 == fit.c1) {
        return 0;  // every entry equals c0; index 0 is the one that means it in both modes
    }
    uint32_t word = 0;
    for (int i = 0; i < 16; ++i)
        if (counted >> i & 1) word |= static_cast<uint32_t>(remap[fit.place[i]]) << (2 * i);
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
            AxisPlaces places;
            AxisEndpoints(t, c0, c1, places);
            // The better of the two best span fits starts the refinement; the extremes do
            // where no span fits (three-colour blocks with transparent texels among them).
            Fit start;
            if (!threeColor) SpanSearch(t, places, start);
            if (start.error == UINT32_MAX) start = Evaluate(t, c0, c1, threeColor);
            best = FitMode(t, threeColor, s.rounds, s, start);
            // Nearly flat blocks quantise both extremes to (almost) one colour; the best
            // reproduction of the block's mean may then be the better start.
            if (Adjacent(c0, c1)) {
                const Fit fromMean = MeanColorFit(t, !hasTransparent, threeColor);
                if (fromMean.error < best.error) best = FitMode(t, threeColor, s.rounds, s, fromMean);
            }
            if (!hasTransparent && threeColorOpaque && s.threeColorRounds >= 0 && best.error > s.threeColorMinError) {
                const Fit three = FitMode(t, true, s.threeColorRounds, s, Evaluate(t, best.c0, best.c1, true));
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

// The 2-D real Fourier transform of the Fourier mipmaps, in the packed
// storage they use, and their radial low-pass filter.
//
// A real R x C array is viewed as R x C/2 complex values (each float pair one
// value); an iterative radix-2 complex FFT runs over that view, the rows
// first and then the columns, whose butterflies combine whole rows so that
// the inner loops run over contiguous memory. The forward transform then
// splits the result into the spectrum of the real array; the inverse undoes
// that split first.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "textures/log.h"
#include "textures/mipmap.h"

namespace {

bool IsPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

// Twiddle factors of every stage of an n-point transform, laid out for the
// butterflies: the stage combining pairs of half-length h uses entries
// [h, 2h), entry h + j being w = exp(sign * 2 pi i j / 2h), stored as the four
// floats (wr, wr, -wi, wi) so that t = b * w is b * (wr, wr) + swap(b) * (-wi, wi).
const std::vector<float>& StageTwiddles(unsigned n, int sign) {
    static std::map<std::pair<unsigned, int>, std::vector<float>> cache;
    auto& table = cache[{n, sign}];
    if (table.empty()) {
        table.assign(4 * (size_t)std::max(n, 2u), 0.0f);
        for (unsigned h = 1; h < n; h <<= 1)
            for (unsigned j = 0; j < h; ++j) {
                double angle = sign * M_PI * (double)j / (double)h;
                float wr = (float)std::cos(angle), wi = (float)std::sin(angle);
                float* e = &table[4 * (size_t)(h + j)];
                e[0] = wr, e[1] = wr, e[2] = -wi, e[3] = wi;
            }
    }
    return table;
}

const std::vector<unsigned>& BitReversal(unsigned n) {
    static std::map<unsigned, std::vector<unsigned>> cache;
    auto& table = cache[n];
    if (table.empty()) {
        table.resize(n);
        unsigned bits = 0;
        while ((1u << bits) < n) ++bits;
        for (unsigned i = 0; i < n; ++i) {
            unsigned r = 0;
            for (unsigned b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
            table[i] = r;
        }
    }
    return table;
}

// Butterflies a[m] += w b[m], b[m] = a[m] - w b[m] over `floats` floats
// (floats / 2 complex values) with one twiddle factor.
inline void ButterflyRun(float* __restrict a, float* __restrict b, size_t floats, const float* w) {
    size_t m = 0;
#ifdef __SSE2__
    const __m128 wr = _mm_set_ps(w[1], w[0], w[1], w[0]);
    const __m128 wi = _mm_set_ps(w[3], w[2], w[3], w[2]);
    for (; m + 4 <= floats; m += 4) {
        __m128 vb = _mm_loadu_ps(b + m), va = _mm_loadu_ps(a + m);
        __m128 swapped = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(2, 3, 0, 1));
        __m128 t = _mm_add_ps(_mm_mul_ps(vb, wr), _mm_mul_ps(swapped, wi));
        _mm_storeu_ps(b + m, _mm_sub_ps(va, t));
        _mm_storeu_ps(a + m, _mm_add_ps(va, t));
    }
#endif
    for (; m < floats; m += 2) {
        float tr = b[m] * w[0] + b[m + 1] * w[2];
        float ti = b[m + 1] * w[1] + b[m] * w[3];
        b[m] = a[m] - tr, b[m + 1] = a[m + 1] - ti;
        a[m] += tr, a[m + 1] += ti;
    }
}

#ifdef __SSE2__
// Two complex products b * w with w laid out as in StageTwiddles.
inline __m128 Times(__m128 b, __m128 wr, __m128 wi) {
    return _mm_add_ps(_mm_mul_ps(b, wr), _mm_mul_ps(_mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1)), wi));
}

// Two complex values times i (sign 1) or -i (sign -1): the factor is one of
// (-1, 1, -1, 1) or (1, -1, 1, -1) after swapping real and imaginary parts.
inline __m128 TimesI(__m128 v, __m128 factor) { return _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), factor); }

// Two radix-2 stages (half-lengths h and 2h) in one pass over four runs of
// `floats` floats that share the twiddle factors w1 (stage h) and w2 (stage
// 2h); the second pair of the 2h stage uses w2 times sign * i.
inline void Radix4Run(float* x0, float* x1, float* x2, float* x3, size_t floats, __m128 w1r, __m128 w1i, __m128 w2r,
                      __m128 w2i, __m128 iFactor) {
    for (size_t m = 0; m < floats; m += 4) {
        __m128 a0 = _mm_loadu_ps(x0 + m), a1 = _mm_loadu_ps(x1 + m), a2 = _mm_loadu_ps(x2 + m),
               a3 = _mm_loadu_ps(x3 + m);
        __m128 t1 = Times(a1, w1r, w1i), t3 = Times(a3, w1r, w1i);
        __m128 y0 = _mm_add_ps(a0, t1), y1 = _mm_sub_ps(a0, t1);
        __m128 y2 = _mm_add_ps(a2, t3), y3 = _mm_sub_ps(a2, t3);
        __m128 u = Times(y2, w2r, w2i), v = TimesI(Times(y3, w2r, w2i), iFactor);
        _mm_storeu_ps(x0 + m, _mm_add_ps(y0, u));
        _mm_storeu_ps(x2 + m, _mm_sub_ps(y0, u));
        _mm_storeu_ps(x1 + m, _mm_add_ps(y1, v));
        _mm_storeu_ps(x3 + m, _mm_sub_ps(y1, v));
    }
}

inline __m128 IFactor(int sign) { return sign > 0 ? _mm_set_ps(1, -1, 1, -1) : _mm_set_ps(-1, 1, -1, 1); }
#endif

// Scalar radix-2 butterflies of one stage inside a row (half-length h).
void Radix2Stage(float* z, unsigned n, unsigned h, const float* tw) {
    for (unsigned i = 0; i < n; i += 2 * h)
        for (unsigned j = 0; j < h; ++j) ButterflyRun(z + 2 * (i + j), z + 2 * (i + j + h), 2, tw + 4 * (h + j));
}

// In-place FFT of n interleaved complex values: bit reversal, then radix-4
// passes (after one radix-2 stage when log2 n is odd).
void FftRow(float* z, unsigned n, const float* tw, const unsigned* reversal, int sign) {
    for (unsigned i = 0; i < n; ++i) {
        unsigned r = reversal[i];
        if (r > i) {
            std::swap(z[2 * i], z[2 * r]);
            std::swap(z[2 * i + 1], z[2 * r + 1]);
        }
    }
    unsigned h = 1;
    unsigned log = 0;
    while ((1u << log) < n) ++log;
    if (log & 1) {
        Radix2Stage(z, n, 1, tw);
        h = 2;
    }
#ifdef __SSE2__
    const __m128 iFactor = IFactor(sign);
    if (h == 1 && n >= 4) {
        // Stages 1 and 2: twiddles 1, 1 and 1, sign * i.
        for (unsigned i = 0; i < n; i += 4) {
            float* x = z + 2 * i;
            float y0r = x[0] + x[2], y0i = x[1] + x[3], y1r = x[0] - x[2], y1i = x[1] - x[3];
            float y2r = x[4] + x[6], y2i = x[5] + x[7], y3r = x[4] - x[6], y3i = x[5] - x[7];
            float vr = -sign * y3i, vi = sign * y3r;
            x[0] = y0r + y2r, x[1] = y0i + y2i, x[4] = y0r - y2r, x[5] = y0i - y2i;
            x[2] = y1r + vr, x[3] = y1i + vi, x[6] = y1r - vr, x[7] = y1i - vi;
        }
        h = 4;
    }
    for (; 4 * h <= n; h *= 4) {
        for (unsigned i = 0; i < n; i += 4 * h)
            for (unsigned j = 0; j < h; j += 2) {
                const float* w1 = tw + 4 * (h + j);
                const float* w2 = tw + 4 * (2 * h + j);
                __m128 a = _mm_loadu_ps(w1), b = _mm_loadu_ps(w1 + 4);
                __m128 c = _mm_loadu_ps(w2), d = _mm_loadu_ps(w2 + 4);
                float* x0 = z + 2 * (i + j);
                Radix4Run(x0, x0 + 2 * h, x0 + 4 * h, x0 + 6 * h, 4, _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0)),
                          _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2)), _mm_shuffle_ps(c, d, _MM_SHUFFLE(1, 0, 1, 0)),
                          _mm_shuffle_ps(c, d, _MM_SHUFFLE(3, 2, 3, 2)), iFactor);
            }
    }
#endif
    for (; h < n; h *= 2) Radix2Stage(z, n, h, tw);
}

// FFT along the columns of rows x width complex values. The columns are
// taken in strips: a strip of every row is copied into one contiguous block
// in bit-reversed row order (so that the rows' pages are touched once, not
// once per stage), transformed there by butterflies that combine whole row
// segments with one twiddle factor each, and copied back.
void FftColumns(float* z, unsigned rows, unsigned width, const float* tw, const unsigned* reversal, int sign) {
    const size_t rowFloats = 2 * (size_t)width;
    const size_t stripFloats = std::min<size_t>(64, rowFloats);
    static thread_local std::vector<float> strip;
    strip.resize(stripFloats * rows);
    unsigned log = 0;
    while ((1u << log) < rows) ++log;
    for (size_t c0 = 0; c0 < rowFloats; c0 += stripFloats) {
        const size_t floats = std::min(stripFloats, rowFloats - c0);
        float* s = strip.data();
        for (unsigned i = 0; i < rows; ++i)
            std::copy_n(z + (size_t)reversal[i] * rowFloats + c0, floats, s + i * stripFloats);
        unsigned h = 1;
        if (log & 1) {
            for (unsigned i = 0; i < rows; i += 2) ButterflyRun(s + i * stripFloats, s + (i + 1) * stripFloats, floats, tw + 4);
            h = 2;
        }
        for (; h < rows; h *= 4)
            for (unsigned i = 0; i < rows; i += 4 * h)
                for (unsigned j = 0; j < h; ++j) {
                    float* x0 = s + (size_t)(i + j) * stripFloats;
                    float* x1 = x0 + (size_t)h * stripFloats;
                    float* x2 = x1 + (size_t)h * stripFloats;
                    float* x3 = x2 + (size_t)h * stripFloats;
#ifdef __SSE2__
                    if (floats % 4 == 0) {
                        const float* w1 = tw + 4 * (size_t)(h + j);
                        const float* w2 = tw + 4 * (size_t)(2 * h + j);
                        Radix4Run(x0, x1, x2, x3, floats, _mm_set_ps(w1[1], w1[0], w1[1], w1[0]),
                                  _mm_set_ps(w1[3], w1[2], w1[3], w1[2]), _mm_set_ps(w2[1], w2[0], w2[1], w2[0]),
                                  _mm_set_ps(w2[3], w2[2], w2[3], w2[2]), IFactor(sign));
                        continue;
                    }
#endif
                    ButterflyRun(x0, x1, floats, tw + 4 * (size_t)(h + j));
                    ButterflyRun(x2, x3, floats, tw + 4 * (size_t)(h + j));
                    ButterflyRun(x0, x2, floats, tw + 4 * (size_t)(2 * h + j));
                    ButterflyRun(x1, x3, floats, tw + 4 * (size_t)(2 * h + j + h));
                }
        for (unsigned i = 0; i < rows; ++i) std::copy_n(s + i * stripFloats, floats, z + (size_t)i * rowFloats + c0);
    }
}

void Fft2D(float* z, unsigned rows, unsigned width, int sign) {
    const std::vector<float>& rowTw = StageTwiddles(width, sign);
    const std::vector<unsigned>& rowRev = BitReversal(width);
    for (unsigned r = 0; r < rows; ++r) FftRow(z + 2 * (size_t)r * width, width, rowTw.data(), rowRev.data(), sign);
    FftColumns(z, rows, width, StageTwiddles(rows, sign).data(), BitReversal(rows).data(), sign);
}

struct Complex {
    float re, im;
};

Complex Load(const float* p) { return {p[0], p[1]}; }
void Store(float* p, Complex c) { p[0] = c.re, p[1] = c.im; }
Complex Conj(Complex a) { return {a.re, -a.im}; }
Complex Mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }

// exp(sign * 2 pi i k / columns) for k < columns / 2.
std::vector<Complex> SplitTwiddles(unsigned columns, int sign) {
    std::vector<Complex> w(columns / 2);
    for (unsigned k = 0; k < columns / 2; ++k) {
        double angle = sign * 2.0 * M_PI * k / columns;
        w[k] = {(float)std::cos(angle), (float)std::sin(angle)};
    }
    return w;
}

// From the complex spectrum Z of the paired view to the real array's X:
// E = (Z(k) + conj Z(-k)) / 2, O = (Z(k) - conj Z(-k)) / 2i, X = E + w^k O,
// and X at columns/2 = E(0) - O(0). Partners are handled together in place.
void SplitForward(float* data, float* nyquist, unsigned rows, unsigned width) {
    const std::vector<Complex> w = SplitTwiddles(2 * width, 1);
    const size_t rowFloats = 2 * (size_t)width;
    for (unsigned k1 = 0; k1 < rows; ++k1) {
        unsigned p1 = (rows - k1) % rows;
        for (unsigned k = 0; k < width; ++k) {
            unsigned p = (width - k) % width;
            if (p1 < k1 || (p1 == k1 && p < k)) continue;  // done with its partner
            float* pa = data + k1 * rowFloats + 2 * k;
            float* pb = data + p1 * rowFloats + 2 * p;
            Complex a = Load(pa), b = Load(pb);
            Complex e = {0.5f * (a.re + b.re), 0.5f * (a.im - b.im)};
            Complex o = {0.5f * (a.im + b.im), -0.5f * (a.re - b.re)};
            Complex xa = Mul(w[k], o), xb = Mul(w[p], Conj(o));
            Store(pa, {e.re + xa.re, e.im + xa.im});
            Store(pb, {e.re + xb.re, -e.im + xb.im});
            if (k == 0) {
                Store(nyquist + 2 * k1, {e.re - o.re, e.im - o.im});
                Store(nyquist + 2 * p1, {e.re - o.re, -e.im + o.im});
            }
        }
    }
}

// The inverse of SplitForward: E = (X(k) + conj X(-k, C/2 - k)) / 2,
// O = (X(k) - conj X(-k, C/2 - k)) w^-k / 2, Z = E + i O.
void SplitInverse(float* data, const float* nyquist, unsigned rows, unsigned width) {
    const std::vector<Complex> w = SplitTwiddles(2 * width, -1);
    const size_t rowFloats = 2 * (size_t)width;
    auto unsplit = [&](Complex x, Complex q, unsigned k) {
        Complex cq = Conj(q);
        Complex e = {0.5f * (x.re + cq.re), 0.5f * (x.im + cq.im)};
        Complex o = Mul({0.5f * (x.re - cq.re), 0.5f * (x.im - cq.im)}, w[k]);
        return Complex{e.re - o.im, e.im + o.re};
    };
    for (unsigned k1 = 0; k1 < rows; ++k1) {
        unsigned p1 = (rows - k1) % rows;
        for (unsigned k = 0; k < width; ++k) {
            unsigned p = (width - k) % width;
            if (k == 0) {
                // X(k1, 0) pairs with the nyquist value of row -k1.
                if (p1 < k1) continue;
                float* pa = data + k1 * rowFloats;
                float* pb = data + p1 * rowFloats;
                Complex a = Load(pa), b = Load(pb);
                Complex za = unsplit(a, Load(nyquist + 2 * p1), 0);
                Complex zb = unsplit(b, Load(nyquist + 2 * k1), 0);
                Store(pa, za);
                Store(pb, zb);
                continue;
            }
            if (p1 < k1 || (p1 == k1 && p < k)) continue;
            float* pa = data + k1 * rowFloats + 2 * k;
            float* pb = data + p1 * rowFloats + 2 * p;
            Complex a = Load(pa), b = Load(pb);
            Complex za = unsplit(a, b, k), zb = unsplit(b, a, p);
            Store(pa, za);
            Store(pb, zb);
        }
    }
}

}  // namespace

void RealFFT2D(float* data, size_t dataCount, float* nyquist, unsigned rows, unsigned columns, int direction) {
    if (!data || !nyquist || (size_t)rows * columns != dataCount || !IsPowerOfTwo(rows) ||
        !IsPowerOfTwo(columns) || columns < 2 || (direction != 1 && direction != -1)) {
        KovLog("RealFFT2D : Data array size does not match parameters\n");
        return;
    }
    const unsigned width = columns / 2;
    if (direction == 1) {
        Fft2D(data, rows, width, 1);
        SplitForward(data, nyquist, rows, width);
    } else {
        SplitInverse(data, nyquist, rows, width);
        Fft2D(data, rows, width, -1);
    }
}

void ApplyLowPassFilter(float* data, float* nyquist, unsigned size, float cutoff, int order) {
    if (!(cutoff > 0.0f) || !data || !nyquist) {
        KovLog("ApplyLowPassFilter : Wrong parameters\n");
        return;
    }
    if (order < 2) return;
    if (order > 20) order = 20;
    const double denominator = std::pow((double)cutoff, order);
    for (unsigned r = 0; r < size; ++r) {
        float fy = (r <= size / 2 ? (float)r : (float)(size - r)) / (float)size;
        float h = 1.0f;
        for (unsigned k = 0; k < size / 2; ++k) {
            float fx = (float)k / (float)size;
            h = (float)(1.0 - std::pow((double)(fx * fx + fy * fy), order / 2) / denominator);
            if (h < 0.0f) h = 0.0f;
            data[(size_t)r * size + 2 * k] *= h;
            data[(size_t)r * size + 2 * k + 1] *= h;
        }
        nyquist[2 * r] *= h;
        nyquist[2 * r + 1] *= h;
    }
}

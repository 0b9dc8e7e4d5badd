/*
 * Builds periodic scalar fields and turns scalars into colour and shading. Fbm starts from a
 * zeroed Field, lets AddOctave add ever finer gradient noise to it and ends with Standardize,
 * while Worley fills three fields with plain pixel distances and cell ids. Ramp maps a scalar to a
 * colour, and ApplyRelief scales a finished picture by the slopes of a height field. Seams close
 * because lattice and cell indices wrap before they are hashed or looked up. The only shared state
 * is the gradient table, constant once built.
 */
#include "materials/field.h"

#include <algorithm>
#include <array>

namespace materials {
namespace {

struct Gradient {
    float x, y;
};

const std::array<Gradient, 256>& Gradients() {
    // Unit vectors at 256 even angles, one for each value of the `& 255` mask in AddOctave; the
    // two must change together. The half step keeps vectors off the axes: entry 0 points at
    // 0.5/256 of a turn.
    static const std::array<Gradient, 256> table = [] {
        std::array<Gradient, 256> t{};
        for (int i = 0; i < 256; ++i) {
            float a = 6.2831853f * (static_cast<float>(i) + 0.5f) / 256.0f;
            t[static_cast<size_t>(i)] = {std::cos(a), std::sin(a)};
        }
        return t;
    }();
    return table;
}

// First and second derivatives are zero at 0 and 1, so neighbouring cells join without a crease.
// Fade(0.25) is about 0.104 and Fade(0.5) is 0.5.
inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Works on one octave before its amplitude is applied, not on the sum. Noise of 0.2 or -0.2 gives
// 0.2 when Turbulent and 0.8 * 0.8 = 0.64 when Ridged, so zero crossings become valleys or crests.
float Shape(float noise, NoiseKind kind) {
    if (kind == NoiseKind::Turbulent) return std::fabs(noise);
    if (kind == NoiseKind::Ridged) {
        float r = 1.0f - std::fabs(noise);
        return r * r;
    }
    return noise;
}

// Adds one octave of gradient noise whose lattice has cx x cy cells over
// the square. The gradients of a lattice row are looked up once per row;
// when the cells are a whole number of pixels wide, each cell is one
// straight loop over positions that are the same in every cell.
void AddOctave(Field& f, int cx, int cy, float amplitude, uint32_t seed, NoiseKind kind) {
    const auto& grads = Gradients();
    const int n = f.size;
    const float sx = static_cast<float>(cx) / static_cast<float>(n);
    const float sy = static_cast<float>(cy) / static_cast<float>(n);
    // One entry more than there are cells: the last repeats column 0 through `i % cx`, so the
    // pixel loops can read i + 1 without wrapping.
    std::vector<Gradient> top(static_cast<size_t>(cx) + 1), bottom(static_cast<size_t>(cx) + 1);
    // With n = 256, 4 cells are 64 pixels wide and take the short path; 3 cells do not divide
    // evenly and take the general one.
    const bool whole = n % cx == 0;
    const int width = whole ? n / cx : 0;
    std::vector<float> tx(static_cast<size_t>(width)), fx(static_cast<size_t>(width)), row(static_cast<size_t>(n));
    for (int j = 0; j < width; ++j) {
        tx[static_cast<size_t>(j)] = (static_cast<float>(j) + 0.5f) / static_cast<float>(width);
        fx[static_cast<size_t>(j)] = Fade(tx[static_cast<size_t>(j)]);
    }
    int cachedRow = -1;
    for (int y = 0; y < n; ++y) {
        float py = (static_cast<float>(y) + 0.5f) * sy;
        int iy = static_cast<int>(py);
        float ty = py - static_cast<float>(iy);
        // Gradients change only when y enters a new lattice row; -1 matches no row, so the first
        // pass fills both arrays.
        if (iy != cachedRow) {
            cachedRow = iy;
            for (int i = 0; i <= cx; ++i) {
                uint32_t gx = static_cast<uint32_t>(i % cx);
                top[static_cast<size_t>(i)] = grads[Hash(gx, static_cast<uint32_t>(iy % cy), seed) & 255];
                bottom[static_cast<size_t>(i)] = grads[Hash(gx, static_cast<uint32_t>((iy + 1) % cy), seed) & 255];
            }
        }
        const float v = Fade(ty);
        if (whole) {
            for (int i = 0; i < cx; ++i) {
                const Gradient g00 = top[static_cast<size_t>(i)], g10 = top[static_cast<size_t>(i) + 1];
                const Gradient g01 = bottom[static_cast<size_t>(i)], g11 = bottom[static_cast<size_t>(i) + 1];
                float* out = &row[static_cast<size_t>(i) * width];
                for (int j = 0; j < width; ++j) {
                    float t = tx[static_cast<size_t>(j)], u = fx[static_cast<size_t>(j)];
                    float d00 = g00.x * t + g00.y * ty;
                    float d10 = g10.x * (t - 1.0f) + g10.y * ty;
                    float d01 = g01.x * t + g01.y * (ty - 1.0f);
                    float d11 = g11.x * (t - 1.0f) + g11.y * (ty - 1.0f);
                    float a = d00 + (d10 - d00) * u;
                    float b = d01 + (d11 - d01) * u;
                    // With all four gradients pointing at a cell centre each product is about
                    // 0.707, so the factor brings the peak to about 0.99. The general path below
                    // must keep the same formula.
                    out[j] = (a + (b - a) * v) * 1.4f;
                }
            }
        } else {
            for (int x = 0; x < n; ++x) {
                float px = (static_cast<float>(x) + 0.5f) * sx;
                int ix = static_cast<int>(px);
                float t = px - static_cast<float>(ix);
                const Gradient g00 = top[static_cast<size_t>(ix)], g10 = top[static_cast<size_t>(ix) + 1];
                const Gradient g01 = bottom[static_cast<size_t>(ix)], g11 = bottom[static_cast<size_t>(ix) + 1];
                float d00 = g00.x * t + g00.y * ty;
                float d10 = g10.x * (t - 1.0f) + g10.y * ty;
                float d01 = g01.x * t + g01.y * (ty - 1.0f);
                float d11 = g11.x * (t - 1.0f) + g11.y * (ty - 1.0f);
                float u = Fade(t);
                float a = d00 + (d10 - d00) * u;
                float b = d01 + (d11 - d01) * u;
                row[static_cast<size_t>(x)] = (a + (b - a) * v) * 1.4f;
            }
        }
        float* dst = &f.v[static_cast<size_t>(y) * n];
        if (kind == NoiseKind::Plain) {
            for (int x = 0; x < n; ++x) dst[x] += amplitude * row[static_cast<size_t>(x)];
        } else {
            for (int x = 0; x < n; ++x) dst[x] += amplitude * Shape(row[static_cast<size_t>(x)], kind);
        }
    }
}

}  // namespace

float Field::Sample(float x, float y) const {
    float fx = std::floor(x), fy = std::floor(y);
    const int mask = size - 1;
    // Masking also wraps negative values: at size 256, x = -0.25 floors to -1, giving x0 = 255, x1
    // = 0 and a weight of 0.75 for column 0. It needs a power of two.
    int x0 = static_cast<int>(fx) & mask, y0 = static_cast<int>(fy) & mask;
    int x1 = (x0 + 1) & mask, y1 = (y0 + 1) & mask;
    float tx = x - fx, ty = y - fy;
    float a = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
    float b = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
    return a + (b - a) * ty;
}

Field Fbm(int size, const FbmParams& p) {
    Field f(size);
    int cx = std::max(1, p.cellsX), cy = std::max(1, p.cellsY);
    float amplitude = 1.0f;
    const int limit = size / 2;
    for (int o = 0; o < p.octaves; ++o) {
        // Stops only when both axes are too fine; until then the finer one is held at the limit.
        // At size 256, 12 x 2 cells grow to 96 x 16, then continue as 128 x 32 and 128 x 64.
        if (cx > limit && cy > limit) break;
        AddOctave(f, std::min(cx, limit), std::min(cy, limit), amplitude, p.seed * 977u + static_cast<uint32_t>(o),
                  p.kind);
        cx *= 2;
        cy *= 2;
        amplitude *= p.gain;
    }
    // Folded noise has a mean away from zero and the amplitude sum varies with octaves and gain;
    // this removes both effects.
    Standardize(f);
    return f;
}

Cells Worley(int size, int cellsX, int cellsY, float jitter, uint32_t seed, bool hex) {
    Cells c{Field(size), Field(size), Field(size)};
    struct Point {
        float x, y, id;
    };
    std::vector<Point> points(static_cast<size_t>(cellsX) * cellsY);
    for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i) {
            uint32_t ui = static_cast<uint32_t>(i), uj = static_cast<uint32_t>(j);
            // Alternate rows meet correctly across the top and bottom seam only when cellsY is
            // even.
            float shift = hex && (j & 1) ? 0.5f : 0.0f;
            points[static_cast<size_t>(j) * cellsX + i] = {
                0.5f + shift + (Hash01(ui, uj, seed) - 0.5f) * jitter,
                0.5f + (Hash01(ui, uj, seed + 101u) - 0.5f) * jitter, Hash01(ui, uj, seed + 202u)};
        }
    const float cellW = static_cast<float>(size) / static_cast<float>(cellsX);
    const float cellH = static_cast<float>(size) / static_cast<float>(cellsY);
    for (int y = 0; y < size; ++y) {
        float fy = (static_cast<float>(y) + 0.5f) / cellH;
        int cy = static_cast<int>(fy);
        const int rowIndex[3] = {Wrap(cy - 1, cellsY), Wrap(cy, cellsY), Wrap(cy + 1, cellsY)};
        for (int x = 0; x < size; ++x) {
            float fx = (static_cast<float>(x) + 0.5f) / cellW;
            int cx = static_cast<int>(fx);
            int colIndex[5];
            for (int d = -2; d <= 2; ++d) colIndex[d + 2] = Wrap(cx + d, cellsX);
            float best = 1e30f, second = 1e30f, bestId = 0.0f;
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -2; di <= 2; ++di) {
                    // Shift and full jitter can put a hex point almost 1.5 cells from its cell's
                    // left edge, so one from column cx - 2 can reach cx - 0.5. Unshifted grids
                    // need only the direct neighbours.
                    if (!hex && (di == -2 || di == 2)) continue;
                    int i = cx + di, j = cy + dj;
                    const Point& p = points[static_cast<size_t>(rowIndex[dj + 1]) * cellsX + colIndex[di + 2]];
                    // The unwrapped i gives the position while the wrapped index gives the data:
                    // with 8 columns, the right neighbour of column 7 is point 0 placed in column
                    // 8. Scaling by cell size first makes distances true pixels even in oblong
                    // cells.
                    float dx = (static_cast<float>(i) + p.x - fx) * cellW;
                    float dy = (static_cast<float>(j) + p.y - fy) * cellH;
                    float d = dx * dx + dy * dy;
                    // The old best must move to second before it is overwritten. A tie lands in
                    // second, so f1 equals f2 on a cell border.
                    if (d < best) {
                        second = best;
                        best = d;
                        bestId = p.id;
                    } else if (d < second) {
                        second = d;
                    }
                }
            c.f1.at(x, y) = std::sqrt(best);
            c.f2.at(x, y) = std::sqrt(second);
            c.id.at(x, y) = bestId;
        }
    }
    return c;
}

void Standardize(Field& f) {
    double sum = 0.0, sum2 = 0.0;
    for (float v : f.v) {
        sum += v;
        sum2 += static_cast<double>(v) * v;
    }
    double n = static_cast<double>(f.v.size());
    double mean = sum / n;
    // The floor covers flat fields, whose variance is zero or slightly negative from rounding.
    // Values 1 and 3 give mean 2 and deviation 1, hence -1 and 1.
    double sd = std::sqrt(std::max(1e-12, sum2 / n - mean * mean));
    float m = static_cast<float>(mean), s = static_cast<float>(1.0 / sd);
    for (float& v : f.v) v = (v - m) * s;
}

Rgb Ramp::operator()(float t) const {
    if (stops.empty()) return {};
    if (t <= stops.front().t) return stops.front().c;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].t) {
            float span = stops[i].t - stops[i - 1].t;
            // With stops at 0, 0.5 and 1, t = 0.75 lies halfway through the last segment. Stops
            // must be in ascending order; two at one position make a hard step.
            return Mix(stops[i - 1].c, stops[i].c, span > 0 ? (t - stops[i - 1].t) / span : 1.0f);
        }
    return stops.back().c;
}

void ApplyRelief(Image& image, const Field& height, float strength, float ambient) {
    const float lx = -0.55f, ly = -0.55f, lz = 0.63f;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            float dx = (height.wrapped(x + 1, y) - height.wrapped(x - 1, y)) * 0.5f * strength;
            float dy = (height.wrapped(x, y + 1) - height.wrapped(x, y - 1)) * 0.5f * strength;
            float inv = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
            // Dividing by lz makes flat ground exactly 1. Slopes turned away from the light stop
            // at the ambient level, while those facing it exceed 1 and brighten the colour without
            // a clamp.
            float lit = std::max(0.0f, (-dx * lx - dy * ly + lz) * inv) / lz;
            float shade = ambient + (1.0f - ambient) * lit;
            image.at(x, y) = image.at(x, y) * shade;
        }
}

}  // namespace materials

// Tileable scalar fields and colour images of the texture generator. Every
// field repeats seamlessly: noise lattices wrap at integer periods over the
// square, and every lookup wraps around the edges.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace materials {

inline uint32_t Hash(uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
// A hash as a float in [0, 1).
inline float Hash01(uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    return static_cast<float>(Hash(a, b, c) >> 8) * (1.0f / 16777216.0f);
}

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float SmoothStep(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline int Wrap(int i, int n) {
    int r = i % n;
    return r < 0 ? r + n : r;
}
inline float Fract(float v) { return v - std::floor(v); }

// Sizes are powers of two.
struct Field {
    int size = 0;
    std::vector<float> v;

    Field(int n = 0, float fill = 0.0f) : size(n), v(static_cast<size_t>(n) * n, fill) {}
    float& at(int x, int y) { return v[static_cast<size_t>(y) * size + x]; }
    float at(int x, int y) const { return v[static_cast<size_t>(y) * size + x]; }
    // Sizes are powers of two, so wrapping is a mask.
    float wrapped(int x, int y) const { return at(x & (size - 1), y & (size - 1)); }
    // Bilinear lookup at pixel coordinates, wrapping around.
    float Sample(float x, float y) const;
};

enum class NoiseKind { Plain, Turbulent, Ridged };

struct FbmParams {
    int cellsX = 4, cellsY = 4;  // lattice cells of the first octave across the square
    int octaves = 6;             // each doubles the cells (up to half the pixels)
    float gain = 0.5f;           // amplitude ratio between octaves
    NoiseKind kind = NoiseKind::Plain;
    uint32_t seed = 0;
};

// Fractal gradient noise, standardised to mean 0 and standard deviation 1.
Field Fbm(int size, const FbmParams& p);

struct Cells {
    Field f1, f2;  // distance to the nearest and second feature point, in pixels
    Field id;      // a hash of the nearest cell, in [0, 1)
};
// Worley (cellular) noise over a cellsX x cellsY grid, one feature point per
// cell jittered by `jitter` (0: a regular grid; odd rows shifted by half a
// cell when `hex`).
Cells Worley(int size, int cellsX, int cellsY, float jitter, uint32_t seed, bool hex = false);

void Standardize(Field& f);

struct Rgb {
    float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
// An sRGB colour from 0xRRGGBB.
inline Rgb Hex(uint32_t c) {
    return {static_cast<float>((c >> 16) & 255) / 255.0f, static_cast<float>((c >> 8) & 255) / 255.0f,
            static_cast<float>(c & 255) / 255.0f};
}

// A colour ramp: stops at increasing positions, interpolated linearly.
struct Ramp {
    struct Stop {
        float t;
        Rgb c;
    };
    std::vector<Stop> stops;
    Rgb operator()(float t) const;
};

// A colour picture in sRGB values (0..1), rows from the top.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> px;
    Image(int w = 0, int h = 0) : width(w), height(h), px(static_cast<size_t>(w) * h) {}
    Rgb& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// Lights the picture from the upper left as if its surface had the given
// heights (in pixels of relief per unit); flat areas keep their colour.
void ApplyRelief(Image& image, const Field& height, float strength, float ambient = 0.35f);

}  // namespace materials

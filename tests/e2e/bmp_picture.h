// Pictures for the end-to-end picture tests: 24-bit BMP files (the
// program's screen captures, and the bitmaps it carries as resources) read
// into plain RGB rows, top row first, and a few whole-picture measures.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace e2e {

struct Rgb {
    int r = 0, g = 0, b = 0;
    int operator[](int channel) const { return channel == 0 ? r : channel == 1 ? g : b; }
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, red first, rows top to bottom

    bool Empty() const { return width == 0 || height == 0; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

inline uint32_t ReadLe(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A whole .bmp file in memory: uncompressed 24-bit, rows bottom-up (positive
// height) or top-down (negative height). An empty picture for anything else.
inline Picture DecodeBmp24(const uint8_t* data, size_t size) {
    Picture picture;
    if (size < 54 || data[0] != 'B' || data[1] != 'M') return picture;
    const uint32_t offset = ReadLe(data + 10, 4);
    const int32_t width = static_cast<int32_t>(ReadLe(data + 18, 4));
    const int32_t height = static_cast<int32_t>(ReadLe(data + 22, 4));
    if (ReadLe(data + 28, 2) != 24 || ReadLe(data + 30, 4) != 0 || width <= 0 || height == 0) return picture;
    const int rows = std::abs(height);
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    if (offset + rowBytes * rows > size) return picture;
    picture.width = width;
    picture.height = rows;
    picture.rgb.resize(static_cast<size_t>(width) * rows * 3);
    for (int y = 0; y < rows; ++y) {
        const int fileRow = height > 0 ? rows - 1 - y : y;
        const uint8_t* in = data + offset + rowBytes * fileRow;
        uint8_t* out = &picture.rgb[static_cast<size_t>(y) * width * 3];
        for (int x = 0; x < width; ++x) {  // the file stores blue, green, red
            out[3 * x + 0] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x + 0];
        }
    }
    return picture;
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Picture ReadBmpFile(const std::string& path) {
    std::vector<uint8_t> bytes = ReadWholeFile(path);
    return DecodeBmp24(bytes.data(), bytes.size());
}

// A resource of the program (the test links the same resource table).
struct ResourceBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline ResourceBytes FindProgramResource(const char* name, const char* type) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, name, type);
    if (resource == nullptr) return {};
    return {static_cast<const uint8_t*>(LockResource(LoadResource(module, resource))),
            SizeofResource(module, resource)};
}

// Mean of each channel.
inline void MeanColour(const Picture& p, double mean[3]) {
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c) sum[c] += p.rgb[i + c];
    const double n = static_cast<double>(p.width) * p.height;
    for (int c = 0; c < 3; ++c) mean[c] = n > 0 ? sum[c] / n : 0.0;
}

// Pixels of two pictures of one size whose colours differ in some channel by
// more than `tolerance`.
inline std::vector<uint8_t> DifferenceMask(const Picture& a, const Picture& b, int tolerance = 0) {
    std::vector<uint8_t> mask(static_cast<size_t>(a.width) * a.height, 0);
    for (size_t i = 0; i < mask.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.rgb[3 * i + c] - b.rgb[3 * i + c]) > tolerance) mask[i] = 1;
    return mask;
}

inline size_t Count(const std::vector<uint8_t>& mask) {
    size_t n = 0;
    for (uint8_t m : mask) n += m != 0;
    return n;
}

// The mask grown by `radius` pixels in every direction (a square neighbourhood).
inline std::vector<uint8_t> Dilate(const std::vector<uint8_t>& mask, int width, int height, int radius) {
    std::vector<uint8_t> rows(mask.size(), 0), out(mask.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!mask[static_cast<size_t>(y) * width + x]) continue;
            for (int dx = -radius; dx <= radius; ++dx)
                if (x + dx >= 0 && x + dx < width) rows[static_cast<size_t>(y) * width + x + dx] = 1;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!rows[static_cast<size_t>(y) * width + x]) continue;
            for (int dy = -radius; dy <= radius; ++dy)
                if (y + dy >= 0 && y + dy < height) out[static_cast<size_t>(y + dy) * width + x] = 1;
        }
    return out;
}

// Mean absolute difference per channel value, over the whole picture.
inline double MeanAbsoluteDifference(const Picture& a, const Picture& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
    return a.rgb.empty() ? 0.0 : sum / static_cast<double>(a.rgb.size());
}

// Pearson correlation of two equally long series.
inline double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const size_t n = a.size();
    if (n == 0 || b.size() != n) return 0.0;
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

// Luminance-like grey of every pixel (the structure of a picture).
inline std::vector<double> Grey(const Picture& p) {
    std::vector<double> out(static_cast<size_t>(p.width) * p.height);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.299 * p.rgb[3 * i] + 0.587 * p.rgb[3 * i + 1] + 0.114 * p.rgb[3 * i + 2];
    return out;
}

}  // namespace e2e

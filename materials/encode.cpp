/*
 * Turns float images into the bytes of DDS and BMP files and makes their smaller mipmap levels.
 * Colours are rounded to 8-bit sRGB first; MipChainRgba8 then converts them to linear light,
 * halves them level by level with Reduce and converts each result back. MipChain wraps this for
 * float images, and its list of levels, largest first, is what DdsDxt1 and DdsArgb take. Levels
 * are square, and the reduction needs a side that is a power of two. The lookup tables and filter
 * weights are built on first use and shared by all later calls.
 */
#include "materials/encode.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/bmp_file.h"
#include "platform/dxt/dxt.h"

namespace materials {
namespace {

// Rounds to the nearest step instead of cutting off: 0.5 * 255 is 127.5 and gives 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

// An 8-bit sRGB value in linear light.
float SrgbToLinear(uint8_t value) {
    // A static local is initialised once even if several threads arrive together, so mipmaps may
    // be made on a background thread.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            float s = static_cast<float>(i) / 255.0f;
            // The sRGB curve is a straight line near black: values up to 10 (10 / 255 = 0.039)
            // take the division, 11 and above the power.
            t[static_cast<size_t>(i)] = s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table[value];
}

// Linear light back to an 8-bit sRGB value, through a table indexed by the
// square root of the value so that dark values keep their precision.
uint8_t LinearToSrgb8(float linear) {
    // Entry i stands for the linear value (i / 4096) squared. For 0.01 the root is 0.1 and the
    // index 410, where indexing by the value itself would give 41, so dark tones get far finer
    // steps.
    static const std::array<uint8_t, 4097> table = [] {
        std::array<uint8_t, 4097> t{};
        for (int i = 0; i <= 4096; ++i) {
            float root = static_cast<float>(i) / 4096.0f;
            float l = root * root;
            float s = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
            t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(Clamp01(s) * 255.0f));
        }
        return t;
    }();
    // The clamp keeps the index within 0 to 4096, the table's last entry. Values above 1 do arrive
    // here, since Reduce cuts off only negative ones.
    float root = std::sqrt(std::max(0.0f, std::min(1.0f, linear)));
    return table[static_cast<size_t>(root * 4096.0f + 0.5f)];
}

// Taps of the 2:1 reduction: Lanczos (a = 2) stretched to the source
// spacing, at distances 0.5, 1.5, 2.5 and 3.5 source texels.
const std::array<float, 4>& ReductionTaps() {
    static const std::array<float, 4> taps = [] {
        auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); };
        std::array<double, 4> w{};
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) {
            // Distances are halved to measure them in texels of the smaller level: 0.25, 0.75,
            // 1.25 and 1.75, all inside the window of 2. The last two weights come out negative,
            // which keeps edges sharp.
            double d = (i + 0.5) / 2.0;
            w[static_cast<size_t>(i)] = sinc(d) * sinc(d / 2.0);
            // Each weight is used on both sides of the centre and so counts twice. Dividing by
            // this sum makes the eight add up to 1, and a flat area keeps its brightness.
            sum += 2.0 * w[static_cast<size_t>(i)];
        }
        std::array<float, 4> out{};
        for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<float>(w[static_cast<size_t>(i)] / sum);
        return out;
    }();
    return taps;
}

// One level of linear values reduced 2:1, rows first, then columns.
std::vector<Rgb> Reduce(const std::vector<Rgb>& src, int n) {
    const auto& taps = ReductionTaps();
    // The mask wraps positions round the edge, so a texture that tiles still tiles at each smaller
    // level. With n = 8 and x = 0, the tap i = 3 reads columns -3 & 7 = 5 and 4.
    const int m = n / 2, mask = n - 1;  // n is a power of two
    std::vector<Rgb> across(static_cast<size_t>(m) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < m; ++x) {
            Rgb sum;
            for (int i = 0; i < 4; ++i) {
                // The new texel's centre lies between source texels 2x and 2x + 1, so each weight
                // applies to one texel on either side of that point.
                sum = sum + (src[static_cast<size_t>(y) * n + ((2 * x - i) & mask)] +
                             src[static_cast<size_t>(y) * n + ((2 * x + 1 + i) & mask)]) *
                                taps[static_cast<size_t>(i)];
            }
            // Negative sums are kept here, as the column pass may still balance them; only the
            // final result is cut at 0.
            across[static_cast<size_t>(y) * m + x] = sum;
        }
    std::vector<Rgb> out(static_cast<size_t>(m) * m);
    for (int y = 0; y < m; ++y)
        for (int x = 0; x < m; ++x) {
            Rgb sum;
            for (int i = 0; i < 4; ++i) {
                sum = sum + (across[static_cast<size_t>(((2 * y - i) & mask)) * m + x] +
                             across[static_cast<size_t>(((2 * y + 1 + i) & mask)) * m + x]) *
                                taps[static_cast<size_t>(i)];
            }
            // The filter's negative lobes may overshoot; light is never negative.
            out[static_cast<size_t>(y) * m + x] = {std::max(0.0f, sum.r), std::max(0.0f, sum.g), std::max(0.0f, sum.b)};
        }
    return out;
}

// Writes the low byte first, as DDS files require; b must already reach past the bytes written.
void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

constexpr uint32_t kDdsMagic = 0x20534444;     // "DDS "
constexpr uint32_t kFourCcDxt1 = 0x31545844;   // "DXT1"
constexpr uint32_t kCapsMipmapTexture = 0x401008;  // COMPLEX | TEXTURE | MIPMAP

// Fills what both DDS kinds share. The 124 is the header's size without the 4 magic bytes, and the
// 32 at offset 76 is the size of the pixel format block, whose remaining fields from offset 80 the
// callers fill in.
Bytes DdsHeader(uint32_t flags, int size, uint32_t pitchOrLinearSize, size_t levels) {
    Bytes b(128, 0);
    Put32(b, 0, kDdsMagic);
    Put32(b, 4, 124);
    Put32(b, 8, flags);
    Put32(b, 12, static_cast<uint32_t>(size));
    Put32(b, 16, static_cast<uint32_t>(size));
    Put32(b, 20, pitchOrLinearSize);
    Put32(b, 28, static_cast<uint32_t>(levels));
    Put32(b, 76, 32);
    Put32(b, 108, kCapsMipmapTexture);
    return b;
}

}  // namespace

std::vector<Image> MipChain(const Image& top) {
    std::vector<Image> levels{top};
    // Only the width is passed on, so top must be square. The smaller levels come from the rounded
    // bytes, while level 0 keeps its float values.
    const std::vector<Bytes> smaller = MipChainRgba8(ToRgba8(top), top.width);
    for (size_t l = 1; l < smaller.size(); ++l) {
        const int n = top.width >> l;
        Image level(n, n);
        // Dividing by 255 loses nothing: ToByte later multiplies by 255 and rounds back to the
        // same byte.
        for (size_t i = 0; i < level.px.size(); ++i)
            level.px[i] = {smaller[l][4 * i] / 255.0f, smaller[l][4 * i + 1] / 255.0f, smaller[l][4 * i + 2] / 255.0f};
        levels.push_back(std::move(level));
    }
    return levels;
}

std::vector<Bytes> MipChainRgba8(Bytes top, int n) {
    std::vector<Rgb> linear(static_cast<size_t>(n) * n);
    // This must read top before it is moved into levels below.
    for (size_t i = 0; i < linear.size(); ++i)
        linear[i] = {SrgbToLinear(top[4 * i]), SrgbToLinear(top[4 * i + 1]), SrgbToLinear(top[4 * i + 2])};
    std::vector<Bytes> levels;
    levels.push_back(std::move(top));
    while (n > 1) {
        // Each level is made from the unrounded linear values of the one above, so rounding to
        // bytes does not build up down the chain. Reduce needs the old side, hence n is halved
        // after it. A side of 8 gives levels of 8, 4, 2 and 1.
        linear = Reduce(linear, n);
        n /= 2;
        Bytes level(linear.size() * 4);
        for (size_t i = 0; i < linear.size(); ++i) {
            level[4 * i + 0] = LinearToSrgb8(linear[i].r);
            level[4 * i + 1] = LinearToSrgb8(linear[i].g);
            level[4 * i + 2] = LinearToSrgb8(linear[i].b);
            level[4 * i + 3] = 255;
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

Bytes ToRgba8(const Image& image) {
    Bytes out(image.px.size() * 4);
    for (size_t i = 0; i < image.px.size(); ++i) {
        out[i * 4 + 0] = ToByte(image.px[i].r);
        out[i * 4 + 1] = ToByte(image.px[i].g);
        out[i * 4 + 2] = ToByte(image.px[i].b);
        out[i * 4 + 3] = 255;
    }
    return out;
}

Bytes DdsDxt1(const std::vector<Image>& levels) {
    std::vector<Bytes> rgba;
    for (const Image& level : levels) rgba.push_back(ToRgba8(level));
    // Reads the first level's width, so levels must not be empty; the same holds for DdsArgb.
    return DdsDxt1Rgba8(rgba, levels.front().width);
}

Bytes DdsDxt1Rgba8(const std::vector<Bytes>& levels, int size) {
    using zg::dxt::Format;
    constexpr uint32_t kFlags = 0xA1007;  // CAPS | HEIGHT | WIDTH | PIXELFORMAT | MIPMAPCOUNT | LINEARSIZE
    Bytes file = DdsHeader(kFlags, size, static_cast<uint32_t>(zg::dxt::LevelBytes(Format::DXT1, size, size)),
                           levels.size());
    Put32(file, 80, 0x4);  // DDPF_FOURCC
    Put32(file, 84, kFourCcDxt1);
    size_t total = file.size();
    // DXT1 stores blocks of 4 x 4 texels in 8 bytes, and levels of side 2 and 1 still take a whole
    // block. Side 8 with four levels needs 32 + 8 + 8 + 8 = 56 bytes after the 128 of the header.
    for (size_t l = 0, n = static_cast<size_t>(size); l < levels.size(); ++l, n = std::max<size_t>(1, n / 2))
        total += zg::dxt::LevelBytes(Format::DXT1, static_cast<int>(n), static_cast<int>(n));
    size_t at = file.size();
    file.resize(total);
    // Sides must halve just as in the sizing loop above, or at would run past the end of the file.
    // Each entry of levels has to hold n * n * 4 bytes.
    for (size_t l = 0, n = static_cast<size_t>(size); l < levels.size(); ++l, n = std::max<size_t>(1, n / 2)) {
        const int side = static_cast<int>(n);
        zg::dxt::EncodeImage(Format::DXT1, levels[l].data(), side, side, n * 4, file.data() + at);
        at += zg::dxt::LevelBytes(Format::DXT1, side, side);
    }
    return file;
}

Bytes DdsArgb(const std::vector<Image>& levels) {
    const int size = levels.front().width;
    constexpr uint32_t kFlags = 0x2100F;  // CAPS | HEIGHT | WIDTH | PITCH | PIXELFORMAT | MIPMAPCOUNT
    // The pitch is the top level's row length in bytes; smaller levels follow without padding
    // between rows.
    Bytes file = DdsHeader(kFlags, size, static_cast<uint32_t>(size) * 4, levels.size());
    Put32(file, 80, 0x41);  // DDPF_RGB | DDPF_ALPHAPIXELS
    Put32(file, 88, 32);
    Put32(file, 92, 0x00FF0000);
    Put32(file, 96, 0x0000FF00);
    Put32(file, 100, 0x000000FF);
    Put32(file, 104, 0xFF000000);
    for (const Image& level : levels)
        for (const Rgb& c : level.px) {
            // Blue goes first because the masks describe a little-endian 32-bit value: bytes B, G,
            // R, A read back as 0xAARRGGBB.
            file.push_back(ToByte(c.b));
            file.push_back(ToByte(c.g));
            file.push_back(ToByte(c.r));
            file.push_back(255);
        }
    return file;
}

namespace {

// 72 dots per inch, as the carried bitmaps have always stated.
constexpr uint32_t kPixelsPerMetre = 2835;

Bytes BmpFile(const Image& image, int bits, const std::vector<float>* alpha) {
    std::vector<uint32_t> texels(image.px.size());
    for (size_t i = 0; i < texels.size(); ++i) {
        const Rgb& c = image.px[i];
        // With alpha given, it must hold one value per texel; without it the top byte stays 0.
        // Colour (1, 0.5, 0) with alpha 1 packs to 0xFFFF8000.
        const uint32_t a = alpha ? ToByte((*alpha)[i]) : 0;
        texels[i] = a << 24 | uint32_t{ToByte(c.r)} << 16 | uint32_t{ToByte(c.g)} << 8 | ToByte(c.b);
    }
    const zg::bmp::Layout layout{static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), bits,
                                 false, kPixelsPerMetre};
    return zg::bmp::Encode(layout, texels);
}

}  // namespace

Bytes Bmp24(const Image& image) { return BmpFile(image, 24, nullptr); }
Bytes Bmp32(const Image& image, const std::vector<float>& alpha) { return BmpFile(image, 32, &alpha); }

}  // namespace materials

// ziggurat-tex compare A B [--heat OUT.bmp] [--encode] [--level N]: how far
// two pictures of the same size are apart in R, G and B. Each is a DDS file
// (read as decode reads it) or a BMP (read as convert reads it). With
// --encode, B goes through our DXT1 encoder and decoder first, so that
// "compare --encode X.bmp X.bmp" shows what DXT1 does to X.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dxt/dxt.h"
#include "platform/dxt/heat_map.h"
#include "tools/tex/tex_commands.h"

namespace {

const char kCompareUsage[] = "usage: ziggurat-tex compare A B [--heat OUT.bmp] [--encode] [--level N]";

struct Options {
    std::string a, b, heat;
    bool encode = false;
    int level = 0;
};

// Reads the words after "compare"; an empty result means they are fine.
std::string Parse(const Arguments& args, Options* o) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--heat") {
            if (i + 1 >= args.size()) return "--heat needs a BMP or PNG file to write";
            o->heat = args[++i];
        } else if (word == "--encode") {
            o->encode = true;
        } else if (word == "--level") {
            if (i + 1 >= args.size()) return "--level needs a number from 0";
            const std::string& v = args[++i];
            char* end = nullptr;
            const long level = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || level < 0 || level > INT_MAX)
                return "--level needs a number from 0: '" + v + "'";
            o->level = static_cast<int>(level);
        } else if (word.size() > 1 && word[0] == '-') {
            return "unknown option '" + word + "'";
        } else {
            files.push_back(word);
        }
    }
    if (files.size() != 2) return "compare needs two images, A and B";
    o->a = files[0], o->b = files[1];
    return "";
}

// The picture after our DXT1 encoder (default options) and decoder.
void Dxt1RoundTrip(Texels* image) {
    const int w = image->width, h = image->height;
    const size_t pitch = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> rgba(pitch * h);
    for (size_t i = 0; i < image->rgb.size(); ++i) {
        const unsigned texel = image->rgb[i];
        rgba[4 * i] = static_cast<uint8_t>(texel >> 16);
        rgba[4 * i + 1] = static_cast<uint8_t>(texel >> 8);
        rgba[4 * i + 2] = static_cast<uint8_t>(texel);
        rgba[4 * i + 3] = 255;
    }
    std::vector<uint8_t> blocks(zg::dxt::LevelBytes(zg::dxt::Format::DXT1, w, h));
    zg::dxt::EncodeImage(zg::dxt::Format::DXT1, rgba.data(), w, h, pitch, blocks.data());
    zg::dxt::DecodeImage(zg::dxt::Format::DXT1, blocks.data(), w, h, rgba.data(), pitch);
    for (size_t i = 0; i < image->rgb.size(); ++i)
        image->rgb[i] = static_cast<unsigned>(rgba[4 * i]) << 16 | static_cast<unsigned>(rgba[4 * i + 1]) << 8 |
                        rgba[4 * i + 2];
}

int Channel(unsigned texel, int c) { return static_cast<int>((texel >> (16 - 8 * c)) & 0xFF); }

// "41.23 dB", or "inf dB" for pictures without a difference.
std::string Psnr(double mse) {
    if (mse == 0) return "inf dB";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", 10 * std::log10(255.0 * 255.0 / mse));
    return text;
}

}  // namespace

int RunCompare(const Arguments& args) {
    Options o;
    const std::string problem = Parse(args, &o);
    if (!problem.empty()) return ToolError(problem + "\n" + kCompareUsage, 2);
    ToolDevice tool;
    if (!tool.Ready()) return ToolError("the software Direct3D device could not be created");
    Texels a, b;
    std::string error;
    if (!LoadImageTexels(tool, o.a, o.level, &a, &error) || !LoadImageTexels(tool, o.b, o.level, &b, &error))
        return ToolError(error);
    if (a.width != b.width || a.height != b.height)
        return ToolError("the pictures differ in size: '" + o.a + "' is " + std::to_string(a.width) + "x" +
                         std::to_string(a.height) + ", '" + o.b + "' is " + std::to_string(b.width) + "x" +
                         std::to_string(b.height));
    if (o.encode) Dxt1RoundTrip(&b);

    // Sums of squared differences per channel, and the texel whose largest
    // channel difference is the largest (the first such in reading order).
    uint64_t squares[3] = {};
    int worst = -1;
    size_t worstAt = 0;
    std::vector<unsigned> heat(a.rgb.size());
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(Channel(a.rgb[i], c) - Channel(b.rgb[i], c));
            squares[c] += static_cast<uint64_t>(d * d);
            if (d > largest) largest = d;
        }
        if (largest > worst) worst = largest, worstAt = i;
        heat[i] = zg::dxt::HeatColour(largest);
    }
    const double texels = static_cast<double>(a.rgb.size());
    const double mse = static_cast<double>(squares[0] + squares[1] + squares[2]) / (3 * texels);
    if (!o.heat.empty() && !WritePicture(o.heat, a.width, a.height, heat, &error)) return ToolError(error);
    std::printf("size %dx%d\n", a.width, a.height);
    const char names[3] = {'r', 'g', 'b'};
    for (int c = 0; c < 3; ++c)
        std::printf("psnr %c %s\n", names[c], Psnr(static_cast<double>(squares[c]) / texels).c_str());
    std::printf("psnr rgb %s\n", Psnr(mse).c_str());
    std::printf("mse rgb %.3f\n", mse);
    std::printf("worst %d at %zu,%zu (a #%06X, b #%06X)\n", worst, worstAt % static_cast<size_t>(a.width),
                worstAt / static_cast<size_t>(a.width), a.rgb[worstAt], b.rgb[worstAt]);
    if (!o.heat.empty()) std::printf("heat map written to %s\n", o.heat.c_str());
    return 0;
}

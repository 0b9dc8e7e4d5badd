// DXT1 encoder benchmark: mean PSNR over RGB of the decoded result (the mean of the images'
// PSNRs, and the PSNR of all their texels pooled), the worst image, and megapixels per second
// on one core, over a fixed set of photographs and procedural images.
// Reference encoders from Debian's packages are measured in the same run when linked.
//
//   bench_dxt [--set mixed|photos] [--quality N | --all-qualities] [--repeat N] [--refs]
//             [--slow-refs] [--squish-perceptual] [--per-image] [--textures]
//
// --set picks the images: "mixed" (the default) is eight photographs and three procedural
// images, "photos" sixteen photographs alone, every one of the installed packages' pictures
// that shows a real scene.
// --refs adds stb_dxt and squish's range fit; --slow-refs adds squish's cluster fits (about a
// minute). --textures adds the generated wall textures (build/resources/TEX*.DDS) when present.
// Speed is CPU time of this one thread, the best of --repeat runs per image.
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/dxt/dxt.h"

#ifdef BENCH_HAVE_STB_DXT
#define STB_DXT_IMPLEMENTATION
#include "stb_dxt.h"
#endif
#ifdef BENCH_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

// LoadImages fills these and every encoder reads them. The buffer holds width * height * 4 bytes
// with no padding, so texel (x, y) starts at (y * width + x) * 4; code that passes a stride uses
// width * 4.
struct Image {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // tight rows
};

// Reads any image ImageMagick understands as RGBA8.
bool LoadWithImageMagick(const std::string& path, const std::string& name, Image& image) {
    // Raw rgba output carries no header, so the size has to be asked for first, in a separate
    // process. "[0]" picks the first frame, which keeps a multi-frame file from yielding several
    // sizes or more bytes than one image holds.
    const std::string sizeCommand = "identify -format '%w %h' '" + path + "[0]' 2>/dev/null";
    FILE* pipe = popen(sizeCommand.c_str(), "r");
    if (!pipe) return false;
    int w = 0, h = 0;
    const int got = fscanf(pipe, "%d %d", &w, &h);
    pclose(pipe);
    // Both numbers must parse and be positive. A missing tool or file gives no output, so fscanf
    // reports fewer than two values and the load fails here, before anything is allocated.
    if (got != 2 || w <= 0 || h <= 0) return false;
    const std::string command = "convert '" + path + "[0]' -depth 8 -alpha off -alpha on rgba:- 2>/dev/null";
    pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    image.name = name;
    image.width = w, image.height = h;
    image.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    const size_t read = fread(image.rgba.data(), 1, image.rgba.size(), pipe);
    pclose(pipe);
    // Fewer bytes than the size asked for means the conversion failed or was cut short. The image
    // is then already partly filled, so a caller must drop it when this returns false.
    return read == image.rgba.size();
}

// Reads a DXT1 DDS file and decodes its top level (the generated wall textures).
bool LoadDdsTopLevel(const std::string& path, const std::string& name, Image& image) {
    // Reads the whole file in 64 KiB pieces until fread returns nothing. A read error ends the
    // loop just as the end of the file does; the size checks below then turn away data that is too
    // short.
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) data.insert(data.end(), buffer, buffer + n);
    fclose(file);
    // A DDS file opens with the 4-byte magic and a 124-byte header, so the texels start at byte
    // 128 and the format code sits at byte 84. The length test comes first because the two
    // comparisons read inside that header.
    if (data.size() < 128 || std::memcmp(data.data(), "DDS ", 4) != 0 || std::memcmp(&data[84], "DXT1", 4) != 0)
        return false;
    uint32_t h, w;
    // Height comes before width in the header. Copying the bytes avoids an unaligned read, and
    // takes the little-endian fields as they are on a little-endian machine.
    std::memcpy(&h, &data[12], 4);
    std::memcpy(&w, &data[16], 4);
    // The upper limit keeps the sizes within int and the decoded buffer at no more than 8192 *
    // 8192 * 4 bytes, 256 MiB, whatever the header says.
    if (w == 0 || h == 0 || w > 8192 || h > 8192) return false;
    // Guards the decoder against reading past the end of data. A 1024x1024 top level has 256 * 256
    // blocks of 8 bytes, so the file needs at least 128 + 524288 bytes; smaller mip levels after
    // it are ignored.
    if (data.size() < 128 + zg::dxt::LevelBytes(zg::dxt::Format::DXT1, int(w), int(h))) return false;
    image.name = name;
    image.width = int(w), image.height = int(h);
    image.rgba.resize(size_t(w) * h * 4);
    zg::dxt::DecodeImage(zg::dxt::Format::DXT1, &data[128], int(w), int(h), image.rgba.data(), size_t(w) * 4);
    return true;
}

// Calls texel once per pixel, row by row, with a pointer to that pixel's four bytes. The buffer
// starts as zeros, so the callback must write all four channels, alpha included.
Image Procedural(const std::string& name, const std::function<void(int, int, uint8_t*)>& texel) {
    Image image{name, 1024, 1024, std::vector<uint8_t>(1024 * 1024 * 4)};
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) texel(x, y, &image.rgba[(size_t(y) * 1024 + x) * 4]);
    return image;
}

// Rounds to the nearest integer before clamping, so 254.6 becomes 255 and -39.1 becomes 0. Without
// the clamp, the cast to a byte would wrap values outside the range.
uint8_t Clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Smooth colour gradients: low-frequency waves per channel.
Image SmoothGradients() {
    return Procedural("procedural_gradients", [](int x, int y, uint8_t* p) {
        const double u = x / 1024.0, v = y / 1024.0;
        // Red stays within 18 to 238 and green within 28 to 228, so neither clips. Blue can: at x
        // = 512, y = 0 it is 40 * sin(4.5), about -39, and Clamp8 makes it 0.
        p[0] = Clamp8(128 + 110 * std::sin(6.1 * u + 2.3 * v));
        p[1] = Clamp8(128 + 100 * std::cos(4.7 * v - 3.1 * u * v + 0.5));
        p[2] = Clamp8(255 * u * v + 40 * std::sin(9.0 * (u + v)));
        p[3] = 255;
    });
}

// Fractal value noise: texture at every scale, like stone or fabric.
Image FractalNoise() {
    // The seed is fixed, so repeated runs of a build encode the same picture and their figures can
    // be compared.
    std::mt19937 rng(20240613);
    // One 257x257 grid of random values per channel. Cell indices stop at 255 but the
    // interpolation also reads the next row and column, so index 256 must exist.
    std::vector<float> lattice(3 * 257 * 257);
    for (float& v : lattice) v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
    auto noise = [&](int channel, double x, double y) {
        // The mask wraps cell indices at 256, which the finer octaves need: the last has frequency
        // 0.5 and reaches coordinate 511.5. The cast only equals the floor for coordinates that
        // are not negative, as those passed below are.
        const int xi = int(x) & 255, yi = int(y) & 255;
        const double fx = x - std::floor(x), fy = y - std::floor(y);
        // The smoothstep weights have zero slope at both ends of a cell, so the lattice lines do
        // not show as creases. They blend along x on two rows, then along y between those results.
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        auto at = [&](int i, int j) { return lattice[(channel * 257 + j) * 257 + i]; };
        const double a = at(xi, yi) + sx * (at(xi + 1, yi) - at(xi, yi));
        const double b = at(xi, yi + 1) + sx * (at(xi + 1, yi + 1) - at(xi, yi + 1));
        return a + sy * (b - a);
    };
    return Procedural("procedural_noise", [&](int x, int y, uint8_t* p) {
        double base[3] = {};
        for (int ch = 0; ch < 3; ++ch) {
            double amplitude = 1.0, frequency = 1.0 / 128;
            // Seven octaves, each twice as fine and 0.55 times as strong as the one before. The
            // amplitudes add up to about 2.19, which bounds each base value, so the sums below can
            // leave 0 to 255 and rely on Clamp8.
            for (int octave = 0; octave < 7; ++octave, amplitude *= 0.55, frequency *= 2)
                base[ch] += amplitude * noise(ch, x * frequency, y * frequency);
        }
        // Samples almost one lattice cell per pixel, so neighbouring pixels differ strongly. The
        // same grain goes into all three channels and changes brightness more than hue.
        const double grain = noise(0, x * 0.9 + 17.3, y * 0.9 + 5.1);
        p[0] = Clamp8(140 + 70 * base[0] + 30 * base[1] + 12 * grain);
        p[1] = Clamp8(110 + 60 * base[0] + 25 * base[2] + 12 * grain);
        p[2] = Clamp8(90 + 40 * base[0] + 50 * base[2] + 12 * grain);
        p[3] = 255;
    });
}

// Hard edges: overlapping flat shapes in saturated colours, on a checkerboard.
Image HardEdges() {
    struct Shape {
        int kind, x, y, size;
        uint8_t colour[3];
    };
    std::mt19937 rng(77);
    std::vector<Shape> shapes(120);
    for (Shape& s : shapes) {
        // Takes raw generator output with a remainder, which the standard fixes exactly, so the
        // shapes are the same with any standard library. The order of the draws matters: moving
        // one changes every shape after it. Sizes run from 10 to 159.
        s.kind = int(rng() % 3), s.x = int(rng() % 1024), s.y = int(rng() % 1024), s.size = 10 + int(rng() % 150);
        // Gives each channel one of 0, 85, 170 or 255.
        for (uint8_t& c : s.colour) c = uint8_t(rng() % 4 * 85);
    }
    return Procedural("procedural_edges", [&](int x, int y, uint8_t* p) {
        // Squares of 37 pixels are not a multiple of the 4-pixel block, so their edges shift by
        // one pixel from square to square and fall at every position within a block.
        const bool dark = ((x / 37) + (y / 37)) % 2;
        p[0] = p[1] = p[2] = dark ? 30 : 225;
        p[3] = 255;
        for (const Shape& s : shapes) {
            const int dx = x - s.x, dy = y - s.y;
            // Kind 0 is a rectangle about twice as wide as high, kind 1 a disc, and kind 2 a
            // diamond cut off a third of its size left of the centre.
            const bool inside = s.kind == 0   ? std::abs(dx) < s.size && std::abs(dy) < s.size / 2
                                : s.kind == 1 ? dx * dx + dy * dy < s.size * s.size
                                              : std::abs(dx) + std::abs(dy) < s.size && dx > -s.size / 3;
            // Later shapes paint over earlier ones, so the last one that covers the pixel decides
            // its colour. Only three bytes are copied, which keeps the alpha set above.
            if (inside) std::memcpy(p, s.colour, 3);
        }
    });
}

struct PictureFile {
    const char* name;
    const char* path;
};

const std::string kSkimage = "/usr/lib/python3/dist-packages/skimage/data/";
const std::string kMatplotlib = "/usr/share/matplotlib/mpl-data/sample_data/";

// The mixed set: eight photographs and the three procedural images.
const PictureFile kMixedPhotographs[] = {
    {"astronaut", "astronaut.png"}, {"coffee", "coffee.png"},
    {"chelsea", "chelsea.png"},     {"rocket", "rocket.jpg"},
    {"motorcycle_left", "motorcycle_left.png"}, {"hubble_deep_field", "hubble_deep_field.jpg"},
    {"brick", "brick.png"},         {"grace_hopper", "@grace_hopper.jpg"},
};

// The photographs set: every photograph of a real scene in python3-skimage's data and
// python-matplotlib-data's samples, colour and grey. Left out: drawings, text, logos,
// palettes, test patterns, the artificially blurred clock and the images smaller than 128.
const PictureFile kPhotographs[] = {
    {"astronaut", "astronaut.png"},
    {"chelsea", "chelsea.png"},
    {"coffee", "coffee.png"},
    {"rocket", "rocket.jpg"},
    {"motorcycle_left", "motorcycle_left.png"},
    {"motorcycle_right", "motorcycle_right.png"},
    {"hubble_deep_field", "hubble_deep_field.jpg"},
    {"retina", "retina.jpg"},
    {"ihc", "ihc.png"},
    {"grace_hopper", "@grace_hopper.jpg"},
    {"camera", "camera.png"},
    {"coins", "coins.png"},
    {"moon", "moon.png"},
    {"brick", "brick.png"},
    {"grass", "grass.png"},
    {"gravel", "gravel.png"},
};

// A file name starting with @ lives in matplotlib's samples, any other in skimage's data.
std::string PathOf(const PictureFile& file) {
    return file.path[0] == '@' ? kMatplotlib + (file.path + 1) : kSkimage + file.path;
}

template <size_t N>
void AddPhotographs(const PictureFile (&files)[N], std::vector<Image>& images) {
    for (const PictureFile& file : files) {
        Image image;
        const std::string path = PathOf(file);
        if (LoadWithImageMagick(path, file.name, image))
            images.push_back(std::move(image));
        else
            std::fprintf(stderr, "bench_dxt: cannot load %s (install python3-skimage, python-matplotlib-data, imagemagick)\n",
                         path.c_str());
    }
}

// The named set of images; an unknown name gives an empty set.
std::vector<Image> LoadImages(const std::string& set, bool textures) {
    std::vector<Image> images;
    if (set == "mixed") {
        AddPhotographs(kMixedPhotographs, images);
        images.push_back(SmoothGradients());
        images.push_back(FractalNoise());
        images.push_back(HardEdges());
    } else if (set == "photos") {
        AddPhotographs(kPhotographs, images);
    }
    if (textures) {
        for (int i = 0; i < 68; ++i) {
            Image image;
            const std::string name = "TEX" + std::to_string(i);
            if (LoadDdsTopLevel(std::string(ZIGGURAT_BINARY_DIR) + "/resources/" + name + ".DDS", name, image))
                images.push_back(std::move(image));
        }
    }
    return images;
}

// One DXT1 encoder: fills blocks for a whole image.
using Encoder = std::function<void(const Image&, uint8_t* blocks)>;

// Wraps a block encoder that needs full 4x4 blocks: edge blocks repeat their last row/column.
// Unused when neither reference encoder is installed.
[[maybe_unused]] Encoder ByBlocks(std::function<void(const uint8_t rgba[64], uint8_t out[8])> encodeBlock) {
    // Captures the block encoder by value, since the returned function is called after ByBlocks
    // has ended.
    return [encodeBlock](const Image& image, uint8_t* blocks) {
        const int bx = (image.width + 3) / 4, by = (image.height + 3) / 4;
        uint8_t texels[64];
        for (int y = 0; y < by; ++y)
            for (int x = 0; x < bx; ++x) {
                for (int t = 0; t < 16; ++t) {
                    // Clamping to the last column and row does the repeating. With a width of 10
                    // there are 3 blocks across; the last covers columns 8 to 11, and 10 and 11
                    // both read column 9.
                    const int px = std::min(4 * x + t % 4, image.width - 1), py = std::min(4 * y + t / 4, image.height - 1);
                    std::memcpy(texels + 4 * t, &image.rgba[(size_t(py) * image.width + px) * 4], 4);
                }
                // Blocks are stored row by row at 8 bytes each, the layout that Psnr hands to the
                // decoder.
                encodeBlock(texels, blocks + (size_t(y) * bx + x) * 8);
            }
    };
}

// Sum of squared differences over R, G and B of the decoded blocks.
double SquaredError(const Image& image, const std::vector<uint8_t>& blocks) {
    std::vector<uint8_t> decoded(image.rgba.size());
    zg::dxt::DecodeImage(zg::dxt::Format::DXT1, blocks.data(), image.width, image.height, decoded.data(),
                         size_t(image.width) * 4);
    double sum = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = double(decoded[i]) - double(image.rgba[i]);
        sum += d * d;
    }
    return sum;
}

double PsnrOf(double squaredError, double samples) {
    const double mse = squaredError / samples;
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// CPU time of the calling thread: the machine is shared, and time spent waiting for a core
// is not the encoder's.
double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The worst value starts far above any real PSNR, so the first image measured always replaces it.
struct Result {
    double meanPsnr = 0, megapixelsPerSecond = 0, worstPsnr = 1e9;
    std::string worstImage;
};

// Encodes every image `repeat` times and keeps each image's fastest run, so a busy machine
// disturbs the speed figure as little as possible. Runs on the calling thread: one core.
Result Measure(const std::string& label, const Encoder& encoder, const std::vector<Image>& images, int repeat,
               bool perImage) {
    Result result;
    double seconds = 0, pixels = 0, psnrSum = 0, photoSum = 0, squaredErrorSum = 0;
    int photos = 0;
    for (const Image& image : images) {
        std::vector<uint8_t> blocks(zg::dxt::LevelBytes(zg::dxt::Format::DXT1, image.width, image.height));
        double best = 1e30;
        for (int r = 0; r < repeat; ++r) {
            const double start = ThreadSeconds();
            encoder(image, blocks.data());
            best = std::min(best, ThreadSeconds() - start);
        }
        const double squaredError = SquaredError(image, blocks);
        const double psnr = PsnrOf(squaredError, 3.0 * image.width * image.height);
        squaredErrorSum += squaredError;
        if (perImage) std::printf("%s_psnr_%s %.3f dB\n", label.c_str(), image.name.c_str(), psnr);
        seconds += best;
        pixels += double(image.width) * image.height;
        psnrSum += psnr;
        if (image.name.rfind("procedural_", 0) != 0 && image.name.rfind("TEX", 0) != 0) photoSum += psnr, ++photos;
        if (psnr < result.worstPsnr) result.worstPsnr = psnr, result.worstImage = image.name;
    }
    result.meanPsnr = psnrSum / double(images.size());
    result.megapixelsPerSecond = pixels / seconds / 1e6;
    std::printf("%s_mean_psnr %.3f dB\n", label.c_str(), result.meanPsnr);
    if (photos > 0) std::printf("%s_photo_mean_psnr %.3f dB\n", label.c_str(), photoSum / photos);
    // Every texel of every image counted alike, so the large images weigh more.
    std::printf("%s_pooled_psnr %.3f dB\n", label.c_str(), PsnrOf(squaredErrorSum, 3.0 * pixels));
    std::printf("%s_worst_image %s %.3f dB\n", label.c_str(), result.worstImage.c_str(), result.worstPsnr);
    std::printf("%s_speed %.2f mpix_s\n", label.c_str(), result.megapixelsPerSecond);
    std::fflush(stdout);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int quality = 1, repeat = 5;
    std::string set = "mixed";
    bool refs = false, slowRefs = false, squishPerceptual = false, perImage = false, textures = false, allQualities = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quality" && i + 1 < argc) quality = std::atoi(argv[++i]);
        else if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--refs") refs = true;
        else if (arg == "--slow-refs") refs = slowRefs = true;
        else if (arg == "--per-image") perImage = true;
        else if (arg == "--squish-perceptual") squishPerceptual = true;
        else if (arg == "--textures") textures = true;
        else if (arg == "--set" && i + 1 < argc) set = argv[++i];
        else if (arg == "--all-qualities") allQualities = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_dxt [--set mixed|photos] [--quality N] [--all-qualities] [--repeat N] [--refs] "
                         "[--slow-refs] [--squish-perceptual] [--per-image] [--textures]\n");
            return 2;
        }
    }
    if (set != "mixed" && set != "photos") {
        std::fprintf(stderr, "bench_dxt: unknown set %s (mixed or photos)\n", set.c_str());
        return 2;
    }
    const std::vector<Image> images = LoadImages(set, textures);
    if (images.empty()) {
        std::fprintf(stderr, "bench_dxt: no image to encode\n");
        return 1;
    }
    double pixels = 0;
    for (const Image& image : images) pixels += double(image.width) * image.height;
    std::printf("set %s\nimages %zu count\nimage_pixels %.3f mpix\n", set.c_str(), images.size(), pixels / 1e6);

    // Block by block on this thread, as EncodeImage encodes each share of rows (which it
    // spreads over the cores for large images): the figure is one core's, as for the
    // reference encoders. main checks that the blocks are EncodeImage's.
    auto ours = [](int q) {
        return [q](const Image& image, uint8_t* blocks) {
            zg::dxt::EncodeOptions options;
            options.quality = q;
            const int bx = (image.width + 3) / 4, by = (image.height + 3) / 4;
            uint8_t texels[64];
            for (int y = 0; y < by; ++y)
                for (int x = 0; x < bx; ++x) {
                    const int rows = std::min(4, image.height - 4 * y), cols = std::min(4, image.width - 4 * x);
                    uint16_t validMask = 0;
                    std::memset(texels, 0, sizeof texels);
                    for (int r = 0; r < rows; ++r) {
                        std::memcpy(texels + 16 * r, &image.rgba[((4 * size_t(y) + r) * image.width + 4 * x) * 4], 4 * size_t(cols));
                        validMask |= uint16_t(((1u << cols) - 1) << (4 * r));
                    }
                    zg::dxt::EncodeBlock(zg::dxt::Format::DXT1, texels, blocks + (size_t(y) * bx + x) * 8, options, validMask);
                }
        };
    };
    for (const Image& image : images) {
        const size_t bytes = zg::dxt::LevelBytes(zg::dxt::Format::DXT1, image.width, image.height);
        std::vector<uint8_t> byBlock(bytes), whole(bytes);
        ours(quality)(image, byBlock.data());
        zg::dxt::EncodeOptions options;
        options.quality = quality;
        zg::dxt::EncodeImage(zg::dxt::Format::DXT1, image.rgba.data(), image.width, image.height, size_t(image.width) * 4,
                             whole.data(), options);
        if (byBlock != whole) {
            std::fprintf(stderr, "bench_dxt: block-by-block encoding of %s differs from EncodeImage\n", image.name.c_str());
            return 1;
        }
    }
    if (allQualities) {
        for (int q = 0; q <= 2; ++q) Measure("dxt1_q" + std::to_string(q), ours(q), images, repeat, perImage);
    } else {
        Measure("dxt1", ours(quality), images, repeat, perImage);
    }
    if (!refs) return 0;
#ifdef BENCH_HAVE_STB_DXT
    Measure("stb_dxt", ByBlocks([](const uint8_t* in, uint8_t* out) { stb_compress_dxt_block(out, in, 0, STB_DXT_NORMAL); }),
            images, repeat, perImage);
    Measure("stb_dxt_highqual",
            ByBlocks([](const uint8_t* in, uint8_t* out) { stb_compress_dxt_block(out, in, 0, STB_DXT_HIGHQUAL); }),
            images, repeat, perImage);
#endif
#ifdef BENCH_HAVE_SQUISH
    // Uniform channel weights by default: the figure of merit is plain RGB PSNR. squish's own
    // default weights the channels perceptually (--squish-perceptual).
    static float uniform[3] = {1.0f, 1.0f, 1.0f}, perceptual[3] = {0.2126f, 0.7152f, 0.0722f};
    float* metric = squishPerceptual ? perceptual : uniform;
    auto squishFit = [metric](int flags) {
        return ByBlocks([flags, metric](const uint8_t* in, uint8_t* out) {
            squish::Compress(in, out, squish::kDxt1 | flags, metric);
        });
    };
    Measure("squish_range_fit", squishFit(squish::kColourRangeFit), images, repeat, perImage);
    if (slowRefs) {
        Measure("squish_cluster_fit", squishFit(squish::kColourClusterFit), images, 1, perImage);
        Measure("squish_iterative_cluster_fit", squishFit(squish::kColourIterativeClusterFit), images, 1, perImage);
    }
#endif
    (void)slowRefs;
    (void)squishPerceptual;
    return 0;
}

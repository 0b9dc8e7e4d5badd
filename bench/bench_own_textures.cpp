// The user's own wall textures: how long 68 photographs of 1024 x 1024 take
// to become DXT1 wall textures on every core, made anew (cold) and read back
// from the cache, and where one picture's time goes on one thread.
//
//   bench_own_textures [--folder DIR] [--pictures 68] [--threads N] [--repeat 3]
//
// Without --folder it makes its photographs once, as JPEG files of quality 90
// cut from the photographs of python3-skimage with ImageMagick, in
// BUILD/bench-own-photos (each one of its own: a different crop and turn).
// Prints `name value unit` lines; the times are the best of --repeat runs.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "demo/own_textures.h"
#include "demo/picture_texture.h"
#include "demo/texture_cache.h"
#include "materials/encode.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

const char* const kPhotos[] = {"astronaut.png", "chelsea.png",  "coffee.png",  "motorcycle_left.png",
                               "rocket.jpg",    "hubble_deep_field.jpg", "motorcycle_right.png", "brick.png"};

// Makes the photographs when they are not there yet; false when it cannot.
bool MakePhotos(const std::string& folder, int count) {
    const std::string data = "/usr/lib/python3/dist-packages/skimage/data/";
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return false;
    for (int n = 0; n < count; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/photo%02d.jpg", n);
        const std::string path = folder + name;
        if (std::ifstream(path).good()) continue;
        const std::string source = data + kPhotos[n % (sizeof kPhotos / sizeof *kPhotos)];
        // A different turn and crop for each: square, then up to 1024.
        const int turn = (n / 8) % 4 * 90, crop = 90 - (n / 32) * 10;
        char command[1024];
        std::snprintf(command, sizeof command,
                      "convert '%s' -rotate %d -gravity center -crop %d%%x%d%%+0+0 +repage -resize 1024x1024^ "
                      "-gravity center -extent 1024x1024 -quality 90 '%s' 2>/dev/null",
                      source.c_str(), turn, crop, crop, path.c_str());
        if (std::system(command) != 0) return false;
    }
    return true;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Processor time of this thread, in seconds: the steps' figures are not
// swayed by other work on the machine.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One picture's steps on this thread, in milliseconds of processor time.
void PrintSteps(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    double start = ThreadSeconds();
    zg::picture::Picture picture;
    std::string why;
    if (!ReadAnyPicture(bytes.data(), bytes.size(), path, &picture, &why)) {
        std::fprintf(stderr, "bench_own_textures: %s: %s\n", path.c_str(), why.c_str());
        return;
    }
    const double decode = ThreadSeconds() - start;
    start = ThreadSeconds();
    // As the program makes the top level: scaled unless it is 1024 x 1024
    // and opaque.
    const bool asItIs = picture.width == OWN_TEXTURE_SIZE && picture.height == OWN_TEXTURE_SIZE && !picture.hasAlpha;
    materials::Bytes top = asItIs ? picture.rgba : materials::ToRgba8(ScaleToSquare(picture, OWN_TEXTURE_SIZE));
    const double scale = ThreadSeconds() - start;
    start = ThreadSeconds();
    const std::vector<materials::Bytes> chain = materials::MipChainRgba8(std::move(top), OWN_TEXTURE_SIZE);
    const double mips = ThreadSeconds() - start;
    start = ThreadSeconds();
    const materials::Bytes dds = materials::DdsDxt1Rgba8(chain, OWN_TEXTURE_SIZE);
    const double encode = ThreadSeconds() - start;
    start = ThreadSeconds();
    const std::string key = TextureCacheKey(bytes.data(), bytes.size(), OWN_TEXTURE_SETTINGS);
    const double hash = ThreadSeconds() - start;
    std::printf("own_textures.step.decode %.2f ms\n", decode * 1e3);
    std::printf("own_textures.step.scale %.2f ms\n", scale * 1e3);
    std::printf("own_textures.step.mips %.2f ms\n", mips * 1e3);
    std::printf("own_textures.step.dxt1 %.2f ms\n", encode * 1e3);
    std::printf("own_textures.step.hash %.3f ms\n", hash * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    int pictures = 68, repeat = 3;
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--folder") folder = value;
        else if (option == "--pictures") pictures = std::atoi(value.c_str());
        else if (option == "--threads") threads = std::atoi(value.c_str());
        else if (option == "--repeat") repeat = std::atoi(value.c_str());
        else {
            std::fprintf(stderr, "bench_own_textures: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (folder.empty()) {
        folder = std::string(ZIGGURAT_BINARY_DIR) + "/bench-own-photos";
        if (!MakePhotos(folder, pictures)) {
            std::fprintf(stderr, "bench_own_textures: cannot make the photographs (python3-skimage and ImageMagick: "
                                 "scripts/install-deps.sh bench)\n");
            return 1;
        }
    }
    std::vector<std::string> names, paths;
    std::string why;
    if (!ListPictureFiles(folder, &names, &why)) {
        std::fprintf(stderr, "bench_own_textures: %s: %s\n", folder.c_str(), why.c_str());
        return 1;
    }
    for (size_t n = 0; n < names.size() && static_cast<int>(n) < pictures; ++n) paths.push_back(folder + "/" + names[n]);
    if (paths.empty()) return 1;
    std::printf("own_textures.pictures %zu count\n", paths.size());
    std::printf("own_textures.threads %d count\n", threads);
    PrintSteps(paths.front());

    const std::string cache = std::string(ZIGGURAT_BINARY_DIR) + "/bench-own-cache/ziggurat";
    double cold = 1e9, coldWithCache = 1e9, cached = 1e9, coldCpu = 1e9;
    size_t failed = 0;
    for (int r = 0; r < repeat; ++r) {
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessSeconds();
        for (const OwnTextureResult& result : MakeOwnTextures(paths, threads, "", nullptr, nullptr))
            failed += result.dds.empty();
        cold = std::min(cold, Seconds(start));
        coldCpu = std::min(coldCpu, ProcessSeconds() - cpuStart);
        std::system(("rm -rf '" + cache + "'").c_str());
        start = std::chrono::steady_clock::now();
        MakeOwnTextures(paths, threads, cache, nullptr, nullptr);
        coldWithCache = std::min(coldWithCache, Seconds(start));
        start = std::chrono::steady_clock::now();
        for (const OwnTextureResult& result : MakeOwnTextures(paths, threads, cache, nullptr, nullptr))
            failed += !result.fromCache;
        cached = std::min(cached, Seconds(start));
    }
    std::printf("own_textures.cold %.3f s\n", cold);
    std::printf("own_textures.cold_cpu_per_picture %.1f ms\n", coldCpu / double(paths.size()) * 1e3);
    std::printf("own_textures.cold_writing_cache %.3f s\n", coldWithCache);
    std::printf("own_textures.from_cache %.3f s\n", cached);
    std::printf("own_textures.failed %zu count\n", failed);
    return failed == 0 ? 0 : 1;
}

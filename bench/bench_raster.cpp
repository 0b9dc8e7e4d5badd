// Rasterizer benchmark: renders the workloads W1-f2b, W1-b2f, W2 and W3 through
// the platform's Direct3D device at the requested sizes and depths, headless,
// and prints one RESULT line per case:
//   RESULT work=W1-f2b res=640x480 bpp=32 fps=297.2 mpix_s=365.2
// Usage: bench_raster [--res 640x480,1024x768] [--bpp 32,16]
//                     [--work W1-f2b,W1-b2f,W2,W3] [--seconds 2] [--attempts 3]
//                     [--checksum 1] [--renderer software,reference,gl]
// --renderer names the renderers to measure, each in turn: the rasterizer
// (software: the RGB device), the OpenGL renderer (gl: the HAL device) and
// the reference renderer (reference: the RGB device's calls drawn with plain
// fixed-function OpenGL on Mesa's compatibility profile, llvmpipe without a
// GPU); by default software and reference, with a closing line per case
// that puts the rasterizer's frame rate beside each other renderer's.
// With --checksum 1 it also prints a hash of each case's last frame, so that
// two builds can be shown to draw the same pixels.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_workloads.h"
#include "bench/bench_util.h"

namespace {

struct Options {
  std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 480}, {1024, 768}};
  std::vector<uint32_t> depths = {32, 16};
  std::vector<std::string> works = {"W1-f2b", "W1-b2f", "W2", "W3"};
  double seconds = 2.0;
  int attempts = 3;
  bool checksum = false;
  std::vector<std::string> renderers = {"software", "reference"};
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--res") {
      o.sizes.clear();
      for (const std::string& r : Split(v)) {
        unsigned w = 0, h = 0;
        if (std::sscanf(r.c_str(), "%ux%u", &w, &h) != 2 || w == 0 || h == 0 || w > 8192 || h > 8192)
          return false;
        o.sizes.push_back({w, h});
      }
    } else if (a == "--bpp") {
      o.depths.clear();
      for (const std::string& b : Split(v)) {
        if (b != "16" && b != "32") return false;
        o.depths.push_back(static_cast<uint32_t>(std::stoul(b)));
      }
    } else if (a == "--work") {
      o.works = Split(v);
      for (const std::string& w : o.works)
        if (w != "W1-f2b" && w != "W1-b2f" && w != "W2" && w != "W3") return false;
    } else if (a == "--seconds") {
      o.seconds = std::atof(v.c_str());
      if (!(o.seconds > 0)) return false;
    } else if (a == "--checksum") {
      if (v != "0" && v != "1") return false;
      o.checksum = v == "1";
    } else if (a == "--renderer") {
      o.renderers.clear();
      for (const std::string& r : Split(v)) {
        if (r != "software" && r != "gl" && r != "reference") return false;
        o.renderers.push_back(r);
      }
      if (o.renderers.empty()) return false;
    } else if (a == "--attempts") {
      o.attempts = std::atoi(v.c_str());
      if (o.attempts < 1) return false;
    } else {
      return false;
    }
  }
  return true;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: bench_raster [--res 640x480,1024x768] [--bpp 32,16] "
                 "[--work W1-f2b,W1-b2f,W2,W3] [--seconds 2] [--attempts 3] "
                 "[--checksum 1] [--renderer software,reference,gl]\n");
    return 2;
  }
  bench::Workloads workloads;
  struct Measured {
    std::string work, renderer;
    uint32_t w, h, bpp;
    double fps;
  };
  std::vector<Measured> measured;
  for (auto [w, h] : o.sizes) {
    for (uint32_t bpp : o.depths) {
     for (const std::string& wanted : o.renderers) {
      const bench::Drawer drawer = wanted == "gl"          ? bench::Drawer::Gl
                                   : wanted == "reference" ? bench::Drawer::Reference
                                                           : bench::Drawer::Software;
      auto renderer = bench::MakeRenderer(w, h, bpp, workloads, drawer);
      if (!renderer) {
        std::fprintf(stderr, "cannot set up a %ux%u %u-bit target for the %s renderer\n", w, h, bpp,
                     wanted.c_str());
        return 1;
      }
      const std::string name = renderer->RendererName();
      for (const std::string& work : o.works) {
        for (int i = 0; i < 10; ++i) renderer->Frame(work);
        double best = 0, bestCpu = 1e30;
        for (int attempt = 0; attempt < o.attempts; ++attempt) {
          auto start = std::chrono::steady_clock::now();
          double cpuStart = CpuSeconds();
          int frames = 0;
          double elapsed = 0;
          do {
            renderer->Frame(work);
            ++frames;
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          } while (elapsed < o.seconds);
          best = std::max(best, frames / elapsed);
          bestCpu = std::min(bestCpu, (CpuSeconds() - cpuStart) / frames);
        }
        double fragments = workloads.Fragments(work, w, h);
        std::printf("RESULT work=%s res=%ux%u bpp=%u renderer=%s fps=%.1f mpix_s=%.1f\n", work.c_str(), w, h,
                    bpp, name.c_str(), best, best * fragments / 1e6);
        measured.push_back({work, name, w, h, bpp, best});
        // Processor time per frame (all threads): a figure that a loaded
        // machine disturbs less than the frame rate.
        std::fprintf(stderr, "cpu_ms_per_frame work=%s res=%ux%u bpp=%u renderer=%s %.3f\n", work.c_str(), w, h,
                     bpp, name.c_str(), bestCpu * 1e3);
        if (o.checksum)
          std::printf("CHECKSUM work=%s res=%ux%u bpp=%u renderer=%s %016llx\n", work.c_str(), w, h, bpp,
                      name.c_str(), static_cast<unsigned long long>(renderer->Checksum()));
        std::fflush(stdout);
      }
     }
    }
  }
  // The rasterizer beside each other renderer.
  for (const Measured& a : measured) {
    if (a.renderer != "software") continue;
    for (const Measured& b : measured)
      if (b.renderer != "software" && b.work == a.work && b.w == a.w && b.h == a.h && b.bpp == a.bpp)
        std::printf("compare work=%s res=%ux%u bpp=%u software_fps=%.1f %s_fps=%.1f software/%s=%.2f\n",
                    a.work.c_str(), a.w, a.h, a.bpp, a.fps, b.renderer.c_str(), b.fps, b.renderer.c_str(),
                    b.fps > 0 ? a.fps / b.fps : 0.0);
  }
  return 0;
}

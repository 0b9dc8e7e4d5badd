// Times the Fourier mipmaps: CreateFourierMipmapLevels on 256 x 256 and
// 1024 x 1024 RGB and RGBA textures, and the 2-D real transform alone against
// FFTW's single-precision real-to-complex transform of the same size.
// Prints one `name value unit` line per figure: the best of several runs in
// CPU time of this thread, so that other work on a busy machine counts less.
#include <fftw3.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "testkit/memory_surface.h"
#include "testkit/rgb_bitmap.h"
#include "textures/mipmap.h"

namespace {

// Counts only the calling thread, so work that a timed function handed to other threads would be
// missing from the figure. One second and 500,000,000 ns give 1500 ms.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

// Runs the same work several times, so work that changes its input must restore it itself, and
// that restoring is then part of the time.
double BestMs(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        double start = ThreadCpuMs();
        work();
        best = std::min(best, ThreadCpuMs() - start);
    }
    return best;
}

std::vector<float> Noise(size_t count) {
    std::mt19937 random(42);
    std::uniform_real_distribution<float> value(0.0f, 255.0f);
    std::vector<float> v(count);
    for (float& x : v) x = value(random);
    return v;
}

void TransformAgainstFftw(unsigned size, int runs) {
    const size_t count = (size_t)size * size;
    const std::vector<float> input = Noise(count);
    // The half spectrum of a real size x size input has size * (size / 2 + 1) complex values. For
    // 512 that is 512 more than data can hold, and nyquist's 2 * 512 floats are exactly the room
    // those need.
    std::vector<float> data(count), nyquist(2 * size);
    double ours = BestMs(runs, [&] {
        // The transform works in place, so each run needs a fresh copy of the input. FFTW's runs
        // below make the same copy inside the timing, which keeps the ratios fair.
        std::copy(input.begin(), input.end(), data.begin());
        RealFFT2D(data.data(), data.size(), nyquist.data(), size, size, 1);
    });
    // Must follow the forward runs, as it starts from what they left in data and nyquist. No copy
    // is included in this figure.
    double oursInverse = BestMs(runs, [&] { RealFFT2D(data.data(), data.size(), nyquist.data(), size, size, -1); });

    float* in = fftwf_alloc_real(count);
    fftwf_complex* out = fftwf_alloc_complex((size_t)size * (size / 2 + 1));
    auto fftw = [&](unsigned flags) {
        // Planning stays outside the timing. With FFTW_MEASURE it overwrites both arrays, so the
        // input can only be filled in afterwards.
        fftwf_plan plan = fftwf_plan_dft_r2c_2d((int)size, (int)size, in, out, flags);
        double ms = BestMs(runs, [&] {
            std::copy(input.begin(), input.end(), in);
            fftwf_execute(plan);
        });
        fftwf_destroy_plan(plan);
        return ms;
    };
    // The estimate goes first: FFTW remembers what measuring taught it, and an estimated plan made
    // later could profit from that.
    double estimate = fftw(FFTW_ESTIMATE);
    double measure = fftw(FFTW_MEASURE);
    fftwf_free(in);
    fftwf_free(out);

    std::printf("fft_forward_%ux%u_ours %.2f cpu_ms\n", size, size, ours);
    std::printf("fft_inverse_%ux%u_ours %.2f cpu_ms\n", size, size, oursInverse);
    std::printf("fft_forward_%ux%u_fftw_estimate %.2f cpu_ms\n", size, size, estimate);
    std::printf("fft_forward_%ux%u_fftw_measure %.2f cpu_ms\n", size, size, measure);
    // Above 1 means slower than FFTW: 6 ms against 4 ms prints 1.50.
    std::printf("fft_forward_%ux%u_ratio_to_fftw_estimate %.2f x\n", size, size, ours / estimate);
    std::printf("fft_forward_%ux%u_ratio_to_fftw_measure %.2f x\n", size, size, ours / measure);
}

void FourierMipmaps(LONG size, bool alpha, int runs) {
    std::mt19937 random(7);
    OwnedBitmap bitmap(size, size, [&](LONG, LONG) { return (uint32_t)random() & 0xFFFFFF; });
    OwnedBitmap alphaMap(size, size, [&](LONG, LONG) { return (uint32_t)random() & 0xFF0000; });
    DDPIXELFORMAT format = alpha ? RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) : RgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    MemorySurface surface((DWORD)size, (DWORD)size, format, true);
    auto* directDraw = reinterpret_cast<IDirectDraw7*>(&surface);  // only checked for null
    auto* device = reinterpret_cast<IDirect3DDevice7*>(&surface);
    int ok = 1;
    double ms = BestMs(runs, [&] {
        // The bitwise and keeps a failure from any run, so one 0 marks the whole figure as FAILED.
        ok &= CreateFourierMipmapLevels(directDraw, device, &bitmap.bm, alpha ? &alphaMap.bm : nullptr, &surface, 0);
    });
    std::printf("fourier_mipmaps_%ldx%ld_%s %.1f cpu_ms%s\n", (long)size, (long)size, alpha ? "rgba" : "rgb", ms,
                ok ? "" : " (FAILED)");
}

}  // namespace

int main() {
    // The method logs its progress on the debugger output (standard error).
    TransformAgainstFftw(512, 10);
    TransformAgainstFftw(2048, 5);
    FourierMipmaps(256, false, 5);
    FourierMipmaps(256, true, 5);
    // Sixteen times the pixels of the small case, so fewer runs keep the total time down.
    FourierMipmaps(1024, false, 3);
    FourierMipmaps(1024, true, 3);
    return 0;
}

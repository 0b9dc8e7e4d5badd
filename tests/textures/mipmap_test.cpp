// Mipmap generation: the box filters with and without alpha, the packed real
// transform against a direct sum, the low-pass coefficients and the Fourier
// method's levels, refusals and log line.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "tests/textures/log_capture.h"
#include "testkit/memory_surface.h"
#include "testkit/rgb_bitmap.h"
#include "textures/mipmap.h"

namespace {

// Checks mipmap building from its parts up to whole chains. The box filters write one smaller
// level into a bitmap the test supplies, while the Fourier method fills the attached levels of a
// surface. The transform and the low-pass filter are also run alone on float arrays, which share
// one layout: real and imaginary parts side by side, with the Nyquist column in an array of its
// own. Expected values are worked out from weights, a direct sum or a known cosine, and
// MemorySurface lets the tests count references and locks.
uint32_t Grey(int v) { return (uint32_t)v * 0x010101u; }
// The cast drops whatever lies above byte 2, leaving the byte in which alpha maps keep their
// value.
BYTE AlphaAt(const OwnedBitmap& b, LONG x, LONG y) { return (BYTE)(b.At(x, y) >> 16); }

TEST(Mipmap2x2, PlainAverageShiftsTheSumDown) {
    // The sum is 10 + 3 * 11 = 43, and 43 >> 2 is 10; rounding to nearest would give 11.
    OwnedBitmap src(2, 2, [](LONG x, LONG y) { return Grey(x == 0 && y == 0 ? 10 : 11); });
    OwnedBitmap dst(1, 1);
    EXPECT_EQ(CreateNextMipmapLevel2x2(&src.bm, nullptr, &dst.bm, nullptr), 1);
    EXPECT_EQ(dst.At(0, 0), Grey(10));
}

TEST(Mipmap2x2, AlphaWeightsTheColours) {
    OwnedBitmap src(2, 2, [](LONG x, LONG) { return x == 0 ? 0xC80000u : 0x000000u; });
    OwnedBitmap alpha(2, 2, [](LONG x, LONG) { return x == 0 ? 0xFF0000u : 0u; });
    // The alpha target starts with a pattern in its two low bytes, so that a write to the whole
    // texel would be noticed.
    OwnedBitmap dst(1, 1), dstAlpha(1, 1, [](LONG, LONG) { return 0x00ABCDu; });
    CreateNextMipmapLevel2x2(&src.bm, &alpha.bm, &dst.bm, &dstAlpha.bm);
    // The black texels have alpha 0 and do not darken the result: red stays 200, where a plain
    // average would give 100.
    EXPECT_EQ(dst.At(0, 0), 0xC80000u);
    // Two of four texels have alpha 255, so the mean is 510 / 4, cut to 127 or 0x7F.
    EXPECT_EQ(dstAlpha.At(0, 0), 0x7FABCDu) << "only byte 2 of the alpha map is written";

    OwnedBitmap clear(2, 2);
    CreateNextMipmapLevel2x2(&src.bm, &clear.bm, &dst.bm, &dstAlpha.bm);
    // With an alpha total of 0 the weighted mean would divide by zero, so the plain one is used: 2
    // * 200 / 4 = 100, or 0x64.
    EXPECT_EQ(dst.At(0, 0), 0x640000u) << "all transparent: the plain average";
    EXPECT_EQ(AlphaAt(dstAlpha, 0, 0), 0);
}

TEST(Mipmap4x4, ConstantStaysConstantAtTheBorders) {
    // The 4 x 4 footprint reaches one texel past each edge. If those places counted as black, the
    // outer texels of the result would come out darker than the source.
    OwnedBitmap src(8, 4, [](LONG, LONG) { return 0x3C7FD2u; });
    OwnedBitmap dst(4, 2);
    CreateNextMipmapLevel4x4(&src.bm, nullptr, &dst.bm, nullptr);
    for (LONG y = 0; y < 2; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, y), 0x3C7FD2u);
}

TEST(Mipmap4x4, WidthOneRepeatsTheNeighbouringColumns) {
    OwnedBitmap src(2, 2, [](LONG x, LONG) { return Grey(x ? 60 : 0); });
    OwnedBitmap dst(1, 1);
    CreateNextMipmapLevel4x4(&src.bm, nullptr, &dst.bm, nullptr);
    // (3 * 0 + 3 * 60) / 6 = 30.
    EXPECT_EQ(dst.At(0, 0), Grey(30));  // weights 3 and 3 in every row
}

TEST(Mipmap4x4, WeightsAreOneTwoTwoOne) {
    // A single bright texel at source (2, 2): weight 4 for destination (1, 1),
    // 2 for (1, 0), 1 for (0, 0).
    OwnedBitmap src(6, 6, [](LONG x, LONG y) { return Grey(x == 2 && y == 2 ? 180 : 0); });
    OwnedBitmap dst(3, 3);
    CreateNextMipmapLevel4x4(&src.bm, nullptr, &dst.bm, nullptr);
    // The weights of a footprint add up to 6 * 6 = 36, so 180 * 4 / 36 = 20, and weights 2 and 1
    // give 10 and 5.
    EXPECT_EQ(dst.At(1, 1), Grey(20));
    EXPECT_EQ(dst.At(1, 0), Grey(10));
    EXPECT_EQ(dst.At(0, 0), Grey(5));
    // Destination 2 starts at source column 3, so the bright texel lies just outside its
    // footprint.
    EXPECT_EQ(dst.At(2, 2), Grey(0));
}

TEST(Mipmap4x4, AlphaWeightsTheColoursAndScalesTheAlpha) {
    // The left half is blue and visible, the right half green and transparent, so any green in a
    // weighted result would mean that a hidden texel had leaked in.
    OwnedBitmap src(4, 4, [](LONG x, LONG) { return x < 2 ? 0x0000F0u : 0x00F000u; });
    OwnedBitmap alpha(4, 4, [](LONG x, LONG) { return x < 2 ? 0xFF0000u : 0u; });
    OwnedBitmap dst(2, 2), dstAlpha(2, 2);
    CreateNextMipmapLevel4x4(&src.bm, &alpha.bm, &dst.bm, &dstAlpha.bm);
    // Transparent texels add no colour; the sum times the reciprocal of the
    // alpha total (in double precision) can truncate 240 to 239.
    auto weighted = [](double sum, double total) { return (uint32_t)(LONG)(sum * (1.0 / total)); };
    EXPECT_EQ(dst.At(0, 0), weighted(240.0 * 255 * 30, 255.0 * 30));
    EXPECT_EQ(dst.At(1, 0), 239u) << "blue 240 weighted by alpha alone";
    EXPECT_EQ(dst.At(1, 0), weighted(240.0 * 255 * 6, 255.0 * 6));
    // Destination column 0 sees source columns 0,0,1,2 with weights 1,2,2,1: alpha 255 * 30 / 36.
    EXPECT_EQ(AlphaAt(dstAlpha, 0, 0), 212);
    EXPECT_EQ(AlphaAt(dstAlpha, 1, 0), 42);  // column 1 only, weight 1 of 6 per row
    OwnedBitmap none(4, 4);
    CreateNextMipmapLevel4x4(&src.bm, &none.bm, &dst.bm, &dstAlpha.bm);
    EXPECT_EQ(AlphaAt(dstAlpha, 0, 0), 0);
    // Blue has weight 5 of 6 and green 1 of 6: 240 * 5 / 6 = 200 (0xC8) and 240 / 6 = 40 (0x28).
    EXPECT_EQ(dst.At(0, 0), 0x0028C8u) << "no alpha anywhere: the plain weighted average";
}

// ---- the packed real transform ----------------------------------------------

// The spectrum by its definition: exponent +2 pi i, row frequency r, column k.
std::complex<double> Dft(const std::vector<float>& x, unsigned rows, unsigned cols, unsigned r, unsigned k) {
    // Each coefficient visits every sample, so the cost grows with the square of the sample count;
    // keep the tested sizes small.
    std::complex<double> sum = 0;
    for (unsigned n1 = 0; n1 < rows; ++n1)
        for (unsigned n2 = 0; n2 < cols; ++n2)
            sum += (double)x[n1 * cols + n2] *
                   std::polar(1.0, 2 * M_PI * ((double)r * n1 / rows + (double)k * n2 / cols));
    return sum;
}

class RealFFT : public ::testing::TestWithParam<std::pair<unsigned, unsigned>> {};

TEST_P(RealFFT, ForwardMatchesTheDefinitionAndInverseScalesByHalfTheCount) {
    auto [rows, cols] = GetParam();
    // The seed comes from the size, so each size has its own samples and a failure can be
    // repeated.
    std::mt19937 random(rows * 100 + cols);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<float> x(rows * cols);
    for (float& v : x) v = value(random);
    // The transform works in place, so x is kept as the reference. The extra array holds one
    // complex value, two floats, for each row.
    std::vector<float> data = x, nyquist(2 * rows, 0);
    RealFFT2D(data.data(), data.size(), nyquist.data(), rows, cols, 1);
    // An absolute bound that grows with the largest possible sum, samples times 100: for 16 x 16
    // it is 2.56 against sums of up to 25600.
    double tolerance = 1e-4 * rows * cols * 100;
    for (unsigned r = 0; r < rows; ++r) {
        // The samples are real, so half the columns plus the Nyquist column describe the whole
        // spectrum. Pair k of a row lies at floats 2k and 2k + 1.
        for (unsigned k = 0; k < cols / 2; ++k) {
            auto expected = Dft(x, rows, cols, r, k);
            ASSERT_NEAR(data[r * cols + 2 * k], expected.real(), tolerance) << r << "," << k;
            ASSERT_NEAR(data[r * cols + 2 * k + 1], expected.imag(), tolerance) << r << "," << k;
        }
        auto expected = Dft(x, rows, cols, r, cols / 2);
        ASSERT_NEAR(nyquist[2 * r], expected.real(), tolerance) << "nyquist " << r;
        ASSERT_NEAR(nyquist[2 * r + 1], expected.imag(), tolerance) << "nyquist " << r;
    }
    RealFFT2D(data.data(), data.size(), nyquist.data(), rows, cols, -1);
    // Going forward and back multiplies by half the count, for example by 16 for 4 x 8. Callers
    // must divide by that to get their samples back.
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(data[i], x[i] * rows * cols / 2, tolerance) << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealFFT,
                         ::testing::Values(std::pair{2u, 2u}, std::pair{4u, 8u}, std::pair{8u, 4u},
                                           std::pair{16u, 16u}, std::pair{1u, 32u}, std::pair{32u, 2u}));

TEST(RealFFT, RefusesAnArrayOfAnotherSize) {
    LogCapture log;
    // 15 floats against the 16 that 4 x 4 needs; the data must come back untouched.
    std::vector<float> data(15, 1.0f), nyquist(8, 0.0f);
    RealFFT2D(data.data(), data.size(), nyquist.data(), 4, 4, 1);
    EXPECT_EQ(data, std::vector<float>(15, 1.0f));
    EXPECT_EQ(log.Text(), "RealFFT2D : Data array size does not match parameters\n");
}

// ---- low-pass filter ---------------------------------------------------------

struct Spectrum {
    unsigned size;
    std::vector<float> data, nyquist;
    // Starting from ones, the filter leaves its own factor in each float, so a coefficient can be
    // read straight from the array.
    explicit Spectrum(unsigned s) : size(s), data((size_t)s * s, 1.0f), nyquist(2 * s, 1.0f) {}
    // Returns the real part of pair k, so k must be below size / 2; a larger one would read into
    // the next row.
    float Coefficient(unsigned r, unsigned k) const { return data[(size_t)r * size + 2 * k]; }
};

TEST(LowPassFilter, OrderTwoIsOneMinusFourFSquared) {
    Spectrum s(16);
    ApplyLowPassFilter(s.data.data(), s.nyquist.data(), 16, 0.5f, 2);
    EXPECT_FLOAT_EQ(s.Coefficient(0, 0), 1.0f);
    // Column 4 of 16 is frequency 0.25, whose square is 0.0625, so the factor is 0.75.
    EXPECT_FLOAT_EQ(s.Coefficient(0, 4), 1.0f - 4.0f * 0.0625f);
    // The second half of the rows holds negative frequencies: 12 - 16 = -4. Squares of row and
    // column add up, (4/16)^2 + (3/16)^2, and the factor is 0.609375.
    EXPECT_FLOAT_EQ(s.Coefficient(12, 3), 1.0f - 4.0f * (0.0625f + 0.03515625f));  // row 12 is frequency -4
    EXPECT_FLOAT_EQ(s.data[(size_t)12 * 16 + 7], s.Coefficient(12, 3)) << "both floats of a pair";
    EXPECT_FLOAT_EQ(s.nyquist[2 * 3], s.Coefficient(3, 7)) << "nyquist takes the last pair's coefficient";
}

TEST(LowPassFilter, OrderFourteenIsFlatThenFallsToZero) {
    Spectrum s(64);
    ApplyLowPassFilter(s.data.data(), s.nyquist.data(), 64, 0.5f, 14);
    EXPECT_GT(s.Coefficient(0, 22), 0.99f);      // f = 0.34
    EXPECT_GT(s.Coefficient(16, 16), 0.99f);     // f = 0.354
    EXPECT_FLOAT_EQ(s.Coefficient(32, 0), 0.0f);  // f = 0.5
    // Beyond the cutoff along the diagonal: 30/64 each way makes about 0.66. The factor must stay
    // at 0 there and not turn negative.
    EXPECT_FLOAT_EQ(s.Coefficient(30, 30), 0.0f);
}

TEST(LowPassFilter, LowOrdersChangeNothingAndBadArgumentsAreRefused) {
    LogCapture log;
    Spectrum s(8);
    // An order of 1 is accepted silently and filters nothing, while the zero cutoff in the next
    // call is refused. That is why the log holds a single line.
    ApplyLowPassFilter(s.data.data(), s.nyquist.data(), 8, 0.5f, 1);
    ApplyLowPassFilter(s.data.data(), s.nyquist.data(), 8, 0.0f, 4);
    EXPECT_EQ(s.data, std::vector<float>(64, 1.0f));
    EXPECT_EQ(log.Text(), "ApplyLowPassFilter : Wrong parameters\n");
}

// ---- Fourier mipmaps ------------------------------------------------------------

IDirectDraw7* FakeDirectDraw() { return reinterpret_cast<IDirectDraw7*>(0x1000); }
// An address with no object behind it. It just has to be non-null, so a change that calls a method
// on it will crash these tests.
IDirect3DDevice7* FakeDevice() { return reinterpret_cast<IDirect3DDevice7*>(0x2000); }

const DDPIXELFORMAT kXrgb = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
const DDPIXELFORMAT kArgb = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const DDPIXELFORMAT k565 = RgbFormat(16, 0xF800, 0x07E0, 0x001F);

TEST(FourierMipmaps, ConstantImageIsConstantOnEveryLevel) {
    LogCapture log;
    OwnedBitmap bitmap(8, 8, [](LONG, LONG) { return 0x4080C0u; });
    OwnedBitmap alpha(8, 8, [](LONG, LONG) { return 0x990000u; });
    MemorySurface surface(8, 8, kArgb, true);
    ASSERT_EQ(CreateFourierMipmapLevels(FakeDirectDraw(), FakeDevice(), &bitmap.bm, &alpha.bm, &surface, 0), 1);
    // Level 0 is the surface itself, 8 wide; levels 1 to 3 are 4, 2 and 1 wide.
    for (int t = 1; t <= 3; ++t) {
        MemorySurface* level = surface.Level(t);
        // Width serves for both directions because the method accepts square textures alone.
        for (DWORD y = 0; y < level->Width(); ++y)
            for (DWORD x = 0; x < level->Width(); ++x) ASSERT_EQ(level->Pixel(x, y), 0x994080C0u) << t;
        EXPECT_EQ(level->References(), 1) << "every level reference is given back";
        EXPECT_EQ(level->locks, level->unlocks);
    }
    EXPECT_EQ(log.Text(), "Generating mipmap level : 0..1....2....3....\n");
}

// A picture that its mirrored extension continues smoothly (a cosine of half a
// cycle across the picture each way): the levels sample it at the bottom-right
// texel of each footprint.
TEST(FourierMipmaps, LevelsSampleTheBandLimitedPicture) {
    const LONG n = 32;
    // Stays between -50 and 50, so 128 + f lies within 78 to 178 and no channel is ever clamped.
    auto f = [&](double v) { return 50.0 * std::cos(M_PI * (v + 0.5) / n); };
    // Picture row r is bitmap row n - 1 - r.
    OwnedBitmap bitmap(n, n, [&](LONG x, LONG yb) {
        // Bitmap rows run from the bottom up and surface rows from the top down. Red changes with
        // x and green with the row, so a flipped or transposed level fails.
        LONG r = n - 1 - yb;
        return (uint32_t)std::lround(128 + f(x)) << 16 | (uint32_t)std::lround(128 + f(r)) << 8 | 128u;
    });
    MemorySurface surface(n, n, kXrgb, true);
    ASSERT_EQ(CreateFourierMipmapLevels(FakeDirectDraw(), FakeDevice(), &bitmap.bm, nullptr, &surface, 0), 1);
    for (int t = 1; t <= 4; ++t) {
        MemorySurface* level = surface.Level(t);
        LONG step = 1 << t;
        for (LONG y = 0; y < n / step; ++y)
            for (LONG x = 0; x < n / step; ++x) {
                uint32_t p = level->Pixel(x, y);
                // On level 1 the step is 2, so texel 0 is compared with picture texel 1, texel 1
                // with 3, and so on.
                double red = 128 + f((x + 1) * step - 1), green = 128 + f((y + 1) * step - 1);
                ASSERT_NEAR((double)(p >> 16 & 0xFF), red, 1.5) << "level " << t << " " << x << "," << y;
                ASSERT_NEAR((double)(p >> 8 & 0xFF), green, 1.5) << "level " << t << " " << x << "," << y;
                ASSERT_EQ(p & 0xFF, 128u);
            }
    }
}

TEST(FourierMipmaps, SixteenBitsPackThroughTheChannelInfo) {
    OwnedBitmap bitmap(4, 4, [](LONG, LONG) { return 0xFF8040u; });
    MemorySurface surface(4, 4, k565, true);
    ASSERT_EQ(CreateFourierMipmapLevels(FakeDirectDraw(), FakeDevice(), &bitmap.bm, nullptr, &surface, 4), 1);
    // 0xFF keeps five bits as 0xF800, 0x80 keeps six as 0x0400 and 0x40 keeps five as 0x0008,
    // together 0xFC08.
    EXPECT_EQ(surface.Level(1)->Pixel(1, 1), 0xFC08u);
    EXPECT_EQ(surface.Level(2)->Pixel(0, 0), 0xFC08u);
}

TEST(FourierMipmaps, TwentyFourBitsFailAfterTheTransformsWritingNothing) {
    LogCapture log;
    OwnedBitmap bitmap(4, 4, [](LONG, LONG) { return 0x123456u; });
    MemorySurface surface(4, 4, RgbFormat(24, 0xFF0000, 0xFF00, 0xFF), true);
    EXPECT_EQ(CreateFourierMipmapLevels(FakeDirectDraw(), FakeDevice(), &bitmap.bm, nullptr, &surface, 0), 0);
    EXPECT_EQ(log.Text(), "Generating mipmap level : 0..1...CreateFourierMipmapLevels : Unknown pixel format\n");
    // The value the memory surface held beforehand, so nothing was written to the level.
    EXPECT_EQ(surface.Level(1)->Pixel(0, 0), 0xCDCDCDu);
    EXPECT_EQ(surface.Level(1)->References(), 1);
    // The format turns out to be unusable while the level is already locked, so the failing path
    // has to unlock and release it.
    EXPECT_EQ(surface.Level(1)->unlocks, 1);
}

struct Refusal {
    // Becomes part of the test's name, so it may hold letters, digits and underscores but no
    // spaces.
    const char* name;
    DWORD width, height;
    bool omitSize, failDesc;
    // The whole expected log, not a part of it; a progress line before the refusal would fail the
    // comparison.
    const char* line;
};

class FourierRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(FourierRefusals, ComeBeforeAnyTransform) {
    const Refusal& r = GetParam();
    LogCapture log;
    // Stays 8 x 8 for every case, even for the 4096 surface. That case expects the message about
    // the size, so the size limit has to be checked before the bitmap is compared with the
    // surface.
    OwnedBitmap bitmap(8, 8);
    MemorySurface surface(r.width, r.height, kXrgb, false);
    surface.omitSize = r.omitSize;
    surface.failDesc = r.failDesc;
    EXPECT_EQ(CreateFourierMipmapLevels(FakeDirectDraw(), FakeDevice(), &bitmap.bm, nullptr, &surface, 0), 0);
    EXPECT_EQ(log.Text(), r.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FourierRefusals,
    ::testing::Values(
        Refusal{"Oblong", 8, 4, false, false, "CreateFourierMipmapLevels : Mipmapping require SQUARE textures.\n"},
        Refusal{"OneByOne", 1, 1, false, false,
                "CreateFourierMipmapLevels : No mipmap level needed for a texture size of 1\n"},
        Refusal{"NotPowerOfTwo", 6, 6, false, false, "CreateFourierMipmapLevels : Texture size is not a power of 2\n"},
        Refusal{"TooLarge", 4096, 4096, false, false, "CreateFourierMipmapLevels : Texture size too large.\n"},
        Refusal{"NoSize", 8, 8, true, false, "CreateFourierMipmapLevels : Texture size must be specified.\n"},
        Refusal{"NoDescription", 8, 8, false, true, "CreateFourierMipmapLevels : GetSurfaceDesc() failed.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FourierMipmaps, NullArgumentsAndSmallBitmapsAreRefused) {
    LogCapture log;
    OwnedBitmap bitmap(8, 8), small(4, 4);
    MemorySurface surface(8, 8, kXrgb, true);
    EXPECT_EQ(CreateFourierMipmapLevels(nullptr, FakeDevice(), &bitmap.bm, nullptr, &surface, 0), 0);
    // The bitmap is 4 x 4 and the surface 8 x 8, so reading a full picture would run past the end
    // of its bits.
    EXPECT_EQ(CreateFourierMipmapLevels(FakeDirectDraw(), FakeDevice(), &small.bm, nullptr, &surface, 0), 0);
    EXPECT_EQ(log.Text(), "CreateFourierMipmapLevels : Invalid parameters.\n"
                          "CreateFourierMipmapLevels : Invalid parameters.\n");
}

TEST(FourierMipmaps, MissingLevelAndLockFailureAreReported) {
    LogCapture log;
    OwnedBitmap bitmap(4, 4);
    MemorySurface single(4, 4, kXrgb, false);
    EXPECT_EQ(CreateFourierMipmapLevels(FakeDirectDraw(), FakeDevice(), &bitmap.bm, nullptr, &single, 0), 0);
    // The progress text comes first in the log, so these checks look for the message inside it.
    EXPECT_TRUE(log.Contains("CreateFourierMipmapLevels : Failed to get mipmap level 1.\n"));
    MemorySurface chain(4, 4, kXrgb, true);
    // Level 1 is written before this lock fails, so the checks below cover a level already
    // finished and the one that failed.
    chain.Level(2)->failLock = true;
    EXPECT_EQ(CreateFourierMipmapLevels(FakeDirectDraw(), FakeDevice(), &bitmap.bm, nullptr, &chain, 0), 0);
    EXPECT_TRUE(log.Contains("CreateFourierMipmapLevels : Failed to lock texture surface\n"));
    EXPECT_EQ(chain.Level(1)->References(), 1);
    EXPECT_EQ(chain.Level(2)->References(), 1);
}

}  // namespace

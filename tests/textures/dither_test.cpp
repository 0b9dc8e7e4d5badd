// Dithering's error spread, the quantiser's splits and small cases, the
// palette mapper's choices and clamped diffusion, and the bleeding removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "tests/textures/log_capture.h"
#include "testkit/memory_surface.h"
#include "testkit/rgb_bitmap.h"
#include "textures/bleeding.h"
#include "textures/dither.h"

namespace {

// Runs the conversions on bitmaps of a few texels whose results can be worked out by hand, then
// compares texels, palette entries, indices and log text exactly. OwnedBitmap fills its texels
// from a function of x and y; DitherBitmap takes the raw bytes, while the quantiser, the mapper
// and the bleeding removal take the BITMAP. Dithering and bleeding removal write into the bitmaps
// they are given, so a test that must show no change copies the bytes first. Several outputs start
// out holding a value that is not expected, so that an entry left unwritten shows up.
const DDPIXELFORMAT k565 = RgbFormat(16, 0xF800, 0x07E0, 0x001F);
// The alpha mask is what matters here: with it the alpha map is dithered too, while k565 leaves
// that map as it was.
const DDPIXELFORMAT k4444 = RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
const DDPIXELFORMAT k888 = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF);

// Red goes in byte 2. The parts are not masked, so an argument outside 0 to 255 would spill into
// the neighbouring channel.
uint32_t Rgb(int r, int g, int b) { return (uint32_t)r << 16 | (uint32_t)g << 8 | (uint32_t)b; }
// Also reads alpha maps, because they keep their value in the same byte as red.
int Red(uint32_t c) { return (int)(c >> 16 & 0xFF); }

TEST(DitherBitmap, FiveSixFiveSpreadsThreeEighthsRightAndBelow) {
    // Green 130 and blue 132 sit in the middle of their intervals: no error.
    OwnedBitmap b(2, 2, [](LONG x, LONG y) { return Rgb(x == 0 && y == 0 ? 130 : 132, 130, 132); });
    // With no alpha map only the colours are dithered. Red intervals are 8 wide, so 130 lies in
    // 128 to 135, whose middle is 132, and the error is -2.
    DitherBitmap(2, 2, &k565, b.bytes.data(), nullptr);
    EXPECT_EQ(b.At(0, 0), Rgb(130, 130, 132));
    // The shift rounds down: -2 >> 3 is -1, where a division would give 0.
    EXPECT_EQ(b.At(1, 0), Rgb(131, 130, 132)) << "error -2: (3 * -2 + 4) >> 3 = -1 to the right";
    EXPECT_EQ(b.At(0, 1), Rgb(131, 130, 132)) << "-1 below (the remainder before it was 0)";
}

// Four bits leave intervals 16 wide, so 130 lies in 128 to 143 with its middle at 136. The
// neighbours already sit on 136, so the change in them is purely the spread error: 136 - 2 = 134.
TEST(DitherBitmap, FourFourFourFourUsesSixteenWideIntervalsAndDithersAlpha) {
    OwnedBitmap b(2, 2, [](LONG x, LONG y) { return Rgb(x == 0 && y == 0 ? 130 : 136, 136, 136); });
    OwnedBitmap alpha(2, 2, [](LONG x, LONG y) { return Rgb(x == 0 && y == 0 ? 130 : 136, 0, 0); });
    DitherBitmap(2, 2, &k4444, b.bytes.data(), alpha.bytes.data());
    EXPECT_EQ(Red(b.At(1, 0)), 134) << "error -6: (3 * -6 + 4) >> 3 = -2";
    EXPECT_EQ(Red(alpha.At(1, 0)), 134);
}

TEST(DitherBitmap, AlphaOfSixteenBitFormatsStaysAndOtherFormatsAreRefused) {
    LogCapture log;
    OwnedBitmap b(2, 2, [](LONG, LONG) { return Rgb(130, 130, 130); });
    OwnedBitmap alpha(2, 2, [](LONG, LONG) { return Rgb(77, 0, 0); });
    DitherBitmap(2, 2, &k565, b.bytes.data(), alpha.bytes.data());
    EXPECT_EQ(Red(alpha.At(1, 1)), 77);
    // Taken after the 565 pass, which has already changed the texels, so the comparisons below
    // cover just the two calls that must do nothing.
    std::vector<BYTE> before = b.bytes;
    DitherBitmap(2, 2, &k888, b.bytes.data(), nullptr);
    EXPECT_EQ(b.bytes, before);
    EXPECT_EQ(log.Text(), "DitherBitmap : Texture format not supported\n");
    // A width of 1 leaves the bytes alone even though the format is supported. The log was
    // compared before this call, so the test does not settle whether a line is written.
    DitherBitmap(1, 2, &k565, b.bytes.data(), nullptr);
    EXPECT_EQ(b.bytes, before);
}

TEST(DitherBitmap, CarryCrossesRowEnds) {
    // A 3 x 2 bitmap: the error of the first row's last texel reaches the
    // second row's first texel through the carry.
    OwnedBitmap b(3, 2, [](LONG x, LONG y) { return Rgb(y == 0 && x == 2 ? 128 : 132, 130, 132); });
    DitherBitmap(3, 2, &k565, b.bytes.data(), nullptr);
    // Texel (2,0): e = 128 - 132 = -4, c = (-12 + 4) >> 3 = -1.
    EXPECT_EQ(Red(b.At(0, 1)), 131);
}

// The return value is the number of entries filled, not the number asked for: 256 are allowed, yet
// one colour yields 2. Callers must therefore expect duplicate entries.
TEST(ColourQuantizer, OneColourGivesTwoBoxesOfThatColour) {
    OwnedBitmap b(4, 4, [](LONG, LONG) { return Rgb(10, 200, 30); });
    PALETTEENTRY palette[256] = {};
    ASSERT_EQ(ColourQuantizer(&b.bm, 256, palette), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(palette[i].peRed, 10);
        EXPECT_EQ(palette[i].peGreen, 200);
        EXPECT_EQ(palette[i].peBlue, 30);
    }
}

// The second box holds no texel, so an average over it would divide by zero. Its entry must still
// carry the colour of the box it was split from.
TEST(ColourQuantizer, OneTexelSplitsIntoAnEmptyPartOfTheSameColour) {
    OwnedBitmap b(1, 1, [](LONG, LONG) { return Rgb(1, 2, 3); });
    PALETTEENTRY palette[4] = {};
    ASSERT_EQ(ColourQuantizer(&b.bm, 4, palette), 2);
    EXPECT_EQ(palette[1].peRed, 1);
    EXPECT_EQ(palette[1].peBlue, 3);
}

// Returns a set because the order of the entries depends on the order of the splits. Duplicates
// merge, so comparing with as many colours as there are entries also shows that the entries
// differ.
std::set<uint32_t> Colours(const PALETTEENTRY* p, int n) {
    std::set<uint32_t> s;
    for (int i = 0; i < n; ++i) s.insert(Rgb(p[i].peRed, p[i].peGreen, p[i].peBlue));
    return s;
}

TEST(ColourQuantizer, TwoColoursGiveExactlyThoseTwo) {
    OwnedBitmap b(5, 3, [](LONG x, LONG y) { return (x + y) % 3 ? Rgb(250, 0, 10) : Rgb(0, 90, 200); });
    PALETTEENTRY palette[16];
    // The filler 1, 1, 1 belongs to neither colour, so palette[2] shows whether entries past the
    // returned count were written.
    for (auto& p : palette) p = PALETTEENTRY{1, 1, 1, 0x55};
    ASSERT_EQ(ColourQuantizer(&b.bm, 16, palette), 2);
    EXPECT_EQ(Colours(palette, 2), (std::set<uint32_t>{Rgb(250, 0, 10), Rgb(0, 90, 200)}));
    EXPECT_EQ(palette[0].peFlags, 0x55) << "flags bytes are left alone";
    EXPECT_EQ(palette[2].peRed, 1);
}

TEST(ColourQuantizer, SplitsSeparateClustersAndAverageThem) {
    // Four clusters, each of two nearby shades: four entries are their means.
    const uint32_t shades[8] = {Rgb(10, 10, 10), Rgb(12, 10, 10), Rgb(200, 20, 20), Rgb(202, 20, 20),
                                Rgb(20, 200, 20), Rgb(20, 204, 20), Rgb(20, 20, 200), Rgb(20, 20, 206)};
    // Each column holds one shade, so both shades of a cluster cover two texels and the mean is
    // their midpoint, for example (200 + 206) / 2 = 203 for blue.
    OwnedBitmap b(8, 2, [&](LONG x, LONG) { return shades[x]; });
    PALETTEENTRY palette[4];
    ASSERT_EQ(ColourQuantizer(&b.bm, 4, palette), 4);
    EXPECT_EQ(Colours(palette, 4), (std::set<uint32_t>{Rgb(11, 10, 10), Rgb(201, 20, 20), Rgb(20, 202, 20),
                                                       Rgb(20, 20, 203)}));
}

TEST(ColourQuantizer, RefusesBadArguments) {
    LogCapture log;
    PALETTEENTRY palette[2];
    OwnedBitmap b(1, 1);
    EXPECT_EQ(ColourQuantizer(&b.bm, 0, palette), 0);
    EXPECT_EQ(ColourQuantizer(nullptr, 2, palette), 0);
    // Has a valid pointer but no size and no bits, which gets past the first check and ends in the
    // second message.
    BITMAP empty{0, 0, 0, 0, 1, 24, nullptr};
    EXPECT_EQ(ColourQuantizer(&empty, 2, palette), 0);
    EXPECT_EQ(log.Text(), "ColourQuantizer : Bad parameters\nColourQuantizer : Bad parameters\n"
                          "ColourQuantizer : Source Bitmap not set up correctly\n");
}

TEST(MapBitmapToPalette, PaletteColoursMapToTheirIndicesEarliestFirst) {
    // Red stands at 1 and again at 3. Index 1 must win, so a later entry at equal distance may not
    // replace an earlier one.
    PALETTEENTRY palette[4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};
    const uint32_t colours[3] = {Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(0, 0, 0)};
    OwnedBitmap b(5, 2, [&](LONG x, LONG y) { return colours[(x + y) % 3]; });
    std::vector<BYTE> indices(10, 99);
    // Every colour used is in the palette, so there is no error to diffuse and the expected
    // indices follow from the pattern alone. The output holds one byte per texel in rows of 5.
    MapBitmapToPalette(&b.bm, palette, 4, indices.data());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(indices[y * 5 + x], (std::vector<BYTE>{1, 2, 0})[(x + y) % 3]);
}

TEST(MapBitmapToPalette, OneEntryGivesIndexZero) {
    PALETTEENTRY palette[1] = {{9, 9, 9, 0}};
    OwnedBitmap b(3, 3, [](LONG x, LONG y) { return Rgb(x * 100, y * 100, 50); });
    // Prefilled with 7, which a palette of one entry can not produce, so a skipped texel would be
    // seen.
    std::vector<BYTE> indices(9, 7);
    MapBitmapToPalette(&b.bm, palette, 1, indices.data());
    EXPECT_EQ(indices, std::vector<BYTE>(9, 0));
}

TEST(MapBitmapToPalette, DiffusedErrorIsClampedToThirtyTwo) {
    // Red 255 maps to red 40: an error of 215 passes on as 32 (12 below,
    // 8 below right, 12 to the right), too little to lift the next texels.
    PALETTEENTRY palette[2] = {{0, 0, 0, 0}, {40, 0, 0, 0}};
    OwnedBitmap b(2, 2, [](LONG x, LONG y) { return x == 0 && y == 0 ? Rgb(255, 0, 0) : 0u; });
    std::vector<BYTE> indices(4, 9);
    // Without the clamp three eighths of 215, about 80, would reach the neighbours, which would
    // then lie nearer to 40 and get index 1. With 12 they stay nearer to black.
    MapBitmapToPalette(&b.bm, palette, 2, indices.data());
    EXPECT_EQ(indices, (std::vector<BYTE>{1, 0, 0, 0}));
}

TEST(MapBitmapToPalette, CarryStartsAfreshOnEachRow) {
    // The first row's last texel leaves a carry of 12 (red 255 against 40,
    // clamped); the next row's first texel, red 16, must not receive it.
    PALETTEENTRY palette[2] = {{0, 0, 0, 0}, {40, 0, 0, 0}};
    // The second texel is red 8, picked so that 12 more lands exactly halfway between 0 and 40. If
    // the carry came along as well it would be 32, nearer to 40, and the index would become 1.
    OwnedBitmap b(1, 2, [](LONG, LONG y) { return y == 0 ? Rgb(255, 0, 0) : Rgb(8, 0, 0); });
    std::vector<BYTE> indices(2, 9);
    MapBitmapToPalette(&b.bm, palette, 2, indices.data());
    // Only the 3/8 from above (12) reaches it: 8 + 12 = 20.
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[1], 0) << "20 is as near black as red 40: the earliest wins";
}

// ---- colour bleeding --------------------------------------------------------

TEST(ComputeTransparentPixels, OneVisibleTexelColoursEverything) {
    OwnedBitmap colour(5, 4, [](LONG, LONG) { return 0u; });
    colour.Set(3, 1, Rgb(10, 20, 30));
    // Alpha sits in byte 2. The visible texel is off centre, so the colour has to travel across
    // several texels and rows to reach the far corners.
    OwnedBitmap alpha(5, 4, [](LONG x, LONG y) { return x == 3 && y == 1 ? 0xFF0000u : 0u; });
    std::vector<BYTE> alphaBefore = alpha.bytes;
    EXPECT_EQ(ComputeTransparentPixels(&colour.bm, &alpha.bm), 1);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 5; ++x) EXPECT_EQ(colour.At(x, y), Rgb(10, 20, 30)) << x << "," << y;
    // The alpha map is input only: texels that received a colour stay transparent.
    EXPECT_EQ(alpha.bytes, alphaBefore);
}

TEST(ComputeTransparentPixels, FillsFromTheEndWithNewColoursAtOnce) {
    // Red, two transparent texels, blue: the scan from the right first gives
    // the third texel blue, then the second the average of red and that blue.
    OwnedBitmap colour(4, 1, [](LONG x, LONG) { return x == 0 ? Rgb(255, 0, 0) : x == 3 ? Rgb(0, 0, 255) : 0u; });
    OwnedBitmap alpha(4, 1, [](LONG x, LONG) { return x == 0 || x == 3 ? 0xFF0000u : 0u; });
    ComputeTransparentPixels(&colour.bm, &alpha.bm);
    EXPECT_EQ(colour.At(2, 0), Rgb(0, 0, 255));
    // 255 / 2 is cut to 127. Had the new blue not counted yet, this texel would have seen red
    // alone and become pure red.
    EXPECT_EQ(colour.At(1, 0), Rgb(127, 0, 127));
}

TEST(ComputeTransparentPixels, PartlyTransparentTexelsKeepTheirColourAndServe) {
    OwnedBitmap colour(3, 1, [](LONG x, LONG) { return x == 1 ? Rgb(0, 100, 0) : Rgb(1, 1, 1); });
    // Alpha 1 is the smallest value above zero and already counts as visible; the texels on both
    // sides, with alpha 0, take over its colour.
    OwnedBitmap alpha(3, 1, [](LONG x, LONG) { return x == 1 ? 0x010000u : 0u; });
    ComputeTransparentPixels(&colour.bm, &alpha.bm);
    for (LONG x = 0; x < 3; ++x) EXPECT_EQ(colour.At(x, 0), Rgb(0, 100, 0));
}

TEST(ComputeTransparentPixels, RefusalsChangeNothing) {
    LogCapture log;
    OwnedBitmap colour(2, 2, [](LONG x, LONG) { return Rgb(x, 2, 3); });
    // The first has the right size but not one visible texel, so there is no colour to spread; the
    // second differs in height alone.
    OwnedBitmap clear(2, 2), other(2, 3);
    std::vector<BYTE> before = colour.bytes;
    EXPECT_EQ(ComputeTransparentPixels(&colour.bm, &clear.bm), 0);
    EXPECT_EQ(ComputeTransparentPixels(&colour.bm, &other.bm), 0);
    EXPECT_EQ(colour.bytes, before);
    EXPECT_EQ(log.Text(), "ComputeTransparentPixels : Image is completely transparent! Aborting...\n"
                          "ComputeTransparentPixels : Bitmap do not share same dimensions\n");
}

}  // namespace

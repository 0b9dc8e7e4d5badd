// Bitmap acquisition: lookup order, sizes, palettes, row order and the four
// resampling cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/ddraw.h"
#include "platform/resources.h"
#include "platform/win32.h"
#include "tests/platform/gdi/bmp_builder.h"
#include "tests/textures/log_capture.h"
#include "textures/bitmap.h"
#include "testkit/rgb_bitmap.h"

namespace {

namespace fs = std::filesystem;

// Repeats v in the three colour bytes, so Grey(12) is 0x0C0C0C. v must stay within 0..255, as a
// larger value would carry into the next channel.
uint32_t Grey(int v) { return (uint32_t)v * 0x010101u; }

// A BMP file of 24 bits from a texel function (row 0 of the function = first stored row).
std::vector<uint8_t> Bmp24(int w, int h, std::function<uint32_t(int, int)> rgb) {
    zg::test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bpp = 24;
    // BMP rows are padded to a multiple of four bytes: w = 2 gives 6, rounded up to 8, while w =
    // 100 gives 300 and needs no padding.
    int stride = (3 * w + 3) & ~3;
    s.pixels.assign((size_t)stride * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = rgb(x, y);
            uint8_t* t = s.pixels.data() + (size_t)y * stride + 3 * x;
            // A 24-bit BMP stores each texel as blue, green, red, so the low byte of 0xRRGGBB goes
            // first.
            t[0] = (uint8_t)c, t[1] = (uint8_t)(c >> 8), t[2] = (uint8_t)(c >> 16);
        }
    return zg::test::BuildBmp(s);
}

// Builds a palette image whose colour i is red i, green 2i, blue 3i, so a test can work out the
// expected texel from its index alone. A bpp other than 8 is packed as 4 bits. Palette bytes must
// not overflow, which holds for colour counts up to 85.
std::vector<uint8_t> BmpIndexed(int w, int h, int bpp, int colours, std::function<int(int, int)> index) {
    zg::test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bpp = bpp;
    s.colorsUsed = (uint32_t)colours;
    // BMP palette entries are stored blue, green, red, reserved, hence 3i comes first.
    for (int i = 0; i < colours; ++i) s.palette.insert(s.palette.end(), {(uint8_t)(3 * i), (uint8_t)(2 * i), (uint8_t)i, 0});
    // Rounds the row's bits up to whole 32-bit words: 5 texels of 4 bits are 20 bits, (20 + 31) /
    // 32 = 1 word, 4 bytes.
    int stride = ((w * bpp + 31) / 32) * 4;
    s.pixels.assign((size_t)stride * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* row = s.pixels.data() + (size_t)y * stride;
            int i = index(x, y);
            // At 4 bits two texels share a byte, the even column in the high nibble. The |= relies
            // on the pixels having been zeroed above.
            if (bpp == 8)
                row[x] = (uint8_t)i;
            else
                row[x / 2] |= (uint8_t)((x & 1) ? i : i << 4);
        }
    return zg::test::BuildBmp(s);
}

// Registers BMP files as bitmap resources for the length of a test.
class BitmapResources {
public:
    void Add(const char* name, std::vector<uint8_t> bytes) {
        files_.push_back(std::move(bytes));
        names_.push_back(name);
    }
    // Call once, after the last Add. The table holds raw pointers into names_ and files_, and a
    // later Add could reallocate names_ and move the characters of short strings, leaving the
    // entries dangling.
    void Register() {
        for (size_t i = 0; i < files_.size(); ++i)
            table_.push_back({names_[i].c_str(), RT_BITMAP, files_[i].data(), files_[i].size()});
        zg::RegisterResources(table_.data(), table_.size());
    }
    // Unregisters before the members are destroyed, since the registered table points into them.
    // An empty table means that there is nothing to take back.
    ~BitmapResources() {
        if (!table_.empty()) zg::UnregisterResources(table_.data());
    }

private:
    std::vector<std::vector<uint8_t>> files_;
    std::vector<std::string> names_;
    std::vector<zg::ResourceEntry> table_;
};

// Performs one load in its constructor and owns the resulting bits until it goes out of scope. A
// width or height of 0 asks for the image's own size on that side.
struct Loaded {
    BITMAP bm{0, 0, 0, 0, 1, 0, nullptr};
    PALETTEENTRY palette[256];
    // Starts at -1 so that a count of 0, as reported for a 24-bit image, can be told from a count
    // that was never written.
    int nColors = -1;
    int result = 0;
    Loaded(const char* name, LONG w, LONG h, bool withPalette = true) {
        bm.bmWidth = w;
        bm.bmHeight = h;
        // A recognisable filler: an entry still holding 0xAB afterwards was not written by the
        // loader.
        for (auto& p : palette) p = PALETTEENTRY{0xAB, 0xAB, 0xAB, 0xAB};
        result = GetRGBBitmapFromBMP(name, &bm, withPalette ? palette : nullptr, withPalette ? &nColors : nullptr);
    }
    // After a failed load bmBits is still null, which free accepts.
    ~Loaded() { std::free(bm.bmBits); }
    // Returns 0xRRGGBB from bytes stored blue first. Rows are bmWidthBytes apart, and y counts
    // them in memory order.
    uint32_t At(LONG x, LONG y) const {
        const BYTE* t = static_cast<const BYTE*>(bm.bmBits) + (size_t)y * bm.bmWidthBytes + 3 * x;
        return (uint32_t)t[2] << 16 | (uint32_t)t[1] << 8 | t[0];
    }
};

// Gives each test an empty current directory of its own, so that relative names find just the
// files the test wrote, and clears D3DPATH so that the caller's environment cannot add a search
// place.
class BitmapAcquisition : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("D3DPATH");
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("zg_bitmaps_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        // Leaves the directory before deleting it, so the process is not left with a current
        // directory that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(dir_);
        unsetenv("D3DPATH");
    }
    void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before a test loads it.
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
    fs::path dir_, previous_;
    LogCapture log_;
};

TEST_F(BitmapAcquisition, ResourceComesBeforeTheFileOfTheSameName) {
    BitmapResources res;
    res.Add("BOTH.BMP", Bmp24(2, 2, [](int, int) { return 0x112233u; }));
    res.Register();
    WriteFile("BOTH.BMP", Bmp24(2, 2, [](int, int) { return 0x445566u; }));
    // The two images differ only in colour, so the texel read back tells which source was used.
    Loaded a("BOTH.BMP", 0, 0);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.At(1, 1), 0x112233u);
    WriteFile("FILEONLY.BMP", Bmp24(2, 2, [](int, int) { return 0x445566u; }));
    Loaded b("FILEONLY.BMP", 0, 0);
    ASSERT_EQ(b.result, 1);
    EXPECT_EQ(b.At(0, 0), 0x445566u);
}

TEST_F(BitmapAcquisition, MissingImageIsReportedByTheCallersName) {
    Loaded a("NOWHERE.BMP", 0, 0);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.bm.bmBits, nullptr);
    // Compares the whole log, so an extra line would fail the test too.
    EXPECT_EQ(log_.Text(), "GetRGBBitmapFromBMP : File NOWHERE.BMP not found\n");
}

TEST_F(BitmapAcquisition, SearchTriesTheNameThenD3DPathAndStopsWithoutRegistry) {
    char path[256];
    EXPECT_EQ(FindMediaFile("X.BMP", "MEDIA/", path), DDERR_NOTFOUND);
    // After a failed search the buffer holds the plain name, not the last candidate tried.
    EXPECT_STREQ(path, "X.BMP");
    fs::create_directories("media");
    WriteFile("media/X.BMP", Bmp24(1, 1, [](int, int) { return 0u; }));
    setenv("D3DPATH", (dir_ / "media").c_str(), 1);
    EXPECT_EQ(FindMediaFile("X.BMP", "MEDIA/", path), 0);
    EXPECT_EQ(std::string(path), (dir_ / "media" / "X.BMP").string());
    // D3DPATH still leads to a match here, so getting the plain name back proves that the current
    // directory is tried first.
    WriteFile("X.BMP", Bmp24(1, 1, [](int, int) { return 0u; }));
    EXPECT_EQ(FindMediaFile("X.BMP", "MEDIA/", path), 0);
    EXPECT_STREQ(path, "X.BMP");
    // A candidate too long for the buffer is passed over, not cut short.
    setenv("D3DPATH", std::string(300, 'd').c_str(), 1);
    EXPECT_EQ(FindMediaFile("Y.BMP", "MEDIA/", path), DDERR_NOTFOUND);
    EXPECT_STREQ(path, "Y.BMP");
    EXPECT_EQ(FileExists("X.BMP"), 1);
    EXPECT_EQ(FileExists("nope"), 0);
}

TEST_F(BitmapAcquisition, SizesTakenFromTheImageNeedNotBePowersOfTwo) {
    WriteFile("ODD.BMP", Bmp24(100, 60, [](int x, int y) { return Grey((x + y) & 0xFF); }));
    Loaded a("ODD.BMP", 0, 0);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.bm.bmWidth, 100);
    EXPECT_EQ(a.bm.bmHeight, 60);
    EXPECT_EQ(a.bm.bmWidthBytes, 300);
    EXPECT_EQ(a.bm.bmBitsPixel, 24);
    EXPECT_EQ(a.nColors, 0);
    EXPECT_EQ(a.palette[0].peRed, 0xAB) << "a 24-bit image leaves the palette alone";
    EXPECT_EQ(a.At(7, 5), Grey(12));
    // Naming even one side brings in the power-of-two rule, which 96 x 60 breaks; with both sides
    // 0 the same image loaded at 100 x 60.
    EXPECT_EQ(Loaded("ODD.BMP", 96, 0).result, 0);
    EXPECT_TRUE(log_.Contains("GetRGBBitmapFromBMP : Texture dimensions must be a power of two\n"));
}

TEST_F(BitmapAcquisition, OneSideRequestedAndTheSizeLimit) {
    WriteFile("WIDE.BMP", Bmp24(512, 128, [](int, int) { return 0x808080u; }));
    Loaded a("WIDE.BMP", 256, 0);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.bm.bmWidth, 256);
    EXPECT_EQ(a.bm.bmHeight, 128);
    EXPECT_EQ(a.At(255, 127), 0x808080u);
    // 4096 is a power of two, so the size limit is what refuses it. The 512 in the message shows
    // that the missing side was filled in from the image before the check.
    Loaded b("WIDE.BMP", 0, 4096);
    EXPECT_EQ(b.result, 0);
    EXPECT_TRUE(log_.Contains("GetRGBBitmapFromBMP : Requested size is too large (512 * 4096)\n"));
}

TEST_F(BitmapAcquisition, FirstRowIsTheBottomOfAnOrdinaryBmp) {
    WriteFile("ROWS.BMP", Bmp24(2, 3, [](int, int y) { return Grey(10 * y); }));
    Loaded a("ROWS.BMP", 0, 0);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.At(0, 0), Grey(0));
    // Stored row 2 has the value 10 * 2 = 20. Stored order is kept, so the picture's bottom row
    // comes first in memory.
    EXPECT_EQ(a.At(1, 2), Grey(20));
}

TEST_F(BitmapAcquisition, FourBitRowsOfOddWidthAndTheirPalette) {
    WriteFile("P4.BMP", BmpIndexed(5, 2, 4, 16, [](int x, int y) { return (x + 5 * y) % 16; }));
    Loaded a("P4.BMP", 0, 0);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.bm.bmWidth, 5);
    // Five texels take 15 bytes, padded to 16 in the 24-bit result.
    EXPECT_EQ(a.bm.bmWidthBytes, 16);
    EXPECT_EQ(a.nColors, 16);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            int i = (x + 5 * y) % 16;
            EXPECT_EQ(a.At(x, y), (uint32_t)(i << 16 | (2 * i) << 8 | 3 * i)) << x << "," << y;
        }
    EXPECT_EQ(a.palette[9].peRed, 9);
    EXPECT_EQ(a.palette[9].peGreen, 18);
    EXPECT_EQ(a.palette[9].peBlue, 27);
    EXPECT_EQ(a.palette[9].peFlags, 0);
}

TEST_F(BitmapAcquisition, EightBitImageGivesTwoHundredFiftySixColours) {
    WriteFile("P8.BMP", BmpIndexed(4, 4, 8, 40, [](int x, int y) { return x * 4 + y; }));
    Loaded a("P8.BMP", 8, 8);
    ASSERT_EQ(a.result, 1);
    // The file stores 40 colours, yet the count reported for 8 bits is the full 256. Entry 39 is
    // the last one stored.
    EXPECT_EQ(a.nColors, 256);
    EXPECT_EQ(a.palette[39].peRed, 39);
    EXPECT_EQ(a.At(0, 0), 0u);
}

TEST_F(BitmapAcquisition, OtherDepthsAreRefused) {
    zg::test::BmpSpec s;
    s.bpp = 32;
    s.pixels.assign(4, 0);
    WriteFile("D32.BMP", zg::test::BuildBmp(s));
    EXPECT_EQ(Loaded("D32.BMP", 0, 0).result, 0);
    EXPECT_TRUE(log_.Contains("GetRGBBitmapFromBMP : 32 bpp bitmaps not supported\n"));
    EXPECT_EQ(Loaded(nullptr, 0, 0).result, 0);
    EXPECT_TRUE(log_.Contains("GetRGBBitmapFromBMP : Bad parameters\n"));
}

// ---- ResizeBitmap ------------------------------------------------------------

TEST(ResizeBitmap, HalvingAveragesTwoByTwoBlocksTruncated) {
    OwnedBitmap src(4, 2, [](LONG x, LONG) { return Grey(x % 2 == 0 ? 10 : 11); });
    src.Set(0, 1, Grey(11));
    OwnedBitmap dst(2, 1);
    ASSERT_EQ(ResizeBitmap(&src.bm, &dst.bm), 1);
    // The sum is 43, and 43 / 4 = 10.75 becomes 10, so rounding to nearest would fail here.
    EXPECT_EQ(dst.At(0, 0), Grey(10));  // 10, 11, 11, 11
    EXPECT_EQ(dst.At(1, 0), Grey(10));  // 10, 11, 10, 11 -> 10.5
}

TEST(ResizeBitmap, FortyNineTexelsOfOneAverageToZero) {
    OwnedBitmap src(7, 7, [](LONG, LONG) { return Grey(1); });
    OwnedBitmap dst(1, 1);
    ASSERT_EQ(ResizeBitmap(&src.bm, &dst.bm), 1);
    // The exact mean is 1. Expecting 0 pins arithmetic that loses a fraction for a block of 49, so
    // switching to an exact division would change the output.
    EXPECT_EQ(dst.At(0, 0), 0u);
}

TEST(ResizeBitmap, EqualSizesCopy) {
    // The multiplier gives the channels different values, so swapped channels would show as well
    // as misplaced texels.
    OwnedBitmap src(3, 2, [](LONG x, LONG y) { return (uint32_t)(x * 40 + y * 7) * 0x010203u; });
    OwnedBitmap dst(3, 2);
    ASSERT_EQ(ResizeBitmap(&src.bm, &dst.bm), 1);
    EXPECT_EQ(dst.bytes, src.bytes);
}

TEST(ResizeBitmap, BilinearCellsShareTheirBoundary) {
    // 64 -> 256: the cell of columns 0 and 1 covers 0..4, the next 4..8.
    OwnedBitmap src(64, 64, [](LONG x, LONG) { return Grey(x == 0 ? 0 : x == 1 ? 40 : 200); });
    OwnedBitmap dst(256, 256);
    ASSERT_EQ(ResizeBitmap(&src.bm, &dst.bm), 1);
    EXPECT_EQ(dst.At(0, 0), Grey(0));
    // Each source step spans 256 / 64 = 4 columns, so column 1 is a quarter of the way from 0 to
    // 40.
    EXPECT_EQ(dst.At(1, 0), Grey(10));
    EXPECT_EQ(dst.At(3, 0), Grey(30));
    EXPECT_EQ(dst.At(4, 0), Grey(40)) << "written last by the second cell";
    EXPECT_EQ(dst.At(8, 7), Grey(200));
}

TEST(ResizeBitmap, UniformStaysUniformInEveryCase) {
    // The pairs are source then destination size: reduce both ways, enlarge both ways, reduce
    // across and enlarge down, enlarge across and reduce down. The averaged blocks hold 8 or 4
    // texels, powers of two, unlike the block of 49 above.
    const LONG sizes[][4] = {{8, 8, 2, 4}, {4, 4, 16, 8}, {8, 4, 2, 16}, {4, 8, 16, 2}};
    for (const auto& s : sizes) {
        OwnedBitmap src(s[0], s[1], [](LONG, LONG) { return 0x5A3C96u; });
        OwnedBitmap dst(s[2], s[3]);
        ASSERT_EQ(ResizeBitmap(&src.bm, &dst.bm), 1);
        for (LONG y = 0; y < s[3]; ++y)
            for (LONG x = 0; x < s[2]; ++x) ASSERT_EQ(dst.At(x, y), 0x5A3C96u) << s[0] << "x" << s[1];
    }
}

TEST(ResizeBitmap, EnlargeAcrossReduceDownAveragesRowPairs) {
    OwnedBitmap src(4, 4, [](LONG x, LONG y) { return Grey(y * 10 + x * 2); });
    OwnedBitmap dst(7, 2);
    ASSERT_EQ(ResizeBitmap(&src.bm, &dst.bm), 1);
    // Row 0 averages source rows 0 and 1: columns 0 -> 5, 1 -> 7, ...; 4 -> 7 is 1:1 plus midpoints.
    EXPECT_EQ(dst.At(0, 0), Grey(5));
    // Destination column 2 falls on source column 1, (2 + 12) / 2 = 7, and column 1 lies midway
    // between 5 and 7.
    EXPECT_EQ(dst.At(2, 0), Grey(7));
    EXPECT_EQ(dst.At(1, 0), Grey(6));
    EXPECT_EQ(dst.At(6, 1), Grey(31));  // rows 2 and 3 of column 3: (26 + 36) / 2
}

TEST(ResizeBitmap, ReduceAcrossEnlargeDownInterpolatesColumns) {
    OwnedBitmap src(4, 2, [](LONG x, LONG y) { return Grey(y * 100 + x); });
    OwnedBitmap dst(2, 5);
    ASSERT_EQ(ResizeBitmap(&src.bm, &dst.bm), 1);
    EXPECT_EQ(dst.At(0, 0), Grey(0));    // (0 + 1) / 2 truncated
    EXPECT_EQ(dst.At(0, 4), Grey(100));  // (100 + 101) / 2
    // Columns 2 and 3 average to 2 in the top row and 102 in the bottom one, each truncated; row 2
    // of 5 is the midpoint, 52.
    EXPECT_EQ(dst.At(1, 2), Grey(52));   // halfway from 2 to 102
}

TEST(ResizeBitmap, SingleTexelSourceFillsTheWholeAxis) {
    // With one source column there is no neighbour to blend with across, while down the axis the
    // middle row is (30 + 90) / 2 = 60.
    OwnedBitmap src(1, 2, [](LONG, LONG y) { return Grey(y ? 90 : 30); });
    OwnedBitmap dst(4, 3);
    ASSERT_EQ(ResizeBitmap(&src.bm, &dst.bm), 1);
    for (LONG x = 0; x < 4; ++x) {
        EXPECT_EQ(dst.At(x, 0), Grey(30));
        EXPECT_EQ(dst.At(x, 1), Grey(60));
        EXPECT_EQ(dst.At(x, 2), Grey(90));
    }
}

TEST(ResizeBitmap, RefusalsAndTheirLines) {
    LogCapture log;
    OwnedBitmap a(2, 2), b(1, 1);
    EXPECT_EQ(ResizeBitmap(nullptr, &b.bm), 0);
    EXPECT_TRUE(log.Contains("ResizeBitmap : NULL parameters\n"));
    b.bm.bmWidth = 0;
    EXPECT_EQ(ResizeBitmap(&a.bm, &b.bm), 0);
    EXPECT_TRUE(log.Contains("ResizeBitmap : Bad parameters\n"));
    // Each step undoes the previous bad field before setting the next, so one cause at a time
    // explains the refusal.
    b.bm.bmWidth = 1;
    b.bm.bmType = 1;
    EXPECT_EQ(ResizeBitmap(&a.bm, &b.bm), 0);
    EXPECT_TRUE(log.Contains("ResizeBitmap : Different types for Source and Destination Bitmap\n"));
    b.bm.bmType = 0;
    // Both depths change together, so they still match and the refusal is about not being 24 bits.
    a.bm.bmBitsPixel = b.bm.bmBitsPixel = 8;
    EXPECT_EQ(ResizeBitmap(&a.bm, &b.bm), 0);
    EXPECT_TRUE(log.Contains("ResizeBitmap : Bitmap color depth must be 24 bpp\n"));
}

TEST(CopyPALBitmapToRGBBitmap, HighNibbleIsTheLeftTexel) {
    // Three texels, 1, 2 and 3; the last nibble of 0x30 lies beyond the width. Colour i has red
    // 16i and blue i, so index 1 gives 0x100001, and swapped nibbles would put 0x200002 first.
    BYTE indices[4] = {0x12, 0x30, 0, 0};
    BITMAP src{0, 3, 1, 4, 1, 4, indices};
    PALETTEENTRY palette[16] = {};
    for (int i = 0; i < 16; ++i) palette[i] = PALETTEENTRY{(BYTE)(i * 16), 0, (BYTE)i, 0};
    OwnedBitmap dst(3, 1);
    EXPECT_EQ(CopyPALBitmapToRGBBitmap(&src, palette, &dst.bm), 1);
    EXPECT_EQ(dst.At(0, 0), 0x100001u);
    EXPECT_EQ(dst.At(1, 0), 0x200002u);
    EXPECT_EQ(dst.At(2, 0), 0x300003u);
}

}  // namespace

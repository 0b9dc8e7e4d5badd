// The bitmap-to-surface writers: packing of every kind of format, row order,
// palettes, luminance weights, YUV pairs, bump maps and the DXT writer.
#include "textures/writers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "format_list_device.h"
#include "log_capture.h"
#include "platform/dxt/dxt.h"
#include "texture_rig.h"
#include "textures/upload.h"

namespace {

// A 24-bit (or 4/8-bit index) bitmap, rows bottom-up as BMPs keep them.
struct TestBitmap {
    // bmBits in this record points into bytes, so the record is usable only while this object and
    // its buffer stay as they are.
    BITMAP record{};
    std::vector<unsigned char> bytes;

    TestBitmap(LONG width, LONG height, WORD bits = 24) {
        record.bmWidth = width;
        record.bmHeight = height;
        record.bmBitsPixel = bits;
        record.bmPlanes = 1;
        // BMP rows are padded to a multiple of four bytes. Three texels of 24 bits are 72 bits,
        // which round up to three 32-bit units or 12 bytes; three texels of 4 bits take 4 bytes.
        record.bmWidthBytes = ((width * bits + 31) / 32) * 4;
        // Bytes that a test does not set stay 0xCD and not 0, so padding or an unused channel that
        // slips into the output shows up in the comparison.
        bytes.assign(static_cast<size_t>(record.bmWidthBytes) * height, 0xCD);
        // Has to follow the assign, which allocates the buffer.
        record.bmBits = bytes.data();
    }
    // Texel (x, r) with r counted from the top of the picture.
    unsigned char* At(LONG x, LONG r) {
        // The factor 3 makes this right for 24-bit bitmaps only; tests with index bitmaps write to
        // bytes directly. In a bitmap two rows high, picture row 0 lies in the second stored row.
        return bytes.data() + static_cast<size_t>(record.bmHeight - 1 - r) * record.bmWidthBytes + 3 * x;
    }
    // The callback receives the position in the picture and the texel's three bytes in the order
    // blue, green, red.
    void Fill(const std::function<void(LONG x, LONG r, unsigned char* bgr)>& texel) {
        for (LONG r = 0; r < record.bmHeight; ++r)
            for (LONG x = 0; x < record.bmWidth; ++x) texel(x, r, At(x, r));
    }
    const BITMAP* get() const { return &record; }
};

// Rows of a locked level as bytes, top row first, each `rowBytes` long.
std::vector<std::vector<unsigned char>> Rows(IDirectDrawSurface7* surface, size_t rowBytes) {
    // The caller supplies the row length, so formats described by a four-character code can be
    // read without relying on a bit count. The result is empty if the lock fails.
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    std::vector<std::vector<unsigned char>> rows;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return rows;
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        // Steps by the surface's pitch and copies only rowBytes, which keeps padding out of the
        // comparisons.
        const auto* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
        rows.emplace_back(row, row + rowBytes);
    }
    surface->Unlock(nullptr);
    return rows;
}

// Joins two bytes with the low one first, as 16-bit texels lie in memory: 0x08 followed by 0xFC
// gives 0xFC08. The index counts texels, not bytes.
uint16_t Word16(const std::vector<unsigned char>& row, size_t texel) {
    return static_cast<uint16_t>(row[2 * texel] | row[2 * texel + 1] << 8);
}

constexpr DWORD kTexture = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;

// Supplies a rig and releases all surfaces made through Surface, so that tests can stop at any
// assertion without cleaning up themselves.
class WriterTest : public ::testing::Test {
protected:
    // Returns nullptr when the platform cannot make the format. The fixture keeps the only
    // reference, so a test must not release the result.
    IDirectDrawSurface7* Surface(DWORD width, DWORD height, const DDPIXELFORMAT& format) {
        IDirectDrawSurface7* surface = rig_.MakeSurface(width, height, format, kTexture);
        if (surface) surfaces_.push_back(surface);
        return surface;
    }
    void TearDown() override {
        // Clears any armed failure first, so that it cannot reach the next test.
        zg::ClearFailures();
        // The rig is a member and still exists at this point, so the surfaces go before the
        // objects that made them.
        for (IDirectDrawSurface7* s : surfaces_) s->Release();
    }
    TextureRig rig_;
    std::vector<IDirectDrawSurface7*> surfaces_;
};

TEST_F(WriterTest, Rgb565PacksTruncatedChannelsWithTopRowFirst) {
    TestBitmap bitmap(2, 2);
    bitmap.Fill([](LONG x, LONG r, unsigned char* t) {
        // Only the top left texel has full red, which shows both the row order and the column
        // order.
        t[0] = 0x40, t[1] = 0x80, t[2] = static_cast<unsigned char>(r == 0 && x == 0 ? 0xFF : 0x08);
    });
    IDirectDrawSurface7* surface = Surface(2, 2, kRgb565);
    ASSERT_EQ(CopyBitmapToRGBASurface(surface, bitmap.get(), nullptr), 1);
    auto rows = Rows(surface, 4);
    // Red 0xFF >> 3 is 31, green 0x80 >> 2 is 32 and blue 0x40 >> 3 is 8, so the word is 0xF800 +
    // 0x0400 + 0x0008. The other texels have red 0x08 >> 3 = 1 and give 0x0C08.
    EXPECT_EQ(Word16(rows[0], 0), 0xFC08);
    EXPECT_EQ(Word16(rows[0], 1), 0x0C08);
    EXPECT_EQ(Word16(rows[1], 0), 0x0C08);
}

TEST_F(WriterTest, Argb4444TakesAlphaFromByteTwoOfTheAlphaMap) {
    TestBitmap bitmap(2, 1), alpha(2, 1);
    bitmap.Fill([](LONG, LONG, unsigned char* t) { t[0] = 0xF0, t[1] = 0x70, t[2] = 0x30; });
    // Bytes zero and one are 0xFF in both texels, so reading alpha from the wrong byte would give
    // F and not 0 or 8.
    alpha.Fill([](LONG x, LONG, unsigned char* t) { t[0] = 0xFF, t[1] = 0xFF, t[2] = x ? 0x80 : 0x00; });
    IDirectDrawSurface7* withAlpha = Surface(2, 1, kArgb4444);
    IDirectDrawSurface7* withoutAlpha = Surface(2, 1, kArgb4444);
    ASSERT_EQ(CopyBitmapToRGBASurface(withAlpha, bitmap.get(), alpha.get()), 1);
    ASSERT_EQ(CopyBitmapToRGBASurface(withoutAlpha, bitmap.get(), nullptr), 1);
    auto rows = Rows(withAlpha, 4);
    // The high four bits of red 0x30, green 0x70 and blue 0xF0 make 0x37F. Alpha 0x80 adds 8 at
    // the top of the second texel.
    EXPECT_EQ(Word16(rows[0], 0), 0x037F);
    EXPECT_EQ(Word16(rows[0], 1), 0x837F);
    EXPECT_EQ(Word16(Rows(withoutAlpha, 4)[0], 1), 0x037F);  // alpha bits stay 0
}

TEST_F(WriterTest, EightAndThirtyTwoBitLayouts) {
    TestBitmap bitmap(1, 1), alpha(1, 1);
    bitmap.Fill([](LONG, LONG, unsigned char* t) { t[0] = 0xC0, t[1] = 0xA0, t[2] = 0xE0; });
    // The other two bytes of the alpha map keep their 0xCD filling, which must not turn up in the
    // result.
    alpha.Fill([](LONG, LONG, unsigned char* t) { t[2] = 0x66; });
    IDirectDrawSurface7* rgb332 = Surface(1, 1, RgbFormat(8, 0xE0, 0x1C, 0x03));
    IDirectDrawSurface7* argb = Surface(1, 1, kArgb8888);
    ASSERT_EQ(CopyBitmapToRGBASurface(rgb332, bitmap.get(), nullptr), 1);
    ASSERT_EQ(CopyBitmapToRGBASurface(argb, bitmap.get(), alpha.get()), 1);
    // Red keeps three bits, green three and blue two: 0xE0 + 0x14 + 0x03 = 0xF7.
    EXPECT_EQ(Rows(rgb332, 1)[0][0], 0xE0 | (0xA0 >> 5) << 2 | 0xC0 >> 6);
    // A 32-bit texel lies in memory as blue, green, red, alpha, so the bitmap's three bytes keep
    // their order and alpha follows.
    EXPECT_EQ(Rows(argb, 4)[0], (std::vector<unsigned char>{0xC0, 0xA0, 0xE0, 0x66}));
}

TEST_F(WriterTest, Raw0888KeepsTheBitmapsRowOrder) {
    TestBitmap bitmap(3, 2);
    // Blue encodes the position: 0, 1, 2 in the picture's top row and 10, 11, 12 in the bottom
    // one.
    bitmap.Fill([](LONG x, LONG r, unsigned char* t) { t[0] = static_cast<unsigned char>(10 * r + x), t[1] = 1, t[2] = 2; });
    IDirectDrawSurface7* raw = Surface(3, 2, FourCCFormat(FOURCC_0888));
    IDirectDrawSurface7* packed = Surface(3, 2, kXrgb8888);
    ASSERT_EQ(CopyBitmapToRGBASurface(raw, bitmap.get(), nullptr), 1);
    ASSERT_EQ(CopyBitmapToRGBASurface(packed, bitmap.get(), nullptr), 1);
    // Nine bytes are three texels of three bytes. The bitmap's own rows are 12 bytes long, and the
    // padding is not compared.
    auto rawRows = Rows(raw, 9);
    // Surface row 0 of the raw copy is the bitmap's first row: the picture's bottom.
    EXPECT_EQ(rawRows[0], (std::vector<unsigned char>{10, 1, 2, 11, 1, 2, 12, 1, 2}));
    EXPECT_EQ(rawRows[1][0], 0);
    EXPECT_EQ(Rows(packed, 12)[0][0], 0);  // the packed copy starts with the top row
}

TEST_F(WriterTest, RgbWriterRefusesOtherSizesAndLayouts) {
    TestBitmap bitmap(4, 4);
    bitmap.Fill([](LONG, LONG, unsigned char* t) { t[0] = t[1] = t[2] = 9; });
    IDirectDrawSurface7* small = Surface(2, 2, kRgb565);
    // The size matches this time, so the layout alone can be the cause of the refusal; packed
    // 24-bit RGB is not one the writer handles.
    IDirectDrawSurface7* rgb24 = Surface(4, 4, RgbFormat(24, 0xFF0000, 0xFF00, 0xFF));
    LogCapture log;
    // The size is checked before anything is written, which the last assertion confirms on the
    // surface's contents.
    EXPECT_EQ(CopyBitmapToRGBASurface(small, bitmap.get(), nullptr), 0);
    EXPECT_EQ(CopyBitmapToRGBASurface(rgb24, bitmap.get(), nullptr), 0);
    EXPECT_EQ(log.Text(), "CopyBitmapToRGBASurface : Bitmap and surface dimensions do not match. Aborting copy.\n"
                          "CopyBitmapToRGBASurface : Unknown pixel format\n");
    EXPECT_EQ(Rows(small, 4)[0], std::vector<unsigned char>(4, 0));  // untouched
}

TEST_F(WriterTest, LockAndUnlockFailuresAreReported) {
    TestBitmap bitmap(2, 2);
    bitmap.Fill([](LONG, LONG, unsigned char* t) { t[0] = t[1] = t[2] = 9; });
    IDirectDrawSurface7* surface = Surface(2, 2, kRgb565);
    LogCapture log;
    // Armed after the surface has been made, so the writer's own lock is the one that fails.
    zg::FailCall("IDirectDrawSurface7::Lock");
    EXPECT_EQ(CopyBitmapToRGBASurface(surface, bitmap.get(), nullptr), 0);
    // The earlier Lock failure must no longer apply here, because the YUV writer has to lock its
    // surface before it can get as far as Unlock. Failing to unlock counts as failure even though
    // the texels were written.
    zg::FailCall("IDirectDrawSurface7::Unlock");
    EXPECT_EQ(CopyBitmapToYUVSurface(Surface(2, 2, FourCCFormat(FOURCC_YUY2)), bitmap.get()), 0);
    EXPECT_EQ(log.Text(), "CopyBitmapToRGBASurface : Failed to lock texture surface\n"
                          "CopyBitmapToYUVSurface  : Unlock() failed\n");
}

// 4-bit BMP rows keep the left texel in the high nibble; surfaces in the low one.
TEST_F(WriterTest, FourBitIndicesSwapTheirNibbles) {
    TestBitmap indices(4, 2, 4);
    // Four texels of 4 bits fill two bytes, but the stored row is padded to four, so the top row
    // starts at byte 4.
    indices.bytes[0] = 0x56, indices.bytes[1] = 0x78;  // bottom row
    indices.bytes[4] = 0x12, indices.bytes[5] = 0x34;  // top row
    IDirectDrawSurface7* surface = Surface(4, 2, FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0));
    // A bitmap that already holds indices needs no palette, hence the null pointer and the count
    // of 0.
    ASSERT_EQ(CopyBitmapToPALSurface(surface, indices.get(), nullptr, 0), 1);
    auto rows = Rows(surface, 2);
    // Byte 0x12 holds texel 1 on the left and 2 on the right. With the left texel in the low
    // nibble it becomes 0x21.
    EXPECT_EQ(rows[0], (std::vector<unsigned char>{0x21, 0x43}));
    EXPECT_EQ(rows[1], (std::vector<unsigned char>{0x65, 0x87}));
}

TEST_F(WriterTest, FourBitRowsOfOddWidth) {
    TestBitmap indices(3, 1, 4);
    // The three texels are 9, A and B; the low nibble of the second byte is unused.
    indices.bytes[0] = 0x9A, indices.bytes[1] = 0xB0;
    IDirectDrawSurface7* surface = Surface(3, 1, FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0));
    ASSERT_EQ(CopyBitmapToPALSurface(surface, indices.get(), nullptr, 0), 1);
    // The last texel stands alone in the low nibble of the second byte, and the high nibble is 0.
    EXPECT_EQ(Rows(surface, 2)[0], (std::vector<unsigned char>{0xA9, 0x0B}));
}

TEST_F(WriterTest, EightBitIndicesAreCopiedTopRowFirst) {
    TestBitmap indices(3, 2, 8);
    // Three index bytes are padded to four per row, so byte 3 keeps its 0xCD and must not reach
    // the surface.
    indices.bytes[0] = 7, indices.bytes[1] = 8, indices.bytes[2] = 9;  // bottom row
    indices.bytes[4] = 1, indices.bytes[5] = 2, indices.bytes[6] = 3;  // top row
    IDirectDrawSurface7* surface = Surface(3, 2, FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0));
    ASSERT_EQ(CopyBitmapToPALSurface(surface, indices.get(), nullptr, 0), 1);
    auto rows = Rows(surface, 3);
    EXPECT_EQ(rows[0], (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(rows[1], (std::vector<unsigned char>{7, 8, 9}));
}

TEST_F(WriterTest, TwentyFourBitBitmapNeedsAPalette) {
    // The texels are left unset because the writer has to refuse before their values matter.
    TestBitmap bitmap(2, 2);
    IDirectDrawSurface7* surface = Surface(2, 2, FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0));
    LogCapture log;
    EXPECT_EQ(CopyBitmapToPALSurface(surface, bitmap.get(), nullptr, 0), 0);
    EXPECT_EQ(log.Text(), "CopyBitmapToPALSurface : A palette must be specified if the source bitmap is 24 bits\n");
}

TEST_F(WriterTest, TwentyFourBitBitmapIsMappedOntoThePalette) {
    PALETTEENTRY palette[256] = {};
    // The five colours lie on a line from green to red, 40 apart in both channels, so every texel
    // has one clear match.
    for (int i = 0; i < 5; ++i) palette[i] = {static_cast<BYTE>(40 * i), static_cast<BYTE>(255 - 40 * i), 0, 0};
    TestBitmap bitmap(4, 1);
    bitmap.Fill([](LONG x, LONG, unsigned char* t) {
        // Texel x takes exactly the colour of entry x + 1: texel 0 has red 40 and green 215, as
        // entry 1 does.
        t[0] = 0, t[1] = static_cast<unsigned char>(255 - 40 * (x + 1)), t[2] = static_cast<unsigned char>(40 * (x + 1));
    });
    IDirectDrawSurface7* pal4 = Surface(4, 1, FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0));
    // Passes 5 as the number of entries in use; the rest of the table is black.
    ASSERT_EQ(CopyBitmapToPALSurface(pal4, bitmap.get(), palette, 5), 1);
    // Indices 1, 2, 3 and 4 are packed with the left texel in the low nibble, which gives 0x21 and
    // 0x43.
    EXPECT_EQ(Rows(pal4, 2)[0], (std::vector<unsigned char>{0x21, 0x43}));
}

// One luminance layout with the bytes that the same two texels must produce in it.
struct LumaCase {
    const char* label;
    DDPIXELFORMAT format;
    // Decides whether the writer gets the alpha map or a null pointer.
    bool withAlpha;
    // Length in bytes of a row of two texels: 1 for the 4-bit layout, 2 for 8 bits and 4 for 16
    // bits.
    size_t rowBytes;
    std::vector<unsigned char> expected;  // top row
};

// WriterTest is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LuminanceWriter : public WriterTest, public ::testing::WithParamInterface<LumaCase> {};

// Texels (R 100, G 50, B 200) give 0.299 R + 0.587 G + 0.114 B = 82 and
// (R 255, G 255, B 0) give 226; alpha 0x90 and 0x20.
TEST_P(LuminanceWriter, WeighsTheChannelsAndPacksAlpha) {
    const LumaCase& c = GetParam();
    TestBitmap bitmap(2, 1), alpha(2, 1);
    bitmap.Fill([](LONG x, LONG, unsigned char* t) {
        // The second texel's sum is 225.93 and must come out as 226, so the writer has to round
        // and not cut off. The unequal channels also keep the image from being taken for a grey
        // one.
        if (x == 0) t[0] = 200, t[1] = 50, t[2] = 100;
        else t[0] = 0, t[1] = 255, t[2] = 255;
    });
    alpha.Fill([](LONG x, LONG, unsigned char* t) { t[2] = x ? 0x20 : 0x90; });
    IDirectDrawSurface7* surface = Surface(2, 1, c.format);
    // Not every platform can create these formats, and a missing one says nothing about the
    // writer.
    if (!surface) GTEST_SKIP() << "the platform makes no surface of this luminance format";
    ASSERT_EQ(CopyBitmapToLuminanceSurface(surface, bitmap.get(), c.withAlpha ? alpha.get() : nullptr), 1);
    EXPECT_EQ(Rows(surface, c.rowBytes)[0], c.expected);
}

// The 4-bit layouts keep the high nibbles: luminance 82 gives 5 and alpha 0x90 gives 9, so the
// byte is 0x95. Without an alpha map the alpha nibble is F, fully opaque, unlike the RGB writer,
// which leaves alpha bits at 0. In the layout with 4 bits per texel, 5 goes low and 226 >> 4 = E
// goes high, which makes 0xE5.
INSTANTIATE_TEST_SUITE_P(
    Formats, LuminanceWriter,
    ::testing::Values(LumaCase{"l8", FlagsFormat(DDPF_LUMINANCE, 8, 0xFF), false, 2, {82, 226}},
                      LumaCase{"a8l8", FlagsFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00), true, 4,
                               {82, 0x90, 226, 0x20}},
                      LumaCase{"a4l4", FlagsFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x0F, 0, 0, 0xF0), true, 2,
                               {0x95, 0x2E}},
                      LumaCase{"a4l4Opaque", FlagsFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x0F, 0, 0, 0xF0), false,
                               2, {0xF5, 0xFE}},
                      LumaCase{"l4", FlagsFormat(DDPF_LUMINANCE, 4, 0x0F), false, 1, {0xE5}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WriterTest, GreyImageUsesEqualWeightsAndSaysSo) {
    TestBitmap bitmap(2, 1);
    // Red, green and blue are equal in every texel, which is what makes the writer treat the image
    // as black and white.
    bitmap.Fill([](LONG x, LONG, unsigned char* t) { t[0] = t[1] = t[2] = x ? 255 : 1; });
    IDirectDrawSurface7* surface = Surface(2, 1, FlagsFormat(DDPF_LUMINANCE, 8, 0xFF));
    LogCapture log;
    ASSERT_EQ(CopyBitmapToLuminanceSurface(surface, bitmap.get(), nullptr), 1);
    EXPECT_EQ(log.Text(), "CopyBitmapToLuminanceSurface : black & white image used\n");
    // The extremes 1 and 255 must pass through unchanged, with no loss from the averaging.
    EXPECT_EQ(Rows(surface, 2)[0], (std::vector<unsigned char>{1, 255}));
}

// Pairs stay within their row; a row's odd last texel sits alone in a low nibble.
TEST_F(WriterTest, FourBitLuminanceOfOddWidthKeepsEveryRow) {
    TestBitmap bitmap(1, 2);
    bitmap.Fill([](LONG, LONG r, unsigned char* t) { t[0] = t[1] = t[2] = r ? 0x70 : 0xF0; });
    IDirectDrawSurface7* surface = Surface(1, 2, FlagsFormat(DDPF_LUMINANCE, 4, 0x0F));
    if (!surface) GTEST_SKIP() << "the platform makes no 4-bit luminance surfaces";
    ASSERT_EQ(CopyBitmapToLuminanceSurface(surface, bitmap.get(), nullptr), 1);
    auto rows = Rows(surface, 1);
    // Pairing texels across the row boundary would put both into one byte, 0x7F, and leave the
    // second row without its value.
    EXPECT_EQ(rows[0][0], 0x0F);
    EXPECT_EQ(rows[1][0], 0x07);
}

TEST_F(WriterTest, InvalidLuminanceFormatIsRefused) {
    TestBitmap bitmap(2, 1);
    bitmap.Fill([](LONG, LONG, unsigned char* t) { t[0] = t[1] = t[2] = 5; });
    // Eight bits in all, like the layout with two nibbles, but split into two bits of alpha and
    // six of luminance. The writer therefore has to look at the masks and not at the bit count
    // alone.
    IDirectDrawSurface7* surface = Surface(2, 1, FlagsFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x3F, 0, 0, 0xC0));
    LogCapture log;
    EXPECT_EQ(CopyBitmapToLuminanceSurface(surface, bitmap.get(), nullptr), 0);
    // Searches the log instead of comparing all of it, because the grey texels can add the black
    // and white line as well.
    EXPECT_NE(log.Text().find("CopyBitmapToLuminanceSurface : Invalid Luminance format\n"), std::string::npos);
}

TEST_F(WriterTest, YuvPairsOfPureRed) {
    TestBitmap bitmap(2, 1);
    bitmap.Fill([](LONG, LONG, unsigned char* t) { t[0] = 0, t[1] = 0, t[2] = 255; });
    IDirectDrawSurface7* yuy2 = Surface(2, 1, FourCCFormat(FOURCC_YUY2));
    IDirectDrawSurface7* uyvy = Surface(2, 1, FourCCFormat(FOURCC_UYVY));
    ASSERT_EQ(CopyBitmapToYUVSurface(yuy2, bitmap.get()), 1);
    ASSERT_EQ(CopyBitmapToYUVSurface(uyvy, bitmap.get()), 1);
    // YUY2 stores a pair of texels as Y, U, Y, V and UYVY stores it as U, Y, V, Y. The same values
    // 75, 84 and 255 therefore appear in both, with neighbouring bytes exchanged.
    EXPECT_EQ(Rows(yuy2, 4)[0], (std::vector<unsigned char>{75, 84, 75, 255}));
    EXPECT_EQ(Rows(uyvy, 4)[0], (std::vector<unsigned char>{84, 75, 255, 75}));
}

TEST_F(WriterTest, YuvTakesUFromTheLeftAndVFromTheRightTexel) {
    TestBitmap bitmap(2, 2), one(1, 1);
    bitmap.Fill([](LONG x, LONG r, unsigned char* t) {
        // In the top row the left texel is pure blue and the right one pure red, so averaging the
        // colour over the pair would give other U and V values.
        t[0] = x ? 0 : 255, t[1] = 0, t[2] = static_cast<unsigned char>(x ? 255 : 0);
        // The bottom row is black, with Y 0 and both colour values at their neutral 128.
        if (r == 1) t[0] = t[1] = t[2] = 0;
    });
    one.Fill([](LONG, LONG, unsigned char* t) { t[0] = 255, t[1] = 255, t[2] = 255; });
    IDirectDrawSurface7* surface = Surface(2, 2, FourCCFormat(FOURCC_YUY2));
    IDirectDrawSurface7* single = Surface(1, 1, FourCCFormat(FOURCC_YUY2));
    ASSERT_EQ(CopyBitmapToYUVSurface(surface, bitmap.get()), 1);
    ASSERT_EQ(CopyBitmapToYUVSurface(single, bitmap.get()), 0);  // sizes differ
    ASSERT_EQ(CopyBitmapToYUVSurface(single, one.get()), 1);
    auto rows = Rows(surface, 4);
    // Left texel blue: Y 30, U 128 + 130.8; right texel red: Y 75, V 255.
    EXPECT_EQ(rows[0], (std::vector<unsigned char>{30, 255, 75, 255}));
    EXPECT_EQ(rows[1], (std::vector<unsigned char>{0, 128, 0, 128}));
    // A row of one texel still fills a whole pair, so its values are used for both halves; white
    // gives Y 255 with neutral colour.
    EXPECT_EQ(Rows(single, 4)[0], (std::vector<unsigned char>{255, 128, 255, 128}));
}

// One bump map layout with the bytes that the same four heights must produce in it.
struct BumpCase {
    const char* label;
    DDPIXELFORMAT format;
    size_t rowBytes;
    std::vector<unsigned char> top;     // the top row
    std::vector<unsigned char> bottom;  // the bottom row
};

// Combines the shared fixture with a BumpCase parameter in the same way as LuminanceWriter.
class BumpWriter : public WriterTest, public ::testing::WithParamInterface<BumpCase> {};

// Heights (blue) 100 200 / 50 250: du = h - right, dv = h - below; the last
// column's du and the bottom row's dv are 0; luminance 255 up to 120, else 128.
TEST_P(BumpWriter, DerivesSlopesFromHeights) {
    const BumpCase& c = GetParam();
    TestBitmap bitmap(2, 2);
    const unsigned char heights[2][2] = {{100, 200}, {50, 250}};
    // Green and red are fixed values that must have no effect, since blue alone is the height.
    bitmap.Fill([&](LONG x, LONG r, unsigned char* t) { t[0] = heights[r][x], t[1] = 77, t[2] = 66; });
    IDirectDrawSurface7* surface = Surface(2, 2, c.format);
    ASSERT_EQ(CopyBitmapToBumpMapSurface(surface, bitmap.get()), 1);
    // The left column's heights 100 and 50 stay within 120 and give luminance 255. The right
    // column's 200 and 250 exceed it and give 128.
    auto rows = Rows(surface, c.rowBytes);
    EXPECT_EQ(rows[0], c.top);
    EXPECT_EQ(rows[1], c.bottom);
}

// Slopes are not held within the range of a signed byte: -200 wraps to 0x38. In 5:5:6 the shift
// keeps the sign and five bits remain, so -100 >> 3 = -13 becomes 19, -50 >> 3 = -7 becomes 25 and
// -200 >> 3 = -25 becomes 7. The luminances 255 and 128 are cut to 63 and 32.
INSTANTIATE_TEST_SUITE_P(
    Formats, BumpWriter,
    ::testing::Values(
        // du -100 = 0x9C, dv 50; du 0, dv -50 = 0xCE; bottom: du -200 = 0x38, dv 0; 0, 0.
        BumpCase{"dudv88", FlagsFormat(DDPF_BUMPDUDV, 16, 0xFF, 0xFF00), 4, {0x9C, 50, 0, 0xCE}, {0x38, 0, 0, 0}},
        BumpCase{"dudvl888", FlagsFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 24, 0xFF, 0xFF00, 0xFF0000), 6,
                 {0x9C, 50, 255, 0, 0xCE, 128}, {0x38, 0, 255, 0, 0, 128}},
        // 5:5:6: (l >> 2) << 10 | (dv >> 3 & 31) << 5 | (du >> 3 & 31).
        BumpCase{"dudvl556", FlagsFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x1F, 0x3E0, 0xFC00), 4,
                 {static_cast<unsigned char>((6 << 5 | 19) & 0xFF), static_cast<unsigned char>((63 << 10 | 6 << 5) >> 8),
                  static_cast<unsigned char>((25 << 5) & 0xFF), static_cast<unsigned char>((32 << 10 | 25 << 5) >> 8)},
                 {static_cast<unsigned char>(7), static_cast<unsigned char>((63 << 10) >> 8), 0,
                  static_cast<unsigned char>((32 << 10) >> 8)}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WriterTest, FlatHeightMapGivesNoSlope) {
    TestBitmap bitmap(4, 4);
    bitmap.Fill([](LONG, LONG, unsigned char* t) { t[0] = 90, t[1] = 1, t[2] = 2; });
    IDirectDrawSurface7* surface = Surface(4, 4, FlagsFormat(DDPF_BUMPDUDV, 16, 0xFF, 0xFF00));
    ASSERT_EQ(CopyBitmapToBumpMapSurface(surface, bitmap.get()), 1);
    // Eight bytes are four texels of du and dv. Every one must be 0, at the edges as well as
    // inside, where neighbouring heights cancel out.
    for (const auto& row : Rows(surface, 8)) EXPECT_EQ(row, std::vector<unsigned char>(8, 0));
}

// Decodes a DXT level through the blitter into R, G, B, A bytes, top row first.
std::vector<unsigned char> DecodeThroughBlitter(const TextureRig& rig, IDirectDrawSurface7* dxt, DWORD w, DWORD h) {
    // The target has an alpha channel, so transparency in the compressed texels survives the
    // conversion.
    IDirectDrawSurface7* plain = rig.MakeSurface(w, h, kArgb8888, kTexture);
    std::vector<unsigned char> rgba;
    if (!plain) return rgba;
    // Blt does the decompression. If it fails the result stays empty, which callers detect by its
    // size.
    if (plain->Blt(nullptr, dxt, nullptr, DDBLT_WAIT, nullptr) == DD_OK) {
        // Surface texels lie as blue, green, red, alpha; the order is changed here so that index 0
        // is red.
        for (const auto& row : Rows(plain, 4 * w))
            for (DWORD x = 0; x < w; ++x) rgba.insert(rgba.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
    }
    plain->Release();
    return rgba;
}

TEST_F(WriterTest, DxtWriterEncodesThroughTheBlitter) {
    TestBitmap bitmap(8, 8), alpha(8, 8);
    bitmap.Fill([](LONG x, LONG r, unsigned char* t) {
        // Within a 4 x 4 block the colours lie on a line, which DXT1 keeps closely.
        t[0] = static_cast<unsigned char>(30 * x), t[1] = static_cast<unsigned char>(15 * x + 100 * (r / 4)), t[2] = 200;
    });
    // Alpha changes at x = 4, exactly on a block boundary, so each 4 x 4 block is either wholly
    // transparent or wholly opaque.
    alpha.Fill([](LONG x, LONG, unsigned char* t) { t[2] = x < 4 ? 0 : 255; });
    // The same format and picture are used twice, so the alpha map is the only difference between
    // the two results.
    IDirectDrawSurface7* opaque = Surface(8, 8, FourCCFormat(FOURCC_DXT1));
    IDirectDrawSurface7* keyed = Surface(8, 8, FourCCFormat(FOURCC_DXT1));
    ASSERT_EQ(CopyBitmapToDXTSurface(rig_.directDraw, opaque, bitmap.get(), nullptr), 1);
    ASSERT_EQ(CopyBitmapToDXTSurface(rig_.directDraw, keyed, bitmap.get(), alpha.get()), 1);
    std::vector<unsigned char> plain = DecodeThroughBlitter(rig_, opaque, 8, 8);
    std::vector<unsigned char> cut = DecodeThroughBlitter(rig_, keyed, 8, 8);
    // 8 x 8 texels of four bytes make 256. A failed decode must stop the test here, before the
    // loops index into the data.
    ASSERT_EQ(plain.size(), 256u);
    ASSERT_EQ(cut.size(), 256u);
    for (LONG r = 0; r < 8; ++r)
        for (LONG x = 0; x < 8; ++x) {
            const unsigned char* t = bitmap.At(x, r);
            const unsigned char* got = &plain[4 * (8 * r + x)];
            // The indices cross because the bitmap texel starts with blue and the decoded one with
            // red. The margin of 8 allows for block colours stored in 5:6:5 and for texels placed
            // on interpolated steps between them.
            EXPECT_NEAR(got[0], t[2], 8) << x << "," << r;
            EXPECT_NEAR(got[1], t[1], 8) << x << "," << r;
            EXPECT_NEAR(got[2], t[0], 8) << x << "," << r;
            EXPECT_EQ(got[3], 255);
            // Only alpha is compared in the keyed copy, since a transparent DXT1 texel does not
            // keep its colour.
            EXPECT_EQ(cut[4 * (8 * r + x) + 3], x < 4 ? 0 : 255) << x << "," << r;
        }
}

TEST_F(WriterTest, DxtWriterReportsABlitterFailure) {
    TestBitmap bitmap(4, 4);
    bitmap.Fill([](LONG, LONG, unsigned char* t) { t[0] = t[1] = t[2] = 1; });
    IDirectDrawSurface7* target = Surface(4, 4, FourCCFormat(FOURCC_DXT5));
    LogCapture log;
    // Armed after the target exists. The writer first makes a system memory surface of its own and
    // then fails while copying it into the target.
    zg::FailCall("IDirectDrawSurface7::Blt");
    EXPECT_EQ(CopyBitmapToDXTSurface(rig_.directDraw, target, bitmap.get(), nullptr), 0);
    // Now the writer's own surface cannot be made, so it stops one step earlier and never gets to
    // Blt. The target from the first attempt is used again.
    zg::FailCall("IDirectDraw7::CreateSurface");
    EXPECT_EQ(CopyBitmapToDXTSurface(rig_.directDraw, target, bitmap.get(), nullptr), 0);
    EXPECT_EQ(log.Text(), "CopyBitmapToDXTSurface : Blt() failed\n"
                          "CopyBitmapToDXTSurface : Failed to create system memory surface\n");
}

}  // namespace

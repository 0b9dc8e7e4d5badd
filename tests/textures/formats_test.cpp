// The registry of texture formats, the best-format choices and GetPixelFormatInfo.
#include "textures/formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format_list_device.h"
#include "log_capture.h"

namespace {

// Feeds chosen format lists through a FormatListDevice into KovTextureListFormats and checks the
// rows, counts and log lines that result. That call fills the globals TextureFormats and
// NumTextureFormats, from which the two best-format functions then choose. These globals outlive a
// test, so each test that depends on them enumerates first, if only with a failing device to
// forget what came before. GetPixelFormatInfo needs no registry: it splits the masks of the format
// it is given into widths, shifts and losses.
const std::string kPrefix = "Enumerated texture Format : ";

// The device dies when this returns, while the tests go on reading the registry. The registry must
// therefore hold copies of the formats and not pointers into the device's list.
int Enumerate(std::vector<DDPIXELFORMAT> formats) {
    FormatListDevice device;
    device.formats = std::move(formats);
    return KovTextureListFormats(&device);
}

// One format with the row and log line it should give. The widths r, g, b and a follow the mask
// slots, not the meaning: a luminance width stands in r, and the du, dv and luminance widths of a
// bump map stand in r, g and b. The line leaves out the common prefix but includes the line end.
struct ClassifyCase {
    const char* label;
    DDPIXELFORMAT format;
    DWORD pal4, pal8, luminance, yuv, compressed, bump;
    int r, g, b, a;
    std::string line;
};

class RegistryClassification : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(RegistryClassification, StoresFlagsWidthsAndLogsItsLine) {
    const ClassifyCase& c = GetParam();
    LogCapture log;
    ASSERT_EQ(Enumerate({c.format}), 1);
    ASSERT_EQ(NumTextureFormats, 1);
    const TextureFormatEntry& row = TextureFormats[0];
    EXPECT_EQ(row.used, 1u);
    // Compares the whole structure, size and flags included, so the registry has to keep the
    // format exactly as the device gave it.
    EXPECT_EQ(std::memcmp(&row.pixelFormat, &c.format, sizeof(DDPIXELFORMAT)), 0);
    EXPECT_EQ(row.isPalettised4, c.pal4);
    EXPECT_EQ(row.isPalettised8, c.pal8);
    EXPECT_EQ(row.isLuminance, c.luminance);
    EXPECT_EQ(row.isYUV, c.yuv);
    EXPECT_EQ(row.isCompressed, c.compressed);
    EXPECT_EQ(row.isBumpMap, c.bump);
    EXPECT_EQ(row.redBits, c.r);
    EXPECT_EQ(row.greenBits, c.g);
    EXPECT_EQ(row.blueBits, c.b);
    EXPECT_EQ(row.alphaBits, c.a);
    // The row after the last must read as unused, whatever an earlier test had stored there.
    EXPECT_EQ(TextureFormats[1].used, 0u);
    EXPECT_EQ(log.Text(), kPrefix + c.line);
}

// The digits in a log line are the widths in the order red, green, blue, alpha, with zero widths
// left out: argb1555 prints 5551, and lum4a4, with masks 0x0F and 0xF0, prints 44. Palettised and
// FOURCC formats keep all widths at 0. The label becomes part of the test's name, so it must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, RegistryClassification,
    ::testing::Values(
        ClassifyCase{"rgb565", kRgb565, 0, 0, 0, 0, 0, 0, 5, 6, 5, 0, "565\n"},
        ClassifyCase{"argb1555", kArgb1555, 0, 0, 0, 0, 0, 0, 5, 5, 5, 1, "5551\n"},
        ClassifyCase{"argb8888", kArgb8888, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, "8888\n"},
        ClassifyCase{"pal8", FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0), 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                     "8-bit Palettised\n"},
        ClassifyCase{"pal4", FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     "4-bit Palettised\n"},
        ClassifyCase{"lum8", FlagsFormat(DDPF_LUMINANCE, 8, 0xFF), 0, 0, 1, 0, 0, 0, 8, 0, 0, 0,
                     "Luminance 8\n"},
        ClassifyCase{"lum4a4", FlagsFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0x0F, 0, 0, 0xF0), 0, 0, 1, 0,
                     0, 0, 4, 0, 0, 4, "Luminance 44\n"},
        ClassifyCase{"dudv88", FlagsFormat(DDPF_BUMPDUDV, 16, 0xFF, 0xFF00), 0, 0, 0, 0, 0, 1, 8, 8, 0, 0,
                     "BumpMap 88\n"},
        ClassifyCase{"dudvl556", FlagsFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x1F, 0x3E0, 0xFC00), 0, 0,
                     0, 0, 0, 1, 5, 5, 6, 0, "BumpMap 556\n"},
        ClassifyCase{"dxt1", FourCCFormat(FOURCC_DXT1), 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                     "FOURCC DXT1 compressed format\n"},
        ClassifyCase{"dxt4", FourCCFormat(FOURCC_DXT4), 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                     "FOURCC DXT4 compressed format\n"},
        ClassifyCase{"yuy2", FourCCFormat(FOURCC_YUY2), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, "FOURCC YUY2 YUV format\n"},
        ClassifyCase{"uyvy", FourCCFormat(FOURCC_UYVY), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                     "FOURCC UYVY YUV format\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Registry, SkipsFormatsItCannotUseWithoutRowOrLine) {
    LogCapture log;
    // The usable 565 comes last on purpose: it shows that a skipped format does not end the
    // enumeration, and that it leaves no gap, since 565 lands in row 0. The RGB format with
    // DDPF_COMPRESSED carries ordinary 565 masks, so it is the flag that rules it out.
    ASSERT_EQ(Enumerate({FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED1, 1, 0),
                         FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED2, 2, 0),
                         FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXEDTO8, 8, 0),
                         FlagsFormat(DDPF_RGB | DDPF_COMPRESSED, 16, 0xF800, 0x7E0, 0x1F),
                         FourCCFormat(MAKEFOURCC('A', 'T', 'I', '2')), kRgb565}),
              1);
    EXPECT_EQ(NumTextureFormats, 1);
    EXPECT_EQ(TextureFormats[0].redBits, 5);
    EXPECT_EQ(TextureFormats[0].greenBits, 6);
    EXPECT_EQ(log.Text(), kPrefix + "565\n");
}

TEST(Registry, KeepsThirtyFormatsAndLogsTheLimitTwiceForThirtyOne) {
    // One format more than the registry holds. Formats that differ from the rest sit at the
    // boundary, so a limit off by one would change row 29 or the log.
    std::vector<DDPIXELFORMAT> formats(31, kRgb565);
    formats[29] = kArgb4444;  // the 30th is stored
    formats[30] = kArgb8888;  // the 31st is dropped
    LogCapture log;
    // Running out of rows is no failure: the call still returns 1 and the first thirty formats
    // stay usable.
    ASSERT_EQ(Enumerate(formats), 1);
    EXPECT_EQ(NumTextureFormats, 30);
    EXPECT_EQ(TextureFormats[29].alphaBits, 4);
    const std::string text = log.Text();
    const std::string limit = "Maximum number of texture formats reached (30)\n";
    std::string expected;
    // Rows 0 to 28 are the 29 plain 565 formats; row 29 adds the 4444 line, and the dropped format
    // adds no line of its own.
    for (int i = 0; i < 29; ++i) expected += kPrefix + "565\n";
    expected += kPrefix + "4444\n" + limit + limit;
    EXPECT_EQ(text, expected);
}

TEST(Registry, RefillingClearsRowsOfTheEarlierList) {
    // Three rows first and then one, so rows 1 and 2 would hold stale data if only the count were
    // reset.
    ASSERT_EQ(Enumerate({kRgb565, kArgb1555, kArgb4444}), 1);
    ASSERT_EQ(Enumerate({kArgb8888}), 1);
    EXPECT_EQ(NumTextureFormats, 1);
    EXPECT_EQ(TextureFormats[1].used, 0u);
    EXPECT_EQ(TextureFormats[1].pixelFormat.dwFlags, 0u);
    EXPECT_EQ(TextureFormats[2].alphaBits, 0);
}

TEST(Registry, FailedEnumerationLogsWithoutLineEndAndForgetsTheFormats) {
    // A successful run first, so that the -1 below is a change made by the failure and not a
    // starting value.
    ASSERT_EQ(Enumerate({kRgb565}), 1);
    FormatListDevice failing;
    failing.failEnumeration = true;
    LogCapture log;
    EXPECT_EQ(KovTextureListFormats(&failing), 0);
    // -1 marks a registry without a valid enumeration, as distinct from an empty list with 0
    // formats.
    EXPECT_EQ(NumTextureFormats, -1);
    // A null device takes the same path as a failed enumeration. As the message has no line end,
    // the two run together in the expected text.
    EXPECT_EQ(KovTextureListFormats(nullptr), 0);
    EXPECT_EQ(log.Text(), "KovTextureListFormats : Enumeration of texture formats failed."
                          "KovTextureListFormats : Enumeration of texture formats failed.");
}

TEST(BestFormat, BeforeEnumerationBothSelectionsAskForIt) {
    // Tests share one process and may have filled the registry already. A failed enumeration puts
    // it back into the state where both selections refuse.
    FormatListDevice failing;
    failing.failEnumeration = true;
    KovTextureListFormats(&failing);
    LogCapture log;
    EXPECT_EQ(KovTextureBestOpaqueFormat(1), nullptr);
    EXPECT_EQ(KovTextureBestTranslucentFormat(0), nullptr);
    EXPECT_EQ(log.Text(),
              "KovTextureBestOpaqueFormat : Texture formats have not been enumerated yet.\n"
              "Please call KovTextureListFormats().\n"
              "KovTextureBestTranslucentFormat : Texture formats have not been enumerated yet.\n"
              "Please call KovTextureListFormats().\n");
}

// One call of a selection function. expectedRow indexes the list that the test below enumerates,
// so reordering that list means changing the rows here too.
struct ChoiceCase {
    const char* label;
    bool translucent;
    int sixteenBitsOnly;
    int expectedRow;
};

class BestFormatChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(BestFormatChoice, PicksTheWidestQualifyingRow) {
    const ChoiceCase& c = GetParam();
    // Rows: 0 = 565, 1 = 1555, 2 = 4444, 3 = 8888, 4 = X888, 5 = DXT1, 6 = PAL8.
    ASSERT_EQ(Enumerate({kRgb565, kArgb1555, kArgb4444, kArgb8888, kXrgb8888, FourCCFormat(FOURCC_DXT1),
                         FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0)}),
              1);
    // In full width the opaque choice is row 4 and not the earlier row 3, although both have 24
    // colour bits: a format with alpha does not qualify as opaque. With sixteen bits the
    // translucent choice is 4444 over 1555, four alpha bits against one.
    DDPIXELFORMAT* chosen = c.translucent ? KovTextureBestTranslucentFormat(c.sixteenBitsOnly)
                                          : KovTextureBestOpaqueFormat(c.sixteenBitsOnly);
    // Compares addresses: the result points into the registry itself. A later enumeration can
    // change what it points to, so a caller that needs the format for longer has to copy it.
    EXPECT_EQ(chosen, &TextureFormats[c.expectedRow].pixelFormat);
}

INSTANTIATE_TEST_SUITE_P(Choices, BestFormatChoice,
                         ::testing::Values(ChoiceCase{"opaque16", false, 1, 0}, ChoiceCase{"opaque", false, 0, 4},
                                           ChoiceCase{"translucent16", true, 1, 2},
                                           ChoiceCase{"translucent", true, 0, 3}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(BestFormat, EarliestRowWinsAmongEquals) {
    // The first row is 555, with 15 colour bits, so order alone does not decide: 565 with 16 beats
    // it from row 1, and only then does row 1 win over its equal in row 2.
    ASSERT_EQ(Enumerate({kRgb555, kRgb565, kRgb565, kArgb4444, kArgb4444}), 1);
    EXPECT_EQ(KovTextureBestOpaqueFormat(1), &TextureFormats[1].pixelFormat);
    EXPECT_EQ(KovTextureBestTranslucentFormat(1), &TextureFormats[3].pixelFormat);
}

TEST(BestFormat, NoRgbFormatLeavesBothWithoutChoice) {
    // The palettised format carries DDPF_RGB and the luminance format has an 8-bit mask in the red
    // slot, yet neither may be chosen. Both selections then log a different message from the one
    // for a missing enumeration.
    ASSERT_EQ(Enumerate({FourCCFormat(FOURCC_DXT1), FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0),
                         FlagsFormat(DDPF_LUMINANCE, 8, 0xFF)}),
              1);
    LogCapture log;
    EXPECT_EQ(KovTextureBestOpaqueFormat(0), nullptr);
    EXPECT_EQ(KovTextureBestTranslucentFormat(0), nullptr);
    EXPECT_EQ(log.Text(), "KovTextureBestOpaqueFormat : No opaque format has been found\n"
                          "KovTextureBestTranslucentFormat : No translucent format has been found\n");
}

TEST(BestFormat, OnlyOpaqueFormatsGiveNoTranslucentOne) {
    ASSERT_EQ(Enumerate({kRgb565, kXrgb8888}), 1);
    EXPECT_EQ(KovTextureBestTranslucentFormat(0), nullptr);
    ASSERT_EQ(Enumerate({kArgb8888}), 1);
    // The one translucent format is skipped for its width, and the result is null; the selection
    // does not fall back to a wider format.
    EXPECT_EQ(KovTextureBestTranslucentFormat(1), nullptr);  // 32 bits is over 16
}

// The twelve outputs of GetPixelFormatInfo, with red, green, blue and alpha at indices 0 to 3 of
// each array.
struct Info {
    BYTE bits[4], shift[4], loss[4];
};

Info InfoOf(const DDPIXELFORMAT& format, BYTE fill = 0xEE) {
    Info info;
    // Fills all outputs with a value that no real width, shift or loss takes here, so that an
    // output left unwritten can be told from one set to 0.
    std::memset(&info, fill, sizeof(info));
    GetPixelFormatInfo(&format, &info.bits[0], &info.bits[1], &info.bits[2], &info.bits[3], &info.shift[0],
                       &info.shift[1], &info.shift[2], &info.shift[3], &info.loss[0], &info.loss[1],
                       &info.loss[2], &info.loss[3]);
    return info;
}

// The shift is the position of the mask's lowest set bit, 11 for 0xF800, and the loss is 8 minus
// the width, 8 - 5 = 3. Without alpha, its width, shift and loss are all written as 0, replacing
// the fill.
TEST(PixelFormatInfo, Rgb565) {
    Info i = InfoOf(kRgb565);
    EXPECT_EQ((std::vector<int>{i.bits[0], i.bits[1], i.bits[2], i.bits[3]}), (std::vector<int>{5, 6, 5, 0}));
    EXPECT_EQ((std::vector<int>{i.shift[0], i.shift[1], i.shift[2], i.shift[3]}),
              (std::vector<int>{11, 5, 0, 0}));
    EXPECT_EQ((std::vector<int>{i.loss[0], i.loss[1], i.loss[2], i.loss[3]}), (std::vector<int>{3, 2, 3, 0}));
}

TEST(PixelFormatInfo, Argb8888) {
    Info i = InfoOf(kArgb8888);
    EXPECT_EQ((std::vector<int>{i.bits[0], i.bits[1], i.bits[2], i.bits[3]}), (std::vector<int>{8, 8, 8, 8}));
    // The shifts follow the masks and not the order of the outputs: alpha comes last in the array
    // but sits highest in the pixel, at bit 24.
    EXPECT_EQ((std::vector<int>{i.shift[0], i.shift[1], i.shift[2], i.shift[3]}),
              (std::vector<int>{16, 8, 0, 24}));
    EXPECT_EQ((std::vector<int>{i.loss[0], i.loss[1], i.loss[2], i.loss[3]}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(PixelFormatInfo, ZeroMaskLeavesShiftAndWideChannelWrapsItsLoss) {
    // Alpha mask given but DDPF_ALPHAPIXELS absent: alpha reads as 0 wide.
    DDPIXELFORMAT format = FlagsFormat(DDPF_LUMINANCE, 16, 0x3FF, 0, 0, 0xFC00);
    Info i = InfoOf(format);
    EXPECT_EQ(i.bits[0], 10);
    // The mask 0x3FF is 10 bits wide, and 8 - 10 = -2 wraps to 254 in a BYTE. Code that shifts by
    // the loss has to expect this for channels wider than 8 bits.
    EXPECT_EQ(i.loss[0], static_cast<BYTE>(-2));
    EXPECT_EQ(i.shift[0], 0);
    EXPECT_EQ(i.shift[1], 0xEE);  // zero green mask: untouched
    EXPECT_EQ(i.shift[2], 0xEE);
    // A colour channel with a zero mask still gets its loss, 8 - 0 = 8, though its shift stays
    // unwritten. Absent alpha differs: its shift and loss are both set to 0.
    EXPECT_EQ(i.loss[1], 8);
    EXPECT_EQ(i.bits[3], 0);
    EXPECT_EQ(i.shift[3], 0);
    EXPECT_EQ(i.loss[3], 0);
}

TEST(PixelFormatInfo, NullOutputsAreSkippedAndNullFormatIsReported) {
    BYTE red = 0, alphaShift = 0xEE;
    // Each output is optional on its own. Alpha's shift is asked for without its width, and 0xF000
    // still gives 12.
    GetPixelFormatInfo(&kArgb4444, &red, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &alphaShift,
                       nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(red, 4);
    EXPECT_EQ(alphaShift, 12);
    LogCapture log;
    // A null format must leave the outputs alone, so 77 has to survive the call; a caller cannot
    // count on them being zeroed.
    red = 77;
    GetPixelFormatInfo(nullptr, &red, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
    EXPECT_EQ(red, 77);
    EXPECT_EQ(log.Text(), "GetPixelFormatInfo : PixelFormat pointer is NULL\n");
}

}  // namespace

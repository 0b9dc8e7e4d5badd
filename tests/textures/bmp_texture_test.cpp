// The BMP texture reader and loader: flag settling, format kinds and their
// log lines, key colours and alpha maps, palettes, mipmap levels, device
// limits and failures.
#include "textures/bmp_texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "format_list_device.h"
#include "log_capture.h"
#include "platform/resources.h"
#include "platform/win32.h"
#include "tests/platform/gdi/bmp_builder.h"
#include "texture_rig.h"
#include "textures/bitmap.h"
#include "textures/mipmap.h"
#include "textures/upload.h"

namespace {

// A 24-bit BMP whose texel (x, r), r from the top, is rgb(x, r) as 0xRRGGBB.
std::vector<uint8_t> Bmp24(int w, int h, const std::function<uint32_t(int, int)>& rgb) {
    zg::test::BmpSpec s;
    s.width = w;
    s.height = h;
    // BMP rows are padded to a multiple of four bytes. One texel takes 3 bytes, so (3 + 3) & ~3
    // gives a stride of 4, while 16 texels take 48 and need no padding.
    const int stride = (3 * w + 3) & ~3;
    s.pixels.assign(static_cast<size_t>(stride) * h, 0);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = rgb(x, r);
            // A BMP stores its bottom row first, so row r from the top goes to stored row h - 1 -
            // r. With h = 16 the top row is written last, at 15 * stride.
            uint8_t* t = s.pixels.data() + static_cast<size_t>(h - 1 - r) * stride + 3 * x;
            // Blue comes first in the file: 0x336699 is stored as 99 66 33.
            t[0] = static_cast<uint8_t>(c), t[1] = static_cast<uint8_t>(c >> 8), t[2] = static_cast<uint8_t>(c >> 16);
        }
    return zg::test::BuildBmp(s);
}

// An 8-bit BMP of 256 colours (entry i = (i, 255 - i, i / 2)), texel index x + r.
std::vector<uint8_t> Bmp8(int w, int h) {
    zg::test::BmpSpec s;
    s.width = w;
    s.height = h;
    s.bpp = 8;
    s.colorsUsed = 256;
    for (int i = 0; i < 256; ++i)
        s.palette.insert(s.palette.end(), {static_cast<uint8_t>(i / 2), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i), 0});
    const int stride = (w + 3) & ~3;
    s.pixels.assign(static_cast<size_t>(stride) * h, 0);
    // Here y counts stored rows, from the bottom of the picture, unlike r in Bmp24. In a 16-row
    // image the top row is y = 15 and its texel x has index x + 15.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.pixels[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>((x + y) & 0xFF);
    return zg::test::BuildBmp(s);
}

// Red follows the column, green the row and blue both, so a swapped channel, a flipped image or a
// shifted row changes the bytes. Pattern(1, 2) is red 7, green 10, blue 3, or 0x070A03. Each
// channel wraps at 256: column 37 gives 259, stored as 3.
uint32_t Pattern(int x, int r) { return static_cast<uint32_t>((x * 7) & 0xFF) << 16 | ((r * 5) & 0xFF) << 8 | ((x ^ r) & 0xFF); }

// Bitmap resources registered for the life of the object.
class Bitmaps {
public:
    void Add(const char* name, std::vector<uint8_t> bytes) {
        // The table entries below are built from pointers into these objects. Each object sits
        // behind its own unique_ptr so that growth of the vectors moves the pointers and leaves
        // the objects, short strings included, where they are.
        files_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
        names_.push_back(std::make_unique<std::string>(name));
        table_.push_back({names_.back()->c_str(), RT_BITMAP, files_.back()->data(), files_.back()->size()});
    }
    // Call this once, after the last Add. The destructor unregisters by the same table_.data()
    // pointer, and a later push_back could move the table to another address.
    void Register() { zg::RegisterResources(table_.data(), table_.size()); }
    ~Bitmaps() {
        // The destructor body runs before the members are destroyed, so the names and bytes still
        // exist while the table is being unregistered.
        if (!table_.empty()) zg::UnregisterResources(table_.data());
    }

private:
    std::vector<std::unique_ptr<std::vector<uint8_t>>> files_;
    std::vector<std::unique_ptr<std::string>> names_;
    std::vector<zg::ResourceEntry> table_;
};

// Copies a level's texels without the padding between rows, so levels can be compared byte for
// byte whatever their pitch. A failed Lock gives an empty vector, which compares unequal to the
// bytes of a real level.
std::vector<unsigned char> LevelBytes(IDirectDrawSurface7* level) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    std::vector<unsigned char> out;
    if (level->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return out;
    const DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
    // The bit count is rounded up to whole bytes: a 565 row of 256 texels is 512 bytes, and one
    // 4-bit texel still takes 1. A FOURCC surface is taken as a single run of dwLinearSize bytes,
    // since compressed blocks do not lie in rows of texels.
    const size_t rowBytes = (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) ? desc.dwLinearSize : (desc.dwWidth * bits + 7) / 8;
    const DWORD rows = (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) ? 1 : desc.dwHeight;
    for (DWORD y = 0; y < rows; ++y) {
        const auto* row = static_cast<const unsigned char*>(desc.lpSurface) + y * desc.lPitch;
        out.insert(out.end(), row, row + rowBytes);
    }
    level->Unlock(nullptr);
    return out;
}

// The surface returned carries a reference that the caller has to release. Null marks the end of
// the chain.
IDirectDrawSurface7* NextLevel(IDirectDrawSurface7* level) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* next = nullptr;
    if (FAILED(level->GetAttachedSurface(&caps, &next))) return nullptr;
    return next;
}

// Lists the levels from the largest down; top must not be null. The bytes are copies, so they stay
// valid after the surface is released.
std::vector<std::vector<unsigned char>> AllLevels(IDirectDrawSurface7* top) {
    std::vector<std::vector<unsigned char>> levels;
    IDirectDrawSurface7* level = top;
    // This extra reference lets the loop release the top like the attached levels, and the
    // caller's own reference is left untouched.
    level->AddRef();
    while (level) {
        levels.push_back(LevelBytes(level));
        // The next level has to be fetched before the current one is released, because it is
        // reached through the current one.
        IDirectDrawSurface7* next = NextLevel(level);
        level->Release();
        level = next;
    }
    return levels;
}

// The palette flag and the bit count are passed separately and have to agree, as in
// DDPF_PALETTEINDEXED8 with 8.
DDPIXELFORMAT Pal(DWORD flag, DWORD bits) { return FlagsFormat(DDPF_RGB | flag, bits, 0); }

class BmpReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        bitmaps_.Add("PATH.BMP", Bmp24(256, 256, Pattern));
        bitmaps_.Add("GENERATOR.BMP", Bmp24(256, 256, Pattern));
        // A red band covers columns 32 to 95 on black, so columns 31 and 32 form an edge between
        // key colour and image. The tests probe colour filling there.
        bitmaps_.Add("UPARROW.BMP", Bmp24(128, 128, [](int x, int r) -> uint32_t {
                         if (x == 5 && r == 5) return 0x000001;  // almost black: opaque
                         return (x >= 32 && x < 96) ? 0xFF0000 : 0x000000;
                     }));
        bitmaps_.Add("WIDE.BMP", Bmp24(256, 64, Pattern));
        bitmaps_.Add("DOT.BMP", Bmp24(1, 1, [](int, int) { return 0x336699u; }));
        bitmaps_.Add("EIGHT.BMP", Bmp8(16, 16));
        bitmaps_.Add("SMALL.BMP", Bmp24(16, 16, Pattern));
        // Red climbs by 16 a column, from 0 to 240, so its top four bits equal the column number.
        // That is what a 4-bit alpha channel can hold.
        bitmaps_.Add("ALPHA.BMP", Bmp24(16, 16, [](int x, int) { return static_cast<uint32_t>(x * 16) << 16; }));
        bitmaps_.Register();
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT has left the test early, so a failure planned with
        // zg::FailCall does not reach the next test.
        zg::ClearFailures();
        // The surface goes before the fixture's members are destroyed, while the DirectDraw
        // objects of rig_ still exist.
        KovTextureRelease(&surface_);
    }
    // Runs the reader and returns its result, 1 or 0, with the texture in surface_. The previous
    // surface is released first, so a test can read several times in a row. Width and height of 0
    // keep the file's own size. The format is passed by value, so whatever the reader writes
    // through the pointer stays in this copy.
    int Read(const char* name, DDPIXELFORMAT format, DWORD flags = 0, DWORD_PTR alpha = 0,
             IDirect3DDevice7* device = nullptr, int width = 0, int height = 0) {
        KovTextureRelease(&surface_);
        return KovTextureReadBMP(rig_.directDraw, device ? device : rig_.device, name, alpha, width, height, flags,
                                 &format, &surface_);
    }
    // Declared before rig_ and therefore destroyed after it: the bitmaps stay registered until the
    // rig is gone.
    Bitmaps bitmaps_;
    TextureRig rig_;
    IDirectDrawSurface7* surface_ = nullptr;
};

// line is the text expected after "Loading ", up to the end of that log line. label becomes part
// of the test's name, so it must be unique and made of letters, digits or underscores.
struct LineCase {
    const char* label;
    const char* name;
    DDPIXELFORMAT format;
    DWORD flags;
    std::string line;
};

class BmpLogLine : public BmpReaderTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(BmpLogLine, NamesSizeFormatAndBytes) {
    const LineCase& c = GetParam();
    LogCapture log;
    ASSERT_EQ(Read(c.name, c.format, c.flags, (c.flags & KOVTEXTURE_KEYCOLOR) ? 0 : 0), 1) << log.Text();
    // The line breaks on both sides make this match a whole log line, so text added before or
    // after it fails the test.
    EXPECT_NE(log.Text().find("\nKovTextureReadBMP : Loading " + c.line + "\n"), std::string::npos) << log.Text();
}

// Sizes are in units of 1024 bytes with one decimal: 256 * 256 texels of 565 are 131072 bytes, or
// 128.0K. A mipmapped size covers the whole chain: 16 * 16 in 8888 is 1024 + 256 + 64 + 16 + 4 =
// 1364 bytes, or 1.3K. "(T)" goes with formats that can carry alpha, " M" with a mipmap chain.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BmpLogLine,
    ::testing::Values(
        LineCase{"rgb565", "PATH.BMP", kRgb565, 0, "PATH.BMP (256*256) 0565 128.0K"},
        LineCase{"argb1555Key", "UPARROW.BMP", kArgb1555, KOVTEXTURE_KEYCOLOR, "UPARROW.BMP(T) (128*128) 1555 32.0K"},
        LineCase{"dxt1", "PATH.BMP", FourCCFormat(FOURCC_DXT1), 0, "PATH.BMP(T) (256*256) DXT1 32.0K"},
        LineCase{"dxt1Mipmapped", "GENERATOR.BMP", FourCCFormat(FOURCC_DXT1), KOVTEXTURE_MIPMAP2X2,
                 "GENERATOR.BMP(T) (256*256 M) DXT1 42.7K"},
        LineCase{"dxt5", "SMALL.BMP", FourCCFormat(FOURCC_DXT5), 0, "SMALL.BMP(T) (16*16) DXT5 0.1K"},
        LineCase{"pal8", "SMALL.BMP", Pal(DDPF_PALETTEINDEXED8, 8), 0, "SMALL.BMP (16*16) PAL8 0.2K"},
        LineCase{"pal4", "SMALL.BMP", Pal(DDPF_PALETTEINDEXED4, 4), 0, "SMALL.BMP (16*16) PAL4 0.1K"},
        LineCase{"luminance", "SMALL.BMP", FlagsFormat(DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00), 0,
                 "SMALL.BMP(T) (16*16) LUMA 88 0.5K"},
        LineCase{"bump", "SMALL.BMP", FlagsFormat(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x1F, 0x3E0, 0xFC00), 0,
                 "SMALL.BMP (16*16) BUMP 556 0.5K"},
        LineCase{"yuy2", "SMALL.BMP", FourCCFormat(FOURCC_YUY2), 0, "SMALL.BMP (16*16) YUY2 0.5K"},
        LineCase{"argb8888", "SMALL.BMP", kArgb8888, KOVTEXTURE_MIPMAP4X4, "SMALL.BMP(T) (16*16 M) 8888 1.3K"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(BmpReaderTest, Custom888FormatIsAnRgbKind) {
    DDPIXELFORMAT raw = FourCCFormat(FOURCC_0888);
    raw.dwRGBBitCount = 24;
    raw.dwRBitMask = 0xFF0000, raw.dwGBitMask = 0xFF00, raw.dwBBitMask = 0xFF;
    LogCapture log;
    ASSERT_EQ(Read("SMALL.BMP", raw), 1) << log.Text();
    // rfind with position 0 can match only at the start, so this message has to be the first thing
    // logged.
    EXPECT_EQ(log.Text().rfind("\nKovTextureReadBMP : Using custom 888 FOURCC format\n", 0), 0u) << log.Text();
    // 16 * 16 texels of three bytes are 768 bytes, 0.75K, printed as 0.8K.
    EXPECT_NE(log.Text().find("Loading SMALL.BMP (16*16) FOURCC 0888\n 0.8K\n"), std::string::npos) << log.Text();
}

// The level below the top as the reader made it, and as the filter makes it.
std::vector<unsigned char> FilteredLevelOne(const char* name, bool fourByFour) {
    BITMAP top{0, 0, 0, 0, 1, 0, nullptr};
    // An empty result cannot equal a real level, so a failed read here fails the comparison in the
    // test and does not pass unnoticed.
    if (!GetRGBBitmapFromBMP(name, &top, nullptr, nullptr)) return {};
    // Both sides are halved without a lower limit, so the image must be at least 2 by 2; a side of
    // 1 would become 0.
    BITMAP next{0, top.bmWidth / 2, top.bmHeight / 2, RGBBitmapRowBytes(top.bmWidth / 2), 1, 24, nullptr};
    std::vector<unsigned char> block(static_cast<size_t>(next.bmWidthBytes) * next.bmHeight);
    next.bmBits = block.data();
    if (fourByFour) CreateNextMipmapLevel4x4(&top, nullptr, &next, nullptr);
    else CreateNextMipmapLevel2x2(&top, nullptr, &next, nullptr);
    // The bits returned by GetRGBBitmapFromBMP belong to the caller. They are freed after the
    // filter has run, since the filter reads from them.
    std::free(top.bmBits);
    // As an XRGB surface holds it: top row first, four bytes a texel.
    std::vector<unsigned char> out;
    for (LONG r = 0; r < next.bmHeight; ++r) {
        const unsigned char* row = block.data() + static_cast<size_t>(next.bmHeight - 1 - r) * next.bmWidthBytes;
        // The fourth byte is the unused X of XRGB. The comparison covers whole texels, so the
        // reader must leave it at 0 as well.
        for (LONG x = 0; x < next.bmWidth; ++x) out.insert(out.end(), {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0});
    }
    return out;
}

// fourByFour names the filter that the flags must lead to; the expected level is computed with it.
struct MethodCase {
    const char* label;
    DWORD flags;
    bool fourByFour;
};

class BmpMipmapMethod : public BmpReaderTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(BmpMipmapMethod, BoxFlagsSettleToOneFilter) {
    const MethodCase& c = GetParam();
    ASSERT_EQ(Read("SMALL.BMP", kXrgb8888, c.flags), 1);
    auto levels = AllLevels(surface_);
    // A side of 16 gives levels of 16, 8, 4, 2 and 1. The ASSERT also guards the access to
    // levels[1] below.
    ASSERT_EQ(levels.size(), 5u);
    EXPECT_EQ(levels[1], FilteredLevelOne("SMALL.BMP", c.fourByFour));
}

// With 0x2, 0x4 and 0x8 all set, the 2x2 box wins. An order bit such as 0x40 beside 0x4 leaves the
// 4x4 box in force.
INSTANTIATE_TEST_SUITE_P(Flags, BmpMipmapMethod,
                         ::testing::Values(MethodCase{"all", 0x2 | 0x4 | 0x8, false}, MethodCase{"box2", 0x2, false},
                                           MethodCase{"box4AndFourier", 0x4 | 0x40, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The order bits bring in Fourier levels by themselves: 0x20 gives the same bytes with or without
// 0x8, and so do 0x10, 0x20 and 0x40 together.
TEST_F(BmpReaderTest, FourierOrderComesFromTheOrderBits) {
    ASSERT_EQ(Read("SMALL.BMP", kXrgb8888, 0x20), 1);
    auto order4 = AllLevels(surface_);
    ASSERT_EQ(Read("SMALL.BMP", kXrgb8888, 0x8 | 0x20), 1);
    EXPECT_EQ(AllLevels(surface_), order4);
    ASSERT_EQ(Read("SMALL.BMP", kXrgb8888, 0x8 | 0x10 | 0x20 | 0x40), 1);
    auto order14 = AllLevels(surface_);
    ASSERT_EQ(Read("SMALL.BMP", kXrgb8888, 0x10 | 0x20 | 0x40), 1);
    EXPECT_EQ(AllLevels(surface_), order14);
    // Without this count the comparisons above would also hold if no mipmap levels had been made
    // at all.
    EXPECT_EQ(order4.size(), 5u);
}

TEST_F(BmpReaderTest, FourierForOtherKindsBecomesTheBoxFilter) {
    LogCapture log;
    ASSERT_EQ(Read("SMALL.BMP", FlagsFormat(DDPF_LUMINANCE, 8, 0xFF), KOVTEXTURE_FOURIERMIPMAP), 1);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : Can't use Fourier MIPMapping with non-RGBA format.\n"
                              "KovTextureReadBMP : Using 2 by 2 box filter instead\n"),
              std::string::npos);
    // The fallback still builds the full chain, 16 down to 1, so the flag is replaced and not
    // dropped.
    EXPECT_EQ(AllLevels(surface_).size(), 5u);
}

TEST_F(BmpReaderTest, SquareLevelsAreAllWrittenOblongOnesDownToTheSmallerSide) {
    ASSERT_EQ(Read("PATH.BMP", kRgb565, KOVTEXTURE_MIPMAP2X2), 1);
    auto square = AllLevels(surface_);
    // From 256 down to 1 there are nine levels. Level 8 is a single 565 texel, hence the two bytes
    // checked next.
    ASSERT_EQ(square.size(), 9u);
    EXPECT_EQ(square[8].size(), 2u);
    // Two bytes of 0xCD are taken here as the sign of a level that was never written.
    EXPECT_NE(square[8], (std::vector<unsigned char>{0xCD, 0xCD}));
    ASSERT_EQ(Read("WIDE.BMP", kRgb565, KOVTEXTURE_MIPMAP2X2), 1);
    // The longer side sets the count: 256 gives nine levels, where 64 alone would give seven. The
    // contents of the oblong levels are not checked here.
    EXPECT_EQ(AllLevels(surface_).size(), 9u);  // the chain goes on to 1 x 1
}

TEST_F(BmpReaderTest, SizeOneNeedsNoBoxLevelsAndRefusesFourier) {
    LogCapture log;
    // With a box filter a missing chain is no error: the read succeeds with a note in the log. The
    // Fourier request below fails for the same image.
    EXPECT_EQ(Read("DOT.BMP", kRgb565, KOVTEXTURE_MIPMAP2X2), 1);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : No MIPMap level needed for a texture size of 1\n"), std::string::npos);
    EXPECT_EQ(Read("DOT.BMP", kRgb565, KOVTEXTURE_FOURIERMIPMAP), 0);
    EXPECT_EQ(surface_, nullptr);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : CreateFourierMipmapLevels() failed.\n"), std::string::npos);
}

TEST_F(BmpReaderTest, KeyColourMakesOnlyExactBlackTransparentAndFillsItFromNeighbours) {
    ASSERT_EQ(Read("UPARROW.BMP", kArgb8888, KOVTEXTURE_KEYCOLOR, 0), 1);
    auto top = AllLevels(surface_)[0];
    // Texels are four bytes in the order blue, green, red, alpha, so [3] is alpha and [2] is red.
    // The offset 128 * r works because LevelBytes has removed any row padding.
    auto texel = [&](int x, int r) { return &top[4 * (128 * r + x)]; };
    EXPECT_EQ(texel(40, 10)[3], 255);  // red: opaque
    EXPECT_EQ(texel(5, 5)[3], 255);    // (0, 0, 1): opaque
    EXPECT_EQ(texel(31, 10)[3], 0);    // black: transparent
    EXPECT_GT(texel(31, 10)[2], 0);    // but coloured like its red neighbours, not black
}

TEST_F(BmpReaderTest, KeyColourWithAnOpaqueFormat) {
    LogCapture log;
    // With key colour 0 an opaque format draws the message but the read still succeeds. With key
    // 0x00FF00 the same format is refused.
    EXPECT_EQ(Read("UPARROW.BMP", kRgb565, KOVTEXTURE_KEYCOLOR, 0), 1);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : You must use a translucent format if a key color is specified\n"),
              std::string::npos);
    log.Clear();
    EXPECT_EQ(Read("UPARROW.BMP", kRgb565, KOVTEXTURE_KEYCOLOR, 0x00FF00), 0);
    // The comparison is with the whole log, which is why it was cleared before the read. It also
    // shows that no "Loading" line is written for a refused texture.
    EXPECT_EQ(log.Text(), "KovTextureReadBMP : You must use a translucent format if a key color is specified\n"
                          "KovTextureReadBMP : Select a translucent format for a translucent texture!\n");
}

TEST_F(BmpReaderTest, AlphaBitmapGivesTheAlphaChannel) {
    ASSERT_EQ(Read("SMALL.BMP", kArgb4444, 0, KovAlphaBitmap("ALPHA.BMP")), 1);
    auto top = AllLevels(surface_)[0];
    // A 4444 texel is two bytes, low byte first, with alpha in the top four bits of the second.
    // Column 5 has red 80, or 0x50, so its alpha is 5.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(top[2 * x + 1] >> 4, x) << x;  // alpha = red of ALPHA.BMP
}

TEST_F(BmpReaderTest, PalettesKeptComputedOrFixed) {
    IDirectDrawPalette* palette = nullptr;
    PALETTEENTRY entries[256];
    // An 8-bit image into an 8-bit format keeps its own colours.
    ASSERT_EQ(Read("EIGHT.BMP", Pal(DDPF_PALETTEINDEXED8, 8)), 1);
    // GetPalette hands out a reference of its own, so each use of palette in this test ends with a
    // Release.
    ASSERT_EQ(surface_->GetPalette(&palette), DD_OK);
    palette->GetEntries(0, 0, 256, entries);
    palette->Release();
    EXPECT_EQ(entries[200].peRed, 200);
    EXPECT_EQ(entries[200].peGreen, 55);
    EXPECT_EQ(entries[200].peBlue, 100);
    EXPECT_EQ(AllLevels(surface_)[0][3], 3 + 15);  // top row is the BMP's last: index x + 15
    // Into a 4-bit format its 256 colours cannot serve: 16 are computed.
    LogCapture log;
    ASSERT_EQ(Read("EIGHT.BMP", Pal(DDPF_PALETTEINDEXED4, 4)), 1);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : Computing palette...\n"), std::string::npos);
    // A 24-bit image with the fixed palette.
    ASSERT_EQ(Read("SMALL.BMP", Pal(DDPF_PALETTEINDEXED8, 8), KOVTEXTURE_FIXEDPALETTE), 1);
    ASSERT_EQ(surface_->GetPalette(&palette), DD_OK);
    palette->GetEntries(0, 0, 256, entries);
    palette->Release();
    // The last entry of the fixed 8-bit palette stays below 255 in all three channels, so it is
    // not full white.
    EXPECT_EQ(entries[255].peRed, 223);
    EXPECT_EQ(entries[255].peGreen, 223);
    EXPECT_EQ(entries[255].peBlue, 191);
    ASSERT_EQ(Read("SMALL.BMP", Pal(DDPF_PALETTEINDEXED4, 4), KOVTEXTURE_FIXEDPALETTE), 1);
    ASSERT_EQ(surface_->GetPalette(&palette), DD_OK);
    // A 4-bit palette holds 16 entries. The rest of the array still has values from the 8-bit
    // palette above and must not be checked.
    palette->GetEntries(0, 0, 16, entries);
    palette->Release();
    EXPECT_EQ(entries[7].peRed, 255);
    EXPECT_EQ(entries[7].peGreen, 191);
    EXPECT_EQ(entries[7].peBlue, 0);
}

TEST_F(BmpReaderTest, DitheringIsForSixteenBitRgbOnly) {
    LogCapture log;
    // The dither flag on a 32-bit format is dropped with a note, and the read still succeeds.
    ASSERT_EQ(Read("SMALL.BMP", kXrgb8888, KOVTEXTURE_DITHER), 1);
    ASSERT_EQ(Read("SMALL.BMP", kRgb565, KOVTEXTURE_DITHER), 1);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : No need to dither 24 or 32 bits textures\n"), std::string::npos);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : Dithering texture\n"), std::string::npos);
}

TEST_F(BmpReaderTest, DeviceLimits) {
    // Each wrapper stands in front of the rig's device and changes one capability, so each outcome
    // below comes from that limit alone. The 128 limit is smaller than PATH.BMP's 256.
    CapsDevice noMipmaps(rig_.device, [](D3DDEVICEDESC7& d) { d.dpcTriCaps.dwTextureFilterCaps &= ~D3DPTFILTERCAPS_MIPNEAREST; });
    CapsDevice squareOnly(rig_.device, [](D3DDEVICEDESC7& d) { d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; });
    CapsDevice small(rig_.device, [](D3DDEVICEDESC7& d) { d.dwMaxTextureWidth = d.dwMaxTextureHeight = 128; });
    LogCapture log;
    // Missing mipmap support lowers the request to a single level. The square-only and size limits
    // below make the read fail instead.
    ASSERT_EQ(Read("SMALL.BMP", kRgb565, KOVTEXTURE_MIPMAP2X2, 0, &noMipmaps), 1);
    EXPECT_EQ(AllLevels(surface_).size(), 1u);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : 3D Device does not support MIPMapping : MIPMapping turned OFF\n"),
              std::string::npos);
    log.Clear();
    EXPECT_EQ(Read("WIDE.BMP", kRgb565, 0, 0, &squareOnly), 0);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : Device does not support rectangular textures\n"), std::string::npos);
    log.Clear();
    EXPECT_EQ(Read("PATH.BMP", kRgb565, 0, 0, &small), 0);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : This device does not support this texture size.\n"), std::string::npos);
    log.Clear();
    // This read uses the rig's plain device, so the switch to 2x2 comes from the Fourier filter's
    // need for a square image and not from a device limit.
    EXPECT_EQ(Read("WIDE.BMP", kRgb565, KOVTEXTURE_FOURIERMIPMAP), 1);
    EXPECT_NE(log.Text().find("KovTextureReadBMP : Fourier MIPMapping requires SQUARE textures.\n"
                              "KovTextureReadBMP : Using 2x2 MIPMapping instead.\n"),
              std::string::npos);
}

TEST_F(BmpReaderTest, RefusalsBeforeAnySurface) {
    LogCapture log;
    DDPIXELFORMAT format = kRgb565;
    EXPECT_EQ(KovTextureReadBMP(rig_.directDraw, rig_.device, nullptr, 0, 0, 0, 0, &format, &surface_), 0);
    EXPECT_EQ(Read("SMALL.BMP", FourCCFormat(MAKEFOURCC('A', 'T', 'I', '1'))), 0);
    EXPECT_EQ(Read("SMALL.BMP", kRgb565, 0, KovAlphaBitmap("ALPHA.BMP")), 0);
    // DDPF_ALPHAPIXELS makes this format count as translucent, so it passes the check that stopped
    // the 565 format above and reaches the one for palettes.
    EXPECT_EQ(Read("SMALL.BMP", FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8 | DDPF_ALPHAPIXELS, 8, 0), 0,
                   KovAlphaBitmap("ALPHA.BMP")),
              0);
    EXPECT_EQ(Read("NOWHERE.BMP", kRgb565), 0);
    EXPECT_EQ(Read("SMALL.BMP", kArgb4444, 0, KovAlphaBitmap("NOWHERE.BMP")), 0);
    const std::string text = log.Text();
    // Both missing files lead to the same GetRGBBitmapFromBMP() line, so five lines cover six
    // refusals. The return values above are what prove each refusal by itself.
    for (const char* line : {"KovTextureReadBMP : Bad parameters\n", "KovTextureReadBMP : Unknown FOURCC code\n",
                             "KovTextureReadBMP : Select a translucent format for a translucent texture!\n",
                             "KovTextureReadBMP : Can't use a translucent bitmap with a palettised format\n",
                             "KovTextureReadBMP : GetRGBBitmapFromBMP() failed\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(surface_, nullptr);
}

// nth counts from 1 and picks which call of that name fails; line is a piece of the log the
// failure must leave.
struct FaultCase {
    const char* call;
    int nth;
    DDPIXELFORMAT format;
    DWORD flags;
    std::string line;
};

class BmpReaderFaults : public BmpReaderTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BmpReaderFaults, ReleaseTheSurfaceAndReport) {
    const FaultCase& c = GetParam();
    // The failure is set after the fixture is built, so creating the rig cannot run into it.
    zg::FailCall(c.call, c.nth);
    LogCapture log;
    EXPECT_EQ(Read("SMALL.BMP", c.format, c.flags), 0);
    // The later cases fail when a surface already exists. A null pointer here means the reader
    // does not hand out a half-built texture.
    EXPECT_EQ(surface_, nullptr);
    EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
}

// Level numbers in the messages start at 0 for the top. The first Lock is for the top level and
// the third for level 2; the second GetAttachedSurface likewise leads from level 1 to level 2.
INSTANTIATE_TEST_SUITE_P(
    Calls, BmpReaderFaults,
    ::testing::Values(
        FaultCase{"IDirectDraw7::CreateSurface", 1, kRgb565, 0, "KovTextureReadBMP : Failed to create system memory surface\n"},
        FaultCase{"IDirectDraw7::CreatePalette", 1, Pal(DDPF_PALETTEINDEXED8, 8), 0, "KovTextureReadBMP : CreatePalette() failed\n"},
        FaultCase{"IDirectDrawSurface7::SetPalette", 1, Pal(DDPF_PALETTEINDEXED8, 8), 0, "KovTextureReadBMP : SetPalette() failed\n"},
        FaultCase{"IDirectDrawSurface7::Lock", 1, kRgb565, 0, "KovTextureReadBMP : Failed to convert bitmap to texture surface\n"},
        FaultCase{"IDirectDrawSurface7::GetAttachedSurface", 2, kRgb565, KOVTEXTURE_MIPMAP2X2,
                  "KovTextureReadBMP : Failed to get mipmap level 2.\n"},
        FaultCase{"IDirectDrawSurface7::Lock", 3, kRgb565, KOVTEXTURE_MIPMAP4X4,
                  "KovTextureReadBMP : Failed to copy bitmap onto mipmap level 2\n"}),
    [](const auto& info) {
        std::string name = info.param.call;
        // A test name cannot contain "::", so the part after it is kept. The number tells apart
        // cases with the same call, such as Lock1 and Lock3.
        return name.substr(name.find("::") + 2) + std::to_string(info.param.nth);
    });

TEST_F(BmpReaderTest, LoaderUploadsOnHardwareAndKeepsManagedOrSoftwareSurfaces) {
    // The fixture's rig_ is the software side of the comparison. This second rig is the hardware
    // side, and its textures are released before it goes out of scope.
    TextureRig hal(DeviceKind::Hal);
    ASSERT_TRUE(hal.Ready());
    DDPIXELFORMAT format = kRgb565;
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(KovTextureLoadBMP(hal.directDraw, hal.device, "PATH.BMP", 0, 0, 0, 0, &format, &texture), 1);
    EXPECT_TRUE(DescribeSurface(texture).ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    KovTextureRelease(&texture);
    ASSERT_EQ(KovTextureLoadBMP(hal.directDraw, hal.device, "PATH.BMP", 0, 0, 0, 0x600, &format, &texture), 1);
    // 0x600 sets two bits, 0x200 and 0x400. The mask covers both kinds of management, so the check
    // also proves that the Direct3D one was not chosen.
    EXPECT_EQ(DescribeSurface(texture).ddsCaps.dwCaps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE),
              static_cast<DWORD>(DDSCAPS2_TEXTUREMANAGE));
    KovTextureRelease(&texture);
    DDPIXELFORMAT yuv = FourCCFormat(FOURCC_YUY2);
    LogCapture log;
    // Asking for management with a YUV format is not an error: the request is dropped with a
    // message and the texture goes to video memory like an unmanaged one.
    ASSERT_EQ(KovTextureLoadBMP(hal.directDraw, hal.device, "SMALL.BMP", 0, 0, 0, 0x400, &yuv, &texture), 1);
    EXPECT_NE(log.Text().find("KovTextureUpload :  Cannot use automatic texture management for a YUV texture.\n"),
              std::string::npos);
    EXPECT_TRUE(DescribeSurface(texture).ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    KovTextureRelease(&texture);
    ASSERT_EQ(KovTextureLoadBMP(rig_.directDraw, rig_.device, "PATH.BMP", 0, 0, 0, 0, &format, &texture), 1);
    // On the software rig the same call and flags as the first hardware load leave the texture in
    // system memory.
    EXPECT_TRUE(DescribeSurface(texture).ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    KovTextureRelease(&texture);
    log.Clear();
    EXPECT_EQ(KovTextureLoadBMP(rig_.directDraw, rig_.device, "NOWHERE.BMP", 0, 0, 0, 0, &format, &texture), 0);
    // The loader adds its own line when the reader fails, so the log names both stages.
    EXPECT_NE(log.Text().find("KovTextureLoadBMP : Failed in KovTextureReadBMP()\n"), std::string::npos);
}

}  // namespace

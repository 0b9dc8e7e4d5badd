// The images the program carries: each is found by name through the
// resource functions (this test links the same generated table as
// build/ziggurat) and has the size and format the program expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/dxt/dxt.h"
#include "platform/resources.h"
#include "platform/win32.h"

namespace {

// Reads the carried textures, bitmaps and icon straight from memory and checks their headers,
// sizes and pixel content. Load turns a name and a type into a pointer and a byte count, with null
// and 0 when nothing is found, so the tests check one of these before reading. Header fields are
// read as little-endian numbers at fixed offsets. The tests on tiling and on average colour go
// further: DecodeLevel unpacks one DXT1 level into a Picture, which is then measured texel by
// texel. The tests share no state and can run in any order.
uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

struct Found {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The pointer refers to the resource itself and not to a copy, so callers only read through it and
// never free it. A name that is not found gives the defaults of Found, a null pointer and size 0.
Found Load(const char* name, const char* type) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, name, type);
    if (resource == nullptr) return {};
    return {static_cast<const uint8_t*>(LockResource(LoadResource(module, resource))), SizeofResource(module, resource)};
}

std::string WallName(int i) { return "TEX" + std::to_string(i) + ".DDS"; }

// The DXT1 images: 1024 x 1024, 11 levels, the header the reader expects.
void ExpectDxt1Image(const Found& f) {
    // A failed ASSERT leaves only this helper, not the test that called it, so a loop over many
    // images still goes on to the next one.
    ASSERT_NE(f.data, nullptr);
    // 128 bytes of header plus 8 bytes for each 4 x 4 block of all levels: 524288 + 131072 + 32768
    // and so on down to 32, then 8 for each of the 4 x 4, 2 x 2 and 1 x 1 levels, 699064 in all.
    ASSERT_EQ(f.size, 699192u);
    EXPECT_EQ(U32(f.data), 0x20534444u);        // "DDS "
    EXPECT_EQ(U32(f.data + 4), 124u);           // dwSize
    EXPECT_EQ(U32(f.data + 8), 0xA1007u);       // dwFlags
    EXPECT_EQ(U32(f.data + 12), 1024u);         // height
    EXPECT_EQ(U32(f.data + 16), 1024u);         // width
    EXPECT_EQ(U32(f.data + 20), 524288u);       // linear size
    EXPECT_EQ(U32(f.data + 28), 11u);           // levels
    EXPECT_EQ(U32(f.data + 76), 32u);           // pixel format size
    EXPECT_EQ(U32(f.data + 80), 0x4u);          // DDPF_FOURCC
    EXPECT_EQ(U32(f.data + 84), 0x31545844u);   // "DXT1"
    EXPECT_EQ(U32(f.data + 108), 0x401008u);    // COMPLEX | TEXTURE | MIPMAP
    EXPECT_EQ(U32(f.data + 112), 0u);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Points at the four bytes of one texel, with no range check. In a picture 1024 wide, at(1, 2)
    // is byte (2 * 1024 + 1) * 4 = 8196.
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Level `level` of a 1024 x 1024 DXT1 image, decoded.
Picture DecodeLevel(const Found& f, int level) {
    size_t offset = 128;
    // Levels lie one after another behind the header, largest first, so the sizes of the larger
    // ones are added up. Level 4 starts at 128 + 524288 + 131072 + 32768 + 8192 = 696448.
    for (int l = 0; l < level; ++l) offset += zg::dxt::LevelBytes(zg::dxt::Format::DXT1, 1024 >> l, 1024 >> l);
    Picture p;
    p.width = p.height = 1024 >> level;
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    zg::dxt::DecodeImage(zg::dxt::Format::DXT1, f.data + offset, p.width, p.height, p.rgba.data(),
                         static_cast<size_t>(p.width) * 4);
    return p;
}

// Sums the three colour channels, giving 0 to 765. A fourth byte is ignored, so it serves both
// decoded RGBA texels and the 3-byte texels of a bitmap; the channel order does not matter as long
// as both sides share it.
double Difference(const uint8_t* a, const uint8_t* b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// Mean colour difference across the wrap-around seam, and the largest such
// mean across any pair of neighbouring columns (or rows) inside the
// picture. A picture tiles when its seam looks like a line that occurs
// inside it anyway (brick joints, thread edges, tile grout included).
void SeamAndInterior(const Picture& p, bool columns, double* seam, double* interior) {
    // n counts the lines that are compared and m the texels along each of them, so one loop serves
    // columns and rows.
    int n = columns ? p.width : p.height, m = columns ? p.height : p.width;
    auto lineDifference = [&](int a, int b) {
        double sum = 0.0;
        for (int j = 0; j < m; ++j)
            sum += columns ? Difference(p.at(a, j), p.at(b, j)) : Difference(p.at(j, a), p.at(j, b));
        return sum / m;
    };
    *seam = lineDifference(n - 1, 0);
    *interior = 0.0;
    // Stops at the pair n - 2 and n - 1. The pair n - 1 and 0 is the seam and must stay out of the
    // maximum, or the seam would be measured against itself.
    for (int i = 0; i + 1 < n; ++i) *interior = std::max(*interior, lineDifference(i, i + 1));
}

// The sRGB curve, from a stored byte to linear light between 0 and 1. Stored values are not
// proportional to light: 128 gives about 0.22, not 0.5, so averaging the bytes themselves would
// give another mean.
double Linear(uint8_t v) {
    double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

TEST(CarriedImages, EveryWallTextureIsA1024Dxt1ImageWith11Levels) {
    for (int i = 0; i < 68; ++i) {
        SCOPED_TRACE(WallName(i));
        ExpectDxt1Image(Load(WallName(i).c_str(), "DDS"));
    }
    // The numbering ends at 67. An additional texture would fail here, a reminder that the loops
    // over 68 names must grow with the set.
    EXPECT_EQ(Load("TEX68.DDS", "DDS").data, nullptr);
}

TEST(CarriedImages, NamesAreFoundWhateverTheirCase) {
    Found upper = Load("TEX7.DDS", "DDS"), lower = Load("tex7.dds", "dds");
    ASSERT_NE(upper.data, nullptr);
    // Equal pointers show that both spellings reach the same stored bytes, which is stricter than
    // equal content.
    EXPECT_EQ(upper.data, lower.data);
    // The type is part of the lookup: the right name under another type finds nothing.
    EXPECT_EQ(Load("TEX7.DDS", RT_BITMAP).data, nullptr);
}

TEST(CarriedImages, WallTexturesAreAllDifferent) {
    std::set<std::vector<uint8_t>> tops;
    for (int i = 0; i < 68; ++i) {
        Found f = Load(WallName(i).c_str(), "DDS");
        ASSERT_NE(f.data, nullptr);
        // 4096 bytes after the header are 512 blocks, two rows of 256, so the top 8 texel rows of
        // the largest level are compared. Textures that differ only further down would count as
        // equal.
        tops.insert(std::vector<uint8_t>(f.data + 128, f.data + 128 + 4096));
    }
    EXPECT_EQ(tops.size(), 68u);
}

TEST(CarriedImages, WallTexturesAndTheSkyTileWithoutASeam) {
    std::vector<std::string> names = {"BACKGROUND1024.DDS"};
    for (int i = 0; i < 68; ++i) names.push_back(WallName(i));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Found f = Load(name.c_str(), "DDS");
        ASSERT_NE(f.data, nullptr);
        Picture p = DecodeLevel(f, 0);
        for (bool columns : {true, false}) {
            double seam, interior;
            SeamAndInterior(p, columns, &seam, &interior);
            // The constant 2.0 leaves room for pictures that are almost flat inside. With an
            // interior maximum of 10 the seam may reach 14.
            EXPECT_LE(seam, 1.2 * interior + 2.0) << (columns ? "left/right" : "top/bottom");
        }
    }
}

TEST(CarriedImages, MipLevelsKeepTheAverageColourInLinearLight) {
    for (int i : {0, 13, 27, 52}) {
        SCOPED_TRACE(WallName(i));
        Found f = Load(WallName(i).c_str(), "DDS");
        ASSERT_NE(f.data, nullptr);
        Picture top = DecodeLevel(f, 0);
        double mean[3] = {0, 0, 0};
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
                for (int c = 0; c < 3; ++c) mean[c] += Linear(top.at(x, y)[c]) / (1024.0 * 1024.0);
        // Level 4 is 64 x 64, and level 10 is the last one, a single texel that must hold the mean
        // of the whole picture.
        for (int level : {4, 10}) {
            Picture small = DecodeLevel(f, level);
            double levelMean[3] = {0, 0, 0};
            int count = small.width * small.height;
            for (int y = 0; y < small.height; ++y)
                for (int x = 0; x < small.width; ++x)
                    for (int c = 0; c < 3; ++c) levelMean[c] += Linear(small.at(x, y)[c]) / count;
            // The tolerance grows with the brightness of the channel: a mean of 0.2 allows a
            // deviation of 0.03.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(levelMean[c], mean[c], 0.02 + 0.05 * mean[c]) << "level " << level;
        }
    }
}

TEST(CarriedImages, BackgroundsAreDxt1AndA32BitChain) {
    ExpectDxt1Image(Load("BACKGROUND1024.DDS", "DDS"));
    Found f = Load("BACKGROUND512_RGB.DDS", "DDS");
    ASSERT_NE(f.data, nullptr);
    // 128 bytes of header plus 4 bytes for each of the 349525 texels in the ten levels from 512 x
    // 512 down to 1 x 1.
    ASSERT_EQ(f.size, 1398228u);
    EXPECT_EQ(U32(f.data), 0x20534444u);
    EXPECT_EQ(U32(f.data + 8), 0x2100Fu);
    EXPECT_EQ(U32(f.data + 12), 512u);
    EXPECT_EQ(U32(f.data + 16), 512u);
    EXPECT_EQ(U32(f.data + 20), 2048u);  // pitch
    EXPECT_EQ(U32(f.data + 28), 10u);
    EXPECT_EQ(U32(f.data + 80), 0x41u);  // DDPF_RGB | DDPF_ALPHAPIXELS
    EXPECT_EQ(U32(f.data + 88), 32u);
    EXPECT_EQ(U32(f.data + 92), 0xFF0000u);
    EXPECT_EQ(U32(f.data + 96), 0xFF00u);
    EXPECT_EQ(U32(f.data + 100), 0xFFu);
    EXPECT_EQ(U32(f.data + 104), 0xFF000000u);
    EXPECT_EQ(U32(f.data + 108), 0x401008u);
    size_t opaque = 0, texels = (f.size - 128) / 4;
    // The alpha mask 0xFF000000 puts alpha in the fourth byte of a little-endian texel. Counting
    // over all levels gives one result instead of one check per texel.
    for (size_t i = 0; i < texels; ++i) opaque += f.data[128 + i * 4 + 3] == 255;
    EXPECT_EQ(opaque, texels);
}

struct BitmapCase {
    const char* name;
    // Both width and height, in texels.
    int size;
};

TEST(CarriedImages, BitmapsAre24BitFilesOfTheirSize) {
    for (const BitmapCase& c : {BitmapCase{"PATH.BMP", 256}, {"GENERATOR.BMP", 256}, {"UPARROW.BMP", 128}}) {
        SCOPED_TRACE(c.name);
        Found f = Load(c.name, RT_BITMAP);
        ASSERT_NE(f.data, nullptr);
        // Rows of a BMP are padded to a multiple of 4 bytes. 256 * 3 = 768 and 128 * 3 = 384
        // already are, so no padding is added; another size might need it.
        size_t stride = static_cast<size_t>(c.size) * 3;
        ASSERT_EQ(f.size, 54 + stride * c.size);
        EXPECT_EQ(f.data[0], 'B');
        EXPECT_EQ(f.data[1], 'M');
        EXPECT_EQ(U32(f.data + 2), f.size);
        EXPECT_EQ(U32(f.data + 10), 54u);
        EXPECT_EQ(U32(f.data + 14), 40u);
        EXPECT_EQ(U32(f.data + 18), static_cast<uint32_t>(c.size));
        EXPECT_EQ(U32(f.data + 22), static_cast<uint32_t>(c.size));
        EXPECT_EQ(U16(f.data + 26), 1u);
        EXPECT_EQ(U16(f.data + 28), 24u);
        EXPECT_EQ(U32(f.data + 30), 0u);  // BI_RGB
    }
}

TEST(CarriedImages, ArrowIsOnPureBlackAndNeverBlackItself) {
    Found f = Load("UPARROW.BMP", RT_BITMAP);
    // A missing bitmap has size 0, so this also stops the test before a null pointer is read.
    ASSERT_EQ(f.size, 54u + 128 * 128 * 3);
    // The rows are stored bottom first, so the top row is the last in the data: yFromTop 0 starts
    // at 54 + 127 * 384 = 48822.
    auto texel = [&](int x, int yFromTop) { return f.data + 54 + (127 - yFromTop) * 384 + x * 3; };
    auto black = [](const uint8_t* t) { return t[0] == 0 && t[1] == 0 && t[2] == 0; };
    int keyed = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) keyed += black(texel(x, y));
    EXPECT_TRUE(black(texel(0, 0)) && black(texel(127, 0)) && black(texel(0, 127)) && black(texel(127, 127)));
    // The shaft and the head are drawn; the background is a good share.
    EXPECT_FALSE(black(texel(64, 100)));
    EXPECT_FALSE(black(texel(64, 30)));
    // Of the 16384 texels, more than 5461 and fewer than 13107 must be black.
    EXPECT_GT(keyed, 128 * 128 / 3);
    EXPECT_LT(keyed, 128 * 128 * 4 / 5);
    // The head is wider than the shaft.
    EXPECT_FALSE(black(texel(30, 60)));
    // The same column is drawn at row 60 and black at row 100, so the shape narrows downwards.
    EXPECT_TRUE(black(texel(30, 100)));
}

TEST(CarriedImages, PathGlowsInTheMiddleOnBlackAndRepeatsAlongItsLength) {
    Found f = Load("PATH.BMP", RT_BITMAP);
    ASSERT_EQ(f.size, 54u + 256 * 256 * 3);
    // y counts rows as stored, from the bottom. The checks treat both ends alike, so the direction
    // makes no difference.
    auto texel = [&](int x, int y) { return f.data + 54 + y * 768 + x * 3; };
    int brightest = 0;
    double seam = 0.0;
    for (int y = 0; y < 256; ++y) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_LT(texel(0, y)[c], 16) << "side at row " << y;
            EXPECT_LT(texel(255, y)[c], 16) << "side at row " << y;
            brightest = std::max<int>(brightest, texel(128, y)[c]);
        }
    }
    // The first and last rows meet where the picture repeats; dividing by 256 makes the sum a mean
    // per texel.
    for (int x = 0; x < 256; ++x) seam += Difference(texel(x, 0), texel(x, 255)) / 256.0;
    EXPECT_GT(brightest, 200);
    EXPECT_LT(seam, 12.0);
}

TEST(CarriedImages, IconIs101WithTransparentCorners) {
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
    ASSERT_NE(icon, nullptr);
    const zg::IconImage* image = zg::IconFromHandle(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 64);
    ASSERT_EQ(image->argb.size(), 64u * 64u);
    // The top 8 bits are alpha. Indices 0 and 63 are the two ends of the first row, and the last
    // check reads row 48, column 32.
    EXPECT_EQ(image->argb[0] >> 24, 0u);
    EXPECT_EQ(image->argb[63] >> 24, 0u);
    EXPECT_EQ(image->argb[(48 * 64) + 32] >> 24, 255u);
}

}  // namespace

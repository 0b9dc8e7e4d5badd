// The resource functions over small tables registered by the tests.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/faults.h"
#include "platform/win32.h"

namespace {

// A BMP file of the given depth whose texel (x, y) (y from the top) has
// blue x, green y, red 7 and, at 32 bits, alpha 10 * x.
std::vector<unsigned char> MakeBmp(int width, int height, int bits, bool topDown = false) {
    // BMP rows are padded to a multiple of four bytes. Two texels at 24 bits need 6 bytes: (48 +
    // 31) / 32 gives 2 words, so the stride is 8.
    int stride = (width * bits + 31) / 32 * 4;
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Zero filling leaves
    // the compression field at 0, which means uncompressed, and the row padding at 0.
    std::vector<unsigned char> file(54 + static_cast<size_t>(stride * height), 0);
    // Values go in byte by byte, low byte first, because BMP fields are little-endian and several,
    // such as the file size at offset 2, are not aligned for a 32-bit store.
    auto put16 = [&](size_t at, uint32_t v) { file[at] = v & 0xFF; file[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A negative height marks a BMP whose first stored row is the top one. The cast keeps its
    // two's complement bits, so -2 is stored as 0xFFFFFFFE.
    put32(22, static_cast<uint32_t>(topDown ? -height : height));
    put16(26, 1);
    put16(28, static_cast<uint32_t>(bits));
    for (int y = 0; y < height; ++y) {
        // A bottom-up file stores the last row first: with height 3, row 0 goes to stored row 2.
        int stored = topDown ? y : height - 1 - y;
        unsigned char* row = file.data() + 54 + stored * stride;
        for (int x = 0; x < width; ++x) {
            unsigned char* texel = row + x * (bits / 8);
            texel[0] = static_cast<unsigned char>(x);
            texel[1] = static_cast<unsigned char>(y);
            texel[2] = 7;
            // A 24-bit texel has only three bytes, so an unconditional write would land in the
            // next texel, the padding or past the end of the file. Column 0 always gets alpha 0.
            if (bits == 32) texel[3] = static_cast<unsigned char>(10 * x);
        }
    }
    return file;
}

// The tests compare these arrays by address and size, so the bytes need not form a real texture.
const unsigned char kDdsBytes[] = {'D', 'D', 'S', ' ', 1, 2, 3};
const unsigned char kOtherBytes[] = {42};

// Registers one table of four entries around each test. The entries point into the fixture's own
// vectors, so those must stay unchanged until TearDown has unregistered the table.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        icon32_ = MakeBmp(4, 3, 32);
        bitmap_ = MakeBmp(2, 2, 24);
        // Built after both bitmaps, since the entries take their data pointers and sizes. The
        // table mixes string names with integer ids packed into the name pointer.
        table_ = {
            {"TEX0.DDS", "DDS", kDdsBytes, sizeof(kDdsBytes)},
            {"PICTURE.BMP", RT_BITMAP, bitmap_.data(), bitmap_.size()},
            {MAKEINTRESOURCEA(101), RT_GROUP_ICON, icon32_.data(), icon32_.size()},
            {MAKEINTRESOURCEA(7), "DDS", kOtherBytes, sizeof(kOtherBytes)},
        };
        zg::RegisterResources(table_.data(), table_.size());
    }
    void TearDown() override {
        // A table is identified by its address, so this must be the same pointer that was
        // registered. Clearing failures keeps an armed but unused one from hitting the next test.
        zg::UnregisterResources(table_.data());
        zg::ClearFailures();
    }
    HMODULE module_ = GetModuleHandleA(nullptr);
    std::vector<unsigned char> icon32_, bitmap_;
    std::vector<zg::ResourceEntry> table_;
};

TEST_F(ResourcesTest, ProgramModuleIsTheOnlyModule) {
    EXPECT_NE(module_, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), module_);
    EXPECT_EQ(GetModuleHandleA("kernel32.dll"), nullptr);
}

struct Lookup {
    const char* name;
    const char* type;
    const unsigned char* expectedData;  // null: not found
};

TEST_F(ResourcesTest, FindsByNameAndTypeCaseInsensitivelyAndById) {
    const Lookup cases[] = {
        {"TEX0.DDS", "DDS", kDdsBytes},
        {"tex0.dds", "dds", kDdsBytes},
        {"Tex0.Dds", "DdS", kDdsBytes},
        {"TEX0.DDS", RT_BITMAP, nullptr},         // right name, wrong type
        {"TEX1.DDS", "DDS", nullptr},             // absent name
        {"TEX0.DD", "DDS", nullptr},              // prefix only
        {MAKEINTRESOURCEA(7), "DDS", kOtherBytes},
        {"#7", "DDS", kOtherBytes},               // numeric string names the id
        {"#07", "dds", kOtherBytes},
        {"7", "DDS", nullptr},                    // a plain digit string is a name
        {MAKEINTRESOURCEA(8), "DDS", nullptr},
        {"#7x", "DDS", nullptr},
    };
    for (const Lookup& c : cases) {
        // An integer id is not a readable string, so printing it as one would dereference a small
        // number as an address.
        SCOPED_TRACE(IS_INTRESOURCE(c.name) ? "id" : c.name);
        HRSRC found = FindResourceA(module_, c.name, c.type);
        if (c.expectedData == nullptr) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        HGLOBAL loaded = LoadResource(module_, found);
        ASSERT_NE(loaded, nullptr);
        // Loading and locking both give the address of the registered bytes, not of a copy, so the
        // bytes must outlive every use of the handle.
        EXPECT_EQ(LockResource(loaded), static_cast<const void*>(c.expectedData));
        EXPECT_EQ(loaded, static_cast<const void*>(c.expectedData));
    }
}

TEST_F(ResourcesTest, SizeAndBytesOfAResource) {
    HRSRC found = FindResourceA(nullptr, "picture.bmp", RT_BITMAP);  // null module: the program
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(module_, found), bitmap_.size());
    const void* bytes = LockResource(LoadResource(module_, found));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, bitmap_.data(), bitmap_.size()), 0);
    // FreeResource reports success with zero, so FALSE is the good result here.
    EXPECT_FALSE(FreeResource(LoadResource(module_, found)));
}

TEST_F(ResourcesTest, ForeignModuleOrBadHandlesFindNothing) {
    HMODULE foreign = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x123456));
    EXPECT_EQ(FindResourceA(foreign, "TEX0.DDS", "DDS"), nullptr);
    EXPECT_EQ(FindResourceA(module_, nullptr, "DDS"), nullptr);
    EXPECT_EQ(FindResourceA(module_, "TEX0.DDS", nullptr), nullptr);
    // This entry is well formed and readable but lies in no registered table, so it is membership
    // that decides whether a handle is accepted.
    zg::ResourceEntry stray = {"X", "DDS", kOtherBytes, 1};
    HRSRC unregistered = reinterpret_cast<HRSRC>(&stray);
    EXPECT_EQ(LoadResource(module_, unregistered), nullptr);
    EXPECT_EQ(SizeofResource(module_, unregistered), 0u);
    EXPECT_EQ(LoadResource(module_, nullptr), nullptr);
}

TEST_F(ResourcesTest, LaterTableHidesEarlierNameAndUnregisteringRestoresIt) {
    const unsigned char replacement[] = {9, 9};
    // The lower-case name still hides "TEX0.DDS", because names are matched without regard to case
    // across tables too.
    const zg::ResourceEntry overlay[] = {{"tex0.dds", "DDS", replacement, sizeof(replacement)}};
    zg::RegisterResources(overlay, 1);
    HRSRC found = FindResourceA(module_, "TEX0.DDS", "DDS");
    EXPECT_EQ(SizeofResource(module_, found), 2u);
    zg::UnregisterResources(overlay);
    // The lookup is repeated because the earlier handle belongs to the overlay. The size goes from
    // 2 back to 7.
    found = FindResourceA(module_, "TEX0.DDS", "DDS");
    EXPECT_EQ(SizeofResource(module_, found), sizeof(kDdsBytes));
    // The overlay array is still alive here, so the handle is refused because its table is no
    // longer registered.
    EXPECT_EQ(LoadResource(module_, reinterpret_cast<HRSRC>(const_cast<zg::ResourceEntry*>(&overlay[0]))),
              nullptr);
}

TEST_F(ResourcesTest, RegisteredResourcesListsNewestFirst) {
    const zg::ResourceEntry overlay[] = {{"NEW", "DDS", kOtherBytes, 1}};
    zg::RegisterResources(overlay, 1);
    std::vector<zg::ResourceEntry> all = zg::RegisteredResources();
    // Four fixture entries and the overlay make five. The lower bound leaves room for tables
    // registered elsewhere in the program.
    ASSERT_GE(all.size(), 5u);
    EXPECT_STREQ(all[0].name, "NEW");
    zg::UnregisterResources(overlay);
}

TEST_F(ResourcesTest, FaultInjectionFailsFindAndLoad) {
    // Arms a single failure: the next call fails and the one after it succeeds, as the second
    // lookup shows.
    zg::FailCall("FindResourceA");
    EXPECT_EQ(FindResourceA(module_, "TEX0.DDS", "DDS"), nullptr);
    HRSRC found = FindResourceA(module_, "TEX0.DDS", "DDS");
    ASSERT_NE(found, nullptr);
    zg::FailCall("LoadResource");
    EXPECT_EQ(LoadResource(module_, found), nullptr);
    EXPECT_NE(LoadResource(module_, found), nullptr);
}

// The group icon entry holds a whole BMP file. It is stored bottom-up, so the check also covers
// the row flip: texel (3, 2) must come out as 0x1E070203, with alpha 30.
TEST_F(ResourcesTest, LoadIconDecodesThe32BitBitmapWithAlpha) {
    HICON icon = LoadIconA(module_, MAKEINTRESOURCEA(101));
    ASSERT_NE(icon, nullptr);
    const zg::IconImage* image = zg::IconFromHandle(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    // Texel (x, y) from the top: alpha 10x, red 7, green y, blue x.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image->argb[static_cast<size_t>(y * 4 + x)],
                      (uint32_t(10 * x) << 24) | (7u << 16) | (uint32_t(y) << 8) | uint32_t(x))
                << x << "," << y;
    // Icons are shared: loading again gives the same handle, and destroying
    // it leaves it usable.
    EXPECT_EQ(LoadIconA(module_, "#101"), icon);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_NE(zg::IconFromHandle(icon), nullptr);
}

TEST_F(ResourcesTest, LoadIconMissesAndTheBuiltInDefault) {
    EXPECT_EQ(LoadIconA(module_, MAKEINTRESOURCEA(102)), nullptr);
    EXPECT_EQ(LoadIconA(module_, "TEX0.DDS"), nullptr);  // exists, but not as an icon
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(101)), nullptr);  // system icons only
    HICON standard = LoadIconA(nullptr, IDI_APPLICATION);
    ASSERT_NE(standard, nullptr);
    const zg::IconImage* image = zg::IconFromHandle(standard);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->argb.size(), 32u * 32u);
    EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), standard);
    // The default icon has already been loaded twice, so this shows that an armed failure also
    // wins over a shared handle.
    zg::FailCall("LoadIconA");
    EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
}

TEST_F(ResourcesTest, IconFromHandleRejectsUnknownHandles) {
    // A genuine IconImage object, yet its address is no handle because LoadIconA did not hand it
    // out.
    zg::IconImage notAnIcon;
    EXPECT_EQ(zg::IconFromHandle(reinterpret_cast<HICON>(&notAnIcon)), nullptr);
    EXPECT_EQ(zg::IconFromHandle(nullptr), nullptr);
    EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(&notAnIcon)));
}

TEST_F(ResourcesTest, UnregisteringATableRetiresItsIcons) {
    HICON icon = LoadIconA(module_, MAKEINTRESOURCEA(101));
    ASSERT_NE(zg::IconFromHandle(icon), nullptr);
    // Icons decoded from a table go with it, so a handle kept past this call yields null.
    zg::UnregisterResources(table_.data());
    EXPECT_EQ(zg::IconFromHandle(icon), nullptr);
    zg::RegisterResources(table_.data(), table_.size());  // for TearDown
}

TEST(DecodeIconBitmap, ReadsTopDownAnd24BitAndOpaqueWhenNoAlpha) {
    zg::IconImage image;
    std::vector<unsigned char> topDown = MakeBmp(3, 2, 32, true);
    ASSERT_TRUE(zg::DecodeIconBitmap(topDown.data(), topDown.size(), &image));
    // Index 5 is texel (2, 1), expected as 0x14070102. Reading the rows in the wrong order would
    // give green 0.
    EXPECT_EQ(image.argb[1 * 3 + 2], (20u << 24) | (7u << 16) | (1u << 8) | 2u);

    std::vector<unsigned char> rgb = MakeBmp(3, 2, 24);  // rows padded to 12 bytes
    ASSERT_TRUE(zg::DecodeIconBitmap(rgb.data(), rgb.size(), &image));
    // Without an alpha channel the texel becomes fully opaque, 0xFF070102. Skipping the 3 padding
    // bytes matters here, as the texel is in the second row.
    EXPECT_EQ(image.argb[1 * 3 + 2], 0xFF000000u | (7u << 16) | (1u << 8) | 2u);

    std::vector<unsigned char> noAlpha = MakeBmp(1, 1, 32);  // x = 0 gives alpha 0
    ASSERT_TRUE(zg::DecodeIconBitmap(noAlpha.data(), noAlpha.size(), &image));
    // A bitmap whose alpha bytes are all zero counts as having no alpha and turns opaque. The 4 x
    // 3 icon keeps alpha 0 in column 0 because its other columns are not zero.
    EXPECT_EQ(image.argb[0] >> 24, 0xFFu);
}

TEST(DecodeIconBitmap, RefusesMalformedFiles) {
    std::vector<unsigned char> good = MakeBmp(4, 4, 32);
    struct Damage {
        const char* what;
        size_t offset;
        unsigned char value;
        size_t truncateTo;  // 0: keep the size
    };
    // Each row changes one byte of a valid 118-byte file. For example, 0x7F at offset 11 turns the
    // pixel offset 54 into 0x7F36, or 32566. The truncation rows rewrite the 'B' already there, so
    // only the size differs; 117 is one byte short of the last texel.
    const Damage damages[] = {
        {"magic", 0, 'X', 0},
        {"depth 8", 28, 8, 0},
        {"compression", 30, 1, 0},
        {"planes", 26, 2, 0},
        {"zero width", 18, 0, 0},
        {"pixel offset past the end", 11, 0x7F, 0},
        {"header size", 14, 0xFF, 0},
        {"truncated pixels", 0, 'B', 54 + 4 * 4 * 4 - 1},
        {"truncated header", 0, 'B', 20},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<unsigned char> file = good;
        file[d.offset] = d.value;
        // The byte is written before the cut, while the file still has its full size.
        if (d.truncateTo) file.resize(d.truncateTo);
        zg::IconImage image;
        EXPECT_FALSE(zg::DecodeIconBitmap(file.data(), file.size(), &image));
    }
    zg::IconImage image;
    // The size is not zero, so it is the null pointer itself that must be refused.
    EXPECT_FALSE(zg::DecodeIconBitmap(nullptr, 100, &image));
}

}  // namespace

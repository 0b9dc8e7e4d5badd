// DDS and BMP files that contradict themselves: the readers refuse them with
// a line that says what is wrong, and read the harmless oddities other tools
// write.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dds_builder.h"
#include "log_capture.h"
#include "platform/resources.h"
#include "platform/win32.h"
#include "tests/platform/gdi/bmp_builder.h"
#include "texture_rig.h"
#include "textures/bitmap.h"
#include "textures/dds_reader.h"
#include "textures/upload.h"

namespace {

// Hands the DDS and BMP readers in-memory resources whose headers are malformed or merely odd,
// then checks the return value, the surface and the log. A test builds a valid file, changes
// header fields in place by byte offset, registers the bytes through Resource and calls the reader
// by the resource's name. The Resource must stay in scope until the read is over, and the
// LogCapture must exist before the reader is called, because it redirects the log through the
// environment.
class Resource {
public:
    // The bytes are moved into the member first, because entry_ then points into that buffer. The
    // name and type are kept as pointers too, so they must outlive the object.
    Resource(const char* name, const char* type, std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {
        entry_ = {name, type, bytes_.data(), bytes_.size()};
        zg::RegisterResources(&entry_, 1);
    }
    // The destructor body runs before the members are destroyed, so the entry is withdrawn while
    // its bytes still exist.
    ~Resource() { zg::UnregisterResources(&entry_); }

private:
    std::vector<unsigned char> bytes_;
    zg::ResourceEntry entry_{};
};

DDPIXELFORMAT Argb8888() {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    f.dwRGBBitCount = 32;
    f.dwRBitMask = 0xFF0000;
    f.dwGBitMask = 0xFF00;
    f.dwBBitMask = 0xFF;
    f.dwRGBAlphaBitMask = 0xFF000000u;
    return f;
}

DDPIXELFORMAT Dxt1() {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = FOURCC_DXT1;
    return f;
}

// The text stops before the mask values, so one constant serves every row of the table.
const char* const kContradiction = "KovTextureReadDDS : File BAD.DDS is refused: ddpfPixelFormat masks R ";

struct BadFormat {
    const char* what;
    DWORD bits;
    // In the order red, green, blue, alpha.
    DWORD masks[4];
};

class ContradictoryDds : public ::testing::TestWithParam<BadFormat> {};

TEST_P(ContradictoryDds, IsRefusedWithItsLine) {
    const BadFormat& c = GetParam();
    DdsLayout layout;
    layout.width = layout.height = 4;
    layout.rgbBits = c.bits;
    for (int m = 0; m < 4; ++m) layout.masks[m] = c.masks[m];
    Resource file("BAD.DDS", "DDS", MakeDds(layout));
    TextureRig rig;
    LogCapture log;
    const DDPIXELFORMAT request = Argb8888();
    // Starts as null, so the check below shows that a refused file hands out no surface.
    IDirectDrawSurface7* texture = nullptr;
    EXPECT_EQ(KovTextureReadDDS(rig.directDraw, rig.device, "BAD.DDS", 0, &request, &texture), 0);
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(log.Contains(kContradiction)) << log.Text();
}

// Each row breaks one rule. 0xFF0000 needs bit 23, which 16 bits do not have; 0xFF00 and 0x0FF0
// share 0x0F00; an alpha mask of 0xFF equals the blue mask; and alpha in bits 24 to 31 does not
// fit in 24 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, ContradictoryDds,
    ::testing::Values(BadFormat{"all masks zero", 32, {0, 0, 0, 0}},
                      BadFormat{"a mask wider than 16 bits", 16, {0xFF0000, 0xFF00, 0xFF, 0}},
                      BadFormat{"red and green overlap", 16, {0xFF00, 0x0FF0, 0x000F, 0}},
                      BadFormat{"alpha over blue", 32, {0xFF0000, 0xFF00, 0xFF, 0xFF}},
                      // An ARGB 8888 header with its bit count changed from 32 to 24.
                      BadFormat{"32 bits said to be 24", 24, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}));

TEST(HostileDds, BothPaletteFlagsAreRefusedWithTheLine) {
    DdsLayout layout;
    layout.width = layout.height = 4;
    std::vector<unsigned char> bytes = MakeDds(layout);
    // Counted from the start of the file, with its 4-byte magic, offset 80 is the pixel format's
    // dwFlags and 88 its bit count. The flags 0x20 and 0x08 give the 0x00000028 expected in the
    // log.
    Put32(bytes, 80, DDPF_PALETTEINDEXED8 | DDPF_PALETTEINDEXED4);
    Put32(bytes, 88, 8);
    // Adds room for 256 palette entries of four bytes, so that the contradictory flags are what is
    // wrong and not a short file.
    bytes.resize(bytes.size() + 1024);
    Resource file("BAD.DDS", "DDS", bytes);
    TextureRig rig;
    LogCapture log;
    const DDPIXELFORMAT request = Argb8888();
    IDirectDrawSurface7* texture = nullptr;
    EXPECT_EQ(KovTextureReadDDS(rig.directDraw, rig.device, "BAD.DDS", 0, &request, &texture), 0);
    EXPECT_TRUE(log.Contains("KovTextureReadDDS : File BAD.DDS is refused: ddpfPixelFormat.dwFlags 0x00000028: "
                             "DDPF_PALETTEINDEXED4 and DDPF_PALETTEINDEXED8 contradict each other\n"))
        << log.Text();
}

TEST(HostileDds, AMipmapCountOfZeroIsOneLevel) {
    DdsLayout layout;
    layout.width = layout.height = 8;
    layout.fourCC = FOURCC_DXT1;
    std::vector<unsigned char> bytes = MakeDds(layout);
    // Offset 8 holds the header's dwFlags and 28 its mipmap count. The count flag is set on
    // purpose: the zero is then a stated value, not a field to be ignored.
    Put32(bytes, 8, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT);
    Put32(bytes, 28, 0);
    Resource file("ZERO.DDS", "DDS", bytes);
    TextureRig rig;
    LogCapture log;
    const DDPIXELFORMAT request = Dxt1();
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(KovTextureReadDDS(rig.directDraw, rig.device, "ZERO.DDS", 0, &request, &texture), 1) << log.Text();
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(texture->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 8u);
    // A surface without the mipmap capability has no chain, which is how a single level shows
    // here.
    EXPECT_EQ(desc.ddsCaps.dwCaps & DDSCAPS_MIPMAP, 0u);
    KovTextureRelease(&texture);
}

// ziggurat-tex info judges an image DXT by its four-character code alone;
// the reader makes the same judgement, so what info calls readable decodes.
struct DxtCode {
    DWORD fourCC;
    DWORD pixelFlags;
};

class DxtByItsCode : public ::testing::TestWithParam<DxtCode> {};

TEST_P(DxtByItsCode, IsReadAsStored) {
    const DxtCode& c = GetParam();
    DdsLayout layout;
    layout.width = layout.height = 8;
    layout.fourCC = c.fourCC;
    std::vector<unsigned char> bytes = MakeDds(layout);
    // Overwrites the pixel format flags. With 0 the header no longer says that a four-character
    // code is present, and only the code itself identifies the data.
    Put32(bytes, 80, c.pixelFlags);
    Resource file("CODE.DDS", "DDS", bytes);
    TextureRig rig;
    LogCapture log;
    // The request is DXT1 for every row, yet the surface must carry the file's own code.
    const DDPIXELFORMAT request = Dxt1();
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(KovTextureReadDDS(rig.directDraw, rig.device, "CODE.DDS", 0, &request, &texture), 1) << log.Text();
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(texture->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC, static_cast<DWORD>(DDPF_FOURCC));
    EXPECT_EQ(desc.ddpfPixelFormat.dwFourCC, c.fourCC);
    // The blocks are as stored: the first byte of the data.
    ASSERT_EQ(texture->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(static_cast<const unsigned char*>(desc.lpSurface)[0], PatternByte(0, 0, 0));
    texture->Unlock(nullptr);
    KovTextureRelease(&texture);
}

// DXT1 and DXT5 come without the flag, DXT2 and DXT4 with it.
INSTANTIATE_TEST_SUITE_P(Codes, DxtByItsCode,
                         ::testing::Values(DxtCode{FOURCC_DXT1, 0}, DxtCode{FOURCC_DXT2, DDPF_FOURCC},
                                           DxtCode{FOURCC_DXT4, DDPF_FOURCC}, DxtCode{FOURCC_DXT5, 0}));

// A malformed BMP is reported with what is wrong with it, not as missing.
struct BadBmp {
    const char* what;
    std::vector<uint8_t> (*make)();
    const char* reason;
};

std::vector<uint8_t> GoodBmp() {
    zg::test::BmpSpec bmp;
    bmp.width = 4;
    bmp.height = 4;
    // 4 x 4 texels of three bytes make 48; a row of 12 bytes needs no padding to reach a multiple
    // of four.
    bmp.pixels.assign(48, 0x80);
    return zg::test::BuildBmp(bmp);
}

class MalformedBmp : public ::testing::TestWithParam<BadBmp> {};

TEST_P(MalformedBmp, IsReportedWithItsReason) {
    const BadBmp& c = GetParam();
    Resource file("BAD.BMP", RT_BITMAP, c.make());
    LogCapture log;
    BITMAP bitmap{};
    EXPECT_EQ(GetRGBBitmapFromBMP("BAD.BMP", &bitmap, nullptr, nullptr), 0);
    EXPECT_TRUE(log.Contains(std::string("GetRGBBitmapFromBMP : File BAD.BMP is not a readable BMP: ") + c.reason +
                             "\n"))
        << log.Text();
    // A file that exists but cannot be read must not also be logged as missing.
    EXPECT_FALSE(log.Contains("not found")) << log.Text();
}

// The builder's output is good until one thing is changed: the length, or the field at offset 10
// (pixel offset), 26 (planes) or 22 (height). Each reason can therefore come from that change
// alone.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedBmp,
    ::testing::Values(
        BadBmp{"truncated", [] { auto b = GoodBmp(); b.resize(70); return b; }, "pixel rows outside the file"},
        BadBmp{"pixel offset past the end",
               [] { auto b = GoodBmp(); zg::test::Put32(b, 10, 0x7FFFFFF0u); return b; }, "pixel offset outside the file"},
        BadBmp{"zero planes", [] { auto b = GoodBmp(); zg::test::Put16(b, 26, 0); return b; }, "planes not 1"},
        BadBmp{"impossible height",
               [] { auto b = GoodBmp(); zg::test::Put32(b, 22, 0x7FFFFFFFu); return b; }, "picture too large"}));

// No resource is registered under this name, so the lookup itself fails and the other message is
// due.
TEST(MissingBmp, IsStillReportedAsNotFound) {
    LogCapture log;
    BITMAP bitmap{};
    EXPECT_EQ(GetRGBBitmapFromBMP("NO_SUCH_PICTURE.BMP", &bitmap, nullptr, nullptr), 0);
    EXPECT_TRUE(log.Contains("GetRGBBitmapFromBMP : File NO_SUCH_PICTURE.BMP not found\n")) << log.Text();
}

}  // namespace

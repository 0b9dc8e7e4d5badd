// The DDS reader: DXT data copied as stored, the uncompressed conversion,
// device facts, cube maps, every failure line, files from another tool and
// malformed images.
#include "textures/dds_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dds_builder.h"
#include "format_list_device.h"
#include "log_capture.h"
#include "platform/resources.h"
#include "texture_rig.h"
#include "textures/upload.h"

namespace {

// The tests share this one request. Any DXT request is expected to keep the image's own kind, so
// it also serves the DXT3 and DXT5 images below.
const DDPIXELFORMAT kDxt1Request = FourCCFormat(FOURCC_DXT1);

// The bytes of a locked level: the linear size of a DXT level, else the rows.
std::vector<unsigned char> LevelBytes(IDirectDrawSurface7* level) {
    // A level that cannot be locked gives an empty vector, so a comparison with StoredLevel fails
    // instead of reading through a null pointer.
    DDSURFACEDESC2 desc{};
    // DirectDraw checks dwSize to know which structure version it is filling, so it has to be set
    // before Lock.
    desc.dwSize = sizeof(desc);
    std::vector<unsigned char> out;
    if (level->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return out;
    auto* bytes = static_cast<unsigned char*>(desc.lpSurface);
    if (desc.ddpfPixelFormat.dwFlags & DDPF_FOURCC) {
        // A DXT level is held as one run of 4 x 4 blocks, so dwLinearSize bytes are the whole
        // level. A 16 x 16 DXT1 level is 4 * 4 blocks of 8 bytes, 128 in all.
        out.assign(bytes, bytes + desc.dwLinearSize);
    } else {
        // Rows are cut to their texels because lPitch may be wider than the row. A 512-wide 565
        // row is 512 * 16 / 8 = 1024 bytes, and any padding up to lPitch stays out of the result.
        const DWORD rowBytes = desc.dwWidth * desc.ddpfPixelFormat.dwRGBBitCount / 8;
        for (DWORD y = 0; y < desc.dwHeight; ++y) out.insert(out.end(), bytes + y * desc.lPitch, bytes + y * desc.lPitch + rowBytes);
    }
    level->Unlock(nullptr);
    return out;
}

// GetAttachedSurface adds a reference to the surface it returns, so the caller must release a
// result that is not null. Null means that nothing attached has the wanted caps, which is how
// FaceLevels finds the end of a chain.
IDirectDrawSurface7* Attached(IDirectDrawSurface7* surface, DWORD caps, DWORD caps2) {
    DDSCAPS2 wanted{};
    wanted.dwCaps = caps;
    wanted.dwCaps2 = caps2;
    IDirectDrawSurface7* found = nullptr;
    if (FAILED(surface->GetAttachedSurface(&wanted, &found))) return nullptr;
    return found;
}

// Every level of one face, top first.
std::vector<std::vector<unsigned char>> FaceLevels(IDirectDrawSurface7* top, DWORD faceCaps2) {
    // Takes a reference of its own on the top surface, so that the loop can release each level in
    // the same way and the caller's reference is left as it was.
    std::vector<std::vector<unsigned char>> levels;
    IDirectDrawSurface7* level = top;
    level->AddRef();
    while (level) {
        levels.push_back(LevelBytes(level));
        // The next level has to be fetched before this one is released, since it is reached
        // through it. faceCaps2 is 0 for a plain texture and holds the cube map bits of the face
        // otherwise.
        IDirectDrawSurface7* next = Attached(level, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, faceCaps2);
        level->Release();
        level = next;
    }
    return levels;
}

// Registers one image as a resource of type "DDS" for the life of the object.
class DdsResource {
public:
    // The entry is filled in the body, after bytes_ has taken over the vector, so that data() and
    // size() describe the member's buffer and not the emptied argument.
    DdsResource(const char* name, std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {
        entry_ = {name, "DDS", bytes_.data(), bytes_.size()};
        zg::RegisterResources(&entry_, 1);
    }
    // Runs before the members are destroyed, so the image bytes are still alive while the entry is
    // registered. The same entry address goes to both calls.
    ~DdsResource() { zg::UnregisterResources(&entry_); }

private:
    std::vector<unsigned char> bytes_;
    zg::ResourceEntry entry_{};
};

// Fixture for reads through a software rig. A test leaves its result in texture_, which TearDown
// releases while rig_ still exists; a test that makes further textures or fetches attached
// surfaces has to release those itself.
class DdsReaderTest : public ::testing::Test {
protected:
    void TearDown() override { KovTextureRelease(&texture_); }
    // Without a device argument the rig's own device is used; tests of device limits pass a
    // CapsDevice that wraps it. The result is 1 on success and 0 on failure.
    int Read(const char* name, const DDPIXELFORMAT& format, DWORD flags = 0, IDirect3DDevice7* device = nullptr) {
        return KovTextureReadDDS(rig_.directDraw, device ? device : rig_.device, name, flags, &format, &texture_);
    }
    TextureRig rig_{DeviceKind::Software};
    IDirectDrawSurface7* texture_ = nullptr;
};

// The wall images: 1024 x 1024 DXT1 with 11 levels, 699,192 bytes.
TEST_F(DdsReaderTest, WallImageCopiesEveryLevelAsStoredAndLogsItsLine) {
    // The eleven levels take 524288 + 131072 + 32768 + 8192 + 2048 + 512 + 128 + 32 + 3 * 8 =
    // 699064 bytes, and the 128-byte header makes 699192. The last three levels, 4 x 4 down to 1 x
    // 1, each still take a whole block.
    DdsLayout layout;
    layout.width = layout.height = 1024;
    layout.fourCC = FOURCC_DXT1;
    layout.levels = 11;
    std::vector<unsigned char> image = MakeDds(layout);
    ASSERT_EQ(image.size(), 699192u);
    DdsResource resource("TEX0.DDS", image);
    LogCapture log;
    ASSERT_EQ(Read("TEX0.DDS", kDxt1Request), 1);
    // The size in the log leaves out the header: 699064 / 1024 is 682.7, while the full 699192
    // bytes would print as 682.8. The M marks a texture with mipmaps.
    EXPECT_EQ(log.Text(), "\nKovTextureReadDDS : Loading TEX0.DDS (1024*1024 M) DXT1 682.7K\n");
    DDSURFACEDESC2 desc = DescribeSurface(texture_);
    EXPECT_EQ(desc.ddpfPixelFormat.dwFourCC, FOURCC_DXT1);
    EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    auto levels = FaceLevels(texture_, 0);
    ASSERT_EQ(levels.size(), 11u);
    for (DWORD k = 0; k < 11; ++k) EXPECT_EQ(levels[k], StoredLevel(layout, 0, k)) << "level " << k;
}

// The resource is registered under the file's full path, so both sources match the name. The file
// is 16 texels wide and the resource 32, so the width tells which of them was read.
TEST_F(DdsReaderTest, ResourceIsPreferredOverAFileOfTheSameName) {
    DdsLayout fileSpec;
    fileSpec.fourCC = FOURCC_DXT1;
    DdsLayout resourceSpec = fileSpec;
    resourceSpec.width = 32;
    TempFile file("both.dds", MakeDds(fileSpec));
    DdsResource resource(file.path(), MakeDds(resourceSpec));
    ASSERT_EQ(Read(file.path(), kDxt1Request), 1);
    EXPECT_EQ(DescribeSurface(texture_).dwWidth, 32u);
}

// DXT5 has 16-byte blocks, twice those of DXT1, so a block size taken from the request instead of
// the image would show in the level bytes.
TEST_F(DdsReaderTest, ReadsFromAFileWhenNoResourceHasTheName) {
    DdsLayout layout;
    layout.fourCC = FOURCC_DXT5;
    layout.width = 64;
    layout.height = 64;
    layout.levels = 7;
    TempFile file("dxt5.dds", MakeDds(layout));
    ASSERT_EQ(Read(file.path(), kDxt1Request), 1);
    auto levels = FaceLevels(texture_, 0);
    ASSERT_EQ(levels.size(), 7u);
    for (DWORD k = 0; k < 7; ++k) EXPECT_EQ(levels[k], StoredLevel(layout, 0, k)) << "level " << k;
}

TEST_F(DdsReaderTest, DxtRequestKeepsTheImagesOwnDxtKind) {
    DdsLayout layout;
    layout.fourCC = FOURCC_DXT3;
    DdsResource resource("KIND.DDS", MakeDds(layout));
    LogCapture log;
    ASSERT_EQ(Read("KIND.DDS", kDxt1Request), 1);
    EXPECT_EQ(DescribeSurface(texture_).ddpfPixelFormat.dwFourCC, FOURCC_DXT3);
    EXPECT_EQ(log.Text(), "\nKovTextureReadDDS : Loading KIND.DDS (16*16) DXT3 0.1K\n");
}

// Expected 565 value of a stored ARGB texel, as GDI's conversion truncates.
uint16_t To565(const unsigned char* bgra) {
    // The default masks store blue first, so index 2 is red. Texel 1 of the top level holds 28,
    // 35, 42: red 42 >> 3 = 5, green 35 >> 2 = 8, blue 28 >> 3 = 3, which gives 0x2903. Rounding
    // instead of truncating would give other values for many texels.
    return static_cast<uint16_t>((bgra[2] >> 3) << 11 | (bgra[1] >> 2) << 5 | bgra[0] >> 3);
}

TEST_F(DdsReaderTest, UncompressedRequestConvertsEveryLevel) {
    DdsLayout layout;  // like BACKGROUND512_RGB.DDS
    layout.width = layout.height = 512;
    layout.levels = 10;
    DdsResource resource("BACKGROUND512_RGB.DDS", MakeDds(layout));
    LogCapture log;
    ASSERT_EQ(Read("BACKGROUND512_RGB.DDS", kRgb565), 1);
    // The log gives the size after conversion: 512 * 512 * 2 bytes and a third more for the
    // mipmaps is 682.7K. The stored 32-bit texels would come to twice that.
    EXPECT_EQ(log.Text(), "\nKovTextureReadDDS : Loading BACKGROUND512_RGB.DDS (512*512 M) 565 682.7K\n");
    DDSURFACEDESC2 desc = DescribeSurface(texture_);
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
    auto levels = FaceLevels(texture_, 0);
    ASSERT_EQ(levels.size(), 10u);
    for (DWORD k = 0; k < 10; ++k) {
        std::vector<unsigned char> stored = StoredLevel(layout, 0, k);
        // Four stored bytes become two, so the halved size is checked first; the texel loop
        // indexes levels[k] by the stored count and relies on it.
        ASSERT_EQ(levels[k].size() * 2, stored.size()) << "level " << k;
        // Samples every 37th texel to keep the test quick. As 37 is odd and the widths are powers
        // of two, the samples drift over the columns instead of staying in a few. The 1 x 1 level
        // still has its texel 0 checked.
        for (size_t t = 0; t < stored.size() / 4; t += 37) {
            // The surface holds each 565 value with its low byte first.
            const uint16_t got = static_cast<uint16_t>(levels[k][2 * t] | levels[k][2 * t + 1] << 8);
            ASSERT_EQ(got, To565(&stored[4 * t])) << "level " << k << " texel " << t;
        }
    }
}

// The default layout is uncompressed 32-bit RGB. A DXT request does not make the reader compress
// it: the read fails, and no Loading line comes before the failure.
TEST_F(DdsReaderTest, CompressedImageWithDxtRequestIsNeededForDxtData) {
    DdsLayout layout;
    DdsResource resource("RGB.DDS", MakeDds(layout));
    LogCapture log;
    EXPECT_EQ(Read("RGB.DDS", kDxt1Request), 0);
    EXPECT_EQ(texture_, nullptr);
    EXPECT_EQ(log.Text(), "KovTextureReadDDS : Source texture is not compressed\n");
}

// The name belongs to no resource or file, so a reader that looked it up first would log the
// not-found line instead. The formats are palettized, luminance, YUV and bump map.
TEST_F(DdsReaderTest, UnsupportedRequestsFailBeforeAnyLookup) {
    for (const DDPIXELFORMAT& format :
         {FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0), FlagsFormat(DDPF_LUMINANCE, 8, 0xFF),
          FourCCFormat(FOURCC_YUY2), FlagsFormat(DDPF_BUMPDUDV, 16, 0xFF, 0xFF00)}) {
        LogCapture log;
        EXPECT_EQ(Read("/nonexistent/NOFILE.DDS", format), 0);
        EXPECT_EQ(log.Text(), "KovTextureReadDDS : Pixel format not supported by this function.\n");
    }
}

TEST_F(DdsReaderTest, DeviceWithoutMipmappingGetsTheTopLevelOnly) {
    // Clearing the MIPNEAREST filter bit is what makes the device count as one without mipmapping.
    // All seven levels are still in the image, so the reader has to leave six of them out.
    CapsDevice device(rig_.device,
                      [](D3DDEVICEDESC7& d) { d.dpcTriCaps.dwTextureFilterCaps &= ~D3DPTFILTERCAPS_MIPNEAREST; });
    DdsLayout layout;
    layout.width = layout.height = 64;
    layout.fourCC = FOURCC_DXT1;
    layout.levels = 7;
    DdsResource resource("MIPS.DDS", MakeDds(layout));
    LogCapture log;
    ASSERT_EQ(Read("MIPS.DDS", kDxt1Request, 0, &device), 1);
    // Only the top level is counted: 16 * 16 blocks of 8 bytes are 2048 bytes, 2.0K, and the M for
    // mipmaps is gone.
    EXPECT_EQ(log.Text(), "\nKovTextureReadDDS : Loading MIPS.DDS (64*64) DXT1 2.0K\n");
    auto levels = FaceLevels(texture_, 0);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], StoredLevel(layout, 0, 0));
}

// Every face must still get its own top level when the levels between them
// are stepped over.
TEST_F(DdsReaderTest, DeviceWithoutMipmappingKeepsCubeFacesApart) {
    CapsDevice device(rig_.device,
                      [](D3DDEVICEDESC7& d) { d.dpcTriCaps.dwTextureFilterCaps &= ~D3DPTFILTERCAPS_MIPNEAREST; });
    DdsLayout layout;
    layout.width = layout.height = 16;
    layout.fourCC = FOURCC_DXT1;
    // Each face stores 128 + 32 + 8 + 8 + 8 = 184 bytes, so face 1 starts at offset 128 + 184 =
    // 312. A reader that moved on by the top level alone would take face 0's second level, at
    // offset 256, for face 1.
    layout.levels = 5;
    layout.faceMask = DDSCAPS2_CUBEMAP_ALLFACES;
    DdsResource resource("CUBE.DDS", MakeDds(layout));
    ASSERT_EQ(Read("CUBE.DDS", kDxt1Request, 0, &device), 1);
    // Starts at 1 because positive X is texture_ itself; the other five faces are attached to it.
    for (int face = 1; face < 6; ++face) {
        IDirectDrawSurface7* surface = Attached(texture_, 0, DDSCAPS2_CUBEMAP | (DDSCAPS2_CUBEMAP_POSITIVEX << face));
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(LevelBytes(surface), StoredLevel(layout, face, 0)) << "face " << face;
        surface->Release();
    }
}

TEST_F(DdsReaderTest, SquareOnlyDeviceRefusesOblongImages) {
    CapsDevice device(rig_.device, [](D3DDEVICEDESC7& d) { d.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; });
    DdsLayout oblong;
    oblong.fourCC = FOURCC_DXT1;
    oblong.width = 64;
    oblong.height = 32;
    DdsLayout square = oblong;
    square.height = 64;
    DdsResource a("OBLONG.DDS", MakeDds(oblong));
    DdsResource b("SQUARE.DDS", MakeDds(square));
    LogCapture log;
    EXPECT_EQ(Read("OBLONG.DDS", kDxt1Request, 0, &device), 0);
    EXPECT_EQ(log.Text(), "KovTextureReadDDS : 3D device does not support rectangular textures\n");
    // The same device must still take the square image, which shows that the refusal came from the
    // shape and not from the altered caps as a whole.
    EXPECT_EQ(Read("SQUARE.DDS", kDxt1Request, 0, &device), 1);
}

TEST_F(DdsReaderTest, CubeMapCopiesEveryFaceAndCountsThemInTheLog) {
    DdsLayout layout;
    layout.width = layout.height = 256;
    layout.fourCC = FOURCC_DXT1;
    layout.levels = 9;
    layout.faceMask = DDSCAPS2_CUBEMAP_ALLFACES;
    DdsResource resource("SKY.DDS", MakeDds(layout));
    LogCapture log;
    ASSERT_EQ(Read("SKY.DDS", kDxt1Request), 1);
    // The expected size is the top level and a third more, times the faces: 32768 * 4 / 3 * 6 =
    // 262144 bytes, 256.0K. Adding up the real levels, whose smallest ones are rounded up to whole
    // blocks, gives 262224 bytes and would print 256.1K.
    EXPECT_EQ(log.Text(), "\nKovTextureReadDDS : Loading SKY.DDS (6 faces Cube Map 256*256 M) DXT1 256.0K\n");
    for (int face = 0; face < 6; ++face) {
        const DWORD caps2 = DDSCAPS2_CUBEMAP | (DDSCAPS2_CUBEMAP_POSITIVEX << face);
        IDirectDrawSurface7* top = face == 0 ? texture_ : Attached(texture_, 0, caps2);
        ASSERT_NE(top, nullptr);
        auto levels = FaceLevels(top, caps2);
        ASSERT_EQ(levels.size(), 9u) << "face " << face;
        for (DWORD k = 0; k < 9; ++k) EXPECT_EQ(levels[k], StoredLevel(layout, face, k)) << face << "/" << k;
        // Only the attached faces carry a reference from Attached. Face 0 is texture_, which
        // TearDown releases, so releasing it here as well would be one release too many.
        if (face) top->Release();
    }
}

TEST_F(DdsReaderTest, CubeMapWithSomeFacesReadsOnlyThose) {
    DdsLayout layout;
    layout.fourCC = FOURCC_DXT1;
    layout.faceMask = DDSCAPS2_CUBEMAP_POSITIVEX | DDSCAPS2_CUBEMAP_POSITIVEY;
    DdsResource resource("HALF.DDS", MakeDds(layout));
    LogCapture log;
    ASSERT_EQ(Read("HALF.DDS", kDxt1Request), 1);
    EXPECT_NE(log.Text().find("(2 faces Cube Map "), std::string::npos) << log.Text();
    IDirectDrawSurface7* up = Attached(texture_, 0, DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_POSITIVEY);
    ASSERT_NE(up, nullptr);
    // Positive Y has face index 2, and MakeDds fills by that index even though the face is the
    // second one stored here, straight after positive X. Its first byte is 2 * 53 = 106.
    EXPECT_EQ(LevelBytes(up), StoredLevel(layout, 2, 0));
    up->Release();
}

TEST_F(DdsReaderTest, LoaderUploadsOnHardwareUnlessManaged) {
    // The fixture's rig is a software one, so this test brings its own hardware rig and releases
    // its textures by hand before that rig goes away.
    TextureRig hal(DeviceKind::Hal);
    ASSERT_TRUE(hal.Ready());
    DdsLayout layout;
    layout.fourCC = FOURCC_DXT1;
    layout.width = layout.height = 64;
    layout.levels = 7;
    DdsResource resource("WALL.DDS", MakeDds(layout));
    {
        LogCapture log;
        IDirectDrawSurface7* texture = nullptr;
        ASSERT_EQ(KovTextureLoadDDS(hal.directDraw, hal.device, "WALL.DDS", 0, &kDxt1Request, &texture), 1);
        EXPECT_TRUE(DescribeSurface(texture).ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
        EXPECT_NE(log.Text().find("KovTextureUpload : Texture loaded in LOCAL VIDEO memory"), std::string::npos);
        auto levels = FaceLevels(texture, 0);
        ASSERT_EQ(levels.size(), 7u);
        // Level 3 is 8 x 8 texels, four blocks or 32 bytes. Checking a level below the top shows
        // that the upload carried the mipmaps along.
        EXPECT_EQ(levels[3], StoredLevel(layout, 0, 3));
        KovTextureRelease(&texture);
    }
    {
        LogCapture log;
        IDirectDrawSurface7* texture = nullptr;
        ASSERT_EQ(KovTextureLoadDDS(hal.directDraw, hal.device, "WALL.DDS", KOVTEXTURE_D3DTEXTUREMANAGE,
                                    &kDxt1Request, &texture),
                  1);
        DDSURFACEDESC2 desc = DescribeSurface(texture);
        EXPECT_TRUE(desc.ddsCaps.dwCaps2 & DDSCAPS2_D3DTEXTUREMANAGE);
        EXPECT_FALSE(desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
        // With the manage flag the loader must skip its upload step, so no line of
        // KovTextureUpload may appear, and the surface is not in video memory.
        EXPECT_EQ(log.Text().find("KovTextureUpload"), std::string::npos);
        KovTextureRelease(&texture);
    }
}

TEST_F(DdsReaderTest, LoaderOnSoftwareDeviceReturnsTheSystemMemorySurface) {
    DdsLayout layout;
    layout.fourCC = FOURCC_DXT1;
    DdsResource resource("SOFT.DDS", MakeDds(layout));
    ASSERT_EQ(KovTextureLoadDDS(rig_.directDraw, rig_.device, "SOFT.DDS", 0, &kDxt1Request, &texture_), 1);
    EXPECT_TRUE(DescribeSurface(texture_).ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    // Created after the successful load, so that the text holds just the failing call: the
    // reader's line first, then the one the loader adds.
    LogCapture log;
    IDirectDrawSurface7* none = nullptr;
    EXPECT_EQ(KovTextureLoadDDS(rig_.directDraw, rig_.device, "/nonexistent/X.DDS", 0, &kDxt1Request, &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(log.Text(), "KovTextureReadDDS : File /nonexistent/X.DDS not found\n"
                          "KovTextureLoadDDS : Failed in KovTextureReadDDS()\n");
}

TEST_F(DdsReaderTest, BadParameters) {
    // Each call leaves out one argument: the name, the device, the format, then the result
    // pointer. No resource named A.DDS is registered, so a check made after the lookup would give
    // another line.
    LogCapture log;
    EXPECT_EQ(KovTextureReadDDS(rig_.directDraw, rig_.device, nullptr, 0, &kDxt1Request, &texture_), 0);
    EXPECT_EQ(KovTextureReadDDS(rig_.directDraw, nullptr, "A.DDS", 0, &kDxt1Request, &texture_), 0);
    EXPECT_EQ(KovTextureReadDDS(rig_.directDraw, rig_.device, "A.DDS", 0, nullptr, &texture_), 0);
    EXPECT_EQ(KovTextureReadDDS(rig_.directDraw, rig_.device, "A.DDS", 0, &kDxt1Request, nullptr), 0);
    std::string line = "KovTextureReadDDS : Bad parameters\n";
    EXPECT_EQ(log.Text(), line + line + line + line);
}

// Malformed images, each refused with its line before anything is copied.
struct MalformedCase {
    // Used as the test's name, the temporary file's stem and part of the resource name, so it must
    // be unique and hold only characters that GoogleTest accepts in a test name.
    const char* label;
    std::vector<unsigned char> (*make)();
    // True hands the reader a path to a file, false a registered resource. Several kinds of damage
    // are run both ways, since both sources must end in the same line.
    bool asFile;
    std::string line;  // %s stands for the name
};

std::vector<unsigned char> GoodImage() {
    // The undamaged base of most cases: 128 header bytes and 696 of data, 824 in all. The lengths
    // in the expected lines rest on these numbers.
    DdsLayout layout;
    layout.fourCC = FOURCC_DXT1;
    layout.width = layout.height = 32;
    layout.levels = 6;
    return MakeDds(layout);
}

class DdsMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(DdsMalformed, IsRefusedWithItsLine) {
    const MalformedCase& c = GetParam();
    TextureRig rig;
    ASSERT_TRUE(rig.Ready());
    std::vector<unsigned char> bytes = c.make();
    TempFile file(c.label, bytes);
    std::string name = c.asFile ? file.path() : std::string("MALFORMED_") + c.label;
    // Registered only for resource cases, and kept until the test ends. It is declared after name
    // and so destroyed before it, which keeps the c_str() pointer valid for as long as the entry
    // exists.
    std::unique_ptr<DdsResource> resource;
    if (!c.asFile) resource = std::make_unique<DdsResource>(name.c_str(), bytes);
    // A line that starts with %s is a refusal: "KovTextureReadDDS : File NAME is refused: " and the verdict.
    std::string expected = c.line;
    // This has to come first, because the prefix it puts in holds a %s of its own for the next
    // step to fill. "%sdwWidth 0: ..." ends up as "KovTextureReadDDS : File MALFORMED_zeroWidth is
    // refused: dwWidth 0: ...".
    if (expected.rfind("%s", 0) == 0) expected.replace(0, 2, "KovTextureReadDDS : File %s is refused: ");
    if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, name);
    LogCapture log;
    IDirectDrawSurface7* texture = nullptr;
    EXPECT_EQ(KovTextureReadDDS(rig.directDraw, rig.device, name.c_str(), 0, &kDxt1Request, &texture), 0);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(log.Text(), expected);
}

std::vector<unsigned char> Truncated() {
    auto image = GoodImage();
    image.pop_back();
    return image;
}
std::vector<unsigned char> ShortMagic() { return {'D', 'D'}; }
std::vector<unsigned char> ShortHeader() {
    auto image = GoodImage();
    // Keeps the whole magic number but cuts the header that follows it, which runs to byte 128.
    image.resize(100);
    return image;
}
std::vector<unsigned char> WrongMagic() {
    auto image = GoodImage();
    image[3] = 'X';
    return image;
}
std::vector<unsigned char> WithField(size_t offset, DWORD value) {
    // Overwrites one header field at the offset MakeDds uses for it: 12 height, 16 width, 28
    // mipmap count, 112 second caps. The data stays as it was, so the header and the length may
    // disagree.
    auto image = GoodImage();
    Put32(image, offset, value);
    return image;
}
std::vector<unsigned char> ZeroWidth() { return WithField(16, 0); }
std::vector<unsigned char> HugeSize() { return WithField(12, 0x40000000); }
// A 32 x 32 image has the levels 32, 16, 8, 4, 2 and 1, so 7 is the first count that is too high.
std::vector<unsigned char> TooManyMips() { return WithField(28, 7); }
std::vector<unsigned char> HugeMips() { return WithField(28, 0xFFFFFFFF); }
std::vector<unsigned char> MissingFaces() {
    // Six faces of 696 bytes need 4176, but the image still holds the 696 of one.
    auto image = WithField(112, DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    return image;  // six faces announced, one held
}
std::vector<unsigned char> Volume() { return WithField(112, DDSCAPS2_VOLUME); }
std::vector<unsigned char> HugeLevelsAnnounced() {
    // 16384 is the largest side allowed and 15 the full level count for it, so both pass their own
    // checks and only the comparison with the real length can refuse the image. That has to happen
    // before anything of the announced size is copied.
    auto image = WithField(12, 16384);
    Put32(image, 16, 16384);
    Put32(image, 28, 15);
    return image;
}

INSTANTIATE_TEST_SUITE_P(
    Images, DdsMalformed,
    ::testing::Values(
        MalformedCase{"emptyFile", [] { return std::vector<unsigned char>(); }, true, "KovTextureReadDDS : Error in reading file\n"},
        MalformedCase{"shortMagicFile", ShortMagic, true, "KovTextureReadDDS : Error in reading file\n"},
        MalformedCase{"shortMagicResource", ShortMagic, false, "KovTextureReadDDS : Error in reading file\n"},
        MalformedCase{"shortHeaderFile", ShortHeader, true, "KovTextureReadDDS : Error in reading file\n"},
        MalformedCase{"shortHeaderResource", ShortHeader, false, "KovTextureReadDDS : Error in reading file\n"},
        MalformedCase{"wrongMagicFile", WrongMagic, true, "KovTextureReadDDS : File %s is not a valid DDS file\n"},
        MalformedCase{"wrongMagicResource", WrongMagic, false,
                      "KovTextureReadDDS : File %s is not a valid DDS file\n"},
        // 32 x 32 DXT1 with 6 levels: 512 + 128 + 32 + 3 * 8 = 696 bytes a face.
        MalformedCase{"truncatedFile", Truncated, true,
                      "%sfile length 823 bytes: its palette, faces and levels need 696 bytes after the 128-byte header, it holds 695\n"},
        MalformedCase{"truncatedResource", Truncated, false,
                      "%sfile length 823 bytes: its palette, faces and levels need 696 bytes after the 128-byte header, it holds 695\n"},
        MalformedCase{"missingFaces", MissingFaces, false,
                      "%sfile length 824 bytes: its palette, faces and levels need 4176 bytes after the 128-byte header, it holds 696\n"},
        // 15 levels of 16384 x 16384 DXT1: 8 bytes a block, summed by hand.
        MalformedCase{"hugeLevels", HugeLevelsAnnounced, false,
                      "%sfile length 824 bytes: its palette, faces and levels need 178956984 bytes after the 128-byte header, it holds 696\n"},
        MalformedCase{"zeroWidth", ZeroWidth, false, "%sdwWidth 0: a side takes 1 to 16384 texels\n"},
        MalformedCase{"hugeSize", HugeSize, true, "%sdwHeight 1073741824: a side takes 1 to 16384 texels\n"},
        MalformedCase{"tooManyMips", TooManyMips, false,
                      "%sdwMipMapCount 7: a 32x32 image has at most 6 levels\n"},
        MalformedCase{"hugeMips", HugeMips, true,
                      "%sdwMipMapCount 4294967295: a 32x32 image has at most 6 levels\n"},
        MalformedCase{"volume", Volume, false,
                      "%sdwCaps2 0x00200000: holds DDSCAPS2_VOLUME: volume textures are not read\n"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DdsReaderTest, MissingFileIsReportedByName) {
    LogCapture log;
    EXPECT_EQ(Read("/nonexistent/NOFILE.DDS", kDxt1Request), 0);
    EXPECT_EQ(log.Text(), "KovTextureReadDDS : File /nonexistent/NOFILE.DDS not found\n");
}

TEST_F(DdsReaderTest, CompressedImageCannotBeConverted) {
    DdsLayout layout;
    layout.fourCC = FOURCC_DXT1;
    DdsResource resource("DXTCONV.DDS", MakeDds(layout));
    LogCapture log;
    EXPECT_EQ(Read("DXTCONV.DDS", kRgb565), 0);
    EXPECT_EQ(log.Text(), "KovTextureReadDDS : Cannot convert compressed texture DXTCONV.DDS to an uncompressed format\n");
}

// Random damage to a valid image never makes the reader crash or over-read
// (run under AddressSanitizer).
TEST_F(DdsReaderTest, DamagedHeadersNeverCrash) {
    DdsLayout layout;
    layout.width = 16;
    layout.height = 8;
    layout.levels = 5;
    const std::vector<unsigned char> good = MakeDds(layout);
    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> bytes = good;
        const int damage = 1 + round % 4;
        for (int d = 0; d < damage; ++d) {
            // Picks offsets 4 to 127. The magic number is spared, since damage there would end the
            // read at the first check and leave the header fields untested.
            const size_t at = 4 + random() % 124;
            bytes[at] = static_cast<unsigned char>(random());
        }
        // Every fifth round also cuts the image to a random shorter length, possibly to nothing,
        // so that damaged fields meet missing data.
        if (round % 5 == 0) bytes.resize(random() % bytes.size());
        DdsResource resource("DAMAGED.DDS", bytes);
        IDirectDrawSurface7* texture = nullptr;
        // Odd rounds ask for DXT and even ones for 32-bit texels, so that both the copying and the
        // converting path are tried.
        const DDPIXELFORMAT& request = round % 2 ? kDxt1Request : kArgb8888;
        LogCapture log;
        // Damage may leave a readable image, so either result is accepted. What is checked is the
        // contract: success comes with a texture, failure with a null pointer and a line in the
        // log.
        if (KovTextureReadDDS(rig_.directDraw, rig_.device, "DAMAGED.DDS", 0, &request, &texture)) {
            ASSERT_NE(texture, nullptr);
            KovTextureRelease(&texture);
        } else {
            EXPECT_EQ(texture, nullptr);
            EXPECT_FALSE(log.Text().empty());
        }
    }
}

struct SurfaceFault {
    const char* call;
    // Counted from 1: for CreateSurface, 1 hits the first surface and 2 the final one that a
    // conversion needs.
    int nth;
    // Chooses the path under test: a DXT1 image copied as stored, or an RGB image converted to 565
    // through GetDC and BitBlt.
    bool compressed;
    std::string line;
};

class DdsReaderFaults : public ::testing::TestWithParam<SurfaceFault> {};

TEST_P(DdsReaderFaults, ReleaseEverythingAndReport) {
    const SurfaceFault& c = GetParam();
    TextureRig rig;
    ASSERT_TRUE(rig.Ready());
    DdsLayout layout;
    layout.width = layout.height = 16;
    // Five levels give the later faults, such as the third Lock or BitBlt, calls to land on after
    // earlier ones have succeeded, when there are surfaces to give back.
    layout.levels = 5;
    if (c.compressed) layout.fourCC = FOURCC_DXT1;
    DdsResource resource("FAULT.DDS", MakeDds(layout));
    // Set after the rig is ready, so that the rig's own calls cannot meet the fault.
    zg::FailCall(c.call, c.nth);
    IDirectDrawSurface7* texture = nullptr;
    LogCapture log;
    EXPECT_EQ(KovTextureReadDDS(rig.directDraw, rig.device, "FAULT.DDS", 0, c.compressed ? &kDxt1Request : &kRgb565,
                                &texture),
              0);
    EXPECT_EQ(texture, nullptr);
    const std::string text = log.Text();
    // Compares only the end of the log, because a Loading line may come before the failure. The
    // min keeps the start from wrapping below zero when the text is shorter than the expected
    // line; the whole text is then compared.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.line.size())), c.line) << text;
    // Keeps the fault from reaching later tests. The checks since FailCall are EXPECTs, which go
    // on after a failure, so this line is still reached.
    zg::ClearFailures();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DdsReaderFaults,
    ::testing::Values(
        SurfaceFault{"IDirectDraw7::CreateSurface", 1, true, "KovTextureReadDDS : Failed to create system memory surface\n"},
        SurfaceFault{"IDirectDraw7::CreateSurface", 2, false,
                     "KovTextureReadDDS : Failed to create final system memory surface\n"},
        SurfaceFault{"IDirectDrawSurface7::Lock", 3, true, "KovTextureReadDDS : Failed to lock surface\n"},
        SurfaceFault{"IDirectDrawSurface7::Unlock", 2, false, "KovTextureReadDDS : Failed to unlock surface\n"},
        SurfaceFault{"IDirectDrawSurface7::GetDC", 1, false, "KovTextureReadDDS : GetDC() failed for source surface\n"},
        SurfaceFault{"IDirectDrawSurface7::GetDC", 4, false, "KovTextureReadDDS : GetDC() failed for dest surface\n"},
        SurfaceFault{"BitBlt", 3, false, "KovTextureReadDDS : BitBlt() failed\n"}),
    [](const auto& info) {
        std::string name = info.param.call;
        // GoogleTest takes no colons in a name, so the interface is cut off:
        // "IDirectDrawSurface7::Lock" with 3 becomes Lock3, while BitBlt has no prefix and becomes
        // BitBlt3. The number keeps the two CreateSurface and the two GetDC cases apart.
        name = name.substr(name.find(':') == std::string::npos ? 0 : name.find("::") + 2);
        return name + std::to_string(info.param.nth);
    });

// DDS files written by ImageMagick: DXT1 with its own linear size and
// mipmaps, and uncompressed 24-bit rows, compared with how that tool decodes
// its own files.
class OtherToolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs at the same time out of each other's folder.
        dir_ = "/tmp/zg_textures_im_" + std::to_string(getpid());
        std::string command = "mkdir -p " + dir_ + " && cd " + dir_ +
                              " && convert -size 64x32 gradient:red-blue -swirl 90 in.png"
                              " && convert in.png -define dds:compression=dxt1 dxt1.dds"
                              " && convert in.png -define dds:compression=none none.dds"
                              " && convert in.png -define dds:compression=none -define dds:mipmaps=0 flat.dds"
                              " && convert none.dds -depth 8 rgb:none.rgb"
                              " && convert flat.dds -depth 8 rgb:flat.rgb";
        // The commands are joined with &&, so the status is zero only if all of them worked. Any
        // failure, not just a missing tool, makes the tests skip.
        available_ = std::system(command.c_str()) == 0;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::vector<unsigned char> FileBytes(const std::string& name) const {
        // A file that cannot be opened gives an empty vector, which the size checks in the tests
        // then report.
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
    bool available_ = false;
    TextureRig rig_;
};

TEST_F(OtherToolFiles, Dxt1LevelsAreCopiedAsTheToolStoredThem) {
    if (!available_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(KovTextureReadDDS(rig_.directDraw, rig_.device, Path("dxt1.dds").c_str(), 0, &kDxt1Request, &texture), 1);
    std::vector<unsigned char> file = FileBytes("dxt1.dds");
    std::vector<unsigned char> copied;
    // The file stores its levels one after another from the top, so joining them in that order
    // should give back everything behind the 128-byte header.
    for (auto& level : FaceLevels(texture, 0)) copied.insert(copied.end(), level.begin(), level.end());
    EXPECT_EQ(copied.size(), file.size() - 128);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), file.begin() + 128));
    // The longer side sets the count: 64, 32, 16, 8, 4, 2, 1 makes seven levels, with the height
    // staying at 1 once it gets there.
    EXPECT_EQ(CountLevels(texture), 7);
    KovTextureRelease(&texture);
}

TEST_F(OtherToolFiles, UncompressedRowsConvertTexelForTexel) {
    if (!available_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (const char* name : {"none.dds", "flat.dds"}) {
        // Takes the first four characters of the name, so "none.dds" is compared with "none.rgb",
        // the tool's own decoding of that file.
        const std::vector<unsigned char> rgb = FileBytes(std::string(name, 4) + ".rgb");
        ASSERT_EQ(rgb.size(), 64u * 32 * 3);
        IDirectDrawSurface7* texture = nullptr;
        ASSERT_EQ(KovTextureReadDDS(rig_.directDraw, rig_.device, Path(name).c_str(), 0, &kXrgb8888, &texture), 1)
            << name;
        std::vector<unsigned char> top = LevelBytes(texture);
        ASSERT_EQ(top.size(), 64u * 32 * 4);
        for (size_t t = 0; t < 64 * 32; ++t) {
            // The raw file has red first and the surface blue first, so the indices run in
            // opposite order. The fourth surface byte carries no colour in this format and is not
            // compared.
            ASSERT_EQ(top[4 * t + 2], rgb[3 * t]) << name << " texel " << t;
            ASSERT_EQ(top[4 * t + 1], rgb[3 * t + 1]) << name << " texel " << t;
            ASSERT_EQ(top[4 * t + 0], rgb[3 * t + 2]) << name << " texel " << t;
        }
        EXPECT_EQ(CountLevels(texture), std::string(name) == "flat.dds" ? 1 : 7) << name;
        KovTextureRelease(&texture);
    }
}

}  // namespace

// Texture upload: flag settling, placement by device and flags, cube maps,
// palettes, the memory report and its units, and failures.
#include "textures/upload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format_list_device.h"
#include "log_capture.h"
#include "texture_rig.h"

namespace {

// Runs KovTextureUpload on surfaces made by a TextureRig and checks what comes out: the new
// surface's descriptor, its bytes and the log text. A typical test builds a source in system
// memory, writes a known pattern into it, starts a LogCapture just before the call so that setup
// lines are not caught, and compares the copy with the source. Device limits are staged with
// CapsDevice and failing calls with zg::FailCall. The last two tests call KovTextureRelease and
// ReadDeviceFacts directly.
constexpr DWORD kSystemTexture = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
constexpr DWORD kMipmapped = DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;

// Fills every row of a locked level with bytes that depend on the row, the
// column and a seed, so that copies of different levels and faces differ.
void Fill(IDirectDrawSurface7* surface, int seed) {
    DDSURFACEDESC2 desc{};
    // DirectDraw reads dwSize to tell which descriptor version it was given, so it has to be set
    // before Lock.
    desc.dwSize = sizeof(desc);
    // A failed ASSERT here leaves only this helper; the calling test is marked failed but carries
    // on.
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // Counts the texel bytes alone, so padding at the end of a row is never written: 32 texels of
    // 16 bits give 64 bytes.
    const DWORD rowBytes = desc.dwWidth * desc.ddpfPixelFormat.dwRGBBitCount / 8;
    auto* row = static_cast<unsigned char*>(desc.lpSurface);
    // Rows are lPitch bytes apart, which may be more than rowBytes. With seed 3, row 2 and column
    // 5 the byte is 93 + 14 + 5 = 112; larger sums wrap at 256.
    for (DWORD y = 0; y < desc.dwHeight; ++y, row += desc.lPitch)
        for (DWORD x = 0; x < rowBytes; ++x) row[x] = static_cast<unsigned char>(seed * 31 + y * 7 + x);
    surface->Unlock(nullptr);
}

// Returns the level's texels as one packed block, top row first and without the pitch padding, so
// that surfaces with different pitches compare equal when their texels do. The result is empty if
// the lock fails.
std::vector<unsigned char> Pixels(IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    std::vector<unsigned char> out;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return out;
    const DWORD rowBytes = desc.dwWidth * desc.ddpfPixelFormat.dwRGBBitCount / 8;
    auto* row = static_cast<unsigned char*>(desc.lpSurface);
    for (DWORD y = 0; y < desc.dwHeight; ++y, row += desc.lPitch) out.insert(out.end(), row, row + rowBytes);
    surface->Unlock(nullptr);
    return out;
}

// The surface returned carries a reference of its own, which the caller must release. With no
// matching attachment the result is nullptr, which is how the walks over mipmap levels end.
IDirectDrawSurface7* Attached(IDirectDrawSurface7* surface, DWORD caps, DWORD caps2) {
    DDSCAPS2 wanted{};
    wanted.dwCaps = caps;
    wanted.dwCaps2 = caps2;
    IDirectDrawSurface7* found = nullptr;
    if (FAILED(surface->GetAttachedSurface(&wanted, &found))) return nullptr;
    return found;
}

// Holds the source and the uploaded copy for tests that handle one of each. A test may leave
// either one null, since KovTextureRelease accepts that.
class UploadTest : public ::testing::Test {
protected:
    // Runs after the test body has returned, so the body's local rig is already destroyed when
    // these two surfaces are released.
    void TearDown() override {
        KovTextureRelease(&texture_);
        KovTextureRelease(&source_);
    }
    IDirectDrawSurface7* source_ = nullptr;
    IDirectDrawSurface7* texture_ = nullptr;
};

TEST_F(UploadTest, BadParametersLeaveNoTexture) {
    TextureRig rig;
    ASSERT_TRUE(rig.Ready());
    LogCapture log;
    texture_ = reinterpret_cast<IDirectDrawSurface7*>(&rig);  // must be overwritten
    EXPECT_EQ(KovTextureUpload(rig.directDraw, rig.device, nullptr, 0, &texture_), 0);
    // The upload has to clear the output even when it refuses. TearDown depends on it too, because
    // it would otherwise call Release on the address of the rig.
    EXPECT_EQ(texture_, nullptr);
    // rig.target only serves as a source that is not null, so the missing DirectDraw object is the
    // sole reason to refuse.
    EXPECT_EQ(KovTextureUpload(nullptr, rig.device, rig.target, 0, &texture_), 0);
    EXPECT_EQ(KovTextureUpload(rig.directDraw, rig.device, rig.target, 0, nullptr), 0);
    EXPECT_EQ(log.Text(), "KovTextureUpload : Bad parameters\nKovTextureUpload : Bad parameters\n"
                          "KovTextureUpload : Bad parameters\n");
}

TEST_F(UploadTest, SoftwareDeviceCopiesIntoSystemMemoryWithoutReport) {
    TextureRig rig(DeviceKind::Software);
    ASSERT_TRUE(rig.Ready());
    source_ = rig.MakeSurface(32, 16, kRgb565, kSystemTexture);
    ASSERT_NE(source_, nullptr);
    Fill(source_, 3);
    LogCapture log;
    // The AGP flag is passed on purpose: on a software device it must neither change the placement
    // nor cause a warning.
    ASSERT_EQ(KovTextureUpload(rig.directDraw, rig.device, source_, KOVTEXTURE_FORCEAGP, &texture_), 1);
    // A source that is already in system memory still gets a separate copy, never the same surface
    // handed back.
    ASSERT_NE(texture_, source_);
    DDSURFACEDESC2 desc = DescribeSurface(texture_);
    EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    EXPECT_FALSE(desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    EXPECT_EQ(desc.dwWidth, 32u);
    EXPECT_EQ(desc.dwHeight, 16u);
    EXPECT_EQ(Pixels(texture_), Pixels(source_));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(UploadTest, HardwareDeviceCopiesEveryLevelIntoVideoMemoryAndReports) {
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    source_ = rig.MakeSurface(64, 64, kRgb565, kSystemTexture | kMipmapped);
    ASSERT_NE(source_, nullptr);
    std::vector<std::vector<unsigned char>> levels;
    IDirectDrawSurface7* level = source_;
    // The extra reference lets the loop release every level alike while source_ keeps its own.
    level->AddRef();
    // Each level gets its own seed, from 0 for 64 x 64 to 6 for 1 x 1, so a level copied to the
    // wrong place is noticed.
    for (int seed = 0; level; ++seed) {
        Fill(level, seed);
        levels.push_back(Pixels(level));
        // The next level is fetched before the current one is released, because the search starts
        // from the current surface.
        IDirectDrawSurface7* next = Attached(level, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0);
        level->Release();
        level = next;
    }
    const DWORD freeBefore = rig.FreeTextureMemory();
    LogCapture log;
    ASSERT_EQ(KovTextureUpload(rig.directDraw, rig.device, source_, 0, &texture_), 1);
    // The drop in free memory is the texture's true cost on this platform and is also the figure
    // the report must print.
    const DWORD used = freeBefore - rig.FreeTextureMemory();
    // The top level alone takes 8192 bytes. The smaller levels and any alignment come on top,
    // hence a lower bound and not an exact size.
    EXPECT_GE(used, 64u * 64 * 2);
    DDSURFACEDESC2 desc = DescribeSurface(texture_);
    EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_MIPMAP);
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels. The loop below stops at the shorter chain, so a
    // missing level has to be caught here.
    EXPECT_EQ(CountLevels(texture_), 7);
    level = texture_;
    level->AddRef();
    for (size_t k = 0; k < levels.size() && level; ++k) {
        EXPECT_EQ(Pixels(level), levels[k]) << "level " << k;
        IDirectDrawSurface7* next = Attached(level, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0);
        level->Release();
        level = next;
    }
    char expected[160];
    const DWORD freeAfter = rig.FreeTextureMemory();
    // The texture size is printed in units of 1024 bytes and the remainder in units of 1048576.
    // This wording expects more than 4 MiB to be left; at or below that the remainder is printed
    // in K.
    std::snprintf(expected, sizeof(expected),
                  "KovTextureUpload : Texture loaded in LOCAL VIDEO memory (%.1fK, %.1fMegs remaining)\n",
                  used / 1024.0, freeAfter / 1048576.0);
    EXPECT_EQ(log.Text(), expected);
}

// One row of the placement table: the flags and device ability that go in, and the capability bits
// and start of the log that must come out.
struct PlacementCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* label;
    DWORD flags;
    bool agpCapable;
    DWORD caps;       // expected among DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM
    DWORD caps2;      // expected among the two management bits
    // Only the beginning of the log is compared, which leaves out sizes that vary with the
    // platform.
    std::string firstLine;
};

class UploadPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(UploadPlacement, FollowsFlagsAndDevice) {
    const PlacementCase& c = GetParam();
    TextureRig rig(DeviceKind::TnLHal);
    ASSERT_TRUE(rig.Ready());
    // Setting or clearing the bit by hand makes the outcome depend on the table row and not on the
    // machine's own display hardware.
    CapsDevice device(rig.device, [&](D3DDEVICEDESC7& d) {
        if (c.agpCapable) d.dwDevCaps |= D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
        else d.dwDevCaps &= ~D3DDEVCAPS_TEXTURENONLOCALVIDMEM;
    });
    IDirectDrawSurface7* source = rig.MakeSurface(16, 16, kArgb4444, kSystemTexture);
    ASSERT_NE(source, nullptr);
    IDirectDrawSurface7* texture = nullptr;
    LogCapture log;
    ASSERT_EQ(KovTextureUpload(rig.directDraw, &device, source, c.flags, &texture), 1);
    DDSURFACEDESC2 desc = DescribeSurface(texture);
    // The mask drops bits such as DDSCAPS_TEXTURE that are of no interest here. Managed rows
    // expect 0, neither video memory nor AGP.
    EXPECT_EQ(desc.ddsCaps.dwCaps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM), c.caps);
    EXPECT_EQ(desc.ddsCaps.dwCaps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE), c.caps2);
    // rfind with position 0 can match only at the very start, so a result of 0 means the log
    // begins with firstLine.
    EXPECT_EQ(log.Text().rfind(c.firstLine, 0), 0u) << log.Text();
    KovTextureRelease(&texture);
    source->Release();
}

// Stops before the name of the memory, so a row can append the place it expects or, for managed
// textures, leave it open.
const std::string kReport = "KovTextureUpload : Texture loaded in ";
const std::string kAgpLine = "KovTextureUpload : Cannot force AGP texturing when texture management is used\n";

// 0x600 combines 0x200 and 0x400, and DDSCAPS2_TEXTUREMANAGE alone survives. 0xA00 combines 0x200
// with the AGP flag 0x800: the upload warns, drops AGP and stays managed. 0x800 on a device
// without AGP texturing falls back to local video memory, and the report is the first line because
// nothing is said about the fallback.
INSTANTIATE_TEST_SUITE_P(
    Flags, UploadPlacement,
    ::testing::Values(
        PlacementCase{"none", 0, true, DDSCAPS_VIDEOMEMORY, 0, kReport + "LOCAL VIDEO memory"},
        PlacementCase{"bothManaged", 0x600, true, 0, DDSCAPS2_TEXTUREMANAGE, kReport},
        PlacementCase{"d3dManaged", 0x400, true, 0, DDSCAPS2_D3DTEXTUREMANAGE, kReport},
        PlacementCase{"managedAgp", 0xA00, true, 0, DDSCAPS2_TEXTUREMANAGE, kAgpLine + kReport},
        PlacementCase{"agp", 0x800, true, DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM, 0, kReport + "AGP memory"},
        PlacementCase{"agpWithoutAgpDevice", 0x800, false, DDSCAPS_VIDEOMEMORY, 0,
                      kReport + "LOCAL VIDEO memory"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UploadTest, PalettisedTextureSharesTheSourcePalette) {
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    source_ = rig.MakeSurface(16, 16, FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0), kSystemTexture);
    ASSERT_NE(source_, nullptr);
    PALETTEENTRY entries[256] = {};
    entries[5].peRed = 200;
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(rig.directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
    ASSERT_EQ(source_->SetPalette(palette), DD_OK);
    Fill(source_, 1);
    ASSERT_EQ(KovTextureUpload(rig.directDraw, rig.device, source_, 0, &texture_), 1);
    IDirectDrawPalette* shared = nullptr;
    ASSERT_EQ(texture_->GetPalette(&shared), DD_OK);
    // Compares the pointers, not the colours: the texture must hold the very same palette object,
    // so a later change to its entries reaches both surfaces.
    EXPECT_EQ(shared, palette);
    // GetPalette added a reference, which is given back here; the next line drops the one from
    // CreatePalette. Both surfaces keep their own.
    shared->Release();
    palette->Release();
    EXPECT_EQ(Pixels(texture_), Pixels(source_));
}

TEST_F(UploadTest, CubeMapKeepsItsFacesAndTheirPixels) {
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    source_ = rig.MakeSurface(8, 8, kXrgb8888, kSystemTexture | DDSCAPS_COMPLEX,
                              DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    ASSERT_NE(source_, nullptr);
    // The surface returned for a cube map is itself the positive X face, so it is filled directly
    // with seed 0.
    Fill(source_, 0);
    // Positive X is absent because it is the root surface and cannot be found among its own
    // attachments.
    const DWORD faces[5] = {DDSCAPS2_CUBEMAP_NEGATIVEX, DDSCAPS2_CUBEMAP_POSITIVEY, DDSCAPS2_CUBEMAP_NEGATIVEY,
                            DDSCAPS2_CUBEMAP_POSITIVEZ, DDSCAPS2_CUBEMAP_NEGATIVEZ};
    for (int f = 0; f < 5; ++f) {
        IDirectDrawSurface7* face = Attached(source_, 0, DDSCAPS2_CUBEMAP | faces[f]);
        ASSERT_NE(face, nullptr);
        // Seeds 1 to 5 differ from the root's 0, so two faces that were swapped or copied twice
        // would not match.
        Fill(face, f + 1);
        face->Release();
    }
    ASSERT_EQ(KovTextureUpload(rig.directDraw, rig.device, source_, 0, &texture_), 1);
    EXPECT_TRUE(DescribeSurface(texture_).ddsCaps.dwCaps2 & DDSCAPS2_CUBEMAP);
    EXPECT_EQ(Pixels(texture_), Pixels(source_));
    for (int f = 0; f < 5; ++f) {
        IDirectDrawSurface7* from = Attached(source_, 0, DDSCAPS2_CUBEMAP | faces[f]);
        IDirectDrawSurface7* to = Attached(texture_, 0, DDSCAPS2_CUBEMAP | faces[f]);
        ASSERT_NE(to, nullptr) << "face " << f;
        EXPECT_EQ(Pixels(to), Pixels(from)) << "face " << f;
        from->Release();
        to->Release();
    }
}

TEST_F(UploadTest, ManagedTextureBeyondFreeMemoryWarnsAndStillUploads) {
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    source_ = rig.MakeSurface(256, 256, kXrgb8888, kSystemTexture);  // 262144 bytes
    ASSERT_NE(source_, nullptr);
    // The fillers occupy video memory for as long as they live, so they are released only after
    // the upload and its log have been checked.
    std::vector<IDirectDrawSurface7*> fillers = rig.LeaveFreeMemory(100000);
    ASSERT_EQ(rig.FreeTextureMemory(), 100000u);
    LogCapture log;
    // The texture needs 262144 bytes and 100000 are free, yet the result is 1: for a managed
    // texture the shortage is a warning and not a failure.
    EXPECT_EQ(KovTextureUpload(rig.directDraw, rig.device, source_, KOVTEXTURE_TEXTUREMANAGE, &texture_), 1);
    EXPECT_EQ(log.Text().rfind("KovTextureUpload : Not enough memory to store texture.\n"
                               "Free texture memory=100000  Texture=262144\n",
                               0),
              0u)
        << log.Text();
    for (IDirectDrawSurface7* filler : fillers) filler->Release();
}

// After the upload exactly 4 MiB free reads in K; more reads in Megs.
TEST_F(UploadTest, ReportUnitsSwitchAboveFourMegabytes) {
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    source_ = rig.MakeSurface(64, 64, kRgb565, kSystemTexture);
    ASSERT_NE(source_, nullptr);
    const DWORD before = rig.FreeTextureMemory();
    // A trial upload measures what this texture really costs here, so that the free memory can be
    // set to the byte afterwards.
    ASSERT_EQ(KovTextureUpload(rig.directDraw, rig.device, source_, 0, &texture_), 1);
    const DWORD textureBytes = before - rig.FreeTextureMemory();
    KovTextureRelease(&texture_);
    for (DWORD extra : {0u, 4u}) {
        // textureBytes is added because the upload takes it away again before the report is made.
        // That leaves 4194304 bytes, printed as 4096.0K, or 4194308 bytes, printed as 4.0Megs.
        std::vector<IDirectDrawSurface7*> fillers = rig.LeaveFreeMemory(textureBytes + 4194304u + extra);
        ASSERT_EQ(rig.FreeTextureMemory(), textureBytes + 4194304u + extra);
        LogCapture log;
        ASSERT_EQ(KovTextureUpload(rig.directDraw, rig.device, source_, 0, &texture_), 1);
        char expected[160];
        if (extra == 0)
            std::snprintf(expected, sizeof(expected), "(%.1fK, 4096.0K remaining)\n", textureBytes / 1024.0);
        else
            std::snprintf(expected, sizeof(expected), "(%.1fK, 4.0Megs remaining)\n", textureBytes / 1024.0);
        EXPECT_NE(log.Text().find(expected), std::string::npos) << log.Text();
        // Texture and fillers go before the next pass, which has to start from the same free
        // memory.
        KovTextureRelease(&texture_);
        for (IDirectDrawSurface7* filler : fillers) filler->Release();
    }
}

TEST_F(UploadTest, HardwareDeviceThatCannotTextureIsRefused) {
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    CapsDevice device(rig.device, [](D3DDEVICEDESC7& d) {
        // Both bits must go, since a device that keeps either one can still texture from some kind
        // of memory.
        d.dwDevCaps &= ~(D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY);
    });
    source_ = rig.MakeSurface(8, 8, kRgb565, kSystemTexture);
    LogCapture log;
    EXPECT_EQ(KovTextureUpload(rig.directDraw, &device, source_, 0, &texture_), 0);
    EXPECT_EQ(texture_, nullptr);
    EXPECT_EQ(log.Text(), "D3D device does not support texturing\n");
}

// One failing call, the line the upload must log first and the result it must return.
struct FaultCase {
    // Written as Interface::Method; the same text selects the call to fail and supplies the test's
    // name.
    const char* call;
    std::string line;
    int result;
};

class UploadFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UploadFaults, ReportEachFailingCall) {
    const FaultCase& c = GetParam();
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    // A palettised source is needed to make the upload reach GetPalette and SetPalette at all.
    IDirectDrawSurface7* source =
        rig.MakeSurface(16, 16, FlagsFormat(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0), kSystemTexture);
    ASSERT_NE(source, nullptr);
    PALETTEENTRY entries[256] = {};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(rig.directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
    source->SetPalette(palette);
    palette->Release();
    // Armed only after the source and its palette exist, because the setup itself uses
    // CreateSurface and SetPalette.
    zg::FailCall(c.call);
    IDirectDrawSurface7* texture = nullptr;
    LogCapture log;
    EXPECT_EQ(KovTextureUpload(rig.directDraw, rig.device, source, 0, &texture), c.result);
    EXPECT_EQ(log.Text().rfind(c.line, 0), 0u) << log.Text();
    // A texture comes back exactly when the result is 1, so a failure late in the upload must not
    // leave a half-made surface with the caller.
    EXPECT_EQ(texture != nullptr, c.result == 1);
    KovTextureRelease(&texture);
    source->Release();
}

// GetAvailableVidMem is the one call whose failure is logged and then passed over, because its
// figures serve the report and not the copy.
INSTANTIATE_TEST_SUITE_P(
    Calls, UploadFaults,
    ::testing::Values(
        FaultCase{"IDirectDrawSurface7::GetSurfaceDesc", "KovTextureUpload : GetSurfaceDesc() failed\n", 0},
        FaultCase{"IDirectDraw7::GetAvailableVidMem", "KovTextureUpload : GetAvailableVidMem() failed\n", 1},
        FaultCase{"IDirectDraw7::CreateSurface", "KovTextureUpload : CreateSurface() failed\n", 0},
        FaultCase{"IDirectDrawSurface7::GetPalette", "KovTextureUpload : GetPalette() failed\n", 0},
        FaultCase{"IDirectDrawSurface7::SetPalette", "KovTextureUpload : SetPalette() failed\n", 0},
        FaultCase{"IDirect3DDevice7::Load", "KovTextureUpload : Load() failed\n", 0}),
    [](const auto& info) {
        // Colons are not allowed in test names, so IDirectDraw7::CreateSurface is cut down to
        // CreateSurface.
        std::string name = info.param.call;
        return name.substr(name.find("::") + 2);
    });

TEST(TextureRelease, ReleasesOnceAndClearsThePointer) {
    EXPECT_EQ(KovTextureRelease(nullptr), 0u);
    IDirectDrawSurface7* none = nullptr;
    EXPECT_EQ(KovTextureRelease(&none), 0u);
    TextureRig rig;
    ASSERT_TRUE(rig.Ready());
    IDirectDrawSurface7* surface = rig.MakeSurface(4, 4, kRgb565, kSystemTexture);
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface7* second = surface;
    // The copied pointer needs a reference of its own, which makes two in all: the first release
    // returns 1 and the second 0.
    surface->AddRef();
    EXPECT_EQ(KovTextureRelease(&surface), 1u);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(KovTextureRelease(&second), 0u);
}

TEST(DeviceFactsTest, HardwareMeansTheTwoHalDevices) {
    FormatListDevice device;
    for (const GUID* guid : {&IID_IDirect3DRGBDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DTnLHalDevice,
                             &IID_IDirect3DRefDevice}) {
        // The fake device returns whatever description the test writes, so no real driver of these
        // four kinds is needed.
        device.description.deviceGUID = *guid;
        const bool expected = *guid == IID_IDirect3DHALDevice || *guid == IID_IDirect3DTnLHalDevice;
        EXPECT_EQ(ReadDeviceFacts(&device).hardware, expected);
    }
    // Plain assignment leaves every other capability bit clear, so one bit has to be enough for
    // each of the two facts.
    device.description.dpcTriCaps.dwTextureCaps = D3DPTEXTURECAPS_SQUAREONLY;
    device.description.dpcTriCaps.dwTextureFilterCaps = D3DPTFILTERCAPS_MIPNEAREST;
    DeviceFacts facts = ReadDeviceFacts(&device);
    EXPECT_TRUE(facts.squareOnly);
    EXPECT_TRUE(facts.canMipmap);
}

}  // namespace

// The overlay's textures: the stored frame records, the 4444 conversions read
// back from the surfaces made, placement by device kind, the failure lines
// with each surface call failing, and a restart releasing the first set.
#include <cstring>

#include "overlay/font_data.h"
#include "tests/overlay/overlay_rig.h"

namespace overlaytest {
namespace {

// Reads one 16-bit texel of a 16 x 16 record, low byte first. Row 5, column 6 is texel 86, so its
// two bytes start 172 bytes after the header. Neither index is range-checked here, so callers keep
// row and column within 0..15.
uint16_t StoredTexel(const HxqzRecord& record, int row, int column) {
    const size_t at = HXQZ_HEADER_BYTES + 2 * (row * 16 + column);
    return static_cast<uint16_t>(record[at] | (record[at + 1] << 8));
}

// Needs no device and so is a plain TEST: it pins the raw records before any conversion, which
// lets a failure here be told apart from a failure in the upload tests below.
TEST(FrameRecords, HeaderAndTexelsAsStored) {
    for (const HxqzRecord& record : LettraFrameRecords) {
        const unsigned char header[16] = {'H', 'X', 'Q', 'Z', 0x08, 0x02, 0, 0, 0x02, 0x09, 0, 0, 16, 0, 16, 0};
        EXPECT_EQ(std::memcmp(record.data(), header, 16), 0);
        // 16 header bytes plus 16 x 16 texels of two bytes each: 16 + 512 = 528.
        EXPECT_EQ(record.size(), 528u);
    }
    // Stored value = ARGB 4444 value XOR 0xF000: the top field is transparency.
    struct Case { int record, row, column; uint16_t stored; };
    // The record number counts from 0, and record n ends up in texture slot n + 1; slot 0 is the
    // font. The failure message therefore prints record + 1, which is the slot number.
    const Case cases[] = {
        {0, 0, 0, 0x0111},  {0, 1, 0, 0x0222},  {0, 15, 0, 0x0888}, {0, 15, 15, 0x0111}, {0, 5, 3, 0x0888},
        {0, 6, 3, 0x0666},  {0, 7, 3, 0x0555},  {0, 9, 4, 0x0666},  {0, 5, 5, 0x1CCC},  {0, 5, 6, 0x2FFF},
        {0, 9, 10, 0x2FFF}, {0, 10, 5, 0x1999}, {0, 10, 6, 0x1CCC}, {0, 12, 3, 0x0777}, {0, 4, 11, 0x0DDD},
        {1, 0, 0, 0x2FFF},  {1, 9, 7, 0x2FFF},  {1, 15, 15, 0x2FFF},
        {2, 5, 6, 0x0FFF},  {2, 10, 5, 0x0999}, {2, 15, 0, 0x0888},
        {3, 0, 0, 0x0FFF},  {3, 8, 8, 0x0FFF},  {3, 15, 15, 0x0FFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredTexel(LettraFrameRecords[c.record], c.row, c.column), c.stored)
            << "record " << c.record + 1 << " row " << c.row << " column " << c.column;
}

// Adds nothing to the base fixture and only groups these tests. They all work on the one global
// Lettra, which the base fixture releases before and after each test.
class OverlayTexturesTest : public OverlayTest {};

// The scale is the size passed in divided by 640 x 480, so 800 x 600 gives 1.25 on both axes. The
// device's own target stays 640 x 480 throughout, which shows that the arguments decide and not
// the surface.
TEST_F(OverlayTexturesTest, ScalesFromTheTargetSize) {
    MakeDevice();
    struct Case { unsigned width, height; float scaleX, scaleY; };
    for (const Case& c : {Case{640, 480, 1.0f, 1.0f}, Case{800, 600, 1.25f, 1.25f}, Case{1024, 768, 1.6f, 1.6f}}) {
        // Each pass starts the overlay again without releasing it first, so a start must also work
        // on top of a running overlay.
        ASSERT_EQ(KovLettraSetTextures(recorder.get(), dd, c.width, c.height), 1);
        EXPECT_NEAR(Lettra.scaleX, c.scaleX, 1e-5);
        EXPECT_NEAR(Lettra.scaleY, c.scaleY, 1e-5);
        EXPECT_EQ(Lettra.ready, 1);
        EXPECT_EQ(Lettra.released, 0);
        EXPECT_EQ(Lettra.hardware, 0);
        EXPECT_EQ(Lettra.blendCapable, 1);
    }
    // After a release every pointer has to be null, because TearDown releases once more and must
    // find nothing left to free.
    KovLettraReleaseTextures();
    EXPECT_EQ(Lettra.ready, 0);
    EXPECT_EQ(Lettra.released, 1);
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(Lettra.texture[slot], nullptr);
        EXPECT_EQ(Lettra.systemCopy[slot], nullptr);
    }
    EXPECT_EQ(Lettra.vertexMemory, nullptr);
}

// Follows texels from record to surface: the upload flips the top four bits and keeps the colour.
// Record 0 stores 0x2FFF at row 5, column 6, and 0x2FFF XOR 0xF000 = 0xDFFF is expected in slot 1
// at the same place, so rows are not flipped either.
TEST_F(OverlayTexturesTest, FrameTexturesHoldTheConvertedTexels) {
    MakeDevice();
    StartOverlay();
    struct Case { int slot, row, column; uint16_t texel; };
    const Case cases[] = {
        {1, 0, 0, 0xF111},  {1, 2, 0, 0xF666},  {1, 15, 0, 0xF888}, {1, 7, 3, 0xF555}, {1, 7, 4, 0xF666},
        {1, 5, 6, 0xDFFF},  {1, 10, 5, 0xE999}, {1, 3, 11, 0xFEEE}, {1, 15, 12, 0xF999},
        {3, 5, 6, 0xFFFF},  {3, 10, 6, 0xFCCC}, {3, 15, 0, 0xF888},
    };
    for (const Case& c : cases) {
        const std::vector<uint16_t> texels = ReadTexels(Lettra.texture[c.slot]);
        // ReadTexels returns an empty vector when the lock fails, so the size has to be asserted
        // before indexing.
        ASSERT_EQ(texels.size(), 256u);
        EXPECT_EQ(texels[c.row * 16 + c.column], c.texel) << "slot " << c.slot << " row " << c.row;
    }
    // Stored 0x2FFF becomes alpha 13 white, stored 0x0FFF opaque white.
    for (uint16_t texel : ReadTexels(Lettra.texture[2])) EXPECT_EQ(texel, 0xDFFF);
    for (uint16_t texel : ReadTexels(Lettra.texture[4])) EXPECT_EQ(texel, 0xFFFF);
    // The system-memory copies stay with their textures.
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(ReadTexels(Lettra.systemCopy[slot]), ReadTexels(Lettra.texture[slot])) << slot;
}

// Compares the first and last rows only. Map row 0 must land in surface row 0 and the row at 255 *
// 256 = 65280 in surface row 255; an upload that flipped the image would swap them.
TEST_F(OverlayTexturesTest, FontTextureRowsAreTheCoverageMapBottomUp) {
    MakeDevice();
    StartOverlay();
    const std::vector<uint16_t> texels = ReadTexels(Lettra.texture[0]);
    ASSERT_EQ(texels.size(), 65536u);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(texels[x], ((fontAlphaMap[x] & 0xF0) << 8) | 0x0FFF) << x;
        EXPECT_EQ(texels[255 * 256 + x], ((fontAlphaMap[65280 + x] & 0xF0) << 8) | 0x0FFF) << x;
    }
}

// The low four bits are dropped, not rounded: 0x2F gives alpha 2 (0x2FFF), where rounding would
// give 3. The colour stays white even at alpha 0, so an empty texel reads 0x0FFF and not 0.
TEST_F(OverlayTexturesTest, CoverageBytesBecomeWhiteWithTheirUpperFourBitsAsAlpha) {
    MakeDevice();
    StartOverlay();
    // A map of our own in slot 0: row 0 counts 0..255, a few chosen bytes elsewhere.
    std::vector<unsigned char> map(65536, 0);
    for (int x = 0; x < 256; ++x) map[x] = static_cast<unsigned char>(x);
    map[256 * 100 + 7] = 0x7F;
    map[256 * 200 + 9] = 0xFF;
    // Lettra holds one reference to each surface, so both are released before the upload puts new
    // pointers in the slot. The new pair then belongs to Lettra and goes with its normal release.
    Lettra.texture[0]->Release();
    Lettra.systemCopy[0]->Release();
    Lettra.texture[0] = Lettra.systemCopy[0] = nullptr;
    ASSERT_EQ(UpLoad4444(0, map.data(), 256, 1), 1);
    const std::vector<uint16_t> texels = ReadTexels(Lettra.texture[0]);
    ASSERT_EQ(texels.size(), 65536u);
    EXPECT_EQ(texels[0], 0x0FFF);
    EXPECT_EQ(texels[0x7F], 0x7FFF);
    EXPECT_EQ(texels[0xFF], 0xFFFF);
    EXPECT_EQ(texels[0x10], 0x1FFF);
    EXPECT_EQ(texels[0x2F], 0x2FFF);
    EXPECT_EQ(texels[256 * 100 + 7], 0x7FFF);
    EXPECT_EQ(texels[256 * 200 + 9], 0xFFFF);
    EXPECT_EQ(texels[256 * 200 + 10], 0x0FFF);
}

// MakeDevice without a kind creates the RGB software device, the case in which the textures must
// not be handed to the texture manager.
TEST_F(OverlayTexturesTest, SoftwareDeviceTexturesLiveInSystemMemoryUnmanaged) {
    MakeDevice();
    StartOverlay();
    for (int slot = 0; slot < 5; ++slot) {
        const DDSURFACEDESC2 desc = DescribeSurface(Lettra.texture[slot]);
        EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_TEXTURE);
        EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
        EXPECT_FALSE(desc.ddsCaps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 16u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRGBAlphaBitMask, 0xF000u);
        EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0x0F00u);
        EXPECT_EQ(desc.dwWidth, slot == 0 ? 256u : 16u);
    }
}

TEST_F(OverlayTexturesTest, HardwareDeviceTexturesAreManaged) {
    for (const GUID* kind : {&IID_IDirect3DHALDevice, &IID_IDirect3DTnLHalDevice}) {
        MakeDevice(640, 480, *kind);
        StartOverlay();
        EXPECT_EQ(Lettra.hardware, 1);
        for (int slot = 0; slot < 5; ++slot) {
            const DDSURFACEDESC2 desc = DescribeSurface(Lettra.texture[slot]);
            EXPECT_TRUE(desc.ddsCaps.dwCaps2 & DDSCAPS2_TEXTUREMANAGE) << slot;
            EXPECT_TRUE(DescribeSurface(Lettra.systemCopy[slot]).ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
        }
        // MakeDevice overwrites recorder, device and target, so each pass takes its own set down
        // first. The order matters: textures, scene and recorder go before the device, and the
        // device before its target, for both final counts to reach 0. The pointers are then
        // cleared so that the fixture does not touch freed objects.
        KovLettraReleaseTextures();
        recorder->EndScene();
        recorder.reset();
        EXPECT_EQ(device->Release(), 0u);
        EXPECT_EQ(target->Release(), 0u);
        device = nullptr;
        target = nullptr;
    }
}

// Each case makes the nth call of one kind fail. CreateSurface runs twice per slot in the order 1,
// 2, 3, 4, 0, so call 6 is the texture of slot 3 and call 9 the system copy of slot 0. Lock and
// Load run once per slot, so their fifth call belongs to slot 0.
TEST_F(OverlayTexturesTest, EachSurfaceFailureLogsItsLineAndLeavesTheOverlayNotReady) {
    MakeDevice();
    // Surface calls in order: per slot 1, 2, 3, 4, 0 a system copy (create,
    // lock, unlock), its texture (create) and the load.
    struct Case { const char* call; int nth; const char* line; int slot; };
    const Case cases[] = {
        {"IDirectDraw7::CreateSurface", 1, "UpLoad4444 : Unable to create surface\n", 1},
        {"IDirectDraw7::CreateSurface", 2, "UpLoad4444 : CreateSurface failed\n", 1},
        {"IDirectDraw7::CreateSurface", 6, "UpLoad4444 : CreateSurface failed\n", 3},
        {"IDirectDraw7::CreateSurface", 9, "UpLoad4444 : Unable to create surface\n", 0},
        {"IDirectDrawSurface7::Lock", 1, "UpLoad4444 : Lock failed\n", 1},
        {"IDirectDrawSurface7::Lock", 5, "UpLoad4444 : Lock failed\n", 0},
        {"IDirect3DDevice7::Load", 1, "UpLoad4444 : Load failed\n", 1},
        {"IDirect3DDevice7::Load", 5, "UpLoad4444 : Load failed\n", 0},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so the text compared is exactly the one line this failure
        // wrote.
        LogCapture log;
        zg::FailCall(c.call, c.nth);
        EXPECT_EQ(KovLettraSetTextures(recorder.get(), dd, 640, 480), 0) << c.call << " " << c.nth;
        zg::ClearFailures();
        EXPECT_EQ(log.Text(), c.line) << c.call << " " << c.nth;
        EXPECT_EQ(Lettra.ready, 0);
        // The failing slot must be empty whichever step failed. After a failed Load both surfaces
        // already exist, so the upload has to give both back.
        EXPECT_EQ(Lettra.texture[c.slot], nullptr);
        EXPECT_EQ(Lettra.systemCopy[c.slot], nullptr);
        // The slots before the failing one stay filled until the release.
        if (c.slot == 0) {
            // Slot 0 is filled last, so a failure there leaves the four frame textures in place.
            for (int slot = 1; slot < 5; ++slot) EXPECT_NE(Lettra.texture[slot], nullptr);
        }
        KovLettraReleaseTextures();
    }
}

// Unlike the other failures, this one writes no line and leaves the system copy in its slot. The
// texture is still null because it is created only after the unlock; the release in TearDown frees
// the copy.
TEST_F(OverlayTexturesTest, FailedUnlockFailsSilentlyAndKeepsTheSystemCopy) {
    MakeDevice();
    LogCapture log;
    zg::FailCall("IDirectDrawSurface7::Unlock", 1);
    EXPECT_EQ(KovLettraSetTextures(recorder.get(), dd, 640, 480), 0);
    EXPECT_EQ(log.Text(), "");
    EXPECT_NE(Lettra.systemCopy[1], nullptr);
    EXPECT_EQ(Lettra.texture[1], nullptr);
    EXPECT_EQ(Lettra.ready, 0);
}

// The second start succeeds here, as the injected failure strikes once. It has to drop the slots 1
// to 4 that the first start left filled.
TEST_F(OverlayTexturesTest, FailedStartAfterAFailedStartReleasesTheHalfBuiltSet) {
    MakeDevice();
    zg::FailCall("IDirectDraw7::CreateSurface", 9);
    EXPECT_EQ(KovLettraSetTextures(recorder.get(), dd, 640, 480), 0);
    IDirectDrawSurface7* kept = Lettra.texture[1];
    ASSERT_NE(kept, nullptr);
    // The extra reference keeps the surface alive through the restart. If the final Release
    // returns 0, ours was the last one and the overlay had let go of its own.
    kept->AddRef();
    EXPECT_EQ(KovLettraSetTextures(recorder.get(), dd, 640, 480), 1);
    EXPECT_EQ(kept->Release(), 0u);
}

// Five slots with a texture and a system copy each make the ten surfaces. The same extra-reference
// check is applied to all of them, this time after a complete start.
TEST_F(OverlayTexturesTest, SecondStartReleasesTheFirstSetOfTenSurfaces) {
    MakeDevice();
    StartOverlay();
    std::vector<IDirectDrawSurface7*> first;
    for (int slot = 0; slot < 5; ++slot) first.push_back(Lettra.texture[slot]), first.push_back(Lettra.systemCopy[slot]);
    for (IDirectDrawSurface7* surface : first) surface->AddRef();
    StartOverlay(800, 600);
    for (IDirectDrawSurface7* surface : first) EXPECT_EQ(surface->Release(), 0u);
    for (int slot = 0; slot < 5; ++slot) EXPECT_NE(Lettra.texture[slot], nullptr);
    EXPECT_EQ(Lettra.ready, 1);
}

// Quad q uses vertices 4q to 4q + 3 as two triangles sharing the edge between its corners 0 and 3.
// The last quad, 4999, starts at vertex 19996 and at index 6 * 4999 = 29994. Its highest vertex,
// 19999, still fits a 16-bit index.
TEST_F(OverlayTexturesTest, QuadIndexListCoversFiveThousandQuads) {
    MakeDevice();
    StartOverlay();
    const uint16_t firstQuad[6] = {0, 1, 3, 3, 2, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Lettra.quadIndices[i], firstQuad[i]);
    const uint16_t lastQuad[6] = {19996, 19997, 19999, 19999, 19998, 19996};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Lettra.quadIndices[29994 + i], lastQuad[i]);
}

}  // namespace
}  // namespace overlaytest

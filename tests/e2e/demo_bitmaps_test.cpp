// The demo's three bitmaps, carried in the program, loaded the way the demo
// loads them: the path and the cube texture as DXT1 (the cube with 2 x 2
// mipmaps), the arrow translucent with black as its key colour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../textures/log_capture.h"
#include "../textures/texture_rig.h"
#include "textures/bmp_texture.h"
#include "textures/formats.h"
#include "textures/texture_flags.h"
#include "textures/upload.h"

namespace {

// Builds the DXT1 request the two opaque tests pass to the loader. With DDPF_FOURCC set the
// four-character code alone names the format: 0x31545844 is stored low byte first as 44 58 54 31,
// the letters D, X, T, 1.
DDPIXELFORMAT Dxt1Format() {
    DDPIXELFORMAT f{};
    f.dwSize = 32;
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = 0x31545844;
    return f;
}

// Counts the mipmap chain by following attached surfaces from the top level down; a texture
// without mipmaps gives 1. The AddRef pairs with the loop's first Release, so the caller's own
// reference survives the walk.
int Levels(IDirectDrawSurface7* texture) {
    int levels = 0;
    IDirectDrawSurface7* level = texture;
    level->AddRef();
    while (level) {
        ++levels;
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
        IDirectDrawSurface7* next = nullptr;
        // Finding no smaller level is the normal end of the chain, and the null pointer stops the
        // loop.
        if (FAILED(level->GetAttachedSurface(&caps, &next))) next = nullptr;
        // GetAttachedSurface returns a reference of its own, so each level is released once the
        // next has been asked for.
        level->Release();
        level = next;
    }
    return levels;
}

DDSURFACEDESC2 Describe(IDirectDrawSurface7* texture) {
    DDSURFACEDESC2 desc{};
    // DirectDraw rejects a description whose dwSize is not filled in.
    desc.dwSize = sizeof(desc);
    texture->GetSurfaceDesc(&desc);
    return desc;
}

class DemoBitmaps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(rig.device, nullptr);
        // A failed assertion here keeps the test body from running without a device or a format
        // list.
        ASSERT_GT(KovTextureListFormats(rig.device), 0);
    }
    TextureRig rig{DeviceKind::Hal};
    LogCapture log;
};

TEST_F(DemoBitmaps, PathLoadsAsOneLevelOfDxt1) {
    DDPIXELFORMAT format = Dxt1Format();
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(KovTextureLoadBMP(rig.directDraw, rig.device, "PATH.BMP", 0, 0, 0, 0, &format, &texture), 1)
        << log.Text();
    DDSURFACEDESC2 desc = Describe(texture);
    EXPECT_EQ(desc.dwWidth, 256u);
    EXPECT_EQ(desc.dwHeight, 256u);
    EXPECT_EQ(desc.ddpfPixelFormat.dwFourCC, 0x31545844u);
    EXPECT_EQ(Levels(texture), 1);
    // DXT1 takes half a byte per texel: 256 * 256 / 2 = 32768 bytes, or 32.0K.
    EXPECT_TRUE(log.Contains("\nKovTextureReadBMP : Loading PATH.BMP(T) (256*256) DXT1 32.0K\n")) << log.Text();
    KovTextureRelease(&texture);
}

TEST_F(DemoBitmaps, GeneratorLoadsAsDxt1WithBoxFilteredMipmaps) {
    DDPIXELFORMAT format = Dxt1Format();
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(KovTextureLoadBMP(rig.directDraw, rig.device, "GENERATOR.BMP", 0, 0, 0, 2, &format, &texture), 1)
        << log.Text();
    // Halving 256 down to 1 gives nine levels: 256, 128, 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(Levels(texture), 9);
    // The smaller levels add about a third to the 32K; with 8 bytes as the least a level can take,
    // the sum is 43704 bytes, or 42.7K.
    EXPECT_TRUE(log.Contains("\nKovTextureReadBMP : Loading GENERATOR.BMP(T) (256*256 M) DXT1 42.7K\n"))
        << log.Text();
    KovTextureRelease(&texture);
}

TEST_F(DemoBitmaps, ArrowIsTransparentWhereItIsBlackAndOpaqueOnTheArrow) {
    DDPIXELFORMAT* translucent = KovTextureBestTranslucentFormat(1);
    ASSERT_NE(translucent, nullptr);
    DDPIXELFORMAT format = *translucent;
    IDirectDrawSurface7* texture = nullptr;
    ASSERT_EQ(KovTextureLoadBMP(rig.directDraw, rig.device, "UPARROW.BMP", 0, 0, 0, KOVTEXTURE_KEYCOLOR, &format,
                                &texture),
              1)
        << log.Text();
    DDSURFACEDESC2 desc = Describe(texture);
    ASSERT_EQ(desc.dwWidth, 128u);
    ASSERT_TRUE(desc.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS);
    DWORD alphaMask = desc.ddpfPixelFormat.dwRGBAlphaBitMask;
    // With a zero mask each alpha comparison below would hold whatever the texels were.
    ASSERT_NE(alphaMask, 0u);

    // Read the texels back through a system-memory copy of the same format.
    DDSURFACEDESC2 copyDesc{};
    copyDesc.dwSize = sizeof(copyDesc);
    copyDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    copyDesc.dwWidth = copyDesc.dwHeight = 128;
    // Sharing the texture's format lets alphaMask apply to the copied texels too.
    copyDesc.ddpfPixelFormat = desc.ddpfPixelFormat;
    copyDesc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* copy = nullptr;
    ASSERT_EQ(rig.directDraw->CreateSurface(&copyDesc, &copy, nullptr), DD_OK);
    ASSERT_EQ(copy->Blt(nullptr, texture, nullptr, 0, nullptr), DD_OK);
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(copy->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    // Rows are lPitch bytes apart, which may exceed the width in bytes. A 16-bit texel fills the
    // low two bytes of value and the rest stay zero. The pointer is good only until Unlock.
    auto texel = [&](int x, int y) {
        const BYTE* row = static_cast<const BYTE*>(locked.lpSurface) + y * locked.lPitch;
        DWORD value = 0;
        std::memcpy(&value, row + x * (locked.ddpfPixelFormat.dwRGBBitCount / 8),
                    locked.ddpfPixelFormat.dwRGBBitCount / 8);
        return value;
    };
    EXPECT_EQ(texel(0, 0) & alphaMask, 0u) << "the black corner is transparent";
    EXPECT_EQ(texel(127, 127) & alphaMask, 0u);
    // Equality with the whole mask demands full alpha, not just some.
    EXPECT_EQ(texel(64, 64) & alphaMask, alphaMask) << "the middle of the arrow is opaque";
    copy->Unlock(nullptr);
    copy->Release();
    EXPECT_TRUE(log.Contains("KovTextureReadBMP : Eliminating 'Color Bleeding'...\n")) << log.Text();
    KovTextureRelease(&texture);
}

}  // namespace

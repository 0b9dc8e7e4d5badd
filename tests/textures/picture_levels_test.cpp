// Pictures as textures: every level's texels packed by the chosen format's
// masks (worked out here from the masks alone), the chain in video memory on
// a hardware device, and levels that do not form a chain refused.
#include "textures/picture_levels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "texture_rig.h"
#include "textures/formats.h"
#include "textures/upload.h"

namespace {

// A level of distinct texels: red from x, green from y, blue from both.
PictureLevel Level(int size, int seed) {
    // Texels are stored row by row. The seed shifts the colours, so a texture whose levels were
    // swapped or repeated would not match. Products wrap at 256: with seed 1, x = 7 gives red 260
    // & 0xFF = 4.
    PictureLevel level{size, {}};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            level.texels.push_back(static_cast<uint32_t>((37 * x + seed) & 0xFF) << 16 |
                                   static_cast<uint32_t>((53 * y + 2 * seed) & 0xFF) << 8 |
                                   static_cast<uint32_t>((11 * x + 29 * y + seed) & 0xFF));
    return level;
}

// An 8-bit channel placed in a mask: its top bits, as many as the mask has.
uint32_t Place(uint32_t channel, DWORD mask) {
    // An absent channel must leave here, because a zero mask has 32 trailing zeros and shifting a
    // 32-bit value by 32 is undefined.
    if (mask == 0) return 0;
    // For mask 0x07E0 there are 6 bits and a shift of 5, so 0x80 becomes 0x20 and then 0x0400. The
    // mask must be one unbroken run of at most 8 bits, or the shift count in the next line turns
    // negative.
    const int bits = std::popcount(mask), shift = std::countr_zero(mask);
    return (channel >> (8 - bits)) << shift;
}

uint32_t Expected(uint32_t rgb, const DDPIXELFORMAT& f) {
    // The mask counts only when the flag is set, since the field may hold leftovers otherwise.
    // Pictures carry no alpha, so a format that has it expects full opacity.
    const DWORD alphaMask = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
    return Place((rgb >> 16) & 0xFF, f.dwRBitMask) | Place((rgb >> 8) & 0xFF, f.dwGBitMask) |
           Place(rgb & 0xFF, f.dwBBitMask) | Place(0xFF, alphaMask);
}

std::vector<uint32_t> Texels(IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    std::vector<uint32_t> out;
    // An empty result can not equal a level's texels, so a failed lock shows up as a failed
    // comparison in the caller.
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return out;
    const DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        for (DWORD x = 0; x < desc.dwWidth; ++x) {
            uint32_t v = 0;
            // Rows are lPitch bytes apart, which may exceed width times texel size. Copying just
            // the texel's bytes into a zeroed value puts them in the low bits on a little-endian
            // machine and leaves the rest 0.
            std::memcpy(&v, static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * bytes, bytes);
            out.push_back(v);
        }
    surface->Unlock(nullptr);
    return out;
}

TEST(PictureTexture, EveryLevelHoldsItsTexelsPackedByTheFormatsMasks) {
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    // Must come before the format is chosen and the texture created, since both depend on the
    // device's list.
    ASSERT_TRUE(KovTextureListFormats(rig.device));
    const DDPIXELFORMAT* format = KovTextureBestOpaqueFormat(0);
    ASSERT_NE(format, nullptr);
    const std::vector<PictureLevel> levels = {Level(8, 1), Level(4, 2), Level(2, 3), Level(1, 4)};
    IDirectDrawSurface7* texture = CreatePictureTexture(rig.directDraw, rig.device, levels);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(DescribeSurface(texture).ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    EXPECT_EQ(CountLevels(texture), 4);
    IDirectDrawSurface7* level = texture;
    // The walk releases each level it leaves, the top one included. This extra reference keeps the
    // texture alive for KovTextureRelease at the end.
    level->AddRef();
    for (const PictureLevel& picture : levels) {
        ASSERT_NE(level, nullptr);
        std::vector<uint32_t> expected;
        for (uint32_t rgb : picture.texels) expected.push_back(Expected(rgb, *format));
        EXPECT_EQ(Texels(level), expected) << "level of " << picture.size;
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
        IDirectDrawSurface7* next = nullptr;
        // The smallest level has nothing attached; the null ends the walk.
        if (level->GetAttachedSurface(&caps, &next) != DD_OK) next = nullptr;
        // The next level was fetched first, with a reference of its own, so the current one can be
        // given back now.
        level->Release();
        level = next;
    }
    // Reached with a level in hand when the texture has more levels than the pictures supplied.
    if (level) level->Release();
    KovTextureRelease(&texture);
}

TEST(PictureTexture, LevelsThatAreNoChainOrNoDirectDrawGiveNoTexture) {
    TextureRig rig(DeviceKind::Hal);
    ASSERT_TRUE(rig.Ready());
    // Formats are listed first, so that a null result below can not come from an empty format
    // list.
    ASSERT_TRUE(KovTextureListFormats(rig.device));
    EXPECT_EQ(CreatePictureTexture(rig.directDraw, rig.device, {}), nullptr);
    // From 4 the next level must be 2, not 1.
    EXPECT_EQ(CreatePictureTexture(rig.directDraw, rig.device, {Level(4, 1), Level(1, 2)}), nullptr);
    // The size fits, but a level of 2 needs 4 texels and has 2, so packing it would read past the
    // end of the vector.
    EXPECT_EQ(CreatePictureTexture(rig.directDraw, rig.device, {Level(4, 1), PictureLevel{2, {1, 2}}}), nullptr);
    EXPECT_EQ(CreatePictureTexture(nullptr, rig.device, {Level(1, 1)}), nullptr);
}

}  // namespace

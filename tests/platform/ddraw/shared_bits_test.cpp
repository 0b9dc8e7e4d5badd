// Load shares the source's pixel blocks with the destination instead of
// copying them; whichever surface is written first (Lock, Blt, GetDC) gets a
// copy of its own, so a write never shows through the other. Also: fresh
// surfaces read as zero, whatever path their memory comes from.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/platform/d3d/d3d_fixture.h"

namespace {

using Surface = zg::ddraw::Surface;

class SharedBitsTest : public zgtest::Direct3DTest {
protected:
    void SetUp() override {
        Direct3DTest::SetUp();
        if (HasFatalFailure()) return;
        target = Make(32, 16, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), D3D_OK);
    }

    // The byte a level holds at an offset after Fill(surface, seed).
    static uint8_t Pattern(int seed, int level, size_t offset) {
        return static_cast<uint8_t>(seed * 31 + level * 7 + offset * 13);
    }

    // Writes the pattern into every level through Lock.
    static void Fill(IDirectDrawSurface7* top, int seed) {
        int level = 0;
        for (Surface* s = Surface::From(top); s; s = s->NextLevel(), ++level) {
            DDSURFACEDESC2 desc{};
            desc.dwSize = sizeof desc;
            ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
            auto* p = static_cast<uint8_t*>(desc.lpSurface);
            for (size_t i = 0; i < s->Bytes(); ++i) p[i] = Pattern(seed, level, i);
            ASSERT_EQ(s->Unlock(nullptr), DD_OK);
        }
    }

    // Whether every level holds the pattern of `seed`, read through Lock.
    static bool Holds(IDirectDrawSurface7* top, int seed) {
        int level = 0;
        for (Surface* s = Surface::From(top); s; s = s->NextLevel(), ++level) {
            DDSURFACEDESC2 desc{};
            desc.dwSize = sizeof desc;
            if (s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return false;
            const auto* p = static_cast<const uint8_t*>(desc.lpSurface);
            bool same = true;
            for (size_t i = 0; i < s->Bytes() && same; ++i) same = p[i] == Pattern(seed, level, i);
            s->Unlock(nullptr);
            if (!same) return false;
        }
        return true;
    }

    static int SharedLevels(IDirectDrawSurface7* a, IDirectDrawSurface7* b) {
        int shared = 0;
        for (Surface *x = Surface::From(a), *y = Surface::From(b); x && y; x = x->NextLevel(), y = y->NextLevel())
            shared += x->SharesBitsWith(*y) ? 1 : 0;
        return shared;
    }

    DWORD FreeTextureMemory() {
        DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, {0}};
        DWORD free = 0;
        EXPECT_EQ(dd->GetAvailableVidMem(&caps, nullptr, &free), DD_OK);
        return free;
    }

    static constexpr DWORD kMip = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;

    // A 64 x 64 DXT1 texture with its 7 levels in system memory, filled with
    // pattern 1, and a video-memory one of the same shape loaded from it.
    void LoadPair(IDirectDrawSurface7** source, IDirectDrawSurface7** texture) {
        *source = Make(64, 64, FourCC(FOURCC_DXT1), kMip | DDSCAPS_SYSTEMMEMORY);
        *texture = Make(64, 64, FourCC(FOURCC_DXT1), kMip | DDSCAPS_VIDEOMEMORY);
        ASSERT_NE(*source, nullptr);
        ASSERT_NE(*texture, nullptr);
        Fill(*source, 1);
        ASSERT_EQ(device->Load(*texture, nullptr, *source, nullptr, 0), D3D_OK);
    }
};

TEST_F(SharedBitsTest, LoadSharesEveryLevelAndAWriteToEitherSideStaysOnThatSide) {
    // 0: write the source after Load; 1: write the texture after Load.
    for (int written = 0; written < 2; ++written) {
        SCOPED_TRACE(written ? "texture written" : "source written");
        IDirectDrawSurface7 *source = nullptr, *texture = nullptr;
        LoadPair(&source, &texture);
        EXPECT_EQ(SharedLevels(source, texture), 7);  // 64, 32, 16, 8, 4, 2, 1
        EXPECT_TRUE(Holds(texture, 1));
        EXPECT_EQ(SharedLevels(source, texture), 7) << "a read-only lock leaves the sharing alone";

        const uint64_t textureId = Surface::From(texture)->ContentId();
        IDirectDrawSurface7* writer = written ? texture : source;
        IDirectDrawSurface7* other = written ? source : texture;
        const uint64_t otherId = Surface::From(other)->ContentId();
        Fill(writer, 2);
        // The surface not written keeps its content and so its content id.
        EXPECT_EQ(Surface::From(other)->ContentId(), otherId);
        if (written) {
            EXPECT_NE(Surface::From(texture)->ContentId(), textureId);
        }
        EXPECT_EQ(SharedLevels(source, texture), 0);
        EXPECT_TRUE(Holds(writer, 2));
        EXPECT_TRUE(Holds(other, 1));
        source->Release();
        texture->Release();
    }
}

TEST_F(SharedBitsTest, ABlitIntoEitherSideCopiesItsBlockFirst) {
    const DDPIXELFORMAT xrgb = Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
    struct Case {
        bool intoTexture;
        DWORD colour;
    };
    for (const Case& c : {Case{false, 0x00123456u}, Case{true, 0x00ABCDEFu}}) {
        SCOPED_TRACE(c.intoTexture ? "into the texture" : "into the source");
        IDirectDrawSurface7* source = Make(8, 8, xrgb, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
        IDirectDrawSurface7* texture = Make(8, 8, xrgb, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(texture, nullptr);
        Fill(source, 3);
        ASSERT_EQ(device->Load(texture, nullptr, source, nullptr, 0), D3D_OK);
        ASSERT_EQ(SharedLevels(source, texture), 1);

        IDirectDrawSurface7* into = c.intoTexture ? texture : source;
        IDirectDrawSurface7* other = c.intoTexture ? source : texture;
        RECT rect{2, 1, 5, 3};  // 3 x 2 pixels
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = c.colour;
        ASSERT_EQ(into->Blt(&rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        EXPECT_EQ(SharedLevels(source, texture), 0);
        EXPECT_TRUE(Holds(other, 3));
        const Surface* s = Surface::From(into);
        int filled = 0, kept = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint32_t v;
                size_t at = static_cast<size_t>(y) * s->Pitch() + static_cast<size_t>(x) * 4;
                std::memcpy(&v, s->ReadBits() + at, 4);
                bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                uint32_t expected = c.colour;
                if (!inside) {
                    expected = 0;
                    for (int b = 3; b >= 0; --b) expected = (expected << 8) | Pattern(3, 0, at + b);
                }
                EXPECT_EQ(v, expected) << x << "," << y;
                (inside ? filled : kept) += v == expected ? 1 : 0;
            }
        EXPECT_EQ(filled, 6);
        EXPECT_EQ(kept, 58);

        // A copying blit from the other side back into it: the other side
        // is only read, and the two hold the same pixels again, each its own.
        ASSERT_EQ(into->Blt(nullptr, other, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        EXPECT_TRUE(Holds(into, 3));
        EXPECT_EQ(SharedLevels(source, texture), 0);
        source->Release();
        texture->Release();
    }
}

TEST_F(SharedBitsTest, GetDcOnASharedSurfaceGivesItItsOwnBlock) {
    const DDPIXELFORMAT xrgb = Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface7* source = Make(8, 8, xrgb, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* texture = Make(8, 8, xrgb, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY);
    Fill(source, 4);
    ASSERT_EQ(device->Load(texture, nullptr, source, nullptr, 0), D3D_OK);
    HDC dc = nullptr;
    ASSERT_EQ(texture->GetDC(&dc), DD_OK);
    EXPECT_EQ(SharedLevels(source, texture), 0);
    ASSERT_EQ(texture->ReleaseDC(dc), DD_OK);
    EXPECT_TRUE(Holds(texture, 4));
    EXPECT_TRUE(Holds(source, 4));
    source->Release();
    texture->Release();
}

TEST_F(SharedBitsTest, ReleasingEitherSideLeavesTheOtherWhole) {
    for (int releasedFirst = 0; releasedFirst < 2; ++releasedFirst) {
        SCOPED_TRACE(releasedFirst ? "texture released first" : "source released first");
        IDirectDrawSurface7 *source = nullptr, *texture = nullptr;
        LoadPair(&source, &texture);
        IDirectDrawSurface7* gone = releasedFirst ? texture : source;
        IDirectDrawSurface7* kept = releasedFirst ? source : texture;
        EXPECT_EQ(gone->Release(), 0u);
        EXPECT_TRUE(Holds(kept, 1));
        // Now alone with the block: written in place, without a copy.
        const uint8_t* before = Surface::From(kept)->ReadBits();
        Fill(kept, 5);
        EXPECT_EQ(Surface::From(kept)->ReadBits(), before);
        EXPECT_TRUE(Holds(kept, 5));
        EXPECT_EQ(kept->Release(), 0u);
    }
}

TEST_F(SharedBitsTest, TheSharedBlockStaysChargedToTheVideoTexture) {
    const DWORD empty = FreeTextureMemory();
    // 64 x 64 DXT1 with its levels: 2048 + 512 + 128 + 32 + 8 + 8 + 8 bytes.
    const DWORD chain = 2744;
    IDirectDrawSurface7 *source = nullptr, *texture = nullptr;
    LoadPair(&source, &texture);
    EXPECT_EQ(FreeTextureMemory(), empty - chain);
    source->Release();
    EXPECT_EQ(FreeTextureMemory(), empty - chain);
    EXPECT_TRUE(Holds(texture, 1));
    texture->Release();
    EXPECT_EQ(FreeTextureMemory(), empty);
}

TEST_F(SharedBitsTest, NewSurfacesReadAsZeroAfterOthersWereWrittenAndFreed) {
    // Sizes below and above the point where blocks come from the system
    // rather than the heap: 64 bytes, 16 KiB, 256 KiB, a 512 KiB DXT1 top.
    struct Case {
        int width, height;
        bool dxt;
    };
    const DDPIXELFORMAT xrgb = Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
    for (const Case& c : {Case{4, 4, false}, Case{64, 64, false}, Case{256, 256, false}, Case{1024, 1024, true}}) {
        SCOPED_TRACE(c.width);
        for (int round = 0; round < 6; ++round) {
            // Large freed blocks are cleared in the background: every other
            // round gives that time to finish, the others take the block
            // back at once, before or while it is cleared.
            if (round % 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            IDirectDrawSurface7* s = Make(c.width, c.height, c.dxt ? FourCC(FOURCC_DXT1) : xrgb,
                                          DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
            ASSERT_NE(s, nullptr);
            const Surface* raw = Surface::From(s);
            const size_t expected = c.dxt ? size_t(c.width / 4) * (c.height / 4) * 8 : size_t(c.width) * c.height * 4;
            ASSERT_EQ(raw->Bytes(), expected);
            size_t nonZero = 0;
            for (size_t i = 0; i < raw->Bytes(); ++i) nonZero += raw->ReadBits()[i] != 0;
            EXPECT_EQ(nonZero, 0u) << "round " << round;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(raw->ReadBits()) % 64, 0u);
            Fill(s, 6);  // dirty memory for the next round to get back
            s->Release();
        }
    }
}

}  // namespace

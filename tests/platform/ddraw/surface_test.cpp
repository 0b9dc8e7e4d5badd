// DirectDraw: drivers, modes, surfaces of every format, complex surfaces and
// their reference counts, locks, blits, flips, loss and video memory.
#include <cstring>
#include <string>
#include <vector>

#include "platform/dxt/dxt.h"
#include "tests/platform/ddraw/ddraw_fixture.h"

namespace {

using zgtest::DirectDrawTest;
using Surface = zg::ddraw::Surface;

// Called back once per driver found; `context` has to be the vector passed to
// DirectDrawEnumerateExA. The prefix records whether a GUID came with the driver, so a test can
// tell the two kinds apart without keeping the GUID pointer. Returning TRUE lets the enumeration
// go on.
BOOL CountDriver(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR) {
    auto* list = static_cast<std::vector<std::string>*>(context);
    list->push_back(std::string(guid ? "guid:" : "null:") + name + ":" + description);
    return TRUE;
}

TEST_F(DirectDrawTest, EnumeratesThePrimaryDriverAndTheSecondaryOnlyWhenAsked) {
    std::vector<std::string> drivers;
    ASSERT_EQ(DirectDrawEnumerateExA(CountDriver, &drivers, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES),
              DD_OK);
    ASSERT_EQ(drivers.size(), 1u);
    // Searching backwards from position 0 can match at the very start or not at all, so this is a
    // starts-with test.
    EXPECT_EQ(drivers[0].rfind("null:", 0), 0u);

    // The same call, made again with the variable set, must now list two drivers, so the setting
    // has to take effect during the run and not just at start-up.
    setenv("ZIGGURAT_SECONDARY", "1", 1);
    drivers.clear();
    DirectDrawEnumerateExA(CountDriver, &drivers, DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES);
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(drivers[1].rfind("guid:", 0), 0u);

    // The secondary is a full-screen-only card without windowed rendering.
    GUID secondary = ZG_GUID_SecondaryDisplayDriver;
    void* object = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(&secondary, &object, IID_IDirectDraw7, nullptr), DD_OK);
    auto* second = static_cast<IDirectDraw7*>(object);
    DDCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(second->GetCaps(&caps, nullptr), DD_OK);
    // This bit separates the two drivers: the primary's caps must have it, as
    // PrimaryDriverCapsAndFaultInjection checks.
    EXPECT_FALSE(caps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    ASSERT_EQ(second->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = 124;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* primary = nullptr;
    // The cooperative level was accepted as DDSCL_NORMAL, so the refusal comes here, when a
    // primary surface is asked for without exclusive mode.
    EXPECT_EQ(second->CreateSurface(&desc, &primary, nullptr), DDERR_NOEXCLUSIVEMODE);
    // Zero shows that the refused CreateSurface left no reference to the driver object behind.
    EXPECT_EQ(second->Release(), 0u);

    unsetenv("ZIGGURAT_SECONDARY");
    GUID zero{};
    // The GUID that worked above is refused once the variable is gone, so creation follows the
    // same switch as enumeration.
    EXPECT_EQ(DirectDrawCreateEx(&secondary, &object, IID_IDirectDraw7, nullptr), DDERR_INVALIDPARAMS);
    // A zeroed GUID passed by pointer is still accepted at this point, which shows that a non-null
    // GUID pointer alone does not cause the refusal above.
    ASSERT_EQ(DirectDrawCreateEx(&zero, &object, IID_IDirectDraw7, nullptr), DD_OK);
    static_cast<IDirectDraw7*>(object)->Release();
}

TEST_F(DirectDrawTest, PrimaryDriverCapsAndFaultInjection) {
    DDCAPS hw{}, hel{};
    hw.dwSize = hel.dwSize = sizeof(DDCAPS);
    ASSERT_EQ(dd->GetCaps(&hw, &hel), DD_OK);
    EXPECT_TRUE(hw.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
    EXPECT_TRUE(hw.dwCaps2 & DDCAPS2_FLIPNOVSYNC);
    EXPECT_EQ(hw.dwVidMemTotal, kBudget);
    // The identical GetCaps call has just succeeded, so a failure after this can only come from
    // the injection. The string has to name the call in the form the implementation uses.
    zg::FailCall("IDirectDraw7::GetCaps");
    EXPECT_TRUE(FAILED(dd->GetCaps(&hw, &hel)));
    zg::FailCall("DirectDrawCreateEx");
    void* object = nullptr;
    EXPECT_TRUE(FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr)));
    // A failed creation must leave the caller's pointer null.
    EXPECT_EQ(object, nullptr);
}

// Copies the whole description into the vector behind `context`, so the results outlast the
// callback. DDENUMRET_OK asks for the next mode.
HRESULT CollectMode(LPDDSURFACEDESC2 desc, LPVOID context) {
    static_cast<std::vector<DDSURFACEDESC2>*>(context)->push_back(*desc);
    return DDENUMRET_OK;
}

TEST_F(DirectDrawTest, DisplayModesComeAtSixteenAndThirtyTwoBits) {
    std::vector<DDSURFACEDESC2> modes;
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &modes, CollectMode), DD_OK);
    ASSERT_FALSE(modes.empty());
    int sixteen = 0, thirtyTwo = 0;
    for (const auto& m : modes) {
        DWORD bpp = m.ddpfPixelFormat.dwRGBBitCount;
        sixteen += bpp == 16;
        thirtyTwo += bpp == 32;
        // Rows of a mode have no padding: 640 pixels at 16 bits give 640 * 16 / 8 = 1280 bytes.
        EXPECT_EQ(m.lPitch, static_cast<LONG>(m.dwWidth * bpp / 8));
    }
    // Equal counts, and a sum that matches the list's size, together rule out any third depth.
    EXPECT_EQ(sixteen, thirtyTwo);
    EXPECT_EQ(sixteen + thirtyTwo, static_cast<int>(modes.size()));
}

// Goes through the refusals in order: first no exclusive mode, then exclusive mode with a size
// that does not exist, then a valid mode. Each step changes one thing, so each error code has one
// cause.
TEST_F(DirectDrawTest, SetDisplayModeNeedsExclusiveModeAndTellsTheWindow) {
    Windowed();
    EXPECT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // Differs from the accepted mode below by one pixel of width, so the size is what gets
    // refused.
    EXPECT_EQ(dd->SetDisplayMode(641, 480, 16, 0, 0), DDERR_INVALIDMODE);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    // Asks the backend and not the DirectDraw object, to prove that the mode change reached the
    // desktop.
    zg::DisplayMode now = zg::CurrentBackend().DesktopMode();
    EXPECT_EQ(now.width, 640);
    EXPECT_EQ(now.bpp, 16);
    DDSURFACEDESC2 mode{};
    mode.dwSize = sizeof mode;
    ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
    // Red in the top five bits means the 16-bit mode is 565; with 1555 the mask would be 0x7C00.
    EXPECT_EQ(mode.ddpfPixelFormat.dwRBitMask, 0xF800u);
    // Back to a window: the desktop mode returns.
    Windowed();
    EXPECT_EQ(zg::CurrentBackend().DesktopMode().width, 1024);
}

// Exactly one of `pitch` and `linearSize` is non-zero in a case. The test chooses its branch by
// `pitch`, so a compressed format must leave it 0.
struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    int width, height;
    size_t pitch;       // 0 for compressed
    size_t linearSize;  // compressed only
};

// Any flag other than DDPF_PALETTEINDEXED8 gives 4 bits per pixel.
DDPIXELFORMAT Palette(DWORD flag) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB | flag;
    f.dwRGBBitCount = flag == DDPF_PALETTEINDEXED8 ? 8 : 4;
    return f;
}

// `bits` is the size of the whole pixel, alpha included: A4L4 passes 8 with the masks 0x0F and
// 0xF0. A zero alpha mask also leaves out DDPF_ALPHAPIXELS. These fields share their storage with
// the RGB ones in DDPIXELFORMAT, so the flags decide how the masks are read.
DDPIXELFORMAT Luminance(DWORD bits, DWORD l, DWORD a) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_LUMINANCE | (a ? DDPF_ALPHAPIXELS : 0);
    f.dwLuminanceBitCount = bits;
    f.dwLuminanceBitMask = l;
    f.dwLuminanceAlphaBitMask = a;
    return f;
}

// As with Luminance, `bits` counts the whole pixel and a zero `l` drops the luminance flag. For
// L6V5U5 that is 16 bits, split 5, 5 and 6 by the masks 0x001F, 0x03E0 and 0xFC00.
DDPIXELFORMAT Bump(DWORD bits, DWORD du, DWORD dv, DWORD l) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_BUMPDUDV | (l ? DDPF_BUMPLUMINANCE : 0);
    f.dwBumpBitCount = bits;
    f.dwBumpDuBitMask = du;
    f.dwBumpDvBitMask = dv;
    f.dwBumpLuminanceBitMask = l;
    return f;
}

TEST_F(DirectDrawTest, EveryTextureFormatLocksWithItsPitchOrLinearSize) {
    // Expected pitches are the row's bytes rounded up to a multiple of 4. RGB888 at width 5 is 15
    // bytes, so 16; PAL4 at width 9 is 36 bits, so 5 bytes, then 8. Compressed sizes count whole 4
    // x 4 blocks: DXT1 at 10 x 6 takes 3 x 2 blocks of 8 bytes, and DXT5 at 1 x 1 still takes one
    // block of 16.
    const FormatCase cases[] = {
        {"RGB332", Rgb(8, 0, 0xE0, 0x1C, 0x03), 5, 3, 8, 0},
        {"RGB565", Rgb(16, 0, 0xF800, 0x07E0, 0x1F), 5, 3, 12, 0},
        {"ARGB1555", Rgb(16, 0x8000, 0x7C00, 0x3E0, 0x1F), 6, 2, 12, 0},
        {"RGB888", Rgb(24, 0, 0xFF0000, 0xFF00, 0xFF), 5, 2, 16, 0},
        {"ARGB8888", Rgb(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF), 7, 2, 28, 0},
        {"0888", FourCC(FOURCC_0888), 3, 3, 12, 0},
        {"PAL4", Palette(DDPF_PALETTEINDEXED4), 9, 2, 8, 0},
        {"PAL8", Palette(DDPF_PALETTEINDEXED8), 9, 2, 12, 0},
        {"L8", Luminance(8, 0xFF, 0), 3, 3, 4, 0},
        {"A4L4", Luminance(8, 0x0F, 0xF0), 4, 1, 4, 0},
        {"A8L8", Luminance(16, 0x00FF, 0xFF00), 3, 1, 8, 0},
        {"V8U8", Bump(16, 0x00FF, 0xFF00, 0), 3, 1, 8, 0},
        {"L6V5U5", Bump(16, 0x001F, 0x03E0, 0xFC00), 2, 2, 4, 0},
        {"X8L8V8U8", Bump(24, 0xFF, 0xFF00, 0xFF0000), 3, 1, 12, 0},
        {"YUY2", FourCC(FOURCC_YUY2), 5, 2, 12, 0},
        {"UYVY", FourCC(FOURCC_UYVY), 4, 2, 8, 0},
        {"DXT1", FourCC(FOURCC_DXT1), 10, 6, 0, 3 * 2 * 8},
        {"DXT3", FourCC(FOURCC_DXT3), 4, 4, 0, 16},
        {"DXT5", FourCC(FOURCC_DXT5), 1, 1, 0, 16},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr;
        IDirectDrawSurface7* s = Make(c.width, c.height, c.format, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, &hr);
        ASSERT_EQ(hr, DD_OK);
        DDSURFACEDESC2 desc{};
        // The size is given as this literal here and as sizeof desc in other tests, so Lock has to
        // take both.
        desc.dwSize = 124;
        ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        ASSERT_NE(desc.lpSurface, nullptr);
        if (c.pitch) {
            EXPECT_TRUE(desc.dwFlags & DDSD_PITCH);
            EXPECT_EQ(static_cast<size_t>(desc.lPitch), c.pitch);
            std::memset(desc.lpSurface, 0xAB, c.pitch * c.height);  // all of it is writable (ASan)
        } else {
            EXPECT_TRUE(desc.dwFlags & DDSD_LINEARSIZE);
            EXPECT_EQ(desc.dwLinearSize, c.linearSize);
            std::memset(desc.lpSurface, 0xAB, c.linearSize);
        }
        // The first lock is still held. DDLOCK_WAIT is left out because it asks for retries while
        // the surface is busy, and this test wants the error at once.
        EXPECT_EQ(s->Lock(nullptr, &desc, 0, nullptr), DDERR_SURFACEBUSY);
        EXPECT_EQ(s->Unlock(nullptr), DD_OK);
        // One Unlock ends the lock, and the refused second Lock did not add to it.
        EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
        EXPECT_EQ(s->Release(), 0u);
    }
}

TEST_F(DirectDrawTest, BadFormatsAreRefused) {
    HRESULT hr;
    // The red mask 0xF800 lies wholly inside the green mask 0xFFE0.
    EXPECT_EQ(Make(4, 4, Rgb(16, 0, 0xF800, 0xFFE0, 0x1F), DDSCAPS_TEXTURE, &hr), nullptr);  // overlapping masks
    EXPECT_EQ(hr, DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(Make(4, 4, FourCC(MAKEFOURCC('A', 'B', 'C', 'D')), DDSCAPS_TEXTURE, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_INVALIDPIXELFORMAT);
    // A valid 565 colour format, refused because a depth buffer was asked for.
    EXPECT_EQ(Make(4, 4, Rgb(16, 0, 0xF800, 0x7E0, 0x1F), DDSCAPS_ZBUFFER, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_INVALIDPIXELFORMAT);
    // The format is valid here, so the zero width is what fails, and with a different error code
    // from the cases above.
    EXPECT_EQ(Make(0, 4, Rgb(16, 0, 0xF800, 0x7E0, 0x1F), 0, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_INVALIDPARAMS);
}

TEST_F(DirectDrawTest, ZBuffersOfEveryDepth) {
    const DDPIXELFORMAT formats[] = {Z(16, 0xFFFF), Z(24, 0xFFFFFF), Z(32, 0xFFFFFF00, 8, 0xFF), Z(32, 0xFFFFFFFF)};
    // Depth rows are padded to 4 bytes as well. At width 3, 16 bits give 6 bytes, so 8; 24 bits
    // give 9, so 12; 32 bits give 12 as they are. The third format has its 8 stencil bits inside
    // the 32, so its pitch is the same as plain 32-bit depth.
    const LONG pitches[] = {8, 12, 12, 12};
    for (int i = 0; i < 4; ++i) {
        HRESULT hr;
        IDirectDrawSurface7* z = Make(3, 2, formats[i], DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, &hr);
        ASSERT_EQ(hr, DD_OK);
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(z->GetSurfaceDesc(&desc), DD_OK);
        EXPECT_EQ(desc.lPitch, pitches[i]);
        EXPECT_TRUE(desc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
        z->Release();
    }
}

// Walks a mip chain with GetAttachedSurface, as the texture reader does.
std::vector<std::pair<DWORD, DWORD>> Levels(IDirectDrawSurface7* top, DWORD caps2 = 0) {
    std::vector<std::pair<DWORD, DWORD>> sizes;
    IDirectDrawSurface7* level = top;
    // The loop releases each level it leaves, the top one included. This extra reference pays for
    // that, so the caller's own count is unchanged on return.
    level->AddRef();
    while (level) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = 124;
        level->GetSurfaceDesc(&desc);
        sizes.push_back({desc.dwWidth, desc.dwHeight});
        // For a cube map `caps2` names the face whose chain to follow; plain textures pass 0.
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, caps2, 0, {0}};
        IDirectDrawSurface7* next = nullptr;
        // The result is not checked: `next` stays null when there is no smaller level, and that
        // ends the loop.
        level->GetAttachedSurface(&caps, &next);
        // Must come after the next level has been fetched through this one.
        level->Release();
        level = next;
    }
    return sizes;
}

TEST_F(DirectDrawTest, MipChainsGoDownToOneByOne) {
    IDirectDrawSurface7* t = Make(256, 64, Rgb(16, 0, 0xF800, 0x7E0, 0x1F),
                                  DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(t, nullptr);
    auto sizes = Levels(t);
    // A side that reaches 1 stays there while the other goes on halving: 256 x 64, 128 x 32, 64 x
    // 16, 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1.
    ASSERT_EQ(sizes.size(), 9u);
    EXPECT_EQ(sizes[7], std::make_pair(DWORD{2}, DWORD{1}));
    EXPECT_EQ(sizes[8], std::make_pair(DWORD{1}, DWORD{1}));
    DDSURFACEDESC2 desc{};
    desc.dwSize = 124;
    t->GetSurfaceDesc(&desc);
    // No level count was passed to Make, so the surface worked out the full chain by itself.
    EXPECT_EQ(desc.dwMipMapCount, 9u);
    EXPECT_EQ(t->Release(), 0u);

    // An explicit count; the wall textures' 1024 x 1024 DXT1 with 11 levels.
    t = Make(1024, 1024, FourCC(FOURCC_DXT1), DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, nullptr, 0, 11);
    ASSERT_NE(t, nullptr);
    size_t total = 0;
    for (Surface* s = Surface::From(t); s; s = s->NextLevel()) total += s->Bytes();
    // The top level is 256 x 256 blocks of 8 bytes, 524288. Each level down to 4 x 4 is a quarter
    // of the one before, ending at 8 bytes, and the 2 x 2 and 1 x 1 levels still take one whole
    // block of 8 each.
    EXPECT_EQ(total, 699064u);
    // The whole chain is charged, byte for byte. The exact match also needs the earlier texture,
    // and anything else in video memory, to be gone.
    EXPECT_EQ(zg::ddraw::DriverVideoMemory(0).Used(), 699064u);
    EXPECT_EQ(t->Release(), 0u);
    HRESULT hr;
    // 8 x 8 has just four levels (8, 4, 2, 1), so a request for five is refused and not cut down.
    EXPECT_EQ(Make(8, 8, FourCC(FOURCC_DXT1), DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, &hr, 0, 5), nullptr);
    EXPECT_EQ(hr, DDERR_INVALIDPARAMS);
}

TEST_F(DirectDrawTest, CubeMapsHaveSixFacesEachWithItsChain) {
    IDirectDrawSurface7* cube =
        Make(16, 16, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, nullptr,
             DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    ASSERT_NE(cube, nullptr);
    DDSCAPS2 rootCaps{};
    cube->GetCaps(&rootCaps);
    // The root surface is itself the positive X face, which is why the loop below starts at
    // negative X.
    EXPECT_TRUE(rootCaps.dwCaps2 & DDSCAPS2_CUBEMAP_POSITIVEX);
    EXPECT_EQ(Levels(cube, DDSCAPS2_CUBEMAP_POSITIVEX).size(), 5u);
    // The face flags are neighbouring bits, so shifting left by one visits the five other faces in
    // turn.
    for (DWORD face = DDSCAPS2_CUBEMAP_NEGATIVEX; face <= DDSCAPS2_CUBEMAP_NEGATIVEZ; face <<= 1) {
        DDSCAPS2 caps{0, DDSCAPS2_CUBEMAP | face, 0, {0}};
        IDirectDrawSurface7* f = nullptr;
        ASSERT_EQ(cube->GetAttachedSurface(&caps, &f), DD_OK);
        // Five levels: 16, 8, 4, 2, 1. Levels gives back the references it takes, so the count
        // checked next is not disturbed.
        EXPECT_EQ(Levels(f, face).size(), 5u);
        EXPECT_EQ(f->Release(), 0u);  // implicit members stay with their root
    }
    EXPECT_EQ(cube->Release(), 0u);
}

TEST_F(DirectDrawTest, AttachmentsHoldReferencesUntilDetached) {
    Windowed();
    IDirectDrawSurface7* target = Make(32, 16, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7* z = Make(32, 16, Z(16, 0xFFFF), DDSCAPS_ZBUFFER);
    IDirectDrawSurface7* small = Make(16, 16, Z(16, 0xFFFF), DDSCAPS_ZBUFFER);
    ASSERT_TRUE(target && z && small);
    // Same format and height as `z` but half the target's width, so the size is the reason for the
    // refusal.
    EXPECT_EQ(target->AddAttachedSurface(small), DDERR_CANNOTATTACHSURFACE);
    ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
    EXPECT_EQ(target->AddAttachedSurface(z), DDERR_SURFACEALREADYATTACHED);
    EXPECT_EQ(z->AddRef(), 3u);  // ours, the attachment's, this one
    z->Release();
    DDSCAPS2 caps{DDSCAPS_ZBUFFER, 0, 0, {0}};
    IDirectDrawSurface7* found = nullptr;
    ASSERT_EQ(target->GetAttachedSurface(&caps, &found), DD_OK);
    EXPECT_EQ(found, z);
    // GetAttachedSurface added a reference. Giving it back leaves two: ours and the attachment's.
    EXPECT_EQ(found->Release(), 2u);
    ASSERT_EQ(target->DeleteAttachedSurface(0, z), DD_OK);
    EXPECT_EQ(target->DeleteAttachedSurface(0, z), DDERR_SURFACENOTATTACHED);
    EXPECT_EQ(target->GetAttachedSurface(&caps, &found), DDERR_NOTFOUND);
    // Detaching dropped the attachment's reference, so ours was the last.
    EXPECT_EQ(z->Release(), 0u);
    // Releasing a surface also releases what is attached to it.
    z = Make(32, 16, Z(16, 0xFFFF), DDSCAPS_ZBUFFER);
    target->AddAttachedSurface(z);
    // One reference remains, held by the target, and it goes when the target does. `z` must not be
    // used after the next line.
    EXPECT_EQ(z->Release(), 1u);
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(small->Release(), 0u);
}

TEST_F(DirectDrawTest, FlipExchangesBuffersWithoutCopying) {
    FullScreen();
    DDSURFACEDESC2 desc{};
    desc.dwSize = 124;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 2;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    IDirectDrawSurface7* front = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &front, nullptr), DD_OK);
    // The front and two back buffers at 640 x 480 with 4 bytes a pixel: 3686400 bytes in all,
    // charged to video memory.
    EXPECT_EQ(zg::ddraw::DriverVideoMemory(0).Used(), 3u * 640 * 480 * 4);
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, {0}};
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    // Draws through `back`, whose pointer stays the same across flips while the memory behind it
    // changes, so each call fills a different buffer.
    auto fill = [&](uint32_t value) {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = value;
        ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    };
    auto first = [](IDirectDrawSurface7* s) { return *reinterpret_cast<uint32_t*>(Surface::From(s)->Bits()); };
    // Remembers the memory that the front surface starts with, which is what FlipToGDISurface must
    // bring back.
    const uint8_t* gdiBuffer = Surface::From(front)->Bits();
    fill(1);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT | DDFLIP_NOVSYNC), DD_OK);
    EXPECT_EQ(first(front), 1u);
    fill(2);
    front->Flip(nullptr, DDFLIP_WAIT | DDFLIP_NOVSYNC);
    fill(3);
    front->Flip(nullptr, DDFLIP_WAIT | DDFLIP_NOVSYNC);
    EXPECT_EQ(first(front), 3u);
    // Call the buffers A, B, C with A in front at first. 1 goes into B, 2 into C and 3 into A,
    // with a flip after each. Now A is in front again and B, holding 1, is next in line.
    EXPECT_EQ(first(back), 1u);  // triple buffering: the frame before the last one shown
    // A chain can be flipped through its front surface; the attached back buffer refuses.
    EXPECT_EQ(back->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
    // Three flips of three buffers have put the first one back in front. This fourth flip moves it
    // away, or FlipToGDISurface would have nothing to do.
    front->Flip(nullptr, DDFLIP_NOVSYNC);
    EXPECT_NE(Surface::From(front)->Bits(), gdiBuffer);
    ASSERT_EQ(dd->FlipToGDISurface(), DD_OK);
    EXPECT_EQ(Surface::From(front)->Bits(), gdiBuffer);  // the buffer GDI draws into is shown
    back->Release();
    EXPECT_EQ(front->Release(), 0u);
}

TEST_F(DirectDrawTest, VideoSurfacesAreLostWhenFullScreenLosesFocus) {
    FullScreen();
    IDirectDrawSurface7* video = Make(8, 8, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
    IDirectDrawSurface7* system = Make(8, 8, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    ASSERT_TRUE(video && system);
    EXPECT_EQ(video->IsLost(), DD_OK);
    // Stands in for the user switching away. It affects the video-memory surface but not the
    // system-memory one.
    zg::win::SetAppActive(false);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    DDSURFACEDESC2 desc{};
    desc.dwSize = 124;
    // DDLOCK_WAIT does not wait for a lost surface; the error comes back.
    EXPECT_EQ(video->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(dd->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    // A surface can't be restored while the application is inactive.
    EXPECT_TRUE(FAILED(video->Restore()));
    zg::win::SetAppActive(true);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);  // until restored
    // Getting the focus back does not bring the surface back by itself; Restore has to be called
    // once the application is active again.
    ASSERT_EQ(video->Restore(), DD_OK);
    EXPECT_EQ(video->IsLost(), DD_OK);
    EXPECT_EQ(dd->TestCooperativeLevel(), DD_OK);
    // A mode change loses them too.
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 16, 0, 0), DD_OK);
    // The surface had just been restored and the application is active, so the mode change alone
    // explains this loss.
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    video->Release();
    system->Release();
}

TEST_F(DirectDrawTest, VideoMemoryIsAccountedAndRunsOut) {
    // Room for one 100 x 100 surface at 32 bits (40000 bytes) but not for two.
    zg::ddraw::SetVideoMemoryBudget(70000);
    DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, {0}};
    DWORD total = 0, free = 0;
    // Total and free are asked for in separate calls, to show that either pointer may be null.
    ASSERT_EQ(dd->GetAvailableVidMem(&caps, &total, nullptr), DD_OK);
    ASSERT_EQ(dd->GetAvailableVidMem(&caps, nullptr, &free), DD_OK);
    EXPECT_EQ(total, 70000u);
    EXPECT_EQ(free, 70000u);
    HRESULT hr;
    IDirectDrawSurface7* a = Make(100, 100, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &hr);
    ASSERT_EQ(hr, DD_OK);
    dd->GetAvailableVidMem(&caps, nullptr, &free);
    // 70000 - 40000 = 30000, too little for the second surface, which also needs 40000.
    EXPECT_EQ(free, 30000u);
    EXPECT_EQ(Make(100, 100, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_OUTOFVIDEOMEMORY);
    // Without a memory request it falls back to system memory.
    IDirectDrawSurface7* b = Make(100, 100, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE, &hr);
    ASSERT_EQ(hr, DD_OK);
    DDSCAPS2 bCaps{};
    b->GetCaps(&bCaps);
    // The caps report where the surface really went, although the request named no kind of memory.
    EXPECT_TRUE(bCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
    a->Release();
    b->Release();
    dd->GetAvailableVidMem(&caps, nullptr, &free);
    // Just the 40000 bytes of `a` come back; `b` was never charged.
    EXPECT_EQ(free, 70000u);
    zg::FailCall("IDirectDraw7::CreateSurface(OutOfVideoMemory)");
    // 4 x 4 at 32 bits needs 64 bytes and 70000 are free, so the error comes from the injected
    // failure.
    EXPECT_EQ(Make(4, 4, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), 0, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_OUTOFVIDEOMEMORY);
}

// --- Blt ---

class BltTest : public DirectDrawTest {
protected:
    // A system-memory surface whose texels are the given values.
    IDirectDrawSurface7* With(int w, int h, const DDPIXELFORMAT& f, const std::vector<uint32_t>& pixels) {
        IDirectDrawSurface7* s = Make(w, h, f, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        EXPECT_NE(s, nullptr);
        Surface* raw = Surface::From(s);
        // Whole bytes per pixel, so this works for 8, 16, 24 and 32 bits but not for 4. The low
        // bytes of each value are copied, and rows are placed by the surface's pitch, so padding
        // is skipped. `pixels` must hold w * h values, row by row.
        int bytes = static_cast<int>(f.dwRGBBitCount / 8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(raw->Bits() + y * raw->Pitch() + x * bytes, &pixels[y * w + x], bytes);
        return s;
    }
    // The counterpart of With: reads one texel straight from memory, without a lock.
    static uint32_t At(IDirectDrawSurface7* s, int x, int y) {
        Surface* raw = Surface::From(s);
        int bytes = raw->Info().bitsPerPixel / 8;
        // Must start at zero, since formats below 32 bits fill just the low bytes.
        uint32_t v = 0;
        std::memcpy(&v, raw->Bits() + y * raw->Pitch() + x * bytes, bytes);
        return v;
    }
};

TEST_F(BltTest, ConvertsBetweenLayouts) {
    DDPIXELFORMAT argb = Rgb(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    // The first texel has alpha 0x80, red 0xFF, green 0x80 and blue 0x40. In 565 these become 31,
    // 32 and 8: 0xF800 + 0x0400 + 0x0008 = 0xFC08. In 1555 alpha keeps its top bit, 1, and green
    // becomes 16, which gives 0xFE08.
    IDirectDrawSurface7* src = With(2, 1, argb, {0x80FF8040u, 0xFF0000FFu});
    struct {
        DDPIXELFORMAT format;
        uint32_t first, second;
    } cases[] = {
        {Rgb(16, 0, 0xF800, 0x7E0, 0x1F), 0xFC08, 0x001F},             // truncated channels
        {Rgb(16, 0xF000, 0xF00, 0xF0, 0xF), 0x8F84, 0xF00F},            // 4444 keeps alpha
        {Rgb(16, 0x8000, 0x7C00, 0x3E0, 0x1F), 0xFE08, 0x801F},         // 1555
        {Rgb(24, 0, 0xFF0000, 0xFF00, 0xFF), 0xFF8040, 0x0000FF},
    };
    for (const auto& c : cases) {
        IDirectDrawSurface7* dst = Make(2, 1, c.format, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        ASSERT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        EXPECT_EQ(At(dst, 0, 0), c.first);
        EXPECT_EQ(At(dst, 1, 0), c.second);
        // and back: 5 and 6 bits replicate into 8
        IDirectDrawSurface7* back = Make(2, 1, argb, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        ASSERT_EQ(back->Blt(nullptr, dst, nullptr, DDBLT_WAIT, nullptr), DD_OK);
        if (c.format.dwRGBBitCount == 16 && c.format.dwRBitMask == 0xF800) {
            // Green 32 of 6 bits becomes (32 << 2) | (32 >> 4) = 0x82, and blue 8 of 5 bits
            // becomes (8 << 3) | (8 >> 2) = 0x42. The 565 source has no alpha, so it reads as
            // 0xFF.
            EXPECT_EQ(At(back, 0, 0), 0xFFFF8242u);
        }
        back->Release();
        dst->Release();
    }
    src->Release();
}

TEST_F(BltTest, StretchesByPointSampling) {
    DDPIXELFORMAT f = Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface7* src = With(4, 2, f, {1, 2, 3, 4, 5, 6, 7, 8});
    IDirectDrawSurface7* half = Make(2, 1, f, DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(half->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(At(half, 0, 0), 1u);  // the top-left texel of each 2x2
    EXPECT_EQ(At(half, 1, 0), 3u);
    IDirectDrawSurface7* twice = Make(8, 4, f, DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(twice->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Texel (3, 3) of the doubled picture comes from (1, 1) of the source, the second value of its
    // second row.
    EXPECT_EQ(At(twice, 3, 3), 6u);
    EXPECT_EQ(At(twice, 7, 0), 4u);
    RECT outside{6, 0, 10, 2};
    // The right edge, 10, is past the width of 8. The rectangle is refused and not clipped.
    EXPECT_EQ(twice->Blt(&outside, src, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    RECT part{1, 0, 3, 2};
    RECT at{0, 0, 2, 2};
    ASSERT_EQ(twice->Blt(&at, src, &part, DDBLT_WAIT, nullptr), DD_OK);
    // The part covers source columns 1 and 2 and is copied 1:1, so (0, 1) takes source texel (1,
    // 1), which is 6. Before this blit it held 1 from the stretch above.
    EXPECT_EQ(At(twice, 0, 1), 6u);
    src->Release();
    half->Release();
    twice->Release();
}

TEST_F(BltTest, DxtRoundTripKeepsBlockColours) {
    DDPIXELFORMAT argb = Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
    std::vector<uint32_t> texels(8 * 4);
    // Columns 0 to 3 are red and 4 to 7 blue, so each 4 x 4 block has one colour. Full and empty
    // channels pass through DXT1's 565 colours without loss, which is why exact equality can be
    // asked for below.
    for (int i = 0; i < 32; ++i) texels[i] = (i % 8) < 4 ? 0xFF0000u : 0x0000FFu;  // two flat blocks
    IDirectDrawSurface7* src = With(8, 4, argb, texels);
    IDirectDrawSurface7* dxt = Make(8, 4, FourCC(FOURCC_DXT1), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(dxt->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    IDirectDrawSurface7* back = Make(8, 4, argb, DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(back->Blt(nullptr, dxt, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(At(back, x, y) & 0xFFFFFF, texels[y * 8 + x]) << x << "," << y;
    // Premultiplied colour cannot become straight colour again.
    IDirectDrawSurface7* dxt2 = Make(8, 4, FourCC(FOURCC_DXT2), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* withAlpha = Make(8, 4, Rgb(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_SYSTEMMEMORY);
    EXPECT_EQ(withAlpha->Blt(nullptr, dxt2, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPARAMS);
    // Without an alpha channel in the destination the same DXT2 source is accepted.
    EXPECT_EQ(back->Blt(nullptr, dxt2, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    for (auto* s : {src, dxt, back, dxt2, withAlpha}) s->Release();
}

TEST_F(BltTest, WindowedPrimaryClipsToTheClientArea) {
    Windowed();
    DDSURFACEDESC2 desc{};
    desc.dwSize = 124;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
    EXPECT_EQ(zg::ddraw::DriverVideoMemory(0).Used(), 0u);  // the desktop's own memory
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    // The visible area now follows the window; no clip rectangles are given by hand.
    ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    EXPECT_EQ(clipper->Release(), 1u);  // the primary holds it

    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    DDPIXELFORMAT f = Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
    // Ten columns wider than the client area, so the blit has something to clip.
    IDirectDrawSurface7* back = Make(client.right + 10, client.bottom, f, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x123456;
    back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
    // In screen coordinates, because the primary covers the desktop. It is as large as `back`, so
    // nothing is stretched and the last ten columns fall outside the client area.
    RECT dest{origin.x, origin.y, origin.x + client.right + 10, origin.y + client.bottom};
    ASSERT_EQ(primary->Blt(&dest, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(At(primary, origin.x, origin.y), 0x123456u);
    EXPECT_EQ(At(primary, origin.x + client.right - 1, origin.y), 0x123456u);
    EXPECT_EQ(At(primary, origin.x + client.right, origin.y), 0u);  // outside the window: untouched
    EXPECT_EQ(primary->GetBltStatus(DDGBS_ISBLTDONE), DD_OK);
    back->Release();
    EXPECT_EQ(primary->Release(), 0u);
}

TEST_F(BltTest, PalettesAndDeviceContexts) {
    PALETTEENTRY entries[256] = {};
    entries[3] = {10, 20, 30, 0};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
    IDirectDrawSurface7* indexed = Make(2, 1, Palette(DDPF_PALETTEINDEXED8), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    IDirectDrawSurface7* plain = Make(2, 1, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_SYSTEMMEMORY);
    // An RGB surface has no use for a palette and refuses it.
    EXPECT_EQ(plain->SetPalette(palette), DDERR_NOTPALETTIZED);
    ASSERT_EQ(indexed->SetPalette(palette), DD_OK);
    Surface::From(indexed)->Bits()[1] = 3;
    ASSERT_EQ(plain->Blt(nullptr, indexed, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Index 3 looks up the entry 10, 20, 30, which is 0x0A, 0x14, 0x1E.
    EXPECT_EQ(At(plain, 1, 0), 0x0A141Eu);
    IDirectDrawPalette* got = nullptr;
    ASSERT_EQ(indexed->GetPalette(&got), DD_OK);
    EXPECT_EQ(got, palette);
    // Two references remain: the one from CreatePalette and the one held by the surface.
    EXPECT_EQ(got->Release(), 2u);
    // Must come before the palette's last Release: the surface gives up its reference here, so the
    // count can then reach 0.
    EXPECT_EQ(indexed->Release(), 0u);
    EXPECT_EQ(palette->Release(), 0u);

    HDC dc = nullptr;
    ASSERT_EQ(plain->GetDC(&dc), DD_OK);
    ASSERT_NE(dc, nullptr);
    DDSURFACEDESC2 desc{};
    desc.dwSize = 124;
    EXPECT_EQ(plain->Lock(nullptr, &desc, 0, nullptr), DDERR_SURFACEBUSY);  // lent to GDI
    EXPECT_EQ(plain->ReleaseDC(dc), DD_OK);
    IDirectDrawSurface7* dxt = Make(4, 4, FourCC(FOURCC_DXT1), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    // GDI cannot draw into compressed blocks, so no device context is given.
    EXPECT_EQ(dxt->GetDC(&dc), DDERR_CANTCREATEDC);
    dxt->Release();
    plain->Release();
}

}  // namespace

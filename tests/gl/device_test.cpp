// The OpenGL renderer behind the hardware devices: which device draws with
// which renderer, the target's memory seen through Lock and GetDC between
// frames drawn on the GPU, texture loads uploaded compressed, and the device
// tests' draws rendered by both renderers and compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/gdi.h"
#include "platform/gl/gl_renderer.h"
#include "tests/gl/cross_check.h"
#include "tests/platform/d3d/d3d_fixture.h"

namespace {

// The flags must describe ScreenVertex field for field: four floats of position with rhw, a
// colour, one pair of texture coordinates, 28 bytes in all. Direct3D reads the vertices by this
// code, so a change to one needs the same change to the other.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

// The corners come in strip order (top left, top right, bottom left, bottom right), so four
// vertices make two triangles. An rhw of 1 means no perspective, and the default z of 0.5 passes
// the depth test against a buffer cleared to 1.0.
std::vector<ScreenVertex> Quad(float x0, float y0, float x1, float y1, DWORD diffuse, float z = 0.5f, float u1 = 1,
                               float v1 = 1) {
    return {{x0, y0, z, 1, diffuse, 0, 0}, {x1, y0, z, 1, diffuse, u1, 0}, {x0, y1, z, 1, diffuse, 0, v1},
            {x1, y1, z, 1, diffuse, u1, v1}};
}

class HardwareDeviceTest : public zgtest::Direct3DTest {
protected:
    // The skip returns before the base set-up runs, so d3d stays null; TearDown relies on that to
    // tell a skipped test from one that ran.
    void SetUp() override {
        std::string why;
        if (!zg::gl::ContextAvailable(&why)) GTEST_SKIP() << "no OpenGL context: " << why;
        Direct3DTest::SetUp();
    }
    // Textures go before the base class takes down the objects they came from. Clearing the
    // variable keeps one test's renderer choice from reaching the next.
    void TearDown() override {
        for (IDirectDrawSurface7* t : textures) t->Release();
        textures.clear();
        if (!d3d) return;  // skipped
        Direct3DTest::TearDown();
        unsetenv("ZIGGURAT_RENDERER");
    }

    // PixelAt steps four bytes per pixel, so the target has to stay a 32-bit format.
    static DDPIXELFORMAT Xrgb32() { return Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF); }

    // A video-memory target with a 16-bit Z buffer and a device of the kind
    // given, drawing with the renderer ZIGGURAT_RENDERER names.
    void MakeDevice(REFCLSID kind, const char* renderer, int w = 64, int h = 48) {
        // The choice has to be in the environment before CreateDevice. Unsetting matters as much
        // as setting: a null row that follows a "gl" row would otherwise inherit "gl".
        if (renderer)
            setenv("ZIGGURAT_RENDERER", renderer, 1);
        else
            unsetenv("ZIGGURAT_RENDERER");
        // Picture() reads the target by these, so they must follow the size of the current one.
        width = w;
        height = h;
        target = Make(w, h, Xrgb32(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
        ASSERT_NE(target, nullptr);
        zBuffer = Make(w, h, Z(16, 0xFFFF), DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY);
        ASSERT_NE(zBuffer, nullptr);
        // Direct3D 7 wants the Z buffer attached before the device is made. The attachment holds
        // its own reference, which is why the tests detach zBuffer as well as releasing it.
        ASSERT_EQ(target->AddAttachedSurface(zBuffer), DD_OK);
        ASSERT_EQ(d3d->CreateDevice(kind, target, &device), D3D_OK);
        // With culling off, a quad draws whichever way its corners wind.
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), D3D_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), D3D_OK);
    }

    const char* RendererName() { return zg::d3d::Device::From(device)->RendererName(); }

    // Call it between BeginScene and EndScene. The const_cast is there because DrawPrimitive takes
    // a non-const pointer, though it only reads the vertices.
    void Draw(const std::vector<ScreenVertex>& quad) {
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kScreenFvf, const_cast<ScreenVertex*>(quad.data()),
                                        static_cast<DWORD>(quad.size()), 0),
                  D3D_OK);
    }

    // Each call locks the whole target, so it also tests that a drawn frame reaches the surface's
    // memory. Rows are found by lPitch, which may be larger than width * 4, and the unused top
    // byte is masked off so that results compare as RRGGBB.
    uint32_t PixelAt(int x, int y) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof desc;
        EXPECT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        uint32_t p;
        std::memcpy(&p, static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 4, 4);
        EXPECT_EQ(target->Unlock(nullptr), DD_OK);
        return p & 0xFFFFFF;
    }

    // Pixels are stored row by row, the order Compare walks in. At 160 x 120 this makes 19200 Lock
    // and Unlock pairs, so keep targets small.
    zg::gltest::Picture Picture() {
        zg::gltest::Picture p;
        p.width = static_cast<uint32_t>(width);
        p.height = static_cast<uint32_t>(height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) p.pixels.push_back(PixelAt(x, y));
        return p;
    }

    // A w x h DXT1 texture with a full mip chain, loaded from a system-memory
    // copy with Load (as the texture toolkit uploads): every level one block
    // colour, red ends for level 0, green for 1, blue for the rest.
    IDirectDrawSurface7* LoadedDxtTexture(int size) {
        DDPIXELFORMAT dxt = FourCC(FOURCC_DXT1);
        DWORD caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        IDirectDrawSurface7* source = Make(size, size, dxt, caps | DDSCAPS_SYSTEMMEMORY);
        IDirectDrawSurface7* dest = Make(size, size, dxt, caps | DDSCAPS_VIDEOMEMORY);
        EXPECT_NE(source, nullptr);
        EXPECT_NE(dest, nullptr);
        if (!source || !dest) return nullptr;
        // Pure red, green and blue in 5-6-5 form, the form in which DXT1 stores its end colours.
        const uint16_t colours[3] = {0xF800, 0x07E0, 0x001F};
        zg::ddraw::Surface* level = zg::ddraw::Surface::From(source);
        for (int l = 0; level; ++l, level = level->NextLevel()) {
            DDSURFACEDESC2 desc{};
            desc.dwSize = sizeof desc;
            EXPECT_EQ(level->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
            // Levels 0 and 1 get their own colour and every later one index 2, so the colour drawn
            // tells which level was sampled.
            uint16_t c = colours[l < 2 ? l : 2];
            // Both end colours are the same, low byte first, and all sixteen texel indices are 0,
            // which picks the first end. Red 0xF800 gives the bytes 00 F8 00 F8 and four zeros: a
            // solid, opaque 4 x 4 block.
            uint8_t block[8] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                                static_cast<uint8_t>(c >> 8), 0, 0, 0, 0};
            // A 16 x 16 level has 4 x 4 blocks of 8 bytes, 128 bytes in all; levels of 4 x 4 and
            // below still take one whole block.
            for (DWORD i = 0; i + 8 <= desc.dwLinearSize; i += 8)
                std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + i, block, 8);
            level->Unlock(nullptr);
        }
        // Null point and rectangle load the whole texture with its levels. The source can be
        // released straight after, as the test draws with dest alone.
        EXPECT_EQ(device->Load(dest, nullptr, source, nullptr, 0), D3D_OK);
        source->Release();
        // The fixture owns the returned texture; a caller must not release it on its own without
        // also taking it out of this list.
        textures.push_back(dest);
        return dest;
    }

    std::vector<IDirectDrawSurface7*> textures;
    int width = 0, height = 0;
};

TEST_F(HardwareDeviceTest, TheHardwareDevicesDrawWithOpenGLOnAGpuUnlessToldOtherwise) {
    struct Row {
        const GUID* kind;
        const char* setting;
        const char* expected;
    };
    // Unset, OpenGL only where it draws on a GPU: a context that draws on the
    // processor is slower there than the rasterizer.
    std::string renderer = zg::gl::ContextDescription();
    // These are the names of Mesa's renderers that run on the processor, looked for in the
    // context's description, so the expected default follows the machine the test runs on.
    bool onProcessor = renderer.find("llvmpipe") != std::string::npos ||
                       renderer.find("softpipe") != std::string::npos || renderer.find("swrast") != std::string::npos;
    const char* byDefault = onProcessor ? "software" : "gl";
    // An explicit setting beats the default for the HAL device, while the RGB device is expected
    // to stay with the rasterizer even when "gl" is asked for.
    const Row rows[] = {{&IID_IDirect3DHALDevice, nullptr, byDefault},
                        {&IID_IDirect3DTnLHalDevice, nullptr, byDefault},
                        {&IID_IDirect3DHALDevice, "gl", "gl"},
                        {&IID_IDirect3DHALDevice, "software", "software"},
                        {&IID_IDirect3DRGBDevice, "gl", "software"},
                        {&IID_IDirect3DRGBDevice, nullptr, "software"}};
    for (const Row& row : rows) {
        MakeDevice(*row.kind, row.setting);
        EXPECT_STREQ(RendererName(), row.expected) << (row.setting ? row.setting : "(unset)");
        // The device goes first, then the Z buffer is detached and released, then the target. The
        // pointers are nulled so that neither the next MakeDevice nor TearDown meets a stale one.
        device->Release();
        device = nullptr;
        target->DeleteAttachedSurface(0, zBuffer);
        zBuffer->Release();
        zBuffer = nullptr;
        target->Release();
        target = nullptr;
    }
}

TEST_F(HardwareDeviceTest, LockSeesTheFrameAndWhatLockWroteStaysUnderTheNextFrame) {
    MakeDevice(IID_IDirect3DHALDevice, "gl");
    ASSERT_STREQ(RendererName(), "gl");
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000080u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    Draw(Quad(0, 0, 16, 16, 0xFFFF0000u));
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(PixelAt(4, 4), 0xFF0000u);
    EXPECT_EQ(PixelAt(40, 30), 0x000080u);

    // Written through Lock between frames: a green pixel.
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(target->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t green = 0x00FF00;
    std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + 30 * desc.lPitch + 40 * 4, &green, 4);
    ASSERT_EQ(target->Unlock(nullptr), DD_OK);
    // And GDI text on the target's device context.
    HDC dc = nullptr;
    ASSERT_EQ(target->GetDC(&dc), DD_OK);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, 20, 2, "Hi", 2);
    ASSERT_EQ(target->ReleaseDC(dc), DD_OK);
    // The pixel may be paper or ink depending on the font, so its value is read now and only
    // compared after the next frame.
    uint32_t paper = PixelAt(20, 2);

    // A second frame draws elsewhere, without clearing.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // This quad covers x 0 to 7 and y 32 to 39, clear of the red quad, the green pixel and the
    // text pixel, so all three must survive. Nothing was drawn there before, so its depth is still
    // the cleared 1.0 and the quad passes.
    Draw(Quad(0, 32, 8, 40, 0xFF0000FFu));
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(PixelAt(40, 30), 0x00FF00u);
    EXPECT_EQ(PixelAt(20, 2), paper);
    EXPECT_EQ(PixelAt(4, 35), 0x0000FFu);
    EXPECT_EQ(PixelAt(4, 4), 0xFF0000u);
}

TEST_F(HardwareDeviceTest, TexturesLoadedOnTheGpuDrawTheirLevels) {
    MakeDevice(IID_IDirect3DHALDevice, "gl");
    IDirectDrawSurface7* texture = LoadedDxtTexture(16);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    // Without a mip filter only level 0 would be sampled; the point filter picks one whole level
    // and so keeps the colours unmixed.
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // 16 texels over 16 pixels: level 0 (red); over 8 pixels: level 1
    // (green); over 2 pixels: level 3 (blue).
    Draw(Quad(0, 0, 16, 16, 0xFFFFFFFFu));
    // The level is log2 of texels per pixel: 16 / 8 = 2 gives level 1, and 16 / 2 = 8 below gives
    // level 3. White vertices leave the texture's colour unchanged.
    Draw(Quad(20, 0, 28, 8, 0xFFFFFFFFu));
    Draw(Quad(32, 0, 34, 2, 0xFFFFFFFFu));
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(PixelAt(8, 8), 0xFF0000u);
    EXPECT_EQ(PixelAt(24, 4), 0x00FF00u);
    EXPECT_EQ(PixelAt(33, 1), 0x0000FFu);
    // Unbinds the texture so that the device drops its reference before TearDown releases the
    // texture.
    device->SetTexture(0, nullptr);
}

// The draws of the device tests, by both renderers.
void DrawDeviceScene(IDirect3DDevice7* device, IDirectDrawSurface7* texture, int w, int h) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // A receding textured floor, Gouraud-shaded.
    std::vector<ScreenVertex> floor = {{fw * 0.4f, fh * 0.3f, 0.9f, 0.2f, 0xFFFFFFFFu, 0, 0},
                                       {fw * 0.6f, fh * 0.3f, 0.9f, 0.2f, 0xFFFFFF80u, 4, 0},
                                       {0, fh, 0.1f, 1.0f, 0xFF80FFFFu, 0, 8},
                                       {fw, fh, 0.1f, 1.0f, 0xFFFFFFFFu, 4, 8}};
    // The far edge has rhw 0.2 (w = 5) and the near edge 1.0, so texture and colour need
    // perspective correction. At 160 pixels wide with a 32-texel texture, the far edge squeezes
    // 128 texels into 32 pixels and reaches the smaller levels, while coordinates above 1 exercise
    // wrapping.
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kScreenFvf, floor.data(), 4, 0);
    // A translucent untextured quad crossing it in depth.
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    std::vector<ScreenVertex> pane = {{fw * 0.1f, fh * 0.1f, 0.05f, 1, 0x80FF8000u, 0, 0},
                                      {fw * 0.7f, fh * 0.2f, 0.05f, 1, 0x40FF8000u, 0, 0},
                                      {fw * 0.2f, fh * 0.9f, 0.95f, 1, 0xC00080FFu, 0, 0},
                                      {fw * 0.8f, fh * 0.8f, 0.95f, 1, 0xFF0080FFu, 0, 0}};
    // The pane's depth runs from 0.05 at the top to 0.95 at the bottom, against the floor's 0.9 to
    // 0.1, so the two cross and the depth test cuts the pane along a line. Alpha differs at each
    // corner, so blending varies over the pane too.
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kScreenFvf, pane.data(), 4, 0);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->EndScene();
}

TEST_F(HardwareDeviceTest, BothRenderersAgreeOnTheDeviceDraws) {
    zg::gltest::Picture pictures[2];
    const char* renderers[2] = {"software", "gl"};
    for (int i = 0; i < 2; ++i) {
        // Both passes use the HAL device and differ only in the renderer setting, so a difference
        // in the pictures comes from the renderer.
        MakeDevice(IID_IDirect3DHALDevice, renderers[i], 160, 120);
        ASSERT_STREQ(RendererName(), renderers[i]);
        IDirectDrawSurface7* texture = LoadedDxtTexture(32);
        ASSERT_NE(texture, nullptr);
        DrawDeviceScene(device, texture, width, height);
        // The picture is copied out here because the target is released before the next pass.
        pictures[i] = Picture();
        device->SetTexture(0, nullptr);
        device->Release();
        device = nullptr;
        // These textures belong to this pass's device; clearing the list keeps TearDown from
        // releasing them a second time.
        for (IDirectDrawSurface7* t : textures) t->Release();
        textures.clear();
        target->DeleteAttachedSurface(0, zBuffer);
        zBuffer->Release();
        zBuffer = nullptr;
        target->Release();
        target = nullptr;
    }
    zg::gltest::Agreement a = zg::gltest::Compare(pictures[0], pictures[1]);
    bool ok = a.psnr >= zg::gltest::kMinPsnr && a.farShare <= zg::gltest::kMaxFarShare;
    // Picture files are written only on failure, and the path of the difference image goes into
    // the message.
    std::string where = ok ? "" : zg::gltest::WriteDifference("device_draws", pictures[0], pictures[1]);
    EXPECT_TRUE(ok) << "PSNR " << a.psnr << " dB, " << a.farShare * 100 << " % far; " << where;
}

}  // namespace

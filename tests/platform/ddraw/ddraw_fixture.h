// A headless platform with a window and a DirectDraw object, for the
// DirectDraw and Direct3D tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/ddraw/display.h"
#include "platform/ddraw/surface.h"
#include "platform/faults.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "platform/win32/input_internal.h"

namespace zgtest {

// Builds a fresh environment for each test and takes it down again. SetUp fixes the environment
// variables, starts the platform, makes the window and then the DirectDraw object; TearDown undoes
// this in reverse and checks that no video memory is still in use. Between the two, a test picks a
// cooperative level and creates surfaces from the pixel format helpers, sharing the one window and
// object held in the fixture.
inline LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

class DirectDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        setenv("ZIGGURAT_CLOCK_STEP_MS", "10", 1);
        setenv("ZIGGURAT_SCREEN", "1024x768x32", 1);
        // Environment variables last for the whole process, so a value from the shell or an
        // earlier test would otherwise carry over. This has to come before PlatformStart.
        unsetenv("ZIGGURAT_INPUT");
        unsetenv("ZIGGURAT_SECONDARY");
        unsetenv("ZIGGURAT_REFDEVICE");
        ASSERT_TRUE(zg::PlatformStart());
        zg::ClearFailures();
        zg::ddraw::SetVideoMemoryBudget(kBudget);
        WNDCLASSA wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "DDrawTestClass";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "DDrawTestClass", "Test", 0x80ce0000u, 100, 100, 648, 507, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        zg::win::SetAppActive(true);
        void* object = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
        dd = static_cast<IDirectDraw7*>(object);
    }

    // Runs even when an ASSERT ended SetUp early, so dd may still be null here. A test must have
    // released its video-memory surfaces by now, or the usage check fails.
    void TearDown() override {
        if (dd) {
            dd->SetCooperativeLevel(window, DDSCL_NORMAL);
            EXPECT_EQ(dd->Release(), 0u);
        }
        EXPECT_EQ(zg::ddraw::DriverVideoMemory(0).Used(), 0u) << "video memory leaked";
        zg::ClearFailures();
        zg::PlatformStop();
    }

    void Windowed() { ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK); }
    // The exclusive level comes first because DirectDraw ties mode changes to it. A failed ASSERT
    // leaves only this helper, not the calling test.
    void FullScreen(int w = 640, int h = 480, int bpp = 32) {
        ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(w, h, bpp, 0, 0), DD_OK);
    }

    static DDPIXELFORMAT Rgb(DWORD bits, DWORD a, DWORD r, DWORD g, DWORD b) {
        DDPIXELFORMAT f{};
        f.dwSize = sizeof f;
        // A zero alpha mask also drops the alpha flag: Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF)
        // describes 32-bit pixels whose top byte carries no alpha.
        f.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
        f.dwRGBBitCount = bits;
        f.dwRGBAlphaBitMask = a;
        f.dwRBitMask = r;
        f.dwGBitMask = g;
        f.dwBBitMask = b;
        return f;
    }
    static DDPIXELFORMAT FourCC(DWORD code) {
        DDPIXELFORMAT f{};
        f.dwSize = sizeof f;
        f.dwFlags = DDPF_FOURCC;
        f.dwFourCC = code;
        // This code alone also gets a bit count and colour masks; for others, such as DXT1, those
        // fields stay zero.
        if (code == FOURCC_0888) {
            f.dwRGBBitCount = 24;
            f.dwRBitMask = 0xFF0000;
            f.dwGBitMask = 0xFF00;
            f.dwBBitMask = 0xFF;
        }
        return f;
    }
    static DDPIXELFORMAT Z(DWORD bits, DWORD zMask, DWORD stencilBits = 0, DWORD stencilMask = 0) {
        DDPIXELFORMAT f{};
        f.dwSize = sizeof f;
        // Z(16, 0xFFFF) leaves stencilBits at 0 and so describes a depth-only buffer.
        f.dwFlags = DDPF_ZBUFFER | (stencilBits ? DDPF_STENCILBUFFER : 0);
        f.dwZBufferBitDepth = bits;
        f.dwStencilBitDepth = stencilBits;
        f.dwZBitMask = zMask;
        f.dwStencilBitMask = stencilMask;
        return f;
    }

    // A surface of the given size, format and caps (null on failure, with hr).
    IDirectDrawSurface7* Make(int w, int h, const DDPIXELFORMAT& format, DWORD caps, HRESULT* result = nullptr,
                              DWORD caps2 = 0, DWORD mipCount = 0) {
        DDSURFACEDESC2 desc{};
        desc.dwSize = 124;
        // A mipCount of 0 means the level count is left unspecified, not that zero levels are
        // requested.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (mipCount ? DDSD_MIPMAPCOUNT : 0);
        desc.dwWidth = w;
        desc.dwHeight = h;
        desc.dwMipMapCount = mipCount;
        desc.ddpfPixelFormat = format;
        desc.ddsCaps.dwCaps = caps;
        desc.ddsCaps.dwCaps2 = caps2;
        IDirectDrawSurface7* s = nullptr;
        HRESULT hr = dd->CreateSurface(&desc, &s, nullptr);
        if (result) *result = hr;
        return s;
    }

    static constexpr uint64_t kBudget = 64ull * 1024 * 1024;
    HWND window = nullptr;
    IDirectDraw7* dd = nullptr;
};

}  // namespace zgtest

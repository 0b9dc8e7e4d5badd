// A surface of pixels in memory for the shell's tests: it answers what the
// capture and the lost-surface check ask of a surface, at any depth and
// pitch, and can be told to fail or to be lost.
#pragma once

#include <cstring>
#include <vector>

#include "platform/ddraw.h"

// A surface of pixels in memory that answers what the capture asks of it.
struct MemorySurface : IDirectDrawSurface7 {
    DWORD width, height, bpp;
    // Bytes from one row to the next, which may be more than the pixels of a row need.
    LONG pitch;
    DWORD rMask, gMask, bMask;
    std::vector<unsigned char> pixels;
    // Each switch makes the call it is named after return an error, so a test can reach one
    // failure path at a time.
    bool failDesc = false, failLock = false, failUnlock = false;
    bool locked = false;
    bool lost = false, failRestore = false;
    // Counts attempts, including those that fail.
    int restores = 0;

    // A 4x4 surface at 32 bits has a pitch of 4 * 32 / 8 = 16 bytes and a buffer of 64; extraPitch
    // adds unused bytes to every row. The 0xEE fill makes bytes that no test wrote recognisable.
    // The pitch member must stay declared before pixels, whose size is computed from it.
    MemorySurface(DWORD w, DWORD h, DWORD depth, DWORD r, DWORD g, DWORD b, LONG extraPitch = 0)
        : width(w), height(h), bpp(depth), pitch((LONG)(w * depth / 8) + extraPitch), rMask(r), gMask(g), bMask(b),
          pixels((size_t)pitch * h, 0xEE) {}

    // Steps two bytes per pixel whatever bpp says, so it suits 16-bit surfaces.
    void Set16(DWORD x, DWORD y, WORD p) { std::memcpy(&pixels[y * pitch + x * 2], &p, 2); }
    // Copies the bytes in memory order from the given pixel on. At 24 bits with a pitch of 12,
    // pixel (1, 2) starts at 2 * 12 + 3 = 27. The caller must keep the bytes inside the buffer.
    void SetBytes(DWORD x, DWORD y, std::vector<unsigned char> bytes) {
        std::memcpy(&pixels[y * pitch + x * (bpp / 8)], bytes.data(), bytes.size());
    }

    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override {
        if (failDesc) return DDERR_GENERIC;
        desc->dwWidth = width;
        desc->dwHeight = height;
        desc->lPitch = pitch;
        desc->ddpfPixelFormat.dwRGBBitCount = bpp;
        desc->ddpfPixelFormat.dwRBitMask = rMask;
        desc->ddpfPixelFormat.dwGBitMask = gMask;
        desc->ddpfPixelFormat.dwBBitMask = bMask;
        return DD_OK;
    }
    // Ignores the rectangle and hands out the whole buffer, which stays owned by this object. A
    // refused lock returns before the description or the locked flag changes.
    HRESULT Lock(LPRECT, LPDDSURFACEDESC2 desc, DWORD, HANDLE) override {
        if (failLock) return DDERR_SURFACEBUSY;
        GetSurfaceDesc(desc);
        desc->lpSurface = pixels.data();
        locked = true;
        return DD_OK;
    }
    HRESULT Unlock(LPRECT) override {
        // Cleared even when the call is told to fail, so the flag shows that Unlock was reached,
        // not that it succeeded.
        locked = false;
        return failUnlock ? DDERR_NOTLOCKED : DD_OK;
    }

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    // The count is fixed and nothing is deleted here, so a surface can live on the stack of a
    // test.
    ULONG Release() override { return 1; }
    // Operations the double does not support answer with an error, so a caller that starts to
    // depend on one does not mistake it for success.
    HRESULT AddAttachedSurface(IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT Blt(LPRECT, IDirectDrawSurface7*, LPRECT, DWORD, LPDDBLTFX) override { return E_NOTIMPL; }
    HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface7*, LPRECT, DWORD) override { return E_NOTIMPL; }
    HRESULT DeleteAttachedSurface(DWORD, IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    HRESULT Flip(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetAttachedSurface(LPDDSCAPS2, IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT GetBltStatus(DWORD) override { return DD_OK; }
    HRESULT GetCaps(LPDDSCAPS2) override { return E_NOTIMPL; }
    HRESULT GetClipper(IDirectDrawClipper**) override { return E_NOTIMPL; }
    HRESULT GetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT GetDC(HDC*) override { return E_NOTIMPL; }
    HRESULT GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT GetPalette(IDirectDrawPalette**) override { return E_NOTIMPL; }
    HRESULT GetPixelFormat(LPDDPIXELFORMAT) override { return E_NOTIMPL; }
    HRESULT GetDDInterface(LPVOID*) override { return E_NOTIMPL; }
    HRESULT IsLost() override { return lost ? DDERR_SURFACELOST : DD_OK; }
    HRESULT ReleaseDC(HDC) override { return E_NOTIMPL; }
    HRESULT Restore() override {
        // Counted before the failure check, so a refused attempt shows up too; the surface then
        // stays lost.
        ++restores;
        if (failRestore) return DDERR_GENERIC;
        lost = false;
        return DD_OK;
    }
    HRESULT SetClipper(IDirectDrawClipper*) override { return E_NOTIMPL; }
    HRESULT SetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT SetPalette(IDirectDrawPalette*) override { return E_NOTIMPL; }
};


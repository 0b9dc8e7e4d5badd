// A surface in plain memory for the tests of the toolkit and the shell and
// for bench_fourier: a mipmap chain of RGB levels (or one level) with Lock,
// Unlock, GetSurfaceDesc and GetAttachedSurface, reference counts that the
// tests check, and switches that make it fail a call or be lost.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ddraw.h"
#include "testkit/pixel_format.h"

class MemorySurface : public IDirectDrawSurface7 {
public:
    // A chain of levels from width x height down to 1 x 1 (mipmapped) or one
    // level; rows padded to a multiple of 4 bytes, plus extraPitch.
    MemorySurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, bool mipmapped, LONG extraPitch = 0)
        : width_(width), height_(height), format_(format) {
        pitch_ = (LONG)(((width * (format.dwRGBBitCount ? format.dwRGBBitCount : 8) + 7) / 8 + 3) & ~3u) + extraPitch;
        pixels_.assign((size_t)pitch_ * height, 0xCD);
        if (mipmapped && (width > 1 || height > 1))
            next_.reset(new MemorySurface(std::max<DWORD>(width / 2, 1), std::max<DWORD>(height / 2, 1), format, true));
    }
    // One level of the given depth and channel masks.
    MemorySurface(DWORD width, DWORD height, DWORD depth, DWORD r, DWORD g, DWORD b, LONG extraPitch = 0)
        : MemorySurface(width, height, RgbFormat(depth, r, g, b), false, extraPitch) {}

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }  // the test owns the memory

    HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) override {
        if (failDesc) return DDERR_GENERIC;
        desc->dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT | (omitSize ? 0 : DDSD_WIDTH | DDSD_HEIGHT) | DDSD_PITCH;
        desc->dwWidth = width_;
        desc->dwHeight = height_;
        desc->lPitch = pitch_;
        desc->ddpfPixelFormat = format_;
        desc->ddsCaps.dwCaps = DDSCAPS_TEXTURE | (next_ ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
        return DD_OK;
    }
    HRESULT Lock(LPRECT, LPDDSURFACEDESC2 desc, DWORD, HANDLE) override {
        if (failLock) return DDERR_SURFACEBUSY;
        GetSurfaceDesc(desc);
        desc->lpSurface = pixels_.data();
        ++locks;
        locked = true;
        return DD_OK;
    }
    HRESULT Unlock(LPRECT) override {
        ++unlocks;
        locked = false;
        return failUnlock ? DDERR_NOTLOCKED : DD_OK;
    }
    HRESULT GetAttachedSurface(LPDDSCAPS2, IDirectDrawSurface7** out) override {
        if (!next_) return DDERR_NOTFOUND;
        next_->AddRef();
        *out = next_.get();
        return DD_OK;
    }
    HRESULT IsLost() override { return lost ? DDERR_SURFACELOST : DD_OK; }
    HRESULT Restore() override {
        ++restores;
        if (failRestore) return DDERR_GENERIC;
        lost = false;
        return DD_OK;
    }
    HRESULT GetBltStatus(DWORD) override { return DD_OK; }  // nothing is ever on its way

    HRESULT AddAttachedSurface(IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT Blt(LPRECT, IDirectDrawSurface7*, LPRECT, DWORD, LPDDBLTFX) override { return E_NOTIMPL; }
    HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface7*, LPRECT, DWORD) override { return E_NOTIMPL; }
    HRESULT DeleteAttachedSurface(DWORD, IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    HRESULT Flip(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetCaps(LPDDSCAPS2) override { return E_NOTIMPL; }
    HRESULT GetClipper(IDirectDrawClipper**) override { return E_NOTIMPL; }
    HRESULT GetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT GetDC(HDC*) override { return E_NOTIMPL; }
    HRESULT GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    HRESULT GetPalette(IDirectDrawPalette**) override { return E_NOTIMPL; }
    HRESULT GetPixelFormat(LPDDPIXELFORMAT) override { return E_NOTIMPL; }
    HRESULT GetDDInterface(LPVOID*) override { return E_NOTIMPL; }
    HRESULT ReleaseDC(HDC) override { return E_NOTIMPL; }
    HRESULT SetClipper(IDirectDrawClipper*) override { return E_NOTIMPL; }
    HRESULT SetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    HRESULT SetPalette(IDirectDrawPalette*) override { return E_NOTIMPL; }

    MemorySurface* Level(int k) { return k == 0 ? this : next_ ? next_->Level(k - 1) : nullptr; }
    uint32_t Pixel(DWORD x, DWORD y) const {
        int bytes = (int)format_.dwRGBBitCount / 8;
        const BYTE* p = pixels_.data() + (size_t)y * pitch_ + (size_t)x * bytes;
        uint32_t v = 0;
        for (int b = 0; b < bytes; ++b) v |= (uint32_t)p[b] << (8 * b);
        return v;
    }
    // Writes bytes as they stand at texel (x, y).
    void SetBytes(DWORD x, DWORD y, std::vector<unsigned char> bytes) {
        std::memcpy(&pixels_[y * pitch_ + x * (format_.dwRGBBitCount / 8)], bytes.data(), bytes.size());
    }
    void Set16(DWORD x, DWORD y, WORD p) { std::memcpy(&pixels_[y * pitch_ + x * 2], &p, 2); }
    DWORD Width() const { return width_; }
    int References() const { return refs_; }

    bool failDesc = false, failLock = false, failUnlock = false, omitSize = false;
    int locks = 0, unlocks = 0;
    bool locked = false;
    bool lost = false, failRestore = false;
    int restores = 0;

private:
    DWORD width_, height_;
    LONG pitch_;
    DDPIXELFORMAT format_;
    std::vector<BYTE> pixels_;
    std::unique_ptr<MemorySurface> next_;
    int refs_ = 1;
};

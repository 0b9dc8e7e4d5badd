// DirectDraw and a Direct3D device of the platform, made headless, for the
// tests of the upload and the readers. CapsDevice lays a changed description
// over a real device (no mipmapping, square textures only, ...) and passes
// every other call on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/faults.h"

// Builds a headless DirectDraw object, a 64 x 64 render target and a Direct3D device in that
// order, and releases them in reverse. If a step fails, the pointers after it stay null, so a test
// asks Ready before relying on the device. CapsDevice can be laid over the finished device to
// change only what GetCaps reports. The remaining helpers create surfaces, measure and use up
// texture memory, and inspect a mipmap chain.
enum class DeviceKind { Software, Hal, TnLHal };

// Software takes the default branch, the RGB device.
inline const GUID& DeviceGuid(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Hal: return IID_IDirect3DHALDevice;
    case DeviceKind::TnLHal: return IID_IDirect3DTnLHalDevice;
    default: return IID_IDirect3DRGBDevice;
    }
}

// A test puts it in place of the real device where code under test decides by capabilities;
// drawing and state calls still reach the inner device.
class CapsDevice : public IDirect3DDevice7 {
public:
    // The inner device is borrowed without a reference, so it must outlive this object.
    CapsDevice(IDirect3DDevice7* inner, std::function<void(D3DDEVICEDESC7&)> change)
        : inner_(inner), change_(std::move(change)) {}
    // Answered by the inner device, so an interface obtained here does not come from the wrapper.
    HRESULT QueryInterface(REFIID iid, void** out) override { return inner_->QueryInterface(iid, out); }
    // The count is fixed and Release deletes nothing: the object lives as long as its owner's
    // scope, whatever the code under test releases.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetCaps(LPD3DDEVICEDESC7 desc) override {
        HRESULT result = inner_->GetCaps(desc);
        // The change is applied to the freshly filled description on each call, and only on
        // success, when there is something valid to edit.
        if (SUCCEEDED(result)) change_(*desc);
        return result;
    }
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, LPVOID context) override {
        return inner_->EnumTextureFormats(cb, context);
    }
    HRESULT BeginScene() override { return inner_->BeginScene(); }
    HRESULT EndScene() override { return inner_->EndScene(); }
    HRESULT GetDirect3D(IDirect3D7** d) override { return inner_->GetDirect3D(d); }
    HRESULT SetRenderTarget(IDirectDrawSurface7* s, DWORD f) override { return inner_->SetRenderTarget(s, f); }
    HRESULT GetRenderTarget(IDirectDrawSurface7** s) override { return inner_->GetRenderTarget(s); }
    HRESULT Clear(DWORD n, LPD3DRECT r, DWORD f, D3DCOLOR c, D3DVALUE z, DWORD s) override {
        return inner_->Clear(n, r, f, c, z, s);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE t, LPD3DMATRIX m) override { return inner_->SetTransform(t, m); }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE t, LPD3DMATRIX m) override { return inner_->GetTransform(t, m); }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE t, LPD3DMATRIX m) override {
        return inner_->MultiplyTransform(t, m);
    }
    HRESULT SetViewport(LPD3DVIEWPORT7 v) override { return inner_->SetViewport(v); }
    HRESULT GetViewport(LPD3DVIEWPORT7 v) override { return inner_->GetViewport(v); }
    HRESULT SetMaterial(LPD3DMATERIAL7 m) override { return inner_->SetMaterial(m); }
    HRESULT GetMaterial(LPD3DMATERIAL7 m) override { return inner_->GetMaterial(m); }
    HRESULT SetLight(DWORD i, LPD3DLIGHT7 l) override { return inner_->SetLight(i, l); }
    HRESULT GetLight(DWORD i, LPD3DLIGHT7 l) override { return inner_->GetLight(i, l); }
    HRESULT LightEnable(DWORD i, BOOL e) override { return inner_->LightEnable(i, e); }
    HRESULT GetLightEnable(DWORD i, BOOL* e) override { return inner_->GetLightEnable(i, e); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override { return inner_->SetRenderState(s, v); }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, LPDWORD v) override { return inner_->GetRenderState(s, v); }
    HRESULT SetTexture(DWORD s, IDirectDrawSurface7* t) override { return inner_->SetTexture(s, t); }
    HRESULT GetTexture(DWORD s, IDirectDrawSurface7** t) override { return inner_->GetTexture(s, t); }
    HRESULT SetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        return inner_->SetTextureStageState(s, t, v);
    }
    HRESULT GetTextureStageState(DWORD s, D3DTEXTURESTAGESTATETYPE t, LPDWORD v) override {
        return inner_->GetTextureStageState(s, t, v);
    }
    HRESULT ValidateDevice(LPDWORD p) override { return inner_->ValidateDevice(p); }
    HRESULT Load(IDirectDrawSurface7* d, LPPOINT p, IDirectDrawSurface7* s, LPRECT r, DWORD f) override {
        return inner_->Load(d, p, s, r, f);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, DWORD fvf, LPVOID v, DWORD n, DWORD f) override {
        return inner_->DrawPrimitive(t, fvf, v, n, f);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, DWORD fvf, LPVOID v, DWORD n, LPWORD i, DWORD ni,
                                 DWORD f) override {
        return inner_->DrawIndexedPrimitive(t, fvf, v, n, i, ni, f);
    }
    HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE t, IDirect3DVertexBuffer7* b, DWORD s, DWORD n, DWORD f) override {
        return inner_->DrawPrimitiveVB(t, b, s, n, f);
    }

private:
    IDirect3DDevice7* inner_;
    std::function<void(D3DDEVICEDESC7&)> change_;
};

// DirectDraw at the normal cooperative level, a small render target and a
// device of the chosen kind on it.
class TextureRig {
public:
    explicit TextureRig(DeviceKind kind = DeviceKind::Software) {
        // Has to come before DirectDrawCreateEx so that the backend is chosen by it. The variable
        // stays set after the rig is gone.
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        void* object = nullptr;
        if (FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr))) return;
        directDraw = static_cast<IDirectDraw7*>(object);
        directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = 64;
        desc.dwHeight = 64;
        // The target must lie where the device can render: system memory for the software device,
        // video memory for the hardware kinds.
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE |
                              (kind == DeviceKind::Software ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
        if (FAILED(directDraw->CreateSurface(&desc, &target, nullptr))) return;
        if (FAILED(directDraw->QueryInterface(IID_IDirect3D7, &object))) return;
        direct3D = static_cast<IDirect3D7*>(object);
        // On failure device stays null, and that is how Ready learns of it.
        direct3D->CreateDevice(DeviceGuid(kind), target, &device);
    }
    ~TextureRig() {
        // Failures a test asked for are cleared first, so they do not carry over into the next
        // rig.
        zg::ClearFailures();
        if (device) device->Release();
        if (direct3D) direct3D->Release();
        if (target) target->Release();
        if (directDraw) directDraw->Release();
    }
    TextureRig(const TextureRig&) = delete;
    TextureRig& operator=(const TextureRig&) = delete;

    // The device is created last and from the other objects, so it stands for all of them.
    bool Ready() const { return device != nullptr; }
    DWORD FreeTextureMemory() const {
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE;
        // Stays 0 if the query writes nothing, which callers would read as no memory left.
        DWORD free = 0;
        directDraw->GetAvailableVidMem(&caps, nullptr, &free);
        return free;
    }
    // Fills video memory with plain surfaces until exactly `left` bytes of
    // texture memory remain (the budget is the process's, so it is measured
    // rather than set). The caller releases the surfaces returned.
    std::vector<IDirectDrawSurface7*> LeaveFreeMemory(DWORD left) const {
        std::vector<IDirectDrawSurface7*> fillers;
        DDPIXELFORMAT xrgb{};
        xrgb.dwSize = sizeof(xrgb);
        xrgb.dwFlags = DDPF_RGB;
        xrgb.dwRGBBitCount = 32;
        xrgb.dwRBitMask = 0xFF0000;
        xrgb.dwGBitMask = 0xFF00;
        xrgb.dwBBitMask = 0xFF;
        // The bound ends the loop even if the free amount does not fall as expected.
        for (int round = 0; round < 64; ++round) {
            // Measured again each round, so the next filler is sized by what the previous ones
            // really cost.
            const DWORD free = FreeTextureMemory();
            if (free <= left) break;
            const DWORD need = free - left;
            // At 4 bytes a texel a row of 1024 takes 4096 bytes. To use up 10000 bytes, the first
            // filler is 1024 x 2 (8192) and the second 452 x 1 (1808). One filler has at most 1024
            // rows, or 4 MB.
            const DWORD width = need >= 4096 ? 1024 : need / 4;
            const DWORD height = need >= 4096 ? std::min<DWORD>(need / 4096, 1024) : 1;
            // Fewer than four bytes are left over, less than one texel, and cannot be filled.
            if (width == 0) break;
            IDirectDrawSurface7* filler =
                MakeSurface(width, height, xrgb, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
            // Creation failed, so the fillers made so far are returned and more than the wanted
            // amount may remain free.
            if (!filler) break;
            fillers.push_back(filler);
        }
        return fillers;
    }
    // A texture surface of the given format, size and placement.
    IDirectDrawSurface7* MakeSurface(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps,
                                     DWORD caps2 = 0, DWORD mipLevels = 0) const {
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        // The count is declared only when one is given; with 0 the field is not flagged as valid.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (mipLevels ? DDSD_MIPMAPCOUNT : 0);
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.dwMipMapCount = mipLevels;
        desc.ddpfPixelFormat = format;
        desc.ddsCaps.dwCaps = caps;
        desc.ddsCaps.dwCaps2 = caps2;
        IDirectDrawSurface7* surface = nullptr;
        // The caller gets null on failure, otherwise a surface it has to release.
        if (FAILED(directDraw->CreateSurface(&desc, &surface, nullptr))) return nullptr;
        return surface;
    }

    // The rig owns one reference to each of these and gives it back in its destructor, so tests
    // use them without releasing them.
    IDirectDraw7* directDraw = nullptr;
    IDirect3D7* direct3D = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = nullptr;
};

inline DDSURFACEDESC2 DescribeSurface(IDirectDrawSurface7* surface) {
    DDSURFACEDESC2 desc{};
    // The size has to be set before the call, since DirectDraw uses it to recognise the structure.
    desc.dwSize = sizeof(desc);
    surface->GetSurfaceDesc(&desc);
    return desc;
}

// Counts the levels of a chain, following TEXTURE|MIPMAP attachments.
inline int CountLevels(IDirectDrawSurface7* top, DWORD caps2 = 0) {
    int levels = 0;
    IDirectDrawSurface7* level = top;
    // The extra reference lets the loop release every level alike, the caller's own included,
    // without changing the caller's count.
    level->AddRef();
    while (level) {
        ++levels;
        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        caps.dwCaps2 = caps2;
        IDirectDrawSurface7* next = nullptr;
        // A failed search means the end of the chain, so a surface without attachments counts as
        // one level.
        if (FAILED(level->GetAttachedSurface(&caps, &next))) next = nullptr;
        // Released only after the next level is in hand, because the search is made through this
        // one.
        level->Release();
        level = next;
    }
    return levels;
}

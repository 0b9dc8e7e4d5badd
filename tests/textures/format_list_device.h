// A device that offers a chosen list of texture formats and a chosen
// description: the registry tests need lists no real device offers (31
// formats, 1-bit palettes, unknown codes). Every other call fails.
#pragma once

#include <vector>

#include "platform/d3d.h"
#include "testkit/pixel_format.h"

// Stands in for a Direct3D device while code asks which texture formats exist. A test fills the
// public members first, then passes the object on; GetCaps hands out the description and
// EnumTextureFormats feeds the list to the callback in the order it was filled. References are not
// counted, so the test owns the object and must keep it alive as long as the code under test uses
// it. The helpers after the class build the entries for the list.
class FormatListDevice : public IDirect3DDevice7 {
public:
    // Order matters to code that prefers the first of several equal matches. An empty list
    // enumerates nothing and still succeeds.
    std::vector<DDPIXELFORMAT> formats;
    D3DDEVICEDESC7 description{};
    // Makes the enumeration itself fail, which a caller must be able to tell from an empty list.
    bool failEnumeration = false;

    // Clears the output before refusing, as COM requires, so a caller that ignores the result
    // finds null and not a stray pointer.
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    // Does not delete at any count, so the object can live on the stack or inside a fixture.
    ULONG Release() override { return 1; }
    HRESULT GetCaps(LPD3DDEVICEDESC7 desc) override {
        if (!desc) return E_INVALIDARG;
        *desc = description;
        return D3D_OK;
    }
    // The loop variable is a copy, so a callback that writes through its pointer can not change
    // the list for a later enumeration. Cancelling ends the walk early but still returns D3D_OK,
    // since stopping is the callback's choice and not an error.
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override {
        if (failEnumeration) return E_FAIL;
        for (DDPIXELFORMAT format : formats)
            if (callback(&format, context) == D3DENUMRET_CANCEL) break;
        return D3D_OK;
    }
    // From here on the methods return a failure code and leave their output arguments unwritten,
    // so a caller must check the result before reading them.
    HRESULT BeginScene() override { return E_NOTIMPL; }
    HRESULT EndScene() override { return E_NOTIMPL; }
    HRESULT GetDirect3D(IDirect3D7**) override { return E_NOTIMPL; }
    HRESULT SetRenderTarget(IDirectDrawSurface7*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetRenderTarget(IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT Clear(DWORD, LPD3DRECT, DWORD, D3DCOLOR, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, LPD3DMATRIX) override { return E_NOTIMPL; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, LPD3DMATRIX) override { return E_NOTIMPL; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, LPD3DMATRIX) override { return E_NOTIMPL; }
    HRESULT SetViewport(LPD3DVIEWPORT7) override { return E_NOTIMPL; }
    HRESULT GetViewport(LPD3DVIEWPORT7) override { return E_NOTIMPL; }
    HRESULT SetMaterial(LPD3DMATERIAL7) override { return E_NOTIMPL; }
    HRESULT GetMaterial(LPD3DMATERIAL7) override { return E_NOTIMPL; }
    HRESULT SetLight(DWORD, LPD3DLIGHT7) override { return E_NOTIMPL; }
    HRESULT GetLight(DWORD, LPD3DLIGHT7) override { return E_NOTIMPL; }
    HRESULT LightEnable(DWORD, BOOL) override { return E_NOTIMPL; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, LPDWORD) override { return E_NOTIMPL; }
    HRESULT SetTexture(DWORD, IDirectDrawSurface7*) override { return E_NOTIMPL; }
    HRESULT GetTexture(DWORD, IDirectDrawSurface7**) override { return E_NOTIMPL; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, LPDWORD) override { return E_NOTIMPL; }
    HRESULT ValidateDevice(LPDWORD) override { return E_NOTIMPL; }
    HRESULT Load(IDirectDrawSurface7*, LPPOINT, IDirectDrawSurface7*, LPRECT, DWORD) override { return E_NOTIMPL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, DWORD, LPVOID, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, DWORD, LPVOID, DWORD, LPWORD, DWORD, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE, IDirect3DVertexBuffer7*, DWORD, DWORD, DWORD) override {
        return E_NOTIMPL;
    }
};

// A compressed format as devices describe it (RGB ones: testkit/pixel_format.h).
inline DDPIXELFORMAT FourCCFormat(DWORD code) {
    // Zeroed first, so the bit count and masks stay 0; for a compressed format the code alone
    // identifies it.
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = code;
    return f;
}
// The flags decide how the masks are read: DirectDraw overlays the luminance and bump masks on the
// red, green and blue fields, so m1 can be a luminance mask as well as a red one.
inline DDPIXELFORMAT FlagsFormat(DWORD flags, DWORD bits, DWORD m1, DWORD m2 = 0, DWORD m3 = 0, DWORD a = 0) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = flags;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = m1;
    f.dwGBitMask = m2;
    f.dwBBitMask = m3;
    f.dwRGBAlphaBitMask = a;
    return f;
}
inline const DDPIXELFORMAT kRgb565 = RgbFormat(16, 0xF800, 0x07E0, 0x001F);
inline const DDPIXELFORMAT kRgb555 = RgbFormat(16, 0x7C00, 0x03E0, 0x001F);
// Has the colour masks of kRgb555 and differs in the top bit alone, so code that ignores alpha can
// not tell the two apart.
inline const DDPIXELFORMAT kArgb1555 = RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
inline const DDPIXELFORMAT kArgb4444 = RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
inline const DDPIXELFORMAT kArgb8888 = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
inline const DDPIXELFORMAT kXrgb8888 = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF);

/*
 * Implements the IDirect3D7 object and the tables behind it. A DirectDraw object makes one through
 * CreateDirect3D; the object then looks devices up in a constant table, checks the render target
 * or vertex description, and hands back a Device or VertexBuffer. FindDevice decides whether a
 * GUID may be used, and enumeration, Z-buffer format queries and device creation all go through
 * it, so they agree on whether the reference device exists. The object holds a counted reference
 * to its DirectDraw object, which holds none in return, so the two do not keep each other alive.
 */
#include "platform/d3d/direct3d.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/d3d/device.h"
#include "platform/d3d/vertex_buffer.h"
#include "platform/ddraw/surface.h"
#include "platform/faults.h"

namespace zg::d3d {
namespace {

// Reads the environment at each call, so a change takes effect at the next lookup. The value must
// be exactly "1"; an unset variable, or text such as "true", leaves the reference device off.
bool ReferenceDeviceEnabled() {
    const char* text = std::getenv("ZIGGURAT_REFDEVICE");
    return text && std::strcmp(text, "1") == 0;
}

// DescribeDevice reports this one set for both lines and triangles, so a capability added here is
// announced for both.
D3DPRIMCAPS PrimitiveCaps() {
    D3DPRIMCAPS caps{};
    caps.dwSize = sizeof(D3DPRIMCAPS);
    caps.dwMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    caps.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL |
                        D3DPRASTERCAPS_MIPMAPLODBIAS;
    caps.dwZCmpCaps = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                      D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
    caps.dwAlphaCmpCaps = caps.dwZCmpCaps;
    // Source and destination factors share one list, so a factor cannot be announced for one side
    // alone.
    DWORD blend = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                  D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA |
                  D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR |
                  D3DPBLENDCAPS_SRCALPHASAT;
    caps.dwSrcBlendCaps = blend;
    caps.dwDestBlendCaps = blend;
    caps.dwShadeCaps = D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARFLATRGB |
                       D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAFLATBLEND |
                       D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    caps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA;
    caps.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR | D3DPTFILTERCAPS_MIPNEAREST |
                               D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPNEAREST |
                               D3DPTFILTERCAPS_LINEARMIPLINEAR | D3DPTFILTERCAPS_MINFPOINT |
                               D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                               D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.dwTextureBlendCaps =
        D3DPTBLENDCAPS_DECAL | D3DPTBLENDCAPS_MODULATE | D3DPTBLENDCAPS_MODULATEALPHA | D3DPTBLENDCAPS_COPY;
    caps.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                                D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    return caps;
}

// An alpha mask of zero means the format has no alpha, and the alpha flag is then left out. For
// example, masks 0x8000, 0x7C00, 0x03E0, 0x001F describe one alpha bit and five bits per colour,
// with DDPF_ALPHAPIXELS set.
DDPIXELFORMAT RgbFormat(DWORD bits, DWORD a, DWORD r, DWORD g, DWORD b) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRGBAlphaBitMask = a;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    return f;
}

DDPIXELFORMAT FourCCFormat(DWORD code) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = code;
    return f;
}

// A stencil size of zero leaves out the stencil flag. With (32, 0xFFFFFF00, 8, 0xFF) the pixel has
// 32 bits: depth in the upper 24 and stencil in the low 8.
DDPIXELFORMAT DepthFormat(DWORD bits, DWORD zMask, DWORD stencilBits, DWORD stencilMask) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_ZBUFFER | (stencilBits ? DDPF_STENCILBUFFER : 0);
    f.dwZBufferBitDepth = bits;  // every bit of the pixel, stencil included
    f.dwStencilBitDepth = stencilBits;
    f.dwZBitMask = zMask;
    f.dwStencilBitMask = stencilMask;
    return f;
}

// Reference counted and destroyed by its last Release. It is visible only in this file, so other
// code reaches it through the interface pointer.
class Direct3D final : public IDirect3D7 {
public:
    Direct3D(IDirectDraw7* directDraw, std::shared_ptr<ddraw::DisplayContext> context)
        : directDraw_(directDraw), context_(std::move(context)) {
        // Paired with the Release in the destructor. Without it the program could release its last
        // DirectDraw pointer while Direct3D still forwards queries to it.
        directDraw_->AddRef();
    }
    ~Direct3D() override { directDraw_->Release(); }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IDirect3D7) {
            AddRef();
            *out = static_cast<IDirect3D7*>(this);
            return S_OK;
        }
        // The DirectDraw interface belongs to the other object, so the query is forwarded and the
        // reference it yields is counted there, not here.
        if (iid == IID_IDirectDraw7) return directDraw_->QueryInterface(iid, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count is copied first because the member no longer exists once the object has
        // deleted itself.
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, LPVOID context) override {
        if (ShouldFail("IDirect3D7::EnumDevices")) return DDERR_GENERIC;
        if (!callback) return DDERR_INVALIDPARAMS;
        for (const DeviceKind& kind : AvailableDevices()) {
            D3DDEVICEDESC7 desc = DescribeDevice(kind);
            // The callback takes writable strings and the table holds constant ones, so each call
            // gets fresh copies. A callback that edits its arguments changes neither the table nor
            // the next call. The copies die after the call, so a program that wants the names
            // later must copy them.
            std::string name = kind.name, description = kind.description;
            if (callback(description.data(), name.data(), &desc, context) == D3DENUMRET_CANCEL) break;
        }
        return D3D_OK;
    }

    HRESULT EnumZBufferFormats(REFCLSID deviceGuid, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override {
        if (ShouldFail("IDirect3D7::EnumZBufferFormats")) return DDERR_GENERIC;
        if (!callback) return DDERR_INVALIDPARAMS;
        // The formats do not depend on the device, but an unknown GUID is still refused, as is the
        // reference device while it is turned off.
        if (!FindDevice(deviceGuid)) return DDERR_INVALIDPARAMS;
        // The loop variable is a copy, so the callback may write to the format it is given.
        for (DDPIXELFORMAT format : ZBufferFormats())
            if (callback(&format, context) == D3DENUMRET_CANCEL) break;
        return D3D_OK;
    }

    // The output is cleared before the other checks, so every failure after the null test leaves a
    // null device. The target's checks run from its identity to its capability, format, placement
    // and finally whether it is lost, and the first that fails picks the error code.
    HRESULT CreateDevice(REFCLSID deviceGuid, IDirectDrawSurface7* target, IDirect3DDevice7** device) override {
        if (!device) return DDERR_INVALIDPARAMS;
        *device = nullptr;
        if (ShouldFail("IDirect3D7::CreateDevice")) return DDERR_GENERIC;
        const DeviceKind* kind = FindDevice(deviceGuid);
        ddraw::Surface* surface = ddraw::Surface::From(target);
        if (!kind || !surface) return DDERR_INVALIDPARAMS;
        // The surface must have been created as a render target; a plain surface is refused even
        // when its format would do.
        if (!(surface->Caps().dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
        const ddraw::FormatInfo& info = surface->Info();
        // Only RGB targets of 16 or 32 bits pass, which matches the render depths announced in
        // DescribeDevice. Palettised and compressed surfaces stop here.
        if (info.kind != ddraw::FormatKind::Rgb || (info.bitsPerPixel != 16 && info.bitsPerPixel != 32))
            return DDERR_INVALIDPIXELFORMAT;
        // A hardware device draws into video memory only.
        if (kind->hardware && surface->Where() != ddraw::Placement::Video) return DDERR_INVALIDCAPS;
        if (surface->LostNow()) return DDERR_SURFACELOST;
        *device = new Device(*kind, this, surface);
        return D3D_OK;
    }

    HRESULT CreateVertexBuffer(LPD3DVERTEXBUFFERDESC desc, IDirect3DVertexBuffer7** buffer, DWORD flags) override {
        if (!buffer) return DDERR_INVALIDPARAMS;
        *buffer = nullptr;
        if (ShouldFail("IDirect3D7::CreateVertexBuffer")) return D3DERR_VBUF_CREATE_FAILED;
        if (!desc || flags != 0) return DDERR_INVALIDPARAMS;
        // Left unset because VertexBuffer::Create writes it on every path, success included.
        HRESULT hr;
        *buffer = VertexBuffer::Create(*desc, &hr);
        return hr;
    }

    // Reports success without doing any work.
    HRESULT EvictManagedTextures() override { return D3D_OK; }

private:
    // Starts at one: that reference belongs to whoever called CreateDirect3D.
    ULONG references_ = 1;
    IDirectDraw7* directDraw_;
    std::shared_ptr<ddraw::DisplayContext> context_;
};

}  // namespace

// Every device there is, in enumeration order.
const std::vector<DeviceKind>& AllDevices() {
    // Built once and never changed, so the pointers FindDevice returns into it stay valid for the
    // rest of the program.
    static const std::vector<DeviceKind> all = {
        {IID_IDirect3DRGBDevice, "RGB Emulation", "Software rasterizer, RGB colour model", false},
        {IID_IDirect3DHALDevice, "Direct3D HAL", "Hardware rasterization", true},
        {IID_IDirect3DTnLHalDevice, "Direct3D T&L HAL", "Hardware transform, lighting and rasterization", true},
        {IID_IDirect3DRefDevice, "Reference Rasterizer", "Reference software rasterizer", false},
    };
    return all;
}

// Filters through FindDevice rather than repeating its test, so a device is enumerated exactly
// when it can also be created. The result holds copies, in table order.
std::vector<DeviceKind> AvailableDevices() {
    std::vector<DeviceKind> devices;
    for (const DeviceKind& kind : AllDevices())
        if (FindDevice(kind.guid)) devices.push_back(kind);
    return devices;
}

// Null means the GUID is unknown or its device is turned off. The pointer refers to the static
// table, so the caller must not free it.
const DeviceKind* FindDevice(REFCLSID guid) {
    for (const DeviceKind& kind : AllDevices()) {
        if (!(kind.guid == guid)) continue;
        if (kind.guid == IID_IDirect3DRefDevice && !ReferenceDeviceEnabled()) return nullptr;
        return &kind;
    }
    return nullptr;
}

// Starts from zero, so a capability not named here reads as absent. The hardware flag decides
// between video and system memory for textures, and the GUID alone adds transform and lighting to
// the T&L device.
D3DDEVICEDESC7 DescribeDevice(const DeviceKind& kind) {
    D3DDEVICEDESC7 desc{};
    desc.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                     D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                     D3DDEVCAPS_DRAWPRIMITIVES2EX;
    if (kind.hardware) {
        desc.dwDevCaps |= D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
                          D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_HWRASTERIZATION;
        if (kind.guid == IID_IDirect3DTnLHalDevice) desc.dwDevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    } else {
        desc.dwDevCaps |= D3DDEVCAPS_TEXTURESYSTEMMEMORY;
    }
    desc.dpcLineCaps = PrimitiveCaps();
    desc.dpcTriCaps = PrimitiveCaps();
    desc.dwDeviceRenderBitDepth = DDBD_16 | DDBD_32;
    desc.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
    desc.dwMinTextureWidth = 1;
    desc.dwMinTextureHeight = 1;
    desc.dwMaxTextureWidth = 2048;
    desc.dwMaxTextureHeight = 2048;
    desc.dwMaxTextureRepeat = 8192;
    desc.dwMaxTextureAspectRatio = 2048;
    desc.dwMaxAnisotropy = 1;
    desc.dwFVFCaps = 8;
    desc.dwTextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                           D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                           D3DTEXOPCAPS_ADD;
    // Both limits use the same constant: each blend stage can have a texture of its own.
    desc.wMaxTextureBlendStages = kMaxStages;
    desc.wMaxSimultaneousTextures = kMaxStages;
    desc.dwMaxActiveLights = kMaxActiveLights;
    desc.dvMaxVertexW = 1e10f;
    desc.deviceGUID = kind.guid;
    desc.dwVertexProcessingCaps =
        D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    return desc;
}

// In order: 16-bit depth, 24-bit depth with 8-bit stencil, and 32-bit depth without stencil. A
// program that takes the first match depends on this order.
std::vector<DDPIXELFORMAT> ZBufferFormats() {
    return {DepthFormat(16, 0xFFFF, 0, 0), DepthFormat(32, 0xFFFFFF00, 8, 0xFF), DepthFormat(32, 0xFFFFFFFF, 0, 0)};
}

// In order: 1-5-5-5 with alpha, 5-6-5, 4-4-4-4 with alpha, 32-bit without alpha, 32-bit with
// alpha, then the five compressed formats.
std::vector<DDPIXELFORMAT> TextureFormats() {
    return {RgbFormat(16, 0x8000, 0x7C00, 0x03E0, 0x001F), RgbFormat(16, 0, 0xF800, 0x07E0, 0x001F),
            RgbFormat(16, 0xF000, 0x0F00, 0x00F0, 0x000F), RgbFormat(32, 0, 0xFF0000, 0x00FF00, 0x0000FF),
            RgbFormat(32, 0xFF000000, 0xFF0000, 0x00FF00, 0x0000FF), FourCCFormat(FOURCC_DXT1),
            FourCCFormat(FOURCC_DXT2), FourCCFormat(FOURCC_DXT3), FourCCFormat(FOURCC_DXT4),
            FourCCFormat(FOURCC_DXT5)};
}

// Each call makes a new object whose single reference passes to the caller. The arguments are not
// checked, so directDraw must not be null.
HRESULT CreateDirect3D(IDirectDraw7* directDraw, std::shared_ptr<ddraw::DisplayContext> context, IDirect3D7** out) {
    *out = new Direct3D(directDraw, std::move(context));
    return D3D_OK;
}

}  // namespace zg::d3d

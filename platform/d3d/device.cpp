/*
 * Keeps the state of a Direct3D 7 device and answers the interface's calls on it. Setters check
 * their arguments and store into state_; nothing is drawn at that point, because the renderer
 * reads the whole state through State() when a draw comes. The target, its Z buffer and the bound
 * textures are held by one reference each, which governs the order of steps in the constructor,
 * the destructor, SetRenderTarget and SetTexture. Clear and Load also write surface memory
 * directly, so they flush recorded rendering before doing so. EndScene finishes the scene's draws
 * and shows them when the target is on screen.
 */
#include "platform/d3d/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ddraw/pending_rendering.h"
#include "platform/faults.h"
#include "platform/raster/matrix.h"

namespace zg::d3d {
namespace {

// The empty braces zero the off-diagonal elements, so setting the diagonal is enough.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// a·b, by the rasterizer's product: a device matrix is a raster::Matrix
// element for element.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    // The copies below move raw bytes, so a difference in size between the two matrix types has to
    // stop the build.
    static_assert(sizeof(D3DMATRIX) == sizeof(raster::Matrix));
    raster::Matrix x, y;
    std::memcpy(x.m, &a, sizeof x.m);
    std::memcpy(y.m, &b, sizeof y.m);
    // The order of the factors matters: MultiplyTransform passes the new matrix as a and the
    // stored one as b.
    const raster::Matrix product = raster::Multiply(x, y);
    D3DMATRIX r;
    std::memcpy(&r, product.m, sizeof r);
    return r;
}

// Render states are stored as DWORDs, so a float setting is kept as its bit pattern, not
// converted: 1.0f becomes 0x3F800000, where a cast would give 1. FloatOf in device_render.cpp is
// the inverse.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// Load moves bytes without converting them, so the layouts must agree down to the four masks;
// equal depth alone would let 5-6-5 pass for 5-5-5.
bool SameFormat(const ddraw::FormatInfo& a, const ddraw::FormatInfo& b) {
    return a.kind == b.kind && a.bitsPerPixel == b.bitsPerPixel && a.fourCC == b.fourCC && a.dxt == b.dxt &&
           std::equal(a.masks, a.masks + 4, b.masks);
}

// The top surface of a cube face of a cube-map root, or null.
ddraw::Surface* CubeFace(ddraw::Surface* root, DWORD face) {
    // The root surface is itself one of the six faces and is not found among its own attachments,
    // so it is tested first.
    if (root->Caps().dwCaps2 & face) return root;
    DDSCAPS2 caps{};
    caps.dwCaps2 = DDSCAPS2_CUBEMAP | face;
    // GetAttachedSurface hands over a reference, which is dropped at once; the caller gets a
    // borrowed pointer and must not release it.
    IDirectDrawSurface7* found = nullptr;
    if (FAILED(root->GetAttachedSurface(&caps, &found))) return nullptr;
    found->Release();  // the root keeps it alive
    return ddraw::Surface::From(found);
}

// Each source level goes to the destination level of its size. Both have the
// same format, so such a level has the same bytes and pitch: the destination
// shares the source's block instead of copying it (the first of the two to be
// written afterwards takes its own copy).
void CopyLevels(ddraw::Surface* source, ddraw::Surface* dest) {
    // The search restarts at the top of dest for each source level, so the two chains may start at
    // different sizes. With a 256x256 source and a 128x128 destination, the 256 level finds no
    // partner and is skipped, then 128 goes to 128, 64 to 64 and so on.
    for (ddraw::Surface* s = source; s; s = s->NextLevel()) {
        ddraw::Surface* d = dest;
        while (d && (d->Width() != s->Width() || d->Height() != s->Height())) d = d->NextLevel();
        if (!d) continue;
        // Sharing needs the same byte count and pitch, since the block is taken over as it stands.
        // Otherwise the bytes are copied, limited to the smaller block so that neither end is
        // overrun.
        if (d->Bytes() == s->Bytes() && d->Pitch() == s->Pitch())
            d->ShareBitsFrom(*s);
        else
            std::memcpy(d->Bits(), s->ReadBits(), std::min(d->Bytes(), s->Bytes()));
    }
}

}  // namespace

// The Z buffer is whatever is attached to the target at this moment. The pointers are stored first
// and then given a reference each, which the destructor returns. SetDefaultStates comes last
// because it reads both zBuffer_ and target_.
Device::Device(const DeviceKind& kind, IDirect3D7* direct3D, ddraw::Surface* target)
    : kind_(kind),
      direct3D_(direct3D),
      target_(target),
      zBuffer_(target->AttachedZBuffer()),
      renderer_(std::make_unique<DeviceRenderer>(kind.hardware)) {
    direct3D_->AddRef();
    target_->AddRef();
    if (zBuffer_) zBuffer_->AddRef();
    SetDefaultStates();
}

Device::~Device() {
    renderer_.reset();  // finishes the draws into the surfaces released below
    // Each bound stage owns one reference taken by SetTexture; a surface bound to two stages is
    // therefore released twice.
    for (ddraw::Surface*& texture : state_.textures) {
        if (texture) texture->Release();
        texture = nullptr;
    }
    if (zBuffer_) zBuffer_->Release();
    target_->Release();
    direct3D_->Release();
}

// Gives null for a null pointer and for an IDirect3DDevice7 that is not implemented by this class,
// so callers can test the result.
Device* Device::From(IDirect3DDevice7* device) { return dynamic_cast<Device*>(device); }

HRESULT Device::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDirect3DDevice7) {
        // The pointer handed out carries its own reference, which the caller has to release.
        AddRef();
        *out = static_cast<IDirect3DDevice7*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The count starts at 1 for the creator. It is copied to a local because references_ no longer
// exists once the object has deleted itself.
ULONG Device::Release() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// The defaults of a new device (every rebuild makes a new one).
void Device::SetDefaultStates() {
    // States not named here keep the zero that DeviceState gives them; alpha blending, alpha test
    // and specular, for instance, start switched off.
    DWORD* rs = state_.renderStates;
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    // Depth testing starts enabled only if the target had a Z buffer when the device was made.
    rs[D3DRENDERSTATE_ZENABLE] = zBuffer_ ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    rs[D3DRENDERSTATE_LASTPIXEL] = TRUE;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Fog end and density are floats held in DWORD slots, hence the bit patterns.
    rs[D3DRENDERSTATE_FOGEND] = FloatBits(1.0f);
    rs[D3DRENDERSTATE_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRENDERSTATE_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRENDERSTATE_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRENDERSTATE_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRENDERSTATE_CLIPPING] = TRUE;
    rs[D3DRENDERSTATE_LIGHTING] = TRUE;
    rs[D3DRENDERSTATE_COLORVERTEX] = TRUE;
    rs[D3DRENDERSTATE_LOCALVIEWER] = TRUE;
    rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRENDERSTATE_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;

    for (int stage = 0; stage < kMaxStages; ++stage) {
        DWORD* ts = state_.stageStates[stage];
        // Stage 0 multiplies the texture with the current colour and takes its alpha from the
        // texture. The later stages start disabled, so a plain single-texture draw needs no stage
        // setup.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage n reads coordinate set n until told otherwise.
        ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(stage);
        // The two per-axis modes are filled along with the combined one because the renderer reads
        // just the U and V entries.
        ts[D3DTSS_ADDRESS] = ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTFP_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        state_.textureTransforms[stage] = Identity();
    }
    state_.world = state_.view = state_.projection = Identity();
    for (D3DMATRIX& m : state_.extraWorld) m = Identity();
    // The first viewport covers the whole target with the full depth range, so Clear and the draws
    // work before SetViewport is called.
    state_.viewport = D3DVIEWPORT7{0, 0, static_cast<DWORD>(target_->Width()), static_cast<DWORD>(target_->Height()),
                                   0.0f, 1.0f};
}

// ---------------------------------------------------------------------------
// Description, scene, target

HRESULT Device::GetCaps(LPD3DDEVICEDESC7 desc) {
    if (!desc) return DDERR_INVALIDPARAMS;
    *desc = DescribeDevice(kind_);
    return D3D_OK;
}

HRESULT Device::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) {
    // ShouldFail can make the named call report an error. It is asked before anything else, so a
    // call failed this way leaves the device as it was.
    if (ShouldFail("IDirect3DDevice7::EnumTextureFormats")) return DDERR_GENERIC;
    if (!callback) return DDERR_INVALIDPARAMS;
    // The loop variable is a copy, so a callback that writes to its format does not alter the
    // list. Stopping early by D3DENUMRET_CANCEL still counts as success.
    for (DDPIXELFORMAT format : TextureFormats())
        if (callback(&format, context) == D3DENUMRET_CANCEL) break;
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    if (ShouldFail("IDirect3DDevice7::BeginScene")) return D3DERR_SCENE_BEGIN_FAILED;
    // Scenes do not nest, and inScene is set only after the lost-surface test, so a refused
    // BeginScene must not be paired with EndScene.
    if (state_.inScene) return D3DERR_SCENE_IN_SCENE;
    if (target_->LostNow()) return DDERR_SURFACELOST;
    state_.inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (ShouldFail("IDirect3DDevice7::EndScene")) return D3DERR_SCENE_END_FAILED;
    if (!state_.inScene) return D3DERR_SCENE_NOT_IN_SCENE;
    state_.inScene = false;
    // The renderer has to finish before Present, or the picture shown would lack the last recorded
    // draws.
    renderer_->FinishRendering();
    // Drawing straight into the visible primary (full screen, one buffer):
    // the finished scene is the new picture.
    if (target_->OnScreen()) target_->Present();
    return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D7** direct3D) {
    if (!direct3D) return DDERR_INVALIDPARAMS;
    // The reference added here belongs to the caller.
    direct3D_->AddRef();
    *direct3D = direct3D_;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags) {
    ddraw::Surface* next = ddraw::Surface::From(surface);
    // From gives null for a surface it does not recognise, and flags must be zero. The checks down
    // to the pixel depth come before any change, so a refusal keeps the old target.
    if (!next || flags != 0) return DDERR_INVALIDPARAMS;
    if (!(next->Caps().dwCaps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
    if (next->Info().kind != ddraw::FormatKind::Rgb || next->Info().bitsPerPixel != target_->Info().bitsPerPixel)
        return DDERR_INVALIDPIXELFORMAT;
    // The Z buffer follows the target: the one attached to the new surface replaces the old, and
    // with none attached the device has no depth.
    ddraw::Surface* z = next->AttachedZBuffer();
    // The new references are taken before the old ones go. When the current target is set again,
    // its count thus never touches zero in between.
    next->AddRef();
    if (z) z->AddRef();
    if (zBuffer_) zBuffer_->Release();
    target_->Release();
    target_ = next;
    zBuffer_ = z;
    // A viewport set for the old target could reach outside the new one, so it is reset to the
    // full surface.
    state_.viewport = D3DVIEWPORT7{0, 0, static_cast<DWORD>(next->Width()), static_cast<DWORD>(next->Height()), 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirectDrawSurface7** surface) {
    if (!surface) return DDERR_INVALIDPARAMS;
    target_->AddRef();
    *surface = target_;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Clear

HRESULT Device::Clear(DWORD count, LPD3DRECT rects, DWORD flags, D3DCOLOR colour, D3DVALUE z, DWORD stencil) {
    if (ShouldFail("IDirect3DDevice7::Clear")) return DDERR_GENERIC;
    // Refuses an empty request, bits other than the three known flags, and a rectangle count
    // without rectangles.
    if (flags == 0 || (flags & ~static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        (count > 0 && !rects))
        return DDERR_INVALIDPARAMS;
    // Depth and stencil share one surface, so either flag means that the Z buffer is touched and
    // must be usable.
    bool depth = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0;
    if ((flags & D3DCLEAR_ZBUFFER) && !zBuffer_) return D3DERR_ZBUFFER_NOTPRESENT;
    // In a depth format masks[3] holds the stencil bits; zero means the format has none.
    if ((flags & D3DCLEAR_STENCIL) && (!zBuffer_ || !zBuffer_->Info().masks[3])) return D3DERR_STENCILBUFFER_NOTPRESENT;
    if (target_->LostNow() || (depth && zBuffer_->LostNow())) return DDERR_SURFACELOST;
    if (target_->Busy() || (depth && zBuffer_->Busy())) return DDERR_SURFACEBUSY;

    const D3DVIEWPORT7& vp = state_.viewport;
    // Right and bottom are exclusive: a viewport at 100,50 of size 200x100 gives 100,50,300,150.
    RECT view{static_cast<LONG>(vp.dwX), static_cast<LONG>(vp.dwY), static_cast<LONG>(vp.dwX + vp.dwWidth),
              static_cast<LONG>(vp.dwY + vp.dwHeight)};
    // Without rectangles the whole viewport is cleared; otherwise each one is clipped to it. A
    // rectangle wholly outside ends with right <= left or bottom <= top, for which the loops below
    // run zero times.
    std::vector<RECT> areas;
    if (count == 0) areas.push_back(view);
    for (DWORD i = 0; i < count; ++i)
        areas.push_back(RECT{std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top),
                             std::min(rects[i].x2, view.right), std::min(rects[i].y2, view.bottom)});

    // Cleared in order with the draws recorded before and after.
    bool recorded = true;
    // The && stops handing over areas after the first refusal. The path below then clears the full
    // list in memory; areas already recorded just get the same values twice.
    for (const RECT& area : areas) recorded = recorded && renderer_->Clear(*this, area, flags, colour, z, stencil);
    if (recorded) return D3D_OK;
    // Earlier draws must reach the surfaces before the loops write there, or they would land on
    // top of the clear.
    ddraw::FlushPendingRendering();

    const ddraw::FormatInfo& ti = target_->Info();
    // The colour comes as ARGB and PackColour is given r, g, b, a: 0x80FF4020 is split into FF,
    // 40, 20, 80.
    uint8_t rgba[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                       static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 24)};
    uint32_t pixel = ddraw::PackColour(ti, rgba);
    int tBytes = ti.bitsPerPixel / 8;

    // depthMask marks the bits to replace and depthValue their new content, so one loop serves
    // depth, stencil or both.
    uint32_t depthValue = 0, depthMask = 0;
    int zBytes = 0;
    if (depth) {
        const ddraw::FormatInfo& zi = zBuffer_->Info();
        zBytes = zi.bitsPerPixel / 8;
        if (flags & D3DCLEAR_ZBUFFER) {
            // The depth is scaled to the width of its mask and rounded: with 16 bits, z = 0.5
            // gives floor(32767.5 + 0.5) = 32768. The shift is done in 64 bits and the scaling in
            // double, so a full 32-bit mask works too.
            int bits = ddraw::CountBits(zi.masks[0]);
            double maxValue = static_cast<double>((uint64_t{1} << bits) - 1);
            double clamped = std::clamp(static_cast<double>(z), 0.0, 1.0);
            uint32_t zi32 = static_cast<uint32_t>(std::floor(clamped * maxValue + 0.5));
            // Moves the value up to where the mask starts: with mask 0xFFFFFF00, z = 1 gives
            // 0xFFFFFF, stored as 0xFFFFFF00.
            depthValue |= (zi32 << ddraw::LowestBit(zi.masks[0])) & zi.masks[0];
            depthMask |= zi.masks[0];
        }
        if (flags & D3DCLEAR_STENCIL) {
            // Stencil bits beyond the mask's width are cut off.
            depthValue |= (stencil << ddraw::LowestBit(zi.masks[3])) & zi.masks[3];
            depthMask |= zi.masks[3];
        }
    }

    for (const RECT& area : areas) {
        for (LONG y = area.top; y < area.bottom; ++y) {
            if (flags & D3DCLEAR_TARGET) {
                // Pixels are written byte by byte, lowest first, which serves any whole-byte size:
                // 0xF800 is stored as 00 F8.
                uint8_t* row = target_->Bits() + static_cast<size_t>(y) * target_->Pitch();
                for (LONG x = area.left; x < area.right; ++x)
                    for (int b = 0; b < tBytes; ++b) row[x * tBytes + b] = static_cast<uint8_t>(pixel >> (8 * b));
            }
            // The areas are bounded by the viewport, not by the Z buffer, so rows and columns past
            // its edge are left out.
            if (depth && y < zBuffer_->Height()) {
                uint8_t* row = zBuffer_->Bits() + static_cast<size_t>(y) * zBuffer_->Pitch();
                LONG right = std::min<LONG>(area.right, zBuffer_->Width());
                for (LONG x = area.left; x < right; ++x) {
                    uint8_t* p = row + x * zBytes;
                    // Reading the old value keeps the part that is not cleared. In a 24-bit depth,
                    // 8-bit stencil pixel 0x12345607, clearing the stencil alone to 1 leaves
                    // 0x12345601.
                    uint32_t old = 0;
                    for (int b = 0; b < zBytes; ++b) old |= static_cast<uint32_t>(p[b]) << (8 * b);
                    uint32_t value = (old & ~depthMask) | depthValue;
                    for (int b = 0; b < zBytes; ++b) p[b] = static_cast<uint8_t>(value >> (8 * b));
                }
            }
        }
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Transforms, viewport, material, lights

D3DMATRIX* Device::TransformSlot(D3DTRANSFORMSTATETYPE type) {
    // Gives the place in state_ where a transform is stored, or null for an unknown type, which
    // the three transform calls turn into DDERR_INVALIDPARAMS.
    switch (type) {
    case D3DTRANSFORMSTATE_WORLD: return &state_.world;
    case D3DTRANSFORMSTATE_VIEW: return &state_.view;
    case D3DTRANSFORMSTATE_PROJECTION: return &state_.projection;
    case D3DTRANSFORMSTATE_WORLD1:
    case D3DTRANSFORMSTATE_WORLD2:
    case D3DTRANSFORMSTATE_WORLD3: return &state_.extraWorld[type - D3DTRANSFORMSTATE_WORLD1];
    default: break;
    }
    // The texture transform types are consecutive, so the difference is the stage, 0 to 7, which
    // fits the kMaxStages entries.
    if (type >= D3DTRANSFORMSTATE_TEXTURE0 && type <= D3DTRANSFORMSTATE_TEXTURE7)
        return &state_.textureTransforms[type - D3DTRANSFORMSTATE_TEXTURE0];
    return nullptr;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) {
    D3DMATRIX* slot = TransformSlot(type);
    if (!slot || !matrix) return DDERR_INVALIDPARAMS;
    *slot = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) {
    D3DMATRIX* slot = TransformSlot(type);
    if (!slot || !matrix) return DDERR_INVALIDPARAMS;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE type, LPD3DMATRIX matrix) {
    // The given matrix goes on the left of the stored one. Direct3D multiplies row vectors from
    // the left, so the new transform acts on a vertex before the one already there.
    D3DMATRIX* slot = TransformSlot(type);
    if (!slot || !matrix) return DDERR_INVALIDPARAMS;
    *slot = Multiply(*matrix, *slot);
    return D3D_OK;
}

HRESULT Device::SetViewport(LPD3DVIEWPORT7 viewport) {
    if (ShouldFail("IDirect3DDevice7::SetViewport")) return DDERR_GENERIC;
    if (!viewport || viewport->dwWidth == 0 || viewport->dwHeight == 0) return DDERR_INVALIDPARAMS;
    // The sums are made in 64 bits so that they cannot wrap: X = 0xFFFFFFFF with width 2 would
    // come out as 1 in 32 bits and pass the test.
    uint64_t right = uint64_t{viewport->dwX} + viewport->dwWidth;
    uint64_t bottom = uint64_t{viewport->dwY} + viewport->dwHeight;
    if (right > static_cast<uint64_t>(target_->Width()) || bottom > static_cast<uint64_t>(target_->Height()))
        return DDERR_INVALIDPARAMS;
    // Written as two positive comparisons, so that a NaN is refused as well.
    auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
    if (!unit(viewport->dvMinZ) || !unit(viewport->dvMaxZ)) return DDERR_INVALIDPARAMS;
    state_.viewport = *viewport;
    return D3D_OK;
}

HRESULT Device::GetViewport(LPD3DVIEWPORT7 viewport) {
    if (!viewport) return DDERR_INVALIDPARAMS;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(LPD3DMATERIAL7 material) {
    if (!material) return DDERR_INVALIDPARAMS;
    state_.material = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(LPD3DMATERIAL7 material) {
    if (!material) return DDERR_INVALIDPARAMS;
    *material = state_.material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, LPD3DLIGHT7 light) {
    if (!light || light->dltType < D3DLIGHT_POINT || light->dltType > D3DLIGHT_PARALLELPOINT)
        return DDERR_INVALIDPARAMS;
    // Indexing the map creates a missing slot, switched off. An existing slot keeps its enabled
    // flag, so a lit light can be changed in place.
    state_.lights[index].light = *light;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, LPD3DLIGHT7 light) {
    auto it = state_.lights.find(index);
    // Uses find, so asking about a light that was never set fails without creating it.
    if (!light || it == state_.lights.end()) return DDERR_INVALIDPARAMS;
    *light = it->second.light;
    return D3D_OK;
}

// Counts afresh on each call; there is no separate counter to keep in step with the slots.
int Device::EnabledLights() const {
    int n = 0;
    for (const auto& entry : state_.lights) n += entry.second.enabled ? 1 : 0;
    return n;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    auto it = state_.lights.find(index);
    if (it == state_.lights.end()) {
        // Enabling a light never set gives the default: white, directional,
        // shining along +z.
        LightSlot slot;
        slot.light.dltType = D3DLIGHT_DIRECTIONAL;
        slot.light.dcvDiffuse = D3DCOLORVALUE{{1.0f}, {1.0f}, {1.0f}, {0.0f}};
        slot.light.dvDirection = D3DVECTOR{{0.0f}, {0.0f}, {1.0f}};
        it = state_.lights.emplace(index, slot).first;
    }
    // The limit applies only when a light goes from off to on: with eight lit, a ninth is refused,
    // while enabling one of the eight again succeeds.
    if (enable && !it->second.enabled && EnabledLights() >= kMaxActiveLights) return D3DERR_LIGHT_SET_FAILED;
    it->second.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = state_.lights.find(index);
    if (!enable || it == state_.lights.end()) return DDERR_INVALIDPARAMS;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// States and textures

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The state number indexes the array directly, so it is checked here; the value is not, and
    // the renderer replaces values it cannot use when it translates them.
    if (state <= 0 || state >= D3DRENDERSTATE_COUNT) return DDERR_INVALIDPARAMS;
    state_.renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) {
    if (state <= 0 || state >= D3DRENDERSTATE_COUNT || !value) return DDERR_INVALIDPARAMS;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (stage >= kMaxStages || state <= 0 || state >= D3DTSS_COUNT) return DDERR_INVALIDPARAMS;
    DWORD* ts = state_.stageStates[stage];
    ts[state] = value;
    // The combined mode sets both axes; a later ADDRESSU or ADDRESSV overrides its own axis alone.
    if (state == D3DTSS_ADDRESS) ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) {
    if (stage >= kMaxStages || state <= 0 || state >= D3DTSS_COUNT || !value) return DDERR_INVALIDPARAMS;
    *value = state_.stageStates[stage][state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirectDrawSurface7* texture) {
    if (ShouldFail("IDirect3DDevice7::SetTexture")) return DDERR_GENERIC;
    if (stage >= kMaxStages) return DDERR_INVALIDPARAMS;
    ddraw::Surface* next = nullptr;
    if (texture) {
        // A null texture skips this block and just unbinds the stage. A surface without the
        // texture capability is refused before the old binding is touched.
        next = ddraw::Surface::From(texture);
        if (!next || !(next->Caps().dwCaps & DDSCAPS_TEXTURE)) return DDERR_INVALIDPARAMS;
        // Taken before the old texture is released, so binding the same surface again cannot
        // destroy it.
        next->AddRef();
    }
    if (state_.textures[stage]) state_.textures[stage]->Release();
    state_.textures[stage] = next;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirectDrawSurface7** texture) {
    if (stage >= kMaxStages || !texture) return DDERR_INVALIDPARAMS;
    *texture = state_.textures[stage];
    // An empty stage yields null with D3D_OK; otherwise the caller receives a reference of its
    // own.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::ValidateDevice(LPDWORD passes) {
    // Reports a single pass whatever states are set.
    if (!passes) return DDERR_INVALIDPARAMS;
    *passes = 1;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Load: copies a texture (every level, and the cube faces named in flags)
// into another of the same format.

HRESULT Device::Load(IDirectDrawSurface7* dest, LPPOINT destPoint, IDirectDrawSurface7* source, LPRECT sourceRect,
                     DWORD flags) {
    if (ShouldFail("IDirect3DDevice7::Load")) return DDERR_GENERIC;
    ddraw::Surface* d = ddraw::Surface::From(dest);
    ddraw::Surface* s = ddraw::Surface::From(source);
    if (!d || !s) return DDERR_INVALIDPARAMS;
    // Only whole surfaces are copied.
    if (destPoint && (destPoint->x != 0 || destPoint->y != 0)) return DDERR_UNSUPPORTED;
    // A rectangle is accepted if it names the full source, which is the same as passing none.
    if (sourceRect && (sourceRect->left != 0 || sourceRect->top != 0 || sourceRect->right != s->Width() ||
                       sourceRect->bottom != s->Height()))
        return DDERR_UNSUPPORTED;
    if (!SameFormat(d->Info(), s->Info())) return DDERR_INVALIDPIXELFORMAT;
    if (d->LostNow() || s->LostNow()) return DDERR_SURFACELOST;
    if (d->Busy() || s->Busy()) return DDERR_SURFACEBUSY;

    // Both must be cube maps or neither, since faces are matched one to one.
    bool cube = (s->Caps().dwCaps2 & DDSCAPS2_CUBEMAP) != 0;
    if (cube != ((d->Caps().dwCaps2 & DDSCAPS2_CUBEMAP) != 0)) return DDERR_INVALIDPARAMS;
    // Draws recorded earlier have to be carried out before the destination's contents are
    // replaced.
    ddraw::FlushPendingRendering();
    // The change is announced before TextureLoaded, which reads the surface's content id when it
    // describes the new texels.
    d->ContentChanged();
    if (!cube) {
        CopyLevels(s, d);
        renderer_->TextureLoaded(*d);
        return D3D_OK;
    }
    // The six face flags are consecutive bits, so shifting left walks from positive x to negative
    // z. A face not named in flags, or lacking on either side, is skipped.
    for (DWORD face = DDSCAPS2_CUBEMAP_POSITIVEX; face <= DDSCAPS2_CUBEMAP_NEGATIVEZ; face <<= 1) {
        if (!(flags & face)) continue;
        ddraw::Surface* from = CubeFace(s, face);
        ddraw::Surface* to = CubeFace(d, face);
        if (from && to) CopyLevels(from, to);
    }
    return D3D_OK;
}

}  // namespace zg::d3d

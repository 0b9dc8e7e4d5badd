// CreateSurface: primary surfaces and flipping chains, plain surfaces,
// textures with mipmap chains and cube faces, Z buffers; memory placement.
#include <algorithm>
#include <vector>

#include "platform/ddraw/surface.h"

namespace zg::ddraw {
namespace {

constexpr int kMaxDimension = 16384;
constexpr DWORD kMaxBackBuffers = 3;
// Any one of these bits counts as a request for video memory.
constexpr DWORD kVideoCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM;
// Faces are created in this order whatever the caller asked for, so the first one present becomes
// the root of a cube map.
const DWORD kFaceOrder[6] = {DDSCAPS2_CUBEMAP_POSITIVEX, DDSCAPS2_CUBEMAP_NEGATIVEX, DDSCAPS2_CUBEMAP_POSITIVEY,
                             DDSCAPS2_CUBEMAP_NEGATIVEY, DDSCAPS2_CUBEMAP_POSITIVEZ, DDSCAPS2_CUBEMAP_NEGATIVEZ};

// Either exists only as a request; Place settles it as video or system memory.
enum class Wanted { System, Video, Managed, Either };

HRESULT WantedPlacement(const DDSCAPS2& caps, Wanted* wanted) {
    bool system = (caps.dwCaps & DDSCAPS_SYSTEMMEMORY) != 0;
    bool video = (caps.dwCaps & kVideoCaps) != 0;
    bool managed = (caps.dwCaps2 & (DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE)) != 0;
    // Naming both kinds of memory is a contradiction and is refused, even for a managed texture.
    if (system && video) return DDERR_INVALIDCAPS;
    if (managed) {
        if (!(caps.dwCaps & DDSCAPS_TEXTURE)) return DDERR_INVALIDCAPS;
        *wanted = Wanted::Managed;
    } else {
        *wanted = system ? Wanted::System : video ? Wanted::Video : Wanted::Either;
    }
    return DD_OK;
}

// Reserves video memory for the whole structure when it goes there.
HRESULT Place(DisplayContext& context, Wanted wanted, uint64_t bytes, bool videoOnly, Placement* where) {
    // Only a Video result holds a reservation, which the caller must then hand to its surfaces or
    // free. System and Managed leave the video memory count untouched.
    switch (wanted) {
    case Wanted::System: *where = Placement::System; return DD_OK;
    case Wanted::Managed: *where = Placement::Managed; return DD_OK;
    case Wanted::Video:
        if (!context.Memory().Reserve(bytes)) return DDERR_OUTOFVIDEOMEMORY;
        *where = Placement::Video;
        return DD_OK;
    case Wanted::Either:
        // With no stated preference video memory is tried first, and a full card falls back to
        // system memory unless videoOnly is set.
        if (context.Memory().Reserve(bytes)) {
            *where = Placement::Video;
            return DD_OK;
        }
        if (videoOnly) return DDERR_OUTOFVIDEOMEMORY;
        *where = Placement::System;
        return DD_OK;
    }
    return DDERR_GENERIC;
}

// Reports where the surface really went. The request is consulted only to keep the non-local flag;
// other video surfaces are reported as local, and managed ones get no memory flag.
DWORD MemoryCaps(Placement where, const DDSCAPS2& asked) {
    switch (where) {
    case Placement::System: return DDSCAPS_SYSTEMMEMORY;
    case Placement::Video:
        return DDSCAPS_VIDEOMEMORY | ((asked.dwCaps & DDSCAPS_NONLOCALVIDMEM) ? DDSCAPS_NONLOCALVIDMEM : DDSCAPS_LOCALVIDMEM);
    case Placement::Managed: return 0;
    }
    return 0;
}

int FullMipLevels(int width, int height) {
    int levels = 1;
    // The longer side decides, as the shorter one stays at 1 once it gets there: 256x64 halves
    // eight times to reach 1 and so has 9 levels.
    for (int size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

// Frees everything made so far when building fails half-way.
struct Builder {
    std::shared_ptr<DisplayContext> context;
    std::vector<Surface*> made;
    // Video memory reserved but not yet charged to the surfaces; zero when nothing was reserved.
    uint64_t reserved = 0;

    Surface* Make(const Surface::Shape& shape) {
        // The first surface made is the root returned to the caller and is the only one
        // constructed with 1. The rest get 0 and are later given to the root through AdoptMember.
        auto* s = new Surface(context, shape, made.empty() ? 1 : 0);
        made.push_back(s);
        return s;
    }
    // Moves the reservation from the builder to the surfaces. On failure `reserved` keeps the full
    // amount even if some surfaces are already charged; Abandon relies on that.
    HRESULT Allocate(bool charge) {
        for (Surface* s : made) {
            if (!s->AllocateMemory()) return DDERR_OUTOFMEMORY;
            if (charge) s->SetCharge(s->Bytes());
        }
        reserved = 0;  // the surfaces hold it now
        return DD_OK;
    }
    void Abandon() {
        for (Surface* s : made) {
            // The charge is cleared before deletion because the full reservation is still held in
            // `reserved` and is given back in one piece below. Otherwise the same bytes could be
            // returned twice.
            s->SetCharge(0);
            delete s;
        }
        made.clear();
        if (reserved) context->Memory().Free(reserved);
    }
};

HRESULT CreatePrimary(const std::shared_ptr<DisplayContext>& context, const DDSURFACEDESC2& desc, Surface** out) {
    DDSCAPS2 caps = desc.ddsCaps;
    if (!context->CooperativeLevelSet()) return DDERR_NOCOOPERATIVELEVELSET;
    // Size and format come from the current screen mode, so a caller may not supply them.
    if (desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT)) return DDERR_INVALIDPARAMS;
    if (caps.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP))
        return DDERR_INVALIDCAPS;
    bool exclusive = context->Exclusive();
    // The second driver is a 3D card without a desktop: full screen only.
    if (!exclusive && context->driver != kPrimaryDriver) return DDERR_NOEXCLUSIVEMODE;

    bool flip = (caps.dwCaps & DDSCAPS_FLIP) != 0;
    DWORD backBuffers = 0;
    if (flip) {
        // Flipping needs exclusive mode, a complex surface and an explicit count of 1 to 3 back
        // buffers. Without the flip flag, any count in the description is ignored.
        if (!exclusive) return DDERR_NOEXCLUSIVEMODE;
        if (!(caps.dwCaps & DDSCAPS_COMPLEX) || !(desc.dwFlags & DDSD_BACKBUFFERCOUNT)) return DDERR_INVALIDPARAMS;
        backBuffers = desc.dwBackBufferCount;
        if (backBuffers < 1 || backBuffers > kMaxBackBuffers) return DDERR_INVALIDPARAMS;
    }

    DisplayMode mode = context->ScreenMode();
    Surface::Shape shape;
    shape.width = mode.width;
    shape.height = mode.height;
    shape.format = DisplayFormat(mode.bpp);
    if (!DescribeFormat(shape.format, &shape.info)) return DDERR_INVALIDPIXELFORMAT;
    shape.placement = Placement::Video;
    uint64_t one = LevelBytes(shape.info, shape.width, shape.height);
    // A windowed primary is the desktop, which is already in video memory;
    // a full-screen primary and its back buffers take their own.
    bool charge = exclusive;
    Builder builder{context, {}, 0};
    if (charge) {
        // Front and back buffers are reserved together, so two back buffers need three times one
        // screen. If that does not fit, the call fails before any surface exists.
        uint64_t total = one * (1 + backBuffers);
        if (!context->Memory().Reserve(total)) return DDERR_OUTOFVIDEOMEMORY;
        builder.reserved = total;
    }

    DWORD memory = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    shape.caps = caps;
    shape.caps.dwCaps |= memory | DDSCAPS_VISIBLE | (flip ? DDSCAPS_FRONTBUFFER : 0);
    shape.backBufferCount = backBuffers;
    Surface* front = builder.Make(shape);
    std::vector<Surface*> chain{front};
    for (DWORD i = 0; i < backBuffers; ++i) {
        Surface::Shape back = shape;
        back.backBufferCount = 0;
        // Back buffers copy the front's description but must not claim to be primary or visible.
        // Only the first one carries the back buffer flag, even in a longer chain.
        back.caps.dwCaps &= ~static_cast<DWORD>(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE);
        if (i == 0) back.caps.dwCaps |= DDSCAPS_BACKBUFFER;
        chain.push_back(builder.Make(back));
    }
    // Surfaces are linked only after every allocation has succeeded, so Abandon can delete them
    // one by one without undoing attachments.
    if (HRESULT hr = builder.Allocate(charge); FAILED(hr)) {
        builder.Abandon();
        return hr;
    }
    for (size_t i = 1; i < chain.size(); ++i) {
        front->AdoptMember(chain[i]);
        // Each buffer is attached to the one before it, while the front adopts all of them.
        chain[i - 1]->AttachImplicit(chain[i]);
    }
    if (flip) {
        // Closes the ring: with two back buffers the attachments run front, first, second and back
        // to front. A primary that does not flip has no ring.
        chain.back()->AttachImplicit(front);
        front->SetFlipChain(chain);
        context->flipChainFront = front;
    }
    *out = front;
    return DD_OK;
}

HRESULT PlainShape(const std::shared_ptr<DisplayContext>& context, const DDSURFACEDESC2& desc, Surface::Shape* shape) {
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (desc.dwWidth < 1 || desc.dwHeight < 1) return DDERR_INVALIDPARAMS;
    // Limits are checked while the sizes are still unsigned, so the casts to int below cannot
    // overflow.
    if (desc.dwWidth > kMaxDimension) return DDERR_TOOBIGWIDTH;
    if (desc.dwHeight > kMaxDimension) return DDERR_TOOBIGHEIGHT;
    shape->width = static_cast<int>(desc.dwWidth);
    shape->height = static_cast<int>(desc.dwHeight);
    // Without DDSD_CAPS the caps field is not read; the surface starts with no flags and ends up
    // as a plain offscreen one.
    shape->caps = (desc.dwFlags & DDSD_CAPS) ? desc.ddsCaps : DDSCAPS2{};
    bool wantsZ = (shape->caps.dwCaps & DDSCAPS_ZBUFFER) != 0;
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
        shape->format = desc.ddpfPixelFormat;
        shape->format.dwSize = sizeof(DDPIXELFORMAT);
    } else if (wantsZ) {
        // A Z buffer has no default format, since the fallback below is the display's colour
        // format.
        return DDERR_INVALIDPIXELFORMAT;
    } else {
        shape->format = DisplayFormat(context->ScreenMode().bpp);
    }
    if (!DescribeFormat(shape->format, &shape->info)) return DDERR_INVALIDPIXELFORMAT;
    bool isZ = shape->info.kind == FormatKind::Depth;
    // Checked in both directions: a Z buffer needs a depth format, and a depth format is refused
    // without the Z buffer flag.
    if (wantsZ != isZ) return DDERR_INVALIDPIXELFORMAT;
    if (isZ && (shape->caps.dwCaps & (DDSCAPS_TEXTURE | DDSCAPS_MIPMAP))) return DDERR_INVALIDCAPS;
    if (!(shape->caps.dwCaps & (DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_3DDEVICE)))
        shape->caps.dwCaps |= DDSCAPS_OFFSCREENPLAIN;
    return DD_OK;
}

HRESULT CreatePlain(const std::shared_ptr<DisplayContext>& context, const DDSURFACEDESC2& desc, Surface** out) {
    Surface::Shape top;
    if (HRESULT hr = PlainShape(context, desc, &top); FAILED(hr)) return hr;
    // Keeps the caller's own flags, because top.caps is changed below and the placement must
    // follow what was asked.
    DDSCAPS2 asked = top.caps;

    int levels = 1;
    if (top.caps.dwCaps & DDSCAPS_MIPMAP) {
        int full = FullMipLevels(top.width, top.height);
        // A missing or zero mipmap count means the full chain. More levels than the size allows is
        // an error, not a silent reduction.
        levels = full;
        if ((desc.dwFlags & DDSD_MIPMAPCOUNT) && desc.dwMipMapCount > 0) {
            if (desc.dwMipMapCount > static_cast<DWORD>(full)) return DDERR_INVALIDPARAMS;
            levels = static_cast<int>(desc.dwMipMapCount);
        }
    }
    // A single face of 0 stands for an ordinary surface, so the loops below treat textures and
    // cube maps alike.
    std::vector<DWORD> faces{0};
    if (top.caps.dwCaps2 & DDSCAPS2_CUBEMAP) {
        if (!(top.caps.dwCaps & DDSCAPS_TEXTURE) || top.width != top.height) return DDERR_INVALIDPARAMS;
        DWORD present = top.caps.dwCaps2 & DDSCAPS2_CUBEMAP_ALLFACES;
        // A cube map that names no faces gets all six.
        if (!present) present = DDSCAPS2_CUBEMAP_ALLFACES;
        faces.clear();
        for (DWORD face : kFaceOrder)
            if (present & face) faces.push_back(face);
    }
    if (top.caps.dwCaps2 & DDSCAPS2_VOLUME) return DDERR_UNSUPPORTED;
    if (levels > 1 || faces.size() > 1) top.caps.dwCaps |= DDSCAPS_COMPLEX;

    uint64_t bytes = 0;
    // Halved sides are held at 1, so an 8x2 texture counts 8x2, 4x1, 2x1 and 1x1. The sum is for
    // one face and is multiplied by the number of faces afterwards.
    for (int k = 0; k < levels; ++k)
        bytes += LevelBytes(top.info, std::max(1, top.width >> k), std::max(1, top.height >> k));
    bytes *= faces.size();

    Wanted wanted;
    if (HRESULT hr = WantedPlacement(asked, &wanted); FAILED(hr)) return hr;
    // This is the last check before building. Nothing may return between here and the Builder,
    // which takes over the reservation, or those bytes would stay reserved.
    if (HRESULT hr = Place(*context, wanted, bytes, false, &top.placement); FAILED(hr)) return hr;
    // The requested memory flags are replaced by those of the actual placement, so a fallback to
    // system memory shows in the caps.
    top.caps.dwCaps = (top.caps.dwCaps & ~(kVideoCaps | DDSCAPS_SYSTEMMEMORY)) | MemoryCaps(top.placement, asked);
    bool charge = top.placement == Placement::Video;
    Builder builder{context, {}, charge ? bytes : 0};

    std::vector<Surface*> faceTops;
    std::vector<std::pair<Surface*, Surface*>> links;  // level k -> level k + 1
    for (DWORD face : faces) {
        Surface* previous = nullptr;
        for (int k = 0; k < levels; ++k) {
            Surface::Shape shape = top;
            shape.width = std::max(1, top.width >> k);
            shape.height = std::max(1, top.height >> k);
            // Counts the levels from this one down, so a chain of four reports 4, 3, 2, 1.
            shape.mipLevels = levels - k;
            // Face flags copied from the request are removed first, so each surface names only the
            // face it belongs to.
            shape.caps.dwCaps2 &= ~static_cast<DWORD>(DDSCAPS2_CUBEMAP_ALLFACES | DDSCAPS2_MIPMAPSUBLEVEL);
            if (face) shape.caps.dwCaps2 |= DDSCAPS2_CUBEMAP | face;
            if (k > 0) shape.caps.dwCaps2 |= DDSCAPS2_MIPMAPSUBLEVEL;
            Surface* s = builder.Make(shape);
            // Links are only noted here and made after allocation. They never cross faces, because
            // `previous` starts as null for each face.
            if (previous) links.push_back({previous, s});
            else faceTops.push_back(s);
            previous = s;
        }
    }
    if (HRESULT hr = builder.Allocate(charge); FAILED(hr)) {
        builder.Abandon();
        return hr;
    }
    Surface* root = builder.made.front();
    // The root adopts every other surface directly, including the lower levels of other faces; the
    // attachments below only describe how they connect.
    for (size_t i = 1; i < builder.made.size(); ++i) root->AdoptMember(builder.made[i]);
    for (auto& [level, next] : links) {
        level->AttachImplicit(next);
        level->SetNextLevel(next);
    }
    // Only the top level of each further face is attached to the root; its smaller levels are
    // reached through that face's own chain.
    for (size_t i = 1; i < faceTops.size(); ++i) root->AttachImplicit(faceTops[i]);
    *out = root;
    return DD_OK;
}

}  // namespace

HRESULT CreateSurfaceTree(const std::shared_ptr<DisplayContext>& context, const DDSURFACEDESC2& desc,
                          Surface** out) {
    *out = nullptr;
    // The output is cleared before this test, so a failed call leaves null rather than an old
    // pointer.
    if (!ValidDescSize(desc.dwSize)) return DDERR_INVALIDPARAMS;
    context->CheckLoss();
    // The primary flag counts only when DDSD_CAPS marks the caps as valid; otherwise the request
    // is handled as a plain surface.
    if ((desc.dwFlags & DDSD_CAPS) && (desc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE))
        return CreatePrimary(context, desc, out);
    return CreatePlain(context, desc, out);
}

}  // namespace zg::ddraw

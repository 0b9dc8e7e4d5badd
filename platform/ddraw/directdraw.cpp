/*
 * Implements the DirectDraw object and the two functions that list drivers and create it. Its
 * state lives in a DisplayContext shared with the surfaces and Direct3D objects it makes. A
 * program sets the cooperative level first, since SetDisplayMode demands exclusive mode, and then
 * creates surfaces. Changes of mode or of exclusive level mark video surfaces lost through the
 * context. Named ShouldFail checks at the head of many methods let a failure be forced before
 * anything changes.
 */
#include "platform/ddraw/directdraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3d/direct3d.h"
#include "platform/ddraw/clipper_palette.h"
#include "platform/ddraw/pixel_format.h"
#include "platform/ddraw/surface.h"
#include "platform/faults.h"
#include "platform/win32.h"

namespace zg::ddraw {
namespace {

// Flags accepted beside the level itself; exclusive mode allows these and two more. A flag outside
// the lists makes SetCooperativeLevel fail.
constexpr DWORD kNormalExtras = DDSCL_ALLOWREBOOT | DDSCL_MULTITHREADED | DDSCL_FPUSETUP | DDSCL_FPUPRESERVE;
constexpr DWORD kExclusiveExtras = kNormalExtras | DDSCL_ALLOWMODEX | DDSCL_NOWINDOWCHANGES;

// DirectDraw reports memory in 32 bits. A size of 6 GiB becomes 0xFFFFFFFF instead of wrapping
// round to 2 GiB.
DWORD Clamp32(uint64_t value) { return static_cast<DWORD>(std::min<uint64_t>(value, 0xFFFFFFFFull)); }

// An absent GUID and one of all zeros both select the primary driver.
bool IsNullGuid(const GUID* guid) {
    if (!guid) return true;
    static const GUID zero{};
    return *guid == zero;
}

// Every display size the backend offers, each at 16 and 32 bits.
std::vector<DisplayMode> OfferedModes() {
    std::vector<DisplayMode> modes;
    for (const DisplayMode& m : CurrentBackend().DisplayModes()) {
        for (int bpp : {16, 32}) {
            // The backend may list one size several times, and its own depth is ignored. If 640 by
            // 480 appears twice, the result still has just two modes for it, at 16 and 32 bits.
            bool known = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& k) {
                return k.width == m.width && k.height == m.height && k.bpp == bpp;
            });
            if (!known) modes.push_back({m.width, m.height, bpp});
        }
    }
    return modes;
}

void DescribeMode(const DisplayMode& mode, bool refreshRates, DDSURFACEDESC2* desc) {
    // Saved before the structure is cleared, so the caller gets its own dwSize back; zero is
    // replaced by the full size. The structure must be initialised at least that far, and all of
    // DDSURFACEDESC2 is written.
    DWORD size = desc->dwSize;
    std::memset(desc, 0, sizeof(*desc));
    desc->dwSize = size ? size : sizeof(DDSURFACEDESC2);
    desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
    desc->dwWidth = static_cast<DWORD>(mode.width);
    desc->dwHeight = static_cast<DWORD>(mode.height);
    desc->ddpfPixelFormat = DisplayFormat(mode.bpp);
    FormatInfo info;
    DescribeFormat(desc->ddpfPixelFormat, &info);
    desc->lPitch = static_cast<LONG>(Pitch(info, mode.width));
    desc->dwRefreshRate = refreshRates ? 60 : 0;
}

// Only fields flagged in the filter take part, and a null filter accepts every mode. Of the pixel
// format just the bit count is compared, not the colour masks.
bool ModeMatches(const DisplayMode& mode, const DDSURFACEDESC2* filter) {
    if (!filter) return true;
    if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != static_cast<DWORD>(mode.width)) return false;
    if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != static_cast<DWORD>(mode.height)) return false;
    if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
        filter->ddpfPixelFormat.dwRGBBitCount != static_cast<DWORD>(mode.bpp))
        return false;
    // Modes are treated as 60 Hz, and zero in the filter stands for any rate.
    if ((filter->dwFlags & DDSD_REFRESHRATE) && filter->dwRefreshRate != 0 && filter->dwRefreshRate != 60)
        return false;
    return true;
}

// SendMessage returns after the window has handled the message, so the program's handler runs
// inside the call and may call DirectDraw again. Shared state must be up to date beforehand.
void SendDisplayChange(HWND window, const DisplayMode& mode) {
    if (!window || !IsWindow(window)) return;
    SendMessageA(window, WM_DISPLAYCHANGE, static_cast<WPARAM>(mode.bpp), MAKELPARAM(mode.width, mode.height));
}

}  // namespace

DirectDraw::DirectDraw(int driver) : context_(std::make_shared<DisplayContext>()) { context_->driver = driver; }

// Puts the desktop mode back if the program never did so itself.
DirectDraw::~DirectDraw() { LeaveFullScreen(); }

DirectDraw* DirectDraw::From(IDirectDraw7* directDraw) { return dynamic_cast<DirectDraw*>(directDraw); }

HRESULT DirectDraw::QueryInterface(REFIID iid, void** out) {
    if (ShouldFail("IDirectDraw7::QueryInterface")) return E_NOINTERFACE;
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirectDraw7) {
        AddRef();
        *out = static_cast<IDirectDraw7*>(this);
        return S_OK;
    }
    // Direct3D is a separate object, made anew by each query. It takes its own reference to this
    // one and shares the context.
    if (iid == IID_IDirect3D7) {
        IDirect3D7* direct3D = nullptr;
        HRESULT hr = d3d::CreateDirect3D(this, context_, &direct3D);
        *out = direct3D;
        return hr;
    }
    return E_NOINTERFACE;
}

ULONG DirectDraw::Release() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// ---------------------------------------------------------------------------
// Cooperative level and display mode

void DirectDraw::LeaveFullScreen() {
    // Makes the function harmless to call when no mode was set, as the destructor and
    // RestoreDisplayMode may do.
    if (!context_->displayModeSet) return;
    // Cleared first, so a call made from the window's WM_DISPLAYCHANGE handler returns at once
    // instead of restoring twice.
    context_->displayModeSet = false;
    CurrentBackend().RestoreDesktopMode();
    context_->LoseVideoSurfaces();
    SendDisplayChange(context_->window, CurrentBackend().DesktopMode());
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    if (ShouldFail("IDirectDraw7::SetCooperativeLevel")) return DDERR_GENERIC;
    bool normal = (flags & DDSCL_NORMAL) != 0;
    bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    // One of the two levels must be chosen: both together or neither is an error.
    if (normal == exclusive) return DDERR_INVALIDPARAMS;
    if (normal && (flags & ~(DDSCL_NORMAL | kNormalExtras))) return DDERR_INVALIDPARAMS;
    if (exclusive) {
        // Exclusive is valid only together with full screen, and it needs a live window, while
        // normal mode may go without one.
        if (!(flags & DDSCL_FULLSCREEN) || (flags & ~(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | kExclusiveExtras)))
            return DDERR_INVALIDPARAMS;
        if (!window || !IsWindow(window)) return DDERR_INVALIDPARAMS;
    }
    // Taken before the new flags are stored, since the steps below compare the old level with the
    // new one.
    bool wasExclusive = context_->Exclusive();
    // Must come before the window is replaced: the display change message goes to the window that
    // was full screen.
    if (wasExclusive && normal) LeaveFullScreen();
    // The first call has no earlier level to leave, so it loses nothing. Going from normal to
    // exclusive, or back, does.
    if (wasExclusive != exclusive && context_->CooperativeLevelSet()) context_->LoseVideoSurfaces();
    context_->cooperativeFlags = flags;
    context_->window = window;
    // The records of inactivity and wrong mode belong to the previous level and start afresh, and
    // the desktop mode of this moment is noted.
    context_->sawInactive = false;
    context_->wrongMode = false;
    context_->desktopAtNormal = CurrentBackend().DesktopMode();
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD flags) {
    if (ShouldFail("IDirectDraw7::SetDisplayMode")) return DDERR_GENERIC;
    if (flags != 0 || (refreshRate != 0 && refreshRate != 60)) return DDERR_INVALIDPARAMS;
    if (!context_->Exclusive()) return DDERR_NOEXCLUSIVEMODE;
    DisplayMode wanted{static_cast<int>(width), static_cast<int>(height), static_cast<int>(bpp)};
    // The size and depth must match an offered mode exactly; there is no nearest match. 800 by 600
    // at 24 bits fails because only 16 and 32 are offered.
    std::vector<DisplayMode> modes = OfferedModes();
    bool offered = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
        return m.width == wanted.width && m.height == wanted.height && m.bpp == wanted.bpp;
    });
    if (!offered) return DDERR_INVALIDMODE;
    // Nothing in the context has changed yet, so a refusal by the backend leaves the old mode and
    // surfaces as they were.
    if (!CurrentBackend().SetFullScreenMode(wanted)) return DDERR_UNSUPPORTED;
    // From here on LeaveFullScreen has a mode to undo.
    context_->displayModeSet = true;
    context_->mode = wanted;
    context_->LoseVideoSurfaces();
    HWND window = context_->window;
    SendDisplayChange(window, wanted);
    // The window is tested again because its message handler may have destroyed it.
    // DDSCL_NOWINDOWCHANGES leaves size and position to the program.
    if (window && IsWindow(window) && !(context_->cooperativeFlags & DDSCL_NOWINDOWCHANGES))
        SetWindowPos(window, nullptr, 0, 0, wanted.width, wanted.height, SWP_NOZORDER | SWP_NOACTIVATE);
    return DD_OK;
}

HRESULT DirectDraw::RestoreDisplayMode() {
    LeaveFullScreen();
    return DD_OK;
}

// CheckLoss runs before the state is read. In exclusive mode the answer depends on whether the
// program is active, otherwise on whether the wrong mode was noted.
HRESULT DirectDraw::TestCooperativeLevel() {
    if (ShouldFail("IDirectDraw7::TestCooperativeLevel")) return DDERR_NOEXCLUSIVEMODE;
    context_->CheckLoss();
    if (context_->Exclusive()) return IsAppActive() ? DD_OK : DDERR_NOEXCLUSIVEMODE;
    return context_->wrongMode ? DDERR_WRONGMODE : DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(LPDDSURFACEDESC2 desc) {
    if (!desc || !ValidDescSize(desc->dwSize)) return DDERR_INVALIDPARAMS;
    DescribeMode(context_->ScreenMode(), true, desc);
    return DD_OK;
}

HRESULT DirectDraw::EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) {
    if (ShouldFail("IDirectDraw7::EnumDisplayModes")) return DDERR_GENERIC;
    if (!callback) return DDERR_INVALIDPARAMS;
    // Works on a list built for this call, and each callback gets a fresh description it may
    // alter. Rates are reported as zero unless DDEDM_REFRESHRATES asks for them.
    for (const DisplayMode& mode : OfferedModes()) {
        if (!ModeMatches(mode, filter)) continue;
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        DescribeMode(mode, (flags & DDEDM_REFRESHRATES) != 0, &desc);
        if (callback(&desc, context) == DDENUMRET_CANCEL) break;
    }
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(DWORD flags, HANDLE event) {
    (void)event;
    if (ShouldFail("IDirectDraw7::WaitForVerticalBlank")) return DDERR_GENERIC;
    // The event form is known but not offered, hence a different error from unknown flags. Begin
    // and end both wait on the same backend call.
    if (flags == DDWAITVB_BLOCKBEGINEVENT) return DDERR_UNSUPPORTED;
    if (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKEND) return DDERR_INVALIDPARAMS;
    CurrentBackend().WaitForVerticalBlank();
    return DD_OK;
}

HRESULT DirectDraw::FlipToGDISurface() {
    if (ShouldFail("IDirectDraw7::FlipToGDISurface")) return DDERR_GENERIC;
    // Without a flip chain there is nothing to do, and the call still succeeds.
    if (context_->flipChainFront) context_->flipChainFront->FlipToGdi();
    return DD_OK;
}

// ---------------------------------------------------------------------------
// Capabilities and memory

void DirectDraw::FillCaps(DDCAPS* caps, bool hardware) const {
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(DDCAPS);
    const DWORD surfaceCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                              DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PALETTE | DDSCAPS_PRIMARYSURFACE |
                              DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY |
                              DDSCAPS_VISIBLE | DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP | DDSCAPS_LOCALVIDMEM;
    caps->dwPalCaps = DDPCAPS_1BIT | DDPCAPS_2BIT | DDPCAPS_4BIT | DDPCAPS_8BIT | DDPCAPS_ALLOW256;
    caps->dwCaps = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL | DDCAPS_PALETTE | DDCAPS_CANBLTSYSMEM;
    // The emulation description ends here: no 3D, no video memory figures and no surface
    // capabilities, all left at zero by the memset.
    if (!hardware) return;
    // Only the primary driver announces GDI and rendering in a window; the secondary one is full
    // screen only.
    bool primary = context_->driver == kPrimaryDriver;
    caps->dwCaps |= DDCAPS_3D | DDCAPS_BLTFOURCC | DDCAPS_BLTDEPTHFILL | DDCAPS_ZBLTS | (primary ? DDCAPS_GDI : 0);
    caps->dwCaps2 = DDCAPS2_FLIPNOVSYNC | DDCAPS2_CANMANAGETEXTURE | DDCAPS2_WIDESURFACES |
                    (primary ? DDCAPS2_CANRENDERWINDOWED : 0);
    caps->dwZBufferBitDepths = DDBD_16 | DDBD_24 | DDBD_32;
    caps->dwVidMemTotal = Clamp32(context_->Memory().Total());
    caps->dwVidMemFree = Clamp32(context_->Memory().Available());
    caps->dwNumFourCCCodes = 8;
    caps->ddsOldCaps.dwCaps = surfaceCaps;
    caps->ddsCaps.dwCaps = surfaceCaps;
    caps->ddsCaps.dwCaps2 = DDSCAPS2_CUBEMAP | DDSCAPS2_TEXTUREMANAGE | DDSCAPS2_D3DTEXTUREMANAGE;
}

HRESULT DirectDraw::GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) {
    if (ShouldFail("IDirectDraw7::GetCaps")) return DDERR_GENERIC;
    if (!driverCaps && !emulationCaps) return DDERR_INVALIDPARAMS;
    // Both sizes are checked before either structure is filled, so an error leaves both untouched.
    // The match must be exact because FillCaps overwrites a whole DDCAPS.
    if ((driverCaps && driverCaps->dwSize != sizeof(DDCAPS)) ||
        (emulationCaps && emulationCaps->dwSize != sizeof(DDCAPS)))
        return DDERR_INVALIDPARAMS;
    if (driverCaps) FillCaps(driverCaps, true);
    if (emulationCaps) FillCaps(emulationCaps, false);
    return DD_OK;
}

HRESULT DirectDraw::GetAvailableVidMem(LPDDSCAPS2 caps, LPDWORD total, LPDWORD free) {
    if (ShouldFail("IDirectDraw7::GetAvailableVidMem")) return DDERR_GENERIC;
    if (!caps) return DDERR_INVALIDPARAMS;
    // System memory is not counted here. Any other request gets the figures for the whole video
    // memory, whatever surface kind it names, and either output may be null.
    if (caps->dwCaps & DDSCAPS_SYSTEMMEMORY) return DDERR_INVALIDCAPS;
    if (total) *total = Clamp32(context_->Memory().Total());
    if (free) *free = Clamp32(context_->Memory().Available());
    return DD_OK;
}

// ---------------------------------------------------------------------------
// Factories

HRESULT DirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, IDirectDrawSurface7** surface, IUnknown* outer) {
    if (ShouldFail("IDirectDraw7::CreateSurface")) return DDERR_GENERIC;
    // A second fault name, so running out of video memory can be forced apart from a general
    // failure.
    if (ShouldFail("IDirectDraw7::CreateSurface(OutOfVideoMemory)")) return DDERR_OUTOFVIDEOMEMORY;
    if (!desc || !surface || outer) return DDERR_INVALIDPARAMS;
    Surface* made = nullptr;
    HRESULT hr = CreateSurfaceTree(context_, *desc, &made);
    *surface = made;
    return hr;
}

HRESULT DirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) {
    if (ShouldFail("IDirectDraw7::CreateClipper")) return DDERR_GENERIC;
    if (!clipper || flags != 0 || outer) return DDERR_INVALIDPARAMS;
    *clipper = new Clipper();
    return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, LPPALETTEENTRY entries, IDirectDrawPalette** palette,
                                  IUnknown* outer) {
    if (ShouldFail("IDirectDraw7::CreatePalette")) return DDERR_GENERIC;
    if (!palette || outer) return DDERR_INVALIDPARAMS;
    Palette* made = nullptr;
    // Create sets its result to null before checking, so a failure hands the program a null
    // palette with the error.
    HRESULT hr = Palette::Create(flags, entries, &made);
    *palette = made;
    return hr;
}

}  // namespace zg::ddraw

// ---------------------------------------------------------------------------
// Entry points

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) {
    if (zg::ShouldFail("DirectDrawEnumerateExA")) return DDERR_GENERIC;
    if (!callback) return DDERR_INVALIDPARAMS;
    // Local arrays, because the callback takes writable strings. They last only for the call.
    char primaryDescription[] = "Primary Display Driver";
    char primaryName[] = "display";
    // The primary driver is passed with a null GUID, which DirectDrawCreateEx accepts back. A zero
    // return ends the enumeration and still counts as success.
    if (!callback(nullptr, primaryDescription, primaryName, context, nullptr)) return DD_OK;
    // The secondary driver appears only when it is enabled and the caller asked for more than the
    // desktop's display.
    if (zg::ddraw::SecondaryDriverEnabled() && (flags & (DDENUM_NONDISPLAYDEVICES | DDENUM_ATTACHEDSECONDARYDEVICES))) {
        GUID guid = ZG_GUID_SecondaryDisplayDriver;
        char description[] = "Ziggurat 3D Accelerator (full screen only)";
        char name[] = "zg3d";
        callback(&guid, description, name, context, nullptr);
    }
    return DD_OK;
}

HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (zg::ShouldFail("DirectDrawCreateEx")) return DDERR_GENERIC;
    if (iid != IID_IDirectDraw7 || outer) return DDERR_INVALIDPARAMS;
    int driver = zg::ddraw::kPrimaryDriver;
    if (!zg::ddraw::IsNullGuid(guid)) {
        // A GUID remembered from an earlier enumeration is refused if the secondary driver is not
        // enabled now.
        if (!(*guid == ZG_GUID_SecondaryDisplayDriver) || !zg::ddraw::SecondaryDriverEnabled())
            return DDERR_INVALIDPARAMS;
        driver = zg::ddraw::kSecondaryDriver;
    }
    *directDraw = static_cast<IDirectDraw7*>(new zg::ddraw::DirectDraw(driver));
    return DD_OK;
}

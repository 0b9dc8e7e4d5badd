/*
 * Holds the two small helper objects of DirectDraw: a clipper that turns a window into a screen
 * rectangle, and a palette that stores a table of colours. Both are reference counted and start
 * with one reference owned by their creator. The From functions recover the class from an
 * interface pointer without adding a reference.
 */
#include "platform/ddraw/clipper_palette.h"

#include <algorithm>

#include "platform/faults.h"
#include "platform/win32.h"

namespace zg::ddraw {

// ---------------------------------------------------------------------------
// Clipper

Clipper* Clipper::From(IDirectDrawClipper* clipper) { return dynamic_cast<Clipper*>(clipper); }

HRESULT Clipper::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDirectDrawClipper) {
        AddRef();
        *out = static_cast<IDirectDrawClipper*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG Clipper::Release() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT Clipper::SetHWnd(DWORD flags, HWND window) {
    if (ShouldFail("IDirectDrawClipper::SetHWnd")) return DDERR_GENERIC;
    if (flags != 0) return DDERR_INVALIDPARAMS;
    // A null window is accepted and detaches the clipper from its window.
    if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
    window_ = window;
    return DD_OK;
}

HRESULT Clipper::GetHWnd(HWND* window) {
    if (!window) return DDERR_INVALIDPARAMS;
    *window = window_;
    return DD_OK;
}

// True with an empty rectangle means there is a window but nothing of it can be seen, because it
// is minimised or destroyed; false means there is no window to clip to. Callers must keep the two
// apart.
bool Clipper::VisibleRect(RECT* rect) const {
    if (!window_) return false;
    *rect = RECT{0, 0, 0, 0};
    if (!IsWindow(window_) || IsIconic(window_)) return true;
    RECT client{};
    GetClientRect(window_, &client);
    // Client coordinates begin at 0, 0, so the origin's screen position shifts the whole area. A
    // 640 by 480 client area at 100, 50 gives 100, 50, 740, 530.
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    *rect = RECT{origin.x + client.left, origin.y + client.top, origin.x + client.right, origin.y + client.bottom};
    return true;
}

// ---------------------------------------------------------------------------
// Palette

HRESULT Palette::Create(DWORD flags, const PALETTEENTRY* entries, Palette** out) {
    *out = nullptr;
    // Exactly one size flag must be present. 4BIT together with 8BIT counts two and is refused, as
    // is a call with none. The entries array must hold as many colours as the flag says, since
    // that many are copied.
    size_t size = 0;
    int sizes = 0;
    if (flags & DDPCAPS_1BIT) size = 2, ++sizes;
    if (flags & DDPCAPS_2BIT) size = 4, ++sizes;
    if (flags & DDPCAPS_4BIT) size = 16, ++sizes;
    if (flags & DDPCAPS_8BIT) size = 256, ++sizes;
    if (sizes != 1 || !entries) return DDERR_INVALIDPARAMS;
    auto* palette = new Palette();
    palette->caps_ = flags;
    palette->entries_.assign(entries, entries + size);
    *out = palette;
    return DD_OK;
}

Palette* Palette::From(IDirectDrawPalette* palette) { return dynamic_cast<Palette*>(palette); }

HRESULT Palette::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IDirectDrawPalette) {
        AddRef();
        *out = static_cast<IDirectDrawPalette*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG Palette::Release() {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT Palette::GetCaps(LPDWORD caps) {
    if (!caps) return DDERR_INVALIDPARAMS;
    *caps = caps_;
    return DD_OK;
}

HRESULT Palette::GetEntries(DWORD flags, DWORD base, DWORD count, LPPALETTEENTRY entries) {
    // The start is tested first so the subtraction cannot wrap, and the count is compared with
    // what remains instead of adding the two. With 256 entries, base 250 and count 10 fail because
    // only 6 remain.
    if (flags != 0 || !entries || base > entries_.size() || count > entries_.size() - base)
        return DDERR_INVALIDPARAMS;
    std::copy_n(entries_.begin() + base, count, entries);
    return DD_OK;
}

HRESULT Palette::SetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) {
    if (flags != 0 || !entries || start > entries_.size() || count > entries_.size() - start)
        return DDERR_INVALIDPARAMS;
    // ALLOW256 lets the program set entries 0 and 255 too; without it they
    // are the system's black and white.
    bool reserved = entries_.size() == 256 && !(caps_ & DDPCAPS_ALLOW256);
    // A reserved entry is skipped but its source colour is still passed over, so the others keep
    // their places: setting from 0 ignores entries[0] and puts entries[1] at index 1.
    for (DWORD i = 0; i < count; ++i) {
        DWORD index = start + i;
        if (reserved && (index == 0 || index == 255)) continue;
        entries_[index] = entries[i];
    }
    return DD_OK;
}

}  // namespace zg::ddraw

// Clippers (a window whose client area limits blits to the primary) and
// palettes (the colours of palettised surfaces).
#pragma once

#include <vector>

#include "platform/ddraw.h"

namespace zg::ddraw {

class Clipper final : public IDirectDrawClipper {
public:
    static Clipper* From(IDirectDrawClipper* clipper);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT SetHWnd(DWORD flags, HWND window) override;
    HRESULT GetHWnd(HWND* window) override;

    HWND Window() const { return window_; }
    // The window's client area in screen coordinates; false when the clipper
    // has no window.
    bool VisibleRect(RECT* rect) const;

private:
    ULONG references_ = 1;
    HWND window_ = nullptr;
};

class Palette final : public IDirectDrawPalette {
public:
    // flags: DDPCAPS_1BIT/2BIT/4BIT/8BIT (+ALLOW256, 8BITENTRIES ...).
    static HRESULT Create(DWORD flags, const PALETTEENTRY* entries, Palette** out);
    static Palette* From(IDirectDrawPalette* palette);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT GetCaps(LPDWORD caps) override;
    HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, LPPALETTEENTRY entries) override;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) override;

    const PALETTEENTRY* Entries() const { return entries_.data(); }
    size_t Size() const { return entries_.size(); }

private:
    ULONG references_ = 1;
    DWORD caps_ = 0;
    std::vector<PALETTEENTRY> entries_;
};

}  // namespace zg::ddraw

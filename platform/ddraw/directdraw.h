// The DirectDraw object: cooperative level, display modes, capabilities,
// video memory figures, and the factory of surfaces, clippers and palettes.
#pragma once

#include <memory>

#include "platform/ddraw.h"
#include "platform/ddraw/display.h"

namespace zg::ddraw {

// Implements the IDirectDraw7 interface on top of one DisplayContext, which holds the cooperative
// level, the mode and the loss state. The context sits behind a shared pointer, so whoever copies
// it through Context() keeps that state alive after this object is gone. The reference count
// starts at one: the creator already owns a reference and balances it with Release, not with a
// first AddRef.
class DirectDraw final : public IDirectDraw7 {
public:
    explicit DirectDraw(int driver);
    ~DirectDraw() override;

    static DirectDraw* From(IDirectDraw7* directDraw);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, IDirectDrawPalette** palette, IUnknown* outer) override;
    HRESULT CreateSurface(LPDDSURFACEDESC2 desc, IDirectDrawSurface7** surface, IUnknown* outer) override;
    HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                             LPDDENUMMODESCALLBACK2 callback) override;
    HRESULT FlipToGDISurface() override;
    HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) override;
    HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) override;
    HRESULT GetAvailableVidMem(LPDDSCAPS2 caps, LPDWORD total, LPDWORD free) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD flags) override;
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
    HRESULT TestCooperativeLevel() override;

    // Hands out a reference to the member itself, which lasts only as long as this object. Copy
    // the shared pointer to share ownership of the context.
    const std::shared_ptr<DisplayContext>& Context() const { return context_; }

private:
    void FillCaps(DDCAPS* caps, bool hardware) const;
    void LeaveFullScreen();

    ULONG references_ = 1;
    std::shared_ptr<DisplayContext> context_;
};

}  // namespace zg::ddraw

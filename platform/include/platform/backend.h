// Where frames go and input comes from. Two implementations: SDL2 (a real
// window) and headless (a virtual screen, scripted input, no display).
// The rest of platform/ talks to the current backend only through this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace zg {

struct DisplayMode {
    int width;
    int height;
    int bpp;  // 16 or 32
};

// A picture in memory as DirectDraw surfaces hold them.
struct PixelView {
    const void* pixels;
    int width;
    int height;
    int pitch;         // bytes from one row to the next
    int bpp;           // 16 or 32
    uint32_t rMask, gMask, bMask;  // e.g. 0xF800/0x07E0/0x001F or 0xFF0000/0xFF00/0xFF
};

// Relative mouse input, as DirectInput's system mouse reports it.
struct MouseEvent {
    enum Kind { Motion, Button, Wheel } kind;
    int dx = 0, dy = 0;   // Motion: relative counts
    int button = 0;       // Button: 0 left, 1 right, 2 middle
    bool down = false;    // Button: pressed
    int wheel = 0;        // Wheel: 120 per notch
    DWORD time = 0;       // timeGetTime() when it happened
};

class MouseListener {
public:
    virtual ~MouseListener() = default;
    virtual void OnMouseEvent(const MouseEvent& event) = 0;
    // The program became the foreground application (true) or lost it.
    virtual void OnFocusChange(bool active) { (void)active; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // The desktop: its current mode and the modes the display can take.
    virtual DisplayMode DesktopMode() const = 0;
    virtual std::vector<DisplayMode> DisplayModes() const = 0;
    // Full-screen mode switch (true on success) and the return to the desktop.
    virtual bool SetFullScreenMode(const DisplayMode& mode) = 0;
    virtual void RestoreDesktopMode() = 0;
    virtual bool IsFullScreen() const = 0;
    // Another program changed the desktop's mode (headless: a scripted
    // change); false where the backend cannot.
    virtual bool ChangeDesktopMode(const DisplayMode& mode) { (void)mode; return false; }

    // Shows the primary surface. In a window the backend shows the part of
    // the screen that the main window's client area covers; in full screen
    // the whole picture.
    virtual void PresentScreen(const PixelView& screen) = 0;
    // Shows a picture of the client area's size (what GDI drew through a
    // window DC) in the window, or at the top-left of the screen.
    virtual void PresentClient(const PixelView& client) = 0;
    // Waits for the next vertical blank (60 Hz pacing; immediate on the
    // virtual clock).
    virtual void WaitForVerticalBlank() = 0;

    // Turns pending outside events into window messages and mouse events.
    virtual void PumpEvents() = 0;
    // Waits until an outside event is pending or timeoutMs have passed (the
    // message loop's rest while nothing can be drawn).
    virtual void WaitForEvents(DWORD timeoutMs);

    // A modal message box; returns IDOK or IDCANCEL.
    virtual int ShowMessageBox(const char* text, const char* caption, UINT type) = 0;

    // The window layer changed a window (created, shown, hidden, titled,
    // given an icon, moved, resized, minimised, restored or destroyed): the
    // backend brings its own window in line.
    virtual void SyncWindow(HWND window) { (void)window; }
    // The cursor's display count or clip rectangle changed.
    virtual void SyncCursor(bool visible, const RECT* clip) { (void)visible; (void)clip; }
};

Backend& CurrentBackend();

// Mouse listeners (the DirectInput mouse) receive every mouse event that
// reaches the program, from SDL or from the scripted input.
void AddMouseListener(MouseListener* listener);
void RemoveMouseListener(MouseListener* listener);
void DispatchMouseEvent(const MouseEvent& event);

// Whether the program is the foreground application (WM_ACTIVATEAPP state).
bool IsAppActive();

// The main window's client area in screen coordinates, or an empty rect.
RECT MainWindowClientRect();

}  // namespace zg

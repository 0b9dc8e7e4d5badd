// The window layer's entry points for the backends, in the manner of SDL's
// SDL_Send* functions: what a backend reports from outside (keys, the mouse,
// the user's changes to the window, frames shown) and the little it asks of
// the window layer to show the main window. With platform/backend.h (what the
// window layer asks of a backend) and window_picture.h (what the window
// shows), this is all a backend sees of platform/win32.
#pragma once

#include <string>

#include "platform/backend.h"
#include "platform/wintypes.h"

namespace zg::win {

// ---- Input ----

// A key went down or up: WM_(SYS)KEYDOWN/UP is posted for the main window;
// the key state array follows when the program removes the message.
void SendKey(int virtualKey, bool down, int scanCode = 0);
// Relative mouse input, for the mouse listeners (the DirectInput mouse).
void SendMouseMotion(int dx, int dy);
void SendMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
void SendMouseWheel(int delta);               // 120 per notch
// A mouse event of the window at screen coordinates, for the menus (message
// WM_MOUSEMOVE, WM_LBUTTONDOWN or WM_LBUTTONUP, or 0 for another button).
// While the menu loop is open every event is the menus': the three messages
// are posted to the window for the loop. Otherwise a press on the menu bar
// posts WM_SYSCOMMAND SC_MOUSEMENU with the point. true when the menus took
// the event: the DirectInput mouse does not see it then.
bool SendMenuMouse(HWND window, UINT message, int screenX, int screenY);

// ---- The user's changes to the main window ----

// The program gained (true) or lost the foreground: every window hears
// WM_ACTIVATEAPP when that changes it.
void SendFocus(bool active);
// Minimise, restore and the close box, as the system commands.
void SendMinimize();
void SendRestore();
void SendClose();
// A sizing drag to this client size; the window procedure may limit it.
void SendResize(int clientWidth, int clientHeight);
// The window manager moved the window: its client area's top-left corner is
// now there (screen coordinates); the window procedure hears WM_MOVE.
void SendMove(int clientLeft, int clientTop);

// ---- Frames and the clock ----

// A frame of the primary surface was shown (scripted input is keyed to it).
void NoteFramePresented();
// Whether the clock is virtual (ZIGGURAT_CLOCK_STEP_MS): nothing waits then.
bool VirtualClock();

// ---- What a backend shows ----

// The main window (the first created), or null.
HWND MainWindow();

// What a backend shows of a window.
struct WindowLook {
    std::string title;
    HICON icon = nullptr;
    bool resizable = false;  // it has a sizing border
    bool visible = false;
    bool minimised = false;
    bool destroyed = false;
};
// A null window looks like nothing at all.
WindowLook LookOf(HWND window);

// Client rectangle of a window in screen coordinates.
RECT ClientRectOnScreen(HWND window);
// The client sizes a sizing drag of the window can reach, as its window
// procedure limits them; false for a window that cannot be resized.
bool ClientSizeLimits(HWND window, SIZE& smallest, SIZE& largest);
// The menu row's height in a backend's window of this window: kMenuRow when
// it has a menu bar and is not full screen.
int MenuRowHeight(HWND window, bool fullScreen);

// Message boxes answered automatically (headless, or ZIGGURAT_MSGBOX set).
// Boxes with a choice take the answers of ZIGGURAT_MSGBOX in turn.
int AutomaticMessageBoxAnswer(UINT type);

}  // namespace zg::win

// The windows of the window layer: their state, geometry and the user's
// changes to them, the message queue, the backend in use and the automatic
// message box answers. Shared by the units of platform/win32; the backends
// see only backend_entry.h and window_picture.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/win32.h"

struct HWND__ {
    WNDPROC proc = nullptr;
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    HMENU menu = nullptr;
    HICON icon = nullptr;
    RECT rect{};          // outer rectangle in screen coordinates
    bool visible = false;
    bool iconic = false;
    bool destroyed = false;
    bool needsPaint = false;
    bool shownOnce = false;
};

namespace zg::win {

// Frame edge metrics used by AdjustWindowRect.
constexpr int kFrame = 4;
constexpr int kCaption = 19;
constexpr int kMenuRow = 19;

// All live windows, in creation order (the first is the main window).
std::vector<HWND>& Windows();
bool IsLive(HWND window);

// Posted input and messages, in arrival order.
void PostToQueue(const MSG& msg);

// The desktop takes another mode (when the backend can change it) and every
// window hears of it. The user's other changes come from the backends
// (backend_entry.h).
void SendDisplayChange(const DisplayMode& mode);
void MinimizeWindow(HWND window);
void RestoreWindow(HWND window);
void KillTimersOf(HWND window);
void ResetWindows();
void ResetQueue();

// A signal recorded by the end-signal handler becomes the close of the main
// window (see zg::InstallEndSignals).
void ActOnEndSignal();

// The backend in use.
void SetBackend(std::unique_ptr<Backend> backend);

// The answers of ZIGGURAT_MSGBOX from the first again.
void ResetMessageBoxAnswers();

// Every part of the window layer back to its state at start.
void ResetState();

}  // namespace zg::win

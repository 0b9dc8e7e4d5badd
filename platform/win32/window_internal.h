// The windows of the window layer: their state, geometry and the user's
// changes to them, the message queue, the backend in use and the automatic
// message box answers. Shared by the units of platform/win32.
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
HWND MainWindow();
bool IsLive(HWND window);

// Client rectangle of a window in screen coordinates.
RECT ClientRectOnScreen(HWND window);

// Posted input and messages, in arrival order.
void PostToQueue(const MSG& msg);

// Activation, minimise, restore and close, as the user causes them.
void UserActivate(bool active);
void UserMinimize();
void UserRestore();
void UserClose();
void UserResize(int clientWidth, int clientHeight);
// The window manager moved the window: its client area's top-left corner is
// now there (screen coordinates); the window procedure hears WM_MOVE.
void UserMove(int clientLeft, int clientTop);
// The client sizes a sizing drag of the window can reach, as its window
// procedure limits them; false for a window that cannot be resized.
bool ClientSizeLimits(HWND window, SIZE& smallest, SIZE& largest);
// The desktop takes another mode (when the backend can change it) and every
// window hears of it.
void UserDisplayChange(const DisplayMode& mode);
void MinimizeWindow(HWND window);
void RestoreWindow(HWND window);
void KillTimersOf(HWND window);
void ResetWindows();
void ResetQueue();

// A signal recorded by the end-signal handler becomes the close of the main
// window (see zg::InstallEndSignals).
void ActOnEndSignal();

// The backends, and the one in use.
std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeSdlBackend(std::string& error);
void SetBackend(std::unique_ptr<Backend> backend);

// Message boxes answered automatically (headless, or ZIGGURAT_MSGBOX set).
// Boxes with a choice take the answers of ZIGGURAT_MSGBOX in turn.
int AutomaticMessageBoxAnswer(UINT type);
void ResetMessageBoxAnswers();

// Every part of the window layer back to its state at start.
void ResetState();

}  // namespace zg::win

// Internal state of the windowing layer, shared by its units and the
// backends. Nothing outside platform/ includes this.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/faults.h"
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

struct HACCEL__ {
    std::vector<ACCEL> entries;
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
// Moves/resizes without messages (backends report outside changes this way).
void SetOuterRect(HWND window, const RECT& rect);

// Posted input and messages, in arrival order.
void PostToQueue(const MSG& msg);

// Keyboard input from a backend: posts WM_(SYS)KEYDOWN/UP for the main
// window; the key state array follows when the message is removed.
void InjectKey(int virtualKey, bool down, int scanCode = 0);
void SetNumLock(bool on);
bool NumLockOn();
// Applies a removed key message to the state GetKeyboardState reports.
void ApplyKeyMessage(const MSG& msg);
void ResetKeyboard();

// Foreground state (tells the mouse listeners); true when it changed.
bool SetAppActive(bool active);

// Activation, minimise, restore and close, as the user causes them.
void UserActivate(bool active);
void UserMinimize();
void UserRestore();
void UserClose();
void UserResize(int clientWidth, int clientHeight);
void MinimizeWindow(HWND window);
void RestoreWindow(HWND window);
void KillTimersOf(HWND window);
void ResetWindows();
void ResetQueue();
void ResetCursor();
int CursorDisplayCount();
const RECT* CursorClip();

// Clock.
void InitClock();
void AdvanceVirtualClock(DWORD ms);
bool VirtualClock();
DWORD NowMs();
// The frame counter of presented frames (scripted input is keyed to it).
void NoteFramePresented();
unsigned PresentedFrames();

// Timers due now are posted as WM_TIMER (one pending per timer at most).
void PostDueTimers();
bool TimerPending(HWND window, UINT_PTR id);

// Scripted input (ZIGGURAT_INPUT).
bool LoadInputScript(const std::string& path, std::string& error);
bool ParseInputScript(const std::string& text, std::string& error);
void ApplyDueScriptEvents();
void ClearInputScript();

// Backends.
std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeSdlBackend(std::string& error);
void SetBackend(std::unique_ptr<Backend> backend);
// Called by the backend when the main window is created, shown, retitled,
// moved or resized, or given an icon.
void NotifyWindowChanged(HWND window);

// Message boxes answered automatically (headless, or ZIGGURAT_MSGBOX set).
int AutomaticMessageBoxAnswer(UINT type);

void ResetState();

}  // namespace zg::win

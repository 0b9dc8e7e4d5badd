// The message queue: posted messages and input in arrival order, then the
// quit request, then WM_PAINT for windows that need painting, then WM_TIMER.
// Sent messages go straight into the window procedure.
#include <algorithm>
#include <cctype>
#include <deque>

#include "platform/runtime.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/clock_internal.h"
#include "platform/win32/input_internal.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {
namespace {

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT interval;
    TIMERPROC proc;
    DWORD due;
};

struct Queue {
    std::deque<MSG> posted;
    bool quitRequested = false;
    int quitCode = 0;
    std::vector<Timer> timers;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

bool Matches(const MSG& msg, HWND window, UINT min, UINT max) {
    if (window && msg.hwnd != window) return false;
    if (min == 0 && max == 0) return true;
    return msg.message >= min && msg.message <= max;
}

MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = NowMs();
    return msg;
}

bool TakePosted(LPMSG out, HWND window, UINT min, UINT max, bool remove) {
    auto& posted = TheQueue().posted;
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        if (!Matches(*it, window, min, max)) continue;
        *out = *it;
        if (remove) {
            posted.erase(it);
            ApplyKeyMessage(*out);
        }
        return true;
    }
    return false;
}

bool TakeQuit(LPMSG out, bool remove) {
    Queue& q = TheQueue();
    if (!q.quitRequested) return false;
    *out = Make(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
    if (remove) q.quitRequested = false;
    return true;
}

bool TakePaint(LPMSG out, HWND window, UINT min, UINT max) {
    for (HWND w : Windows()) {
        if (!w->needsPaint || !w->visible || w->iconic) continue;
        MSG msg = Make(w, WM_PAINT, 0, 0);
        if (!Matches(msg, window, min, max)) continue;
        *out = msg;  // stays pending until the window is validated
        return true;
    }
    return false;
}

bool TakeTimer(LPMSG out, HWND window, UINT min, UINT max, bool remove) {
    DWORD now = NowMs();
    for (Timer& t : TheQueue().timers) {
        if (static_cast<int32_t>(now - t.due) < 0) continue;
        MSG msg = Make(t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
        if (!Matches(msg, window, min, max)) continue;
        *out = msg;
        // Late ticks coalesce into this one.
        if (remove) t.due = now + t.interval;
        return true;
    }
    return false;
}

// A pass of the message loop that finds the queue empty while the main window
// is shown but minimised, or the program is in the background: no frame can be
// presented, so the scripted frame count moves on by one instead.
void CountPassWithoutFrame() {
    HWND main = MainWindow();
    if (!main || !IsLive(main) || !main->visible) return;
    if (main->iconic || !zg::IsAppActive()) NoteFrameNotPresentable();
}

// The longest rest of one empty peek: timers and the outside events end it
// sooner.
constexpr DWORD kLongestRestMs = 100;

// Whether the main window can show no frame now: shown but minimised, or the
// program in the background (the shell pauses then).
bool NothingCanBeDrawn() {
    HWND main = MainWindow();
    return main && IsLive(main) && main->visible && (main->iconic || !zg::IsAppActive());
}

bool AnythingPending() {
    Queue& q = TheQueue();
    if (!q.posted.empty() || q.quitRequested) return true;
    for (HWND w : Windows())
        if (w->needsPaint && w->visible && !w->iconic) return true;
    return false;
}

// Milliseconds until the next timer is due (0 when one is due now).
DWORD UntilNextTimer(DWORD cap) {
    DWORD now = NowMs();
    DWORD rest = cap;
    for (const Timer& t : TheQueue().timers) {
        int32_t left = static_cast<int32_t>(t.due - now);
        rest = std::min(rest, static_cast<DWORD>(std::max(left, 0)));
    }
    return rest;
}

// An empty peek while nothing can be drawn waits for the outside events
// (or the next timer) instead of coming back at once, so that a minimised
// or paused program does not spin. Runs on the virtual clock or with
// scripted input still to come never wait: their passes count frames.
void RestUntilSomethingHappens() {
    if (!NothingCanBeDrawn() || AnythingPending() || VirtualClock() || ScriptEventsToCome() || zg::EndSignalPending())
        return;
    DWORD rest = UntilNextTimer(kLongestRestMs);
    if (rest > 0) zg::CurrentBackend().WaitForEvents(rest);
}

}  // namespace

void PostToQueue(const MSG& msg) { TheQueue().posted.push_back(msg); }

void KillTimersOf(HWND window) {
    auto& timers = TheQueue().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window; }),
                 timers.end());
}

void ResetQueue() { TheQueue() = Queue{}; }

}  // namespace zg::win

using namespace zg::win;

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!msg) return FALSE;
    zg::CurrentBackend().PumpEvents();
    ApplyDueScriptEvents();
    // Nested loops peek with filters; the close waits for the main loop.
    if (!window && filterMin == 0 && filterMax == 0) ActOnEndSignal();
    bool remove = (removeMsg & PM_REMOVE) != 0;
    if (TakePosted(msg, window, filterMin, filterMax, remove)) return TRUE;
    if (TakeQuit(msg, remove)) return TRUE;
    if (TakePaint(msg, window, filterMin, filterMax)) return TRUE;
    if (TakeTimer(msg, window, filterMin, filterMax, remove)) return TRUE;
    if (!window && filterMin == 0 && filterMax == 0) NotePassWithoutFrame();
    CountPassWithoutFrame();
    RestUntilSomethingHappens();
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    while (!PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE)) Sleep(1);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    int vk = static_cast<int>(msg->wParam);
    BYTE state[256];
    GetKeyboardState(state);
    bool shift = (state[VK_SHIFT] & 0x80) != 0;
    bool caps = (state[VK_CAPITAL] & 0x01) != 0;
    int ch = 0;
    if (vk >= 'A' && vk <= 'Z') ch = (shift != caps) ? vk : vk + ('a' - 'A');
    else if (vk >= '0' && vk <= '9' && !shift) ch = vk;
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) ch = '0' + (vk - VK_NUMPAD0);
    else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || vk == VK_BACK) ch = vk;
    if (!ch) return FALSE;
    UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    MSG out = *msg;
    out.message = charMessage;
    out.wParam = static_cast<WPARAM>(ch);
    PostToQueue(out);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLive(window) || !window->proc) return 0;
    return window->proc(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !IsLive(window)) return FALSE;
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = NowMs();
    PostToQueue(msg);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    auto& q = TheQueue();
    q.quitRequested = true;
    q.quitCode = exitCode;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (window && !IsLive(window)) return 0;
    if (elapseMs < 10) elapseMs = 10;
    auto& timers = TheQueue().timers;
    DWORD due = NowMs() + elapseMs;
    for (auto& t : timers) {
        if (t.window == window && t.id == id) {
            t = {window, id, elapseMs, proc, due};
            return id;
        }
    }
    timers.push_back({window, id, elapseMs, proc, due});
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto& timers = TheQueue().timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers.end()) return FALSE;
    timers.erase(it);
    // A WM_TIMER not yet removed from the queue goes with it.
    return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsLive(window)) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        window->needsPaint = false;
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: MinimizeWindow(window); break;
        case SC_RESTORE: RestoreWindow(window); break;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
            if (IsLiveMenu(window->menu) && !window->iconic)
            {
                bool byMouse = (wParam & 0xFFF0) == SC_MOUSEMENU;
                RunMenuLoop(window, byMouse, byMouse ? 0 : static_cast<char>(lParam),
                            static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            }
            break;
        default: break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window; F10 opens the menu bar.
        if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (wParam == VK_F10) SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and released alone opens the menu bar.
        if (wParam == VK_MENU && LoneAltReleased()) SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt with a letter opens the popup that letter marks.
        if (std::isalnum(static_cast<int>(wParam)))
            SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(std::toupper(static_cast<int>(wParam))));
        return 0;
    default:
        return 0;
    }
}

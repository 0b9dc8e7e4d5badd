// Window classes and windows: creation, geometry, showing, styles, and the
// user's minimise/restore/close/resize as DefWindowProc carries them out.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/faults.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/input_internal.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {
namespace {

// The name is an own copy, because lpszClassName inside wc still points at the caller's memory.
// Lookups go by the copy.
struct WindowClass {
    WNDCLASSA wc;
    std::string name;
};

std::vector<WindowClass>& Classes() {
    static std::vector<WindowClass> classes;
    return classes;
}

// Destroyed windows stay allocated so that calls on a stale handle are safe.
std::vector<std::unique_ptr<HWND__>>& AllWindowObjects() {
    // Being in this list does not make a window live; being in Windows() does. As no object is
    // freed here, a new window cannot get the address of a destroyed one, and fields stay readable
    // after a message has destroyed the window.
    static std::vector<std::unique_ptr<HWND__>> objects;
    return objects;
}

// Ignores case; a null name finds nothing. The pointer goes into the vector, so it holds only
// until a class is added or removed.
WindowClass* FindClass(const char* name) {
    for (auto& c : Classes())
        if (name && strcasecmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

// WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME. Both must be set: a plain border
// alone is not a caption.
bool HasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// The sizing border wins over the thin one: 4 pixels with WS_THICKFRAME, otherwise 3 with a border
// or dialog frame, otherwise 0.
int FrameSize(DWORD style) {
    if (style & WS_THICKFRAME) return kFrame;
    if (style & (WS_BORDER | WS_DLGFRAME)) return kFrame - 1;
    return 0;
}

LPARAM SizeParam(int width, int height) { return MAKELPARAM(width, height); }

// Reads the size from the window's present state, so callers change rect, style or iconic before
// they call it.
void SendSize(HWND window, WPARAM kind) {
    RECT client{};
    GetClientRect(window, &client);
    LPARAM size = kind == SIZE_MINIMIZED ? 0 : SizeParam(client.right, client.bottom);
    SendMessageA(window, WM_SIZE, kind, size);
}

// Only the main window is passed to the backend. Code that changes what LookOf reports calls this
// after the change.
void Sync(HWND window) {
    if (window == MainWindow()) CurrentBackend().SyncWindow(window);
}

}  // namespace

std::vector<HWND>& Windows() {
    static std::vector<HWND> windows;
    return windows;
}

// When the main window is destroyed, the next oldest one takes its place.
HWND MainWindow() { return Windows().empty() ? nullptr : Windows().front(); }

// Compares addresses without following the pointer, so a stale handle can be tested. Code here
// asks again after a SendMessageA, as the window procedure may have destroyed the window.
bool IsLive(HWND window) {
    if (!window) return false;
    auto& all = Windows();
    return std::find(all.begin(), all.end(), window) != all.end();
}

// Takes the frame, caption and menu row off the outer rectangle. With a sizing border, caption and
// menu, an outer 0,0,640,480 gives 4,42,636,476, as the top loses 4 + 19 + 19. A window smaller
// than its frame gets an empty area, not a negative one; a dead window gets all zeros.
RECT ClientRectOnScreen(HWND window) {
    RECT r{};
    if (!IsLive(window)) return r;
    RECT outer = window->rect;
    int frame = FrameSize(window->style);
    int top = frame + (HasCaption(window->style) ? kCaption : 0) + (IsLiveMenu(window->menu) ? kMenuRow : 0);
    r.left = outer.left + frame;
    r.top = outer.top + top;
    r.right = std::max(r.left, outer.right - frame);
    r.bottom = std::max(r.top, outer.bottom - frame);
    return r;
}

// Tests for null but not for IsLive, so a window that has left the list can still be described,
// with destroyed set.
WindowLook LookOf(HWND window) {
    WindowLook look;
    if (!window) return look;
    look.title = window->text;
    look.icon = window->icon;
    look.resizable = (window->style & WS_THICKFRAME) != 0;
    look.visible = window->visible;
    look.minimised = window->iconic;
    look.destroyed = window->destroyed;
    return look;
}

void SendFocus(bool active) {
    if (!SetAppActive(active)) return;
    // Goes through a copy, because a window procedure may create or destroy windows while it
    // handles the message, and that would invalidate iterators into the real list.
    for (HWND window : std::vector<HWND>(Windows()))
        SendMessageA(window, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// Sent as a system command and not done directly, so that the window procedure can act on it
// first. SendRestore and SendClose work the same way.
void SendMinimize() {
    if (HWND main = MainWindow()) SendMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void SendRestore() {
    if (HWND main = MainWindow()) SendMessageA(main, WM_SYSCOMMAND, SC_RESTORE, 0);
}

void SendClose() {
    if (HWND main = MainWindow()) SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void SendResize(int clientWidth, int clientHeight) {
    HWND main = MainWindow();
    // Only a window with a sizing border can be dragged to another size.
    if (!main || main->iconic || !(main->style & WS_THICKFRAME)) return;
    // A window side fits the 16 bits WM_SIZE reports it in; clamping first
    // also keeps the rectangle arithmetic below within range.
    clientWidth = std::clamp(clientWidth, 1, 0xFFFF);
    clientHeight = std::clamp(clientHeight, 1, 0xFFFF);
    RECT client = ClientRectOnScreen(main);
    RECT outer = main->rect;
    // Grow the outer rectangle by the change of the client size, keeping the
    // top-left corner, and let the window procedure adjust it as a drag would.
    RECT proposed = outer;
    // With an outer size of 640x480 around a client area of 632x434, a request for 800x600 adds
    // 168 and 166 and proposes 808x646.
    proposed.right += clientWidth - (client.right - client.left);
    proposed.bottom += clientHeight - (client.bottom - client.top);
    SendMessageA(main, WM_ENTERSIZEMOVE, 0, 0);
    // The procedure edits the rectangle through the pointer before the call returns, so proposed
    // then holds its answer.
    SendMessageA(main, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&proposed));
    if (IsLive(main)) {
        bool resized = proposed.right - proposed.left != outer.right - outer.left ||
                       proposed.bottom - proposed.top != outer.bottom - outer.top;
        main->rect = proposed;
        // Runs even when the size was kept, so the backend hears of the size that was settled on.
        Sync(main);
        // The window procedure may keep the size as it was: then nothing changed.
        if (resized) SendSize(main, SIZE_RESTORED);
        main->needsPaint = true;
    }
    if (IsLive(main)) SendMessageA(main, WM_EXITSIZEMOVE, 0, 0);
}

// The window procedure is asked as a sizing drag asks it (WM_SIZING, the
// bottom-right corner dragged) to fit the smallest and the largest outer
// rectangle; what it leaves are the limits. The current size is always
// within them.
bool ClientSizeLimits(HWND window, SIZE& smallest, SIZE& largest) {
    // On false the two outputs are left untouched.
    if (!IsLive(window) || window->iconic || !(window->style & WS_THICKFRAME)) return false;
    RECT outer = window->rect;
    RECT client = ClientRectOnScreen(window);
    LONG clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    LONG chromeWidth = (outer.right - outer.left) - clientWidth;
    LONG chromeHeight = (outer.bottom - outer.top) - clientHeight;
    // Turns a client size into an outer rectangle, lets the procedure change it and turns the
    // answer back. Only the local rectangle changes; the window keeps its own.
    auto fit = [&](LONG width, LONG height) {
        RECT proposed{outer.left, outer.top, outer.left + chromeWidth + width, outer.top + chromeHeight + height};
        SendMessageA(window, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&proposed));
        return SIZE{proposed.right - proposed.left - chromeWidth, proposed.bottom - proposed.top - chromeHeight};
    };
    SIZE low = fit(1, 1);
    SIZE high = fit(0xFFFF, 0xFFFF);
    if (!IsLive(window)) return false;
    // If the procedure enforces a client width of at least 320 and the window is 632 wide, fit(1,
    // 1) yields 320 and that is the lower limit. A procedure that always puts 632 back makes both
    // limits 632. The clamps keep an odd answer from excluding the current size.
    smallest = {std::clamp<LONG>(low.cx, 1, clientWidth), std::clamp<LONG>(low.cy, 1, clientHeight)};
    largest = {std::clamp<LONG>(high.cx, clientWidth, 0xFFFF), std::clamp<LONG>(high.cy, clientHeight, 0xFFFF)};
    return true;
}

// Takes the wanted position of the client area and shifts the outer rectangle by the same
// distance, so the size stays. A move to the present position sends nothing.
void SendMove(int clientLeft, int clientTop) {
    HWND main = MainWindow();
    if (!main || main->iconic) return;
    RECT client = ClientRectOnScreen(main);
    int dx = clientLeft - client.left, dy = clientTop - client.top;
    if (dx == 0 && dy == 0) return;
    main->rect.left += dx;
    main->rect.right += dx;
    main->rect.top += dy;
    main->rect.bottom += dy;
    SendMessageA(main, WM_MOVE, 0, MAKELPARAM(clientLeft, clientTop));
}

void SendDisplayChange(const DisplayMode& mode) {
    // If the backend refuses the mode, no window is told.
    if (!CurrentBackend().ChangeDesktopMode(mode)) return;
    for (HWND window : std::vector<HWND>(Windows()))
        SendMessageA(window, WM_DISPLAYCHANGE, static_cast<WPARAM>(mode.bpp), MAKELPARAM(mode.width, mode.height));
}

void MinimizeWindow(HWND window) {
    if (!IsLive(window) || window->iconic) return;
    // Set before the messages go out: a nested call then returns at once, and GetClientRect
    // already reports an empty area during WM_SIZE.
    window->iconic = true;
    Sync(window);
    SendSize(window, SIZE_MINIMIZED);
    // Tested after WM_SIZE; if that destroyed the window, it is no longer the main one and the
    // focus is left alone.
    if (window == MainWindow()) SendFocus(false);
}

void RestoreWindow(HWND window) {
    if (!IsLive(window) || !window->iconic) return;
    // Must be cleared before SendSize, or GetClientRect would still report 0x0 for the restored
    // window.
    window->iconic = false;
    window->needsPaint = true;
    Sync(window);
    SendSize(window, SIZE_RESTORED);
    if (window == MainWindow()) SendFocus(true);
}

// Sends no WM_DESTROY. Old handles simply stop being live, while their objects stay in
// AllWindowObjects.
void ResetWindows() {
    Windows().clear();
    Classes().clear();
}

}  // namespace zg::win

using namespace zg::win;

WORD RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    // A second class of the same name, in whatever case, is refused with 0 and the first one
    // stays.
    if (FindClass(wc->lpszClassName)) return 0;
    Classes().push_back({*wc, wc->lpszClassName});
    return static_cast<WORD>(0xC000 + Classes().size());
}

// Windows of the class go on working, since each has its own copy of the procedure and class name.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    auto& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (className && strcasecmp(it->name.c_str(), className) == 0) {
            classes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU menu, HINSTANCE instance, LPVOID) {
    WindowClass* wc = FindClass(className);
    if (!wc || zg::ShouldFail("CreateWindowExA")) return nullptr;
    auto object = std::make_unique<HWND__>();
    HWND window = object.get();
    window->proc = wc->wc.lpfnWndProc;
    window->className = wc->name;
    window->text = windowName ? windowName : "";
    window->style = style;
    window->exStyle = exStyle;
    window->instance = instance;
    window->menu = menu;
    window->icon = wc->wc.hIcon;
    // The default in x also replaces y, and the default in width also replaces height, whatever
    // was passed for them.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
    window->rect = {x, y, x + width, y + height};
    AllWindowObjects().push_back(std::move(object));
    // The window must be listed before WM_CREATE, because the functions its handler may call here
    // refuse a window that is not live. The handler may also destroy it; the creation then returns
    // null.
    Windows().push_back(window);
    Sync(window);
    SendMessageA(window, WM_CREATE, 0, 0);
    if (!IsLive(window)) return nullptr;
    if (style & WS_VISIBLE) ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window) {
    if (!IsLive(window) || window->destroyed) return FALSE;
    // Set first, so that a DestroyWindow call from the WM_DESTROY handler returns FALSE and does
    // not start over. The window is still live during that message.
    window->destroyed = true;
    SendMessageA(window, WM_DESTROY, 0, 0);
    // The window's menu bar goes with it.
    if (IsLiveMenu(window->menu)) DestroyMenu(window->menu);
    window->menu = nullptr;
    window->visible = false;
    // Must come before the removal below: once off the list the window is not the main one, and
    // Sync would not tell the backend of its end.
    Sync(window);
    auto& all = Windows();
    all.erase(std::remove(all.begin(), all.end(), window), all.end());
    KillTimersOf(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return IsLive(window) ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int cmdShow) {
    if (!IsLive(window)) return FALSE;
    // The result is the visibility before the call, not success.
    BOOL wasVisible = window->visible ? TRUE : FALSE;
    switch (cmdShow) {
    case SW_HIDE:
        window->visible = false;
        Sync(window);
        return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        window->visible = true;
        MinimizeWindow(window);
        return wasVisible;
    case SW_RESTORE:
        window->visible = true;
        // Does nothing for a window that is not minimised; the steps after the switch then treat
        // it as an ordinary show.
        RestoreWindow(window);
        break;
    default:
        window->visible = true;
        break;
    }
    Sync(window);
    if (!window->shownOnce) {
        // Set before the message, so that a ShowWindow call from the WM_SIZE handler does not send
        // the first size again.
        window->shownOnce = true;
        SendSize(window, SIZE_RESTORED);
    }
    window->needsPaint = true;
    // A default command does not restore a minimised window, so that one gets no focus.
    if (window == MainWindow() && !window->iconic) SendFocus(true);
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    if (!IsLive(window)) return FALSE;
    // The paint flag is not cleared here; ValidateRect clears it.
    if (window->needsPaint && window->visible) SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (!IsLive(window)) return FALSE;
    window->text = text ? text : "";
    Sync(window);
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int max) {
    if (!IsLive(window) || !text || max <= 0) return 0;
    // Leaves room for the final zero: a text of 8 characters with max 5 yields 4 characters and
    // returns 4.
    int n = static_cast<int>(std::min<size_t>(window->text.size(), static_cast<size_t>(max - 1)));
    std::memcpy(text, window->text.data(), static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

DWORD SetClassLongA(HWND window, int index, LONG_PTR value) {
    if (!IsLive(window)) return 0;
    WindowClass* wc = FindClass(window->className.c_str());
    if (index == GCL_HICON) {
        HICON old = window->icon;
        window->icon = reinterpret_cast<HICON>(value);
        // Windows created later take the new icon from the class; other existing windows keep
        // theirs. After the class is unregistered, only this window's icon changes.
        if (wc) wc->wc.hIcon = window->icon;
        Sync(window);
        return static_cast<DWORD>(reinterpret_cast<uintptr_t>(old));
    }
    if (index == GCL_HCURSOR && wc) {
        HCURSOR old = wc->wc.hCursor;
        wc->wc.hCursor = reinterpret_cast<HCURSOR>(value);
        return static_cast<DWORD>(reinterpret_cast<uintptr_t>(old));
    }
    return 0;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    if (!IsLive(window)) return 0;
    if (index == GWL_STYLE) {
        LONG old = static_cast<LONG>(window->style);
        // The outer rectangle stays, so another frame changes the client area at once, but WM_SIZE
        // follows only from a later call such as SetWindowPos with SWP_FRAMECHANGED.
        window->style = static_cast<DWORD>(value);
        Sync(window);
        return old;
    }
    if (index == GWL_EXSTYLE) {
        LONG old = static_cast<LONG>(window->exStyle);
        window->exStyle = static_cast<DWORD>(value);
        return old;
    }
    return 0;
}

LONG GetWindowLongA(HWND window, int index) {
    if (!IsLive(window)) return 0;
    if (index == GWL_STYLE) return static_cast<LONG>(window->style);
    if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle);
    return 0;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    if (!IsLive(window)) return FALSE;
    RECT old = window->rect;
    RECT next = old;
    if (!(flags & SWP_NOMOVE)) {
        // The right and bottom edges move first, as they need the old left and top. From 10..110,
        // x = 30 gives right 130 and then left 30, so the width stays 100.
        next.right += x - next.left;
        next.bottom += y - next.top;
        next.left = x;
        next.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        // Counts from the position after the move, so this step must follow it.
        next.right = next.left + cx;
        next.bottom = next.top + cy;
    }
    window->rect = next;
    if (flags & SWP_SHOWWINDOW) window->visible = true;
    if (flags & SWP_HIDEWINDOW) window->visible = false;
    Sync(window);
    bool moved = next.left != old.left || next.top != old.top;
    bool resized = (next.right - next.left) != (old.right - old.left) ||
                   (next.bottom - next.top) != (old.bottom - old.top);
    if (moved && IsLive(window)) {
        RECT client = ClientRectOnScreen(window);
        SendMessageA(window, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    }
    // SWP_FRAMECHANGED reports the size even when the rectangle is the same, because a new style
    // can have changed the client area.
    if ((resized || (flags & SWP_FRAMECHANGED)) && IsLive(window) && !window->iconic) SendSize(window, SIZE_RESTORED);
    // Shares shownOnce with ShowWindow, so the first showing is counted once, whichever function
    // does it.
    if ((flags & SWP_SHOWWINDOW) && IsLive(window) && !window->shownOnce) {
        window->shownOnce = true;
        if (!resized) SendSize(window, SIZE_RESTORED);
    }
    if (IsLive(window)) window->needsPaint = window->needsPaint || resized || (flags & SWP_SHOWWINDOW);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    if (!IsLive(window) || !rect) return FALSE;
    RECT client = ClientRectOnScreen(window);
    *rect = {0, 0, client.right - client.left, client.bottom - client.top};
    // The outer rectangle keeps its restored size while minimised, so the empty area has to be set
    // here.
    if (window->iconic) *rect = {0, 0, 0, 0};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    if (!IsLive(window) || !rect) return FALSE;
    *rect = window->rect;
    return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
    if (!IsLive(window) || !point) return FALSE;
    RECT client = ClientRectOnScreen(window);
    point->x += client.left;
    point->y += client.top;
    return TRUE;
}

// The reverse of ClientRectOnScreen; the two must use the same metrics. A client area of
// 0,0,632,434 with sizing border, caption and menu becomes -4,-42,636,438, which is 640x480.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
    if (!rect) return FALSE;
    int frame = FrameSize(style);
    rect->left -= frame;
    rect->right += frame;
    rect->top -= frame + (HasCaption(style) ? kCaption : 0) + (menu ? kMenuRow : 0);
    rect->bottom += frame;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// Activity belongs to the program, not to a single window: the answer is the main window or null,
// even after SetFocus on another one.
HWND GetActiveWindow() { return zg::IsAppActive() ? MainWindow() : nullptr; }

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND window) {
    if (!IsLive(window)) return FALSE;
    SendFocus(true);
    return TRUE;
}

HWND SetFocus(HWND window) {
    // Read before SendFocus, which can change the answer.
    HWND previous = GetActiveWindow();
    if (IsLive(window)) SendFocus(true);
    return previous;
}

BOOL IsIconic(HWND window) { return IsLive(window) && window->iconic ? TRUE : FALSE; }

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    if (!window) {
        // A null handle marks all windows. No message is sent, so the list needs no copy here.
        for (HWND w : Windows()) w->needsPaint = true;
        return TRUE;
    }
    if (!IsLive(window)) return FALSE;
    window->needsPaint = true;
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
    if (!IsLive(window)) return FALSE;
    window->needsPaint = false;
    return TRUE;
}

int GetSystemMetrics(int index) {
    // The current display mode: the desktop, or the full-screen mode set.
    zg::DisplayMode mode = zg::CurrentBackend().DesktopMode();
    switch (index) {
    case SM_CXSCREEN: return mode.width;
    case SM_CYSCREEN: return mode.height;
    default: return 0;
    }
}

namespace zg {
// Without a main window the result is an empty rectangle.
RECT MainWindowClientRect() { return win::ClientRectOnScreen(win::MainWindow()); }
}  // namespace zg

// The modal menu loop: while a menu is open the program's own loop waits;
// keys and clicks move through the bar and its popups, timers and painting
// go on, and a pick ends the loop with a WM_COMMAND posted to the window.
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/runtime.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/clock_internal.h"
#include "platform/win32/input_internal.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {
namespace {

MenuTracking* gActive = nullptr;
// Alt went down inside the loop with no other key since: its release closes
// the menus (so the release does not reach the window and open them again).
bool gAltAlone = false;

bool Selectable(const MenuItem& item) { return !(item.flags & MF_SEPARATOR); }

bool Enabled(const MenuItem& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }

MenuLevel& Top(MenuTracking& t) { return t.levels.back(); }

const MenuItem* ItemAt(const MenuLevel& level) {
    if (!IsLiveMenu(level.menu) || level.highlighted < 0) return nullptr;
    if (static_cast<size_t>(level.highlighted) >= level.menu->items.size()) return nullptr;
    return &level.menu->items[static_cast<size_t>(level.highlighted)];
}

// The next selectable item from start in direction step (+1 or -1), wrapping.
int NextItem(HMENU menu, int start, int step) {
    if (!IsLiveMenu(menu) || menu->items.empty()) return -1;
    int count = static_cast<int>(menu->items.size());
    // From no highlight, down finds the first item and up the last.
    int index = start >= 0 && start < count ? start : (step > 0 ? -1 : count);
    for (int tries = 0; tries < count; ++tries) {
        index = ((index + step) % count + count) % count;
        if (Selectable(menu->items[static_cast<size_t>(index)])) return index;
    }
    return -1;
}

void Close(MenuTracking& t) {
    t.done = true;
    t.changed = true;
}

void Pick(MenuTracking& t, const MenuItem& item) {
    t.picked = true;
    t.command = static_cast<UINT>(item.id);
    Close(t);
}

// Opens the popup of the highlighted item of the top level, highlighting its
// first item.
bool OpenHighlighted(MenuTracking& t) {
    const MenuItem* item = ItemAt(Top(t));
    if (!item || !item->popup || !IsLiveMenu(item->popup) || !Enabled(*item)) return false;
    t.levels.push_back({item->popup, NextItem(item->popup, -1, 1)});
    t.changed = true;
    return true;
}

// Enter on the highlighted item: a popup opens, an enabled command is picked.
void Choose(MenuTracking& t) {
    const MenuItem* item = ItemAt(Top(t));
    if (!item || !Enabled(*item)) return;
    if (item->popup) {
        OpenHighlighted(t);
        return;
    }
    Pick(t, *item);
}

// Moves along the bar to the neighbouring popup, keeping it open when one was.
void MoveOnBar(MenuTracking& t, int step) {
    bool wasOpen = t.levels.size() > 1;
    t.levels.resize(1);
    MenuLevel& bar = t.levels.front();
    bar.highlighted = NextItem(bar.menu, bar.highlighted, step);
    t.changed = true;
    if (wasOpen) OpenHighlighted(t);
}

// The item of the top level underlined with the letter: one such item is
// chosen; when several share the letter, each press highlights the next.
// false when no item has it.
bool ChooseMnemonic(MenuTracking& t, char letter) {
    MenuLevel& level = Top(t);
    if (!IsLiveMenu(level.menu)) return false;
    std::vector<int> matches;
    for (size_t i = 0; i < level.menu->items.size(); ++i) {
        const MenuItem& item = level.menu->items[i];
        if (Selectable(item) && MenuMnemonic(item.text) == letter) matches.push_back(static_cast<int>(i));
    }
    if (matches.empty()) return false;
    t.changed = true;
    if (matches.size() == 1) {
        level.highlighted = matches[0];
        Choose(t);
        return true;
    }
    int next = matches[0];
    for (int index : matches)
        if (index > level.highlighted) {
            next = index;
            break;
        }
    level.highlighted = next;
    return true;
}

void HandleKey(MenuTracking& t, int vk) {
    bool onBar = t.levels.size() == 1;
    gAltAlone = vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
    switch (vk) {
    case VK_ESCAPE:
        if (onBar) Close(t);
        else t.levels.pop_back(), t.changed = true;
        return;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return;  // its release decides
    case VK_F10: Close(t); return;
    case VK_LEFT:
        if (t.levels.size() > 2) t.levels.pop_back(), t.changed = true;
        else MoveOnBar(t, -1);
        return;
    case VK_RIGHT: {
        const MenuItem* item = ItemAt(Top(t));
        if (!onBar && item && item->popup && Enabled(*item)) OpenHighlighted(t);
        else MoveOnBar(t, 1);
        return;
    }
    case VK_UP:
    case VK_DOWN:
        if (onBar) {
            OpenHighlighted(t);
        } else {
            MenuLevel& level = Top(t);
            level.highlighted = NextItem(level.menu, level.highlighted, vk == VK_DOWN ? 1 : -1);
            t.changed = true;
        }
        return;
    case VK_RETURN:
    case VK_SPACE:
        if (onBar) OpenHighlighted(t);
        else Choose(t);
        return;
    default:
        // Only letter and digit keys are mnemonics: the codes of the keypad
        // and function keys are lower-case letters in ASCII.
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) ChooseMnemonic(t, static_cast<char>(vk));
        return;
    }
}

void HandleInput(MenuTracking& t, const MSG& msg) {
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: HandleKey(t, static_cast<int>(msg.wParam)); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        int vk = static_cast<int>(msg.wParam);
        if ((vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU) && gAltAlone) {
            gAltAlone = false;
            LoneAltReleased();  // used up here
            Close(t);
        }
        break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        HandleMenuMouse(t, msg.message, static_cast<int>(static_cast<short>(LOWORD(msg.lParam))),
                        static_cast<int>(static_cast<short>(HIWORD(msg.lParam))));
        break;
    default: break;
    }
}

// Takes the next key or mouse message meant for the menu; a quit request is
// left in the queue and ends the loop.
bool TakeMenuInput(MenuTracking& t, MSG& msg) {
    for (UINT first : {UINT{WM_KEYDOWN}, UINT{WM_MOUSEMOVE}}) {
        UINT last = first == WM_KEYDOWN ? WM_SYSCHAR : WM_MBUTTONUP;
        if (!PeekMessageA(&msg, nullptr, first, last, PM_REMOVE)) continue;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            Close(t);
            return false;
        }
        return true;
    }
    return false;
}

// Timers and painting go on while the menu is open.
void RunTimersAndPainting() {
    MSG msg;
    for (UINT kind : {UINT{WM_TIMER}, UINT{WM_PAINT}}) {
        if (!PeekMessageA(&msg, nullptr, kind, kind, PM_REMOVE)) continue;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            continue;
        }
        DispatchMessageA(&msg);
    }
}

}  // namespace

const MenuTracking* ActiveMenuTracking() { return gActive; }

void RunMenuLoop(HWND window, bool byMouse, char mnemonic, int mouseX, int mouseY) {
    if (gActive || !IsLive(window) || !IsLiveMenu(window->menu)) return;
    MenuTracking tracking;
    tracking.window = window;
    tracking.levels.push_back({window->menu, NextItem(window->menu, -1, 1)});
    gActive = &tracking;
    gAltAlone = false;
    HMENU bar = window->menu;
    bool wasActive = zg::IsAppActive();
    SendMessageA(window, WM_ENTERMENULOOP, FALSE, 0);
    if (mnemonic) {
        if (!ChooseMnemonic(tracking, mnemonic)) Close(tracking);  // no such item
    } else if (byMouse) {
        HandleMenuMouse(tracking, WM_LBUTTONDOWN, mouseX, mouseY);
    }
    CurrentBackend().SyncWindow(window);
    while (!tracking.done && IsLive(window) && IsLiveMenu(window->menu)) {
        MSG msg;
        while (!tracking.done && TakeMenuInput(tracking, msg)) HandleInput(tracking, msg);
        RunTimersAndPainting();
        if (tracking.changed && IsLive(window)) {
            tracking.changed = false;
            CurrentBackend().SyncWindow(window);
        }
        // The menus close when the program loses the foreground, its window
        // is minimised or its bar is replaced.
        if ((wasActive && !zg::IsAppActive()) || !IsLive(window) || window->iconic || window->menu != bar) break;
        // A signal asks for the end: the menus close so that the close can come.
        if (zg::EndSignalPending()) break;
        if (tracking.done) break;
        // Headless, nobody but the script can close the menus: once it has
        // nothing more to say they close, as Escape would.
        if (std::strcmp(CurrentBackend().Name(), "headless") == 0 && ScriptExhausted()) break;
        // No frame is rendered meanwhile; scripted input still comes due.
        NoteFrameNotPresentable();
        if (!VirtualClock()) Sleep(10);
    }
    gActive = nullptr;
    if (!IsLive(window)) return;
    CurrentBackend().SyncWindow(window);
    SendMessageA(window, WM_EXITMENULOOP, FALSE, 0);
    if (tracking.picked && IsLive(window)) PostMessageA(window, WM_COMMAND, MAKEWPARAM(tracking.command, 0), 0);
}

bool SendMenuMouse(HWND window, UINT message, int x, int y) {
    if (!IsLive(window)) return false;
    LPARAM point = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    if (const MenuTracking* tracking = ActiveMenuTracking()) {
        if (message != 0 && tracking->window) PostMessageA(tracking->window, message, 0, point);
        return true;
    }
    if (message != WM_LBUTTONDOWN || !IsLiveMenu(window->menu) || window->iconic) return false;
    RECT bar = MenuBarRect(window);
    if (x < bar.left || x >= bar.right || y < bar.top || y >= bar.bottom) return false;
    PostMessageA(window, WM_SYSCOMMAND, SC_MOUSEMENU, point);
    return true;
}

}  // namespace zg::win

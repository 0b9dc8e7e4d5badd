// The mouse events the menus take from the SDL window.
#include "platform/backend/sdl/sdl_menu_bar.h"

#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {

// Passes a mouse event to the open menu's window or, for a left press on the bar of a window that
// isn't minimised, posts the command that opens the menus.
bool RouteMenuMouse(HWND window, UINT message, int x, int y) {
    if (!IsLive(window)) return false;
    LPARAM point = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    if (const MenuTracking* tracking = ActiveMenuTracking()) {
        if (message != 0 && tracking->window) PostMessageA(tracking->window, message, 0, point);
        return true;
    }
    if (message != WM_LBUTTONDOWN || !IsLiveMenu(window->menu) || window->iconic) return false;
    RECT bar = MenuBarRect(window);
    // Right and bottom are exclusive: a bar from 0 to 20 takes y 19 but not 20.
    if (x < bar.left || x >= bar.right || y < bar.top || y >= bar.bottom) return false;
    PostMessageA(window, WM_SYSCOMMAND, SC_MOUSEMENU, point);
    return true;
}

}  // namespace zg::win

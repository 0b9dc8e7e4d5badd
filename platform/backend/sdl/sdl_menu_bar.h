// The mouse events the menus take from the SDL window.
#pragma once

#include "platform/wintypes.h"

namespace zg::win {

// A mouse event of the window at screen coordinates, for the menus (message
// WM_MOUSEMOVE, WM_LBUTTONDOWN or WM_LBUTTONUP, or 0 for another button).
// While the menu loop is open every event is the menus': the three messages
// are posted to the window for the loop. Otherwise a press on the menu bar
// posts WM_SYSCOMMAND SC_MOUSEMENU with the point. true when the menus took
// the event: the DirectInput mouse does not see it then.
bool RouteMenuMouse(HWND window, UINT message, int screenX, int screenY);

}  // namespace zg::win

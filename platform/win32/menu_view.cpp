// Where the menu bar and its popups lie on the screen, for the mouse.
#include "platform/win32/internal.h"

namespace zg::win {

// The mouse is not tracked through the menus yet: the keyboard and scripted
// picks drive them.
void HandleMenuMouse(MenuTracking&, UINT, int, int) {}

}  // namespace zg::win

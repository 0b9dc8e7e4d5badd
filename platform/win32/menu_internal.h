// Menus of the window layer: menu bars and popups, the modal menu loop,
// and their layout and drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// One item of a menu: a command, a popup (id is the popup's handle) or a
// separator.
struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    HMENU popup = nullptr;
    std::string text;
};

struct HMENU__ {
    bool isPopup = false;
    bool destroyed = false;
    std::vector<MenuItem> items;
};

namespace zg::win {

bool IsLiveMenu(HMENU menu);
// The text of an item as a person reads it: "&" marks dropped ("&&" is one
// "&"), and nothing from the tab on.
std::string MenuLabel(const std::string& text);
// The mnemonic of an item text (upper case), or 0.
char MenuMnemonic(const std::string& text);
// The command a pick of "Top/Item/..." in the window's menu bar would send.
// false, with the reason, when no enabled command item has that path.
bool FindMenuPath(HWND window, const std::string& path, UINT& command, std::string& why);
// Carries out a pick as the menu loop would: WM_ENTERMENULOOP, then
// WM_EXITMENULOOP, then WM_COMMAND posted with the item's command.
void PickMenuCommand(HWND window, UINT command);
// An open menu level: the bar (first) or a popup, and its highlighted item.
struct MenuLevel {
    HMENU menu = nullptr;
    int highlighted = -1;
};

// The state of the modal menu loop, for the backends to draw.
struct MenuTracking {
    HWND window = nullptr;
    std::vector<MenuLevel> levels;  // levels[0] is the bar; one more per open popup
    bool done = false;
    bool picked = false;
    bool changed = false;  // to be drawn again
    UINT command = 0;
};

// The modal menu loop DefWindowProc runs for SC_KEYMENU and SC_MOUSEMENU.
// mnemonic opens the popup with that letter at once (Alt+letter); a mouse
// opening starts with a click at (mouseX, mouseY) in screen coordinates.
void RunMenuLoop(HWND window, bool byMouse, char mnemonic, int mouseX = 0, int mouseY = 0);
// The open menu loop, or null.
const MenuTracking* ActiveMenuTracking();
// A mouse message during the menu loop, at screen coordinates.
void HandleMenuMouse(MenuTracking& tracking, UINT message, int screenX, int screenY);
void ResetMenus();

// ---- Menu layout, mouse tracking and drawing (menu_view.cpp) ----

// Colours of the menus as drawn (0xRRGGBB).
constexpr uint32_t kMenuFaceColour = 0xF0F0F0;
constexpr uint32_t kMenuTextColour = 0x000000;
constexpr uint32_t kMenuGrayTextColour = 0x808080;
constexpr uint32_t kMenuHighlightColour = 0x3169C6;
constexpr uint32_t kMenuHighlightTextColour = 0xFFFFFF;
constexpr uint32_t kMenuFrameColour = 0x808080;
constexpr uint32_t kMenuSeparatorColour = 0xB4B4B4;
// Metrics of the popups, in pixels.
constexpr int kMenuItemHeight = 19;       // a command or popup item
constexpr int kMenuSeparatorHeight = 9;   // a separator (its line in the middle row)
constexpr int kMenuPopupInset = 3;        // frame (1) and margin (2) around the items
constexpr int kMenuCheckColumn = 20;      // the check mark's column left of the text
constexpr int kMenuArrowColumn = 18;      // right of the accelerator text: the submenu arrow
constexpr int kMenuAccelGap = 20;         // at least this between a label and its accelerator text
constexpr int kMenuBarItemPad = 6;        // left and right of a bar item's text
constexpr int kMenuShadow = 2;            // the shadow's width right of and below a popup

// The window's menu bar in screen coordinates: the menu row above the client
// area, or the top row of the screen in full screen.
RECT MenuBarRect(HWND window);
// Where menus can be shown: the bar's row and the client area (the window
// shows nothing outside them), or the whole screen in full screen.
RECT MenuBounds(HWND window);

// One shown menu: the bar or an open popup.
struct MenuPanel {
    HMENU menu = nullptr;
    RECT rect{};                 // screen coordinates, without the shadow
    std::vector<RECT> items;     // one per item; empty for an item that is not shown
    std::vector<int> columnLines;  // x of the lines between a tall popup's columns
    int highlighted = -1;
};

// The bar (first) and one panel per open popup, as the levels describe them.
struct MenuLayout {
    RECT bounds{};
    std::vector<MenuPanel> panels;
};
MenuLayout LayOutMenus(HWND window, const std::vector<MenuLevel>& levels);

// What a point hits: level -1 when it lies outside every shown menu; item -1
// on a separator or an empty part of a menu.
struct MenuHit {
    int level = -1;
    int item = -1;
};
MenuHit HitTestMenus(const MenuLayout& layout, int screenX, int screenY);

// Width in pixels of an item text as drawn ("&" marks dropped, up to a tab).
int MenuTextWidth(const std::string& text);

// A drawn menu: 0xAARRGGBB pixels, rows top to bottom, and its place on the
// screen. A popup's picture includes its translucent shadow.
struct MenuPicture {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> argb;
};
struct MenuPictures {
    MenuPicture bar;                  // empty (width 0) without a menu bar
    std::vector<MenuPicture> popups;  // the open loop's popups, outermost first
};
// The window's menu bar (with the open loop's highlight) and open popups.
MenuPictures DrawMenus(HWND window);
MenuPictures DrawMenus(HWND window, const MenuTracking* tracking);

}  // namespace zg::win

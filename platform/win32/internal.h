// Internal state of the windowing layer, shared by its units and the
// backends. Nothing outside platform/ includes this.
#pragma once

#include <cstdint>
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

// Posted input and messages, in arrival order.
void PostToQueue(const MSG& msg);

// Keyboard input from a backend: posts WM_(SYS)KEYDOWN/UP for the main
// window; the key state array follows when the message is removed.
void InjectKey(int virtualKey, bool down, int scanCode = 0);
// Applies a removed key message to the state GetKeyboardState reports.
void ApplyKeyMessage(const MSG& msg);
void ResetKeyboard();
// True once after Alt was pressed and released with no other key between.
bool LoneAltReleased();

// Foreground state (tells the mouse listeners); true when it changed.
bool SetAppActive(bool active);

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
void ResetCursor();

// Clock.
void InitClock();
void AdvanceVirtualClock(DWORD ms);
bool VirtualClock();
DWORD NowMs();
// The frame counter of presented frames (scripted input is keyed to it).
void NoteFramePresented();
unsigned PresentedFrames();
// The frame count scripted input is keyed to: every presented frame, and one
// per pass of the message loop while the main window is minimised or the
// program inactive, when no frame can be presented. Without the second, an
// event after a scripted minimise or deactivate would never come due.
void NoteFrameNotPresentable();
unsigned ScriptFrames();
// A pass of the message loop that found nothing to do: when no frame was
// presented since the previous such pass, nothing is being drawn, and the
// virtual clock moves on by its step as if a frame had gone by.
void NotePassWithoutFrame();
// Milliseconds since the platform started (virtual ones with the virtual
// clock): what "@MS" script events are keyed to.
unsigned ScriptMs();

// A signal recorded by the end-signal handler becomes the close of the main
// window (see zg::InstallEndSignals).
void ActOnEndSignal();

// Scripted input (ZIGGURAT_INPUT).
bool LoadInputScript(const std::string& path, std::string& error);
bool ParseInputScript(const std::string& text, std::string& error);
void ApplyDueScriptEvents();
// Whether a script was given and all its events have been applied.
bool ScriptExhausted();
// Whether scripted events are still to be applied (false without a script).
bool ScriptEventsToCome();
void ClearInputScript();

// Backends.
std::unique_ptr<Backend> MakeHeadlessBackend();
std::unique_ptr<Backend> MakeSdlBackend(std::string& error);
void SetBackend(std::unique_ptr<Backend> backend);

// Menus.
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

// Message boxes answered automatically (headless, or ZIGGURAT_MSGBOX set).
// Boxes with a choice take the answers of ZIGGURAT_MSGBOX in turn.
int AutomaticMessageBoxAnswer(UINT type);
void ResetMessageBoxAnswers();

void ResetState();

}  // namespace zg::win

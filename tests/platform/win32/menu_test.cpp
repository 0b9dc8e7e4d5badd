// The menus: where the bar's items and the popups lie and what a point hits,
// picks with the mouse and with the keyboard through the modal menu loop, and
// the pictures drawn for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/menu_font.h"

namespace {

using namespace zg::win;

std::vector<MSG> received;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(window, message, wParam, lParam);
}

int Advance(char c) { return kMenuGlyphs[static_cast<unsigned char>(c) - kMenuFirstChar].advance; }

int Advances(const std::string& s) {
    int w = 0;
    for (char c : s) w += Advance(c);
    return w;
}

// Command identifiers of the test menus.
enum : UINT {
    kOpen = 101, kGreyed = 102, kChecked = 103, kExit = 104, kPrint = 105,
    kFull = 201, kMode = 202, kAlpha = 301, kBeta = 302, kAbout = 401,
};

// A window like the shell's (frame 4, caption 19, menu row 19) at (100, 100),
// 648 x 507 outside: the client area is (104, 142) - (744, 603) and the bar
// (104, 123) - (744, 142).
class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        // The real clock: timers go on inside the menu loop, and some tests
        // bring input in through them.
        unsetenv("ZIGGURAT_CLOCK_STEP_MS");
        setenv("ZIGGURAT_SCREEN", "1024x768x32", 1);
        unsetenv("ZIGGURAT_INPUT");
        ASSERT_TRUE(zg::PlatformStart());
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "MenuTestClass";
        ASSERT_NE(RegisterClassA(&wc), 0);
        bar = CreateMenu();
        file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, kOpen, "&Open\tCtrl+O");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_GRAYED, kGreyed, "&Greyed");
        AppendMenuA(file, MF_CHECKED, kChecked, "&Checked");
        AppendMenuA(file, MF_STRING, kPrint, "&Print");
        AppendMenuA(file, MF_STRING, kExit, "E&xit\tAlt+F4");
        modes = CreatePopupMenu();
        sub = CreatePopupMenu();
        AppendMenuA(sub, MF_STRING, kAlpha, "&Alpha");
        AppendMenuA(sub, MF_STRING, kBeta, "&Beta");
        AppendMenuA(modes, MF_STRING, kFull, "&Full Screen\tAlt+Enter");
        AppendMenuA(modes, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(modes, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Sub");
        AppendMenuA(modes, MF_STRING, kMode, "640x480x16");
        help = CreatePopupMenu();
        AppendMenuA(help, MF_STRING, kAbout, "&About");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(modes), "&Modes");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
        window = CreateWindowExA(0, "MenuTestClass", "Test", 0x80ce0000u, 100, 100, 648, 507, nullptr, bar, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        Drain();
        received.clear();
        // Should a test leave the menus open, Escapes close them after a
        // while, so that it fails instead of waiting for ever.
        SetTimer(window, 99, 3000, [](HWND, UINT, UINT_PTR, DWORD) {
            for (int i = 0; i < 4; ++i) {
                SendKey(VK_ESCAPE, true);
                SendKey(VK_ESCAPE, false);
            }
        });
    }
    void TearDown() override { zg::PlatformStop(); }

    // Runs the queue as the shell's loop does (the menu loop runs inside it).
    void Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    std::vector<UINT> Commands() const {
        std::vector<UINT> ids;
        for (const MSG& m : received)
            if (m.message == WM_COMMAND) ids.push_back(LOWORD(m.wParam));
        return ids;
    }
    int Count(UINT message) const {
        int n = 0;
        for (const MSG& m : received) n += m.message == message;
        return n;
    }

    void Key(int vk) {
        SendKey(vk, true);
        SendKey(vk, false);
    }
    void Keys(const std::vector<int>& keys) {
        for (int vk : keys) Key(vk);
    }
    void Mouse(UINT message, int x, int y) { PostMessageA(window, message, 0, MAKELPARAM(x, y)); }
    void Click(int x, int y) {
        Mouse(WM_LBUTTONDOWN, x, y);
        Mouse(WM_LBUTTONUP, x, y);
    }
    // A press on the bar, as the backend reports it.
    void PressBar(int x, int y) { SendMessageA(window, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(x, y)); }

    // Width of a File popup item: check column, the widest label, the gap,
    // the widest accelerator text and the arrow column.
    int FileItemWidth() const {
        int label = std::max({Advances("Open"), Advances("Greyed"), Advances("Checked"), Advances("Print"),
                              Advances("Exit")});
        int accel = std::max(Advances("Ctrl+O"), Advances("Alt+F4"));
        return 20 + label + 20 + accel + 18;
    }

    HWND window = nullptr;
    HMENU bar = nullptr, file = nullptr, modes = nullptr, sub = nullptr, help = nullptr;
};

// ---- Layout and hit-testing ----------------------------------------------------------

TEST_F(Menus, TextWidthDropsMarksAndAcceleratorText) {
    EXPECT_EQ(MenuTextWidth("&File"), Advance('F') + Advance('i') + Advance('l') + Advance('e'));
    EXPECT_EQ(MenuTextWidth("E&xit\tAlt+F4"), Advances("Exit"));
    EXPECT_EQ(MenuTextWidth("A&&B"), Advance('A') + Advance('&') + Advance('B'));
    // A proportional face: "i" is narrower than "M".
    EXPECT_LT(Advance('i'), Advance('M'));
}

TEST_F(Menus, BarItemsStandSideBySideInTheMenuRow) {
    MenuLayout layout = LayOutMenus(window, {{bar, -1}});
    ASSERT_EQ(layout.panels.size(), 1u);
    const MenuPanel& b = layout.panels[0];
    EXPECT_EQ(b.rect.left, 104);
    EXPECT_EQ(b.rect.top, 123);
    EXPECT_EQ(b.rect.right, 744);
    EXPECT_EQ(b.rect.bottom, 142);
    int fileRight = 104 + Advances("File") + 12;
    int modesRight = fileRight + Advances("Modes") + 12;
    EXPECT_EQ(b.items[0].left, 104);
    EXPECT_EQ(b.items[0].right, fileRight);
    EXPECT_EQ(b.items[1].left, fileRight);
    EXPECT_EQ(b.items[1].right, modesRight);
    EXPECT_EQ(b.items[2].left, modesRight);
    EXPECT_EQ(b.items[2].right, modesRight + Advances("Help") + 12);
    for (const RECT& r : b.items) {
        EXPECT_EQ(r.top, 123);
        EXPECT_EQ(r.bottom, 142);
    }
    EXPECT_EQ(layout.bounds.top, 123);
    EXPECT_EQ(layout.bounds.bottom, 603);
}

TEST_F(Menus, APopupOpensUnderItsBarItemWithItsItemsStacked) {
    MenuLayout layout = LayOutMenus(window, {{bar, 0}, {file, -1}});
    ASSERT_EQ(layout.panels.size(), 2u);
    const MenuPanel& p = layout.panels[1];
    int w = FileItemWidth();
    // Inset 3: frame and margin. Items 19 high, a separator 9.
    EXPECT_EQ(p.rect.left, 104);
    EXPECT_EQ(p.rect.top, 142);
    EXPECT_EQ(p.rect.right, 104 + 3 + w + 3);
    EXPECT_EQ(p.rect.bottom, 142 + 3 + 19 + 9 + 19 * 4 + 3);
    const int tops[] = {145, 164, 173, 192, 211, 230};
    const int bottoms[] = {164, 173, 192, 211, 230, 249};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.items[i].left, 107) << i;
        EXPECT_EQ(p.items[i].right, 107 + w) << i;
        EXPECT_EQ(p.items[i].top, tops[i]) << i;
        EXPECT_EQ(p.items[i].bottom, bottoms[i]) << i;
    }
}

TEST_F(Menus, HitTestingFindsTheItemUnderAPoint) {
    MenuLayout layout = LayOutMenus(window, {{bar, 0}, {file, -1}});
    struct Case {
        int x, y, level, item;
    } cases[] = {
        {110, 150, 1, 0},   // Open
        {110, 168, 1, -1},  // the separator is not an item to choose
        {110, 180, 1, 2},   // Greyed: hit, though it cannot be picked
        {110, 248, 1, 5},   // Exit's last row
        {110, 249, 1, -1},  // the margin under it, inside the popup
        {105, 130, 0, 0},   // File on the bar
        {740, 130, 0, -1},  // the bar's empty part
        {600, 400, -1, -1}, // the client area
        {103, 130, -1, -1}, // left of the bar
        {104, 122, -1, -1}, // above it
    };
    for (const Case& c : cases) {
        MenuHit hit = HitTestMenus(layout, c.x, c.y);
        EXPECT_EQ(hit.level, c.level) << c.x << "," << c.y;
        EXPECT_EQ(hit.item, c.item) << c.x << "," << c.y;
    }
}

TEST_F(Menus, ASubmenuOpensBesideItsItem) {
    MenuLayout layout = LayOutMenus(window, {{bar, 1}, {modes, 2}, {sub, -1}});
    ASSERT_EQ(layout.panels.size(), 3u);
    const MenuPanel& parent = layout.panels[1];
    const MenuPanel& p = layout.panels[2];
    EXPECT_EQ(parent.rect.left, layout.panels[0].items[1].left);
    // Overlapping the parent's frame by 3, its first item level with "Sub".
    EXPECT_EQ(p.rect.left, parent.rect.right - 3);
    EXPECT_EQ(p.rect.top, parent.items[2].top - 3);
    EXPECT_EQ(p.items[0].top, parent.items[2].top);
    // Both popups are hit where they lie; the submenu wins where it overlaps.
    EXPECT_EQ(HitTestMenus(layout, p.items[1].left + 2, p.items[1].top + 2).level, 2);
    EXPECT_EQ(HitTestMenus(layout, p.rect.left + 1, p.items[0].top + 5).level, 2);
    EXPECT_EQ(HitTestMenus(layout, p.rect.left - 1, p.items[0].top + 5).level, 1);
}

TEST_F(Menus, PopupsStayInsideTheWindowsPicture) {
    // A narrow window: 150 wide outside, client 104..246.
    SetWindowPos(window, nullptr, 100, 100, 150, 300, SWP_NOZORDER);
    MenuLayout layout = LayOutMenus(window, {{bar, 2}, {help, -1}});
    ASSERT_EQ(layout.panels.size(), 2u);
    const MenuPanel& helpPopup = layout.panels[1];
    int helpLeft = layout.panels[0].items[2].left;
    int width = 3 + std::max(20 + Advances("About") + 18, 60) + 3;
    ASSERT_GT(helpLeft + width, 246);  // under its title it would stick out on the right
    EXPECT_EQ(helpPopup.rect.right, 246);
    EXPECT_EQ(helpPopup.rect.left, 246 - width);
    EXPECT_EQ(helpPopup.rect.top, 142);
}

TEST_F(Menus, ASubmenuWithoutRoomOnTheRightOpensOnTheLeft) {
    MenuLayout wide = LayOutMenus(window, {{bar, 1}, {modes, 2}, {sub, -1}});
    ASSERT_EQ(wide.panels.size(), 3u);
    int parentRight = wide.panels[1].rect.right;
    int subWidth = wide.panels[2].rect.right - wide.panels[2].rect.left;
    // Client area up to 10 pixels short of where the submenu would end.
    int clientRight = parentRight - 3 + subWidth - 10;
    SetWindowPos(window, nullptr, 100, 100, clientRight + 4 - 100, 507, SWP_NOZORDER);
    MenuLayout layout = LayOutMenus(window, {{bar, 1}, {modes, 2}, {sub, -1}});
    ASSERT_EQ(layout.panels.size(), 3u);
    const MenuPanel& parent = layout.panels[1];
    const MenuPanel& s = layout.panels[2];
    EXPECT_EQ(parent.rect.right, parentRight);  // the parent still fits
    EXPECT_EQ(s.rect.left, std::max(104, static_cast<int>(parent.rect.left) - subWidth + 3));
    EXPECT_LE(s.rect.right, clientRight);
    EXPECT_EQ(s.rect.top, parent.items[2].top - 3);
}

TEST_F(Menus, APopupTallerThanTheWindowBreaksIntoColumns) {
    HMENU tall = CreatePopupMenu();
    for (int i = 0; i < 40; ++i) AppendMenuA(tall, MF_STRING, 1000 + i, ("Item " + std::to_string(i)).c_str());
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tall), "&Tall");
    MenuLayout layout = LayOutMenus(window, {{bar, 3}, {tall, -1}});
    ASSERT_EQ(layout.panels.size(), 2u);
    const MenuPanel& p = layout.panels[1];
    // Under the bar there are 603 - 142 = 461 rows; less the insets 455,
    // room for 23 items of 19 in a column.
    int w = p.items[0].right - p.items[0].left;
    EXPECT_EQ(p.items[22].top, p.items[0].top + 22 * 19);
    EXPECT_EQ(p.items[23].top, p.items[0].top);
    EXPECT_EQ(p.items[23].left, p.items[0].left + w + 6);
    EXPECT_EQ(p.items[39].top, p.items[0].top + 16 * 19);
    EXPECT_LE(p.rect.bottom, 603);
    ASSERT_EQ(p.columnLines.size(), 1u);
    EXPECT_EQ(p.columnLines[0], p.items[0].right + 3);
    MenuHit hit = HitTestMenus(layout, p.items[30].left + 5, p.items[30].top + 5);
    EXPECT_EQ(hit.level, 1);
    EXPECT_EQ(hit.item, 30);
}

TEST_F(Menus, InFullScreenTheBarIsTheScreensTopRow) {
    ASSERT_TRUE(zg::CurrentBackend().SetFullScreenMode({640, 480, 16}));
    RECT b = MenuBarRect(window);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 640);
    EXPECT_EQ(b.bottom, 19);
    RECT bounds = MenuBounds(window);
    EXPECT_EQ(bounds.right, 640);
    EXPECT_EQ(bounds.bottom, 480);
    zg::CurrentBackend().RestoreDesktopMode();
}

// ---- Mouse ------------------------------------------------------------------------------

TEST_F(Menus, PressOnATitleDragToAnItemAndReleasePicksIt) {
    Mouse(WM_MOUSEMOVE, 110, 150);
    Mouse(WM_LBUTTONUP, 110, 150);
    PressBar(110, 130);
    Drain();
    EXPECT_EQ(Commands(), std::vector<UINT>{kOpen});
    EXPECT_EQ(Count(WM_ENTERMENULOOP), 1);
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
}

TEST_F(Menus, ClicksPickEnabledCommandsOnly) {
    struct Case {
        const char* what;
        int x, y;
        std::vector<UINT> commands;
    } cases[] = {
        {"Open", 110, 150, {kOpen}},
        {"Exit", 200, 240, {kExit}},
        {"Checked", 110, 200, {kChecked}},
        {"Greyed", 110, 180, {}},
        {"separator", 110, 168, {}},
        {"the popup's margin", 110, 249, {}},
    };
    for (const Case& c : cases) {
        received.clear();
        Mouse(WM_LBUTTONUP, 110, 130);  // the release of the press that opened File
        Click(c.x, c.y);
        Click(600, 500);  // outside: closes what is still open
        PressBar(110, 130);
        Drain();
        EXPECT_EQ(Commands(), c.commands) << c.what;
        EXPECT_EQ(Count(WM_EXITMENULOOP), 1) << c.what;
    }
}

TEST_F(Menus, APressOnTheOpenTitleOrOutsideClosesTheMenus) {
    Mouse(WM_LBUTTONUP, 110, 130);
    Mouse(WM_LBUTTONDOWN, 110, 130);  // File is open: closes
    Mouse(WM_LBUTTONUP, 110, 130);
    Click(110, 150);  // after the loop: a plain click on the window
    PressBar(110, 130);
    Drain();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
    // The click after the loop reached the window.
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1);
}

TEST_F(Menus, PointingAtAnotherTitleSwitchesPopups) {
    MenuLayout bars = LayOutMenus(window, {{bar, -1}});
    const RECT& modesTitle = bars.panels[0].items[1];
    MenuLayout withModes = LayOutMenus(window, {{bar, 1}, {modes, -1}});
    const RECT& full = withModes.panels[1].items[0];
    Mouse(WM_LBUTTONUP, 110, 130);
    Mouse(WM_MOUSEMOVE, modesTitle.left + 3, 130);
    Click(full.left + 5, full.top + 5);
    PressBar(110, 130);
    Drain();
    EXPECT_EQ(Commands(), std::vector<UINT>{kFull});
}

TEST_F(Menus, PointingAtASubmenuItemOpensItsSubmenu) {
    MenuLayout bars = LayOutMenus(window, {{bar, -1}});
    const RECT& modesTitle = bars.panels[0].items[1];
    MenuLayout open = LayOutMenus(window, {{bar, 1}, {modes, 2}, {sub, -1}});
    const RECT& subItem = open.panels[1].items[2];
    const RECT& beta = open.panels[2].items[1];
    Mouse(WM_LBUTTONUP, modesTitle.left + 3, 130);
    Mouse(WM_MOUSEMOVE, subItem.left + 5, subItem.top + 5);
    Mouse(WM_MOUSEMOVE, beta.left + 5, beta.top + 5);
    Mouse(WM_LBUTTONDOWN, beta.left + 5, beta.top + 5);
    Mouse(WM_LBUTTONUP, beta.left + 5, beta.top + 5);
    PressBar(modesTitle.left + 3, 130);
    Drain();
    EXPECT_EQ(Commands(), std::vector<UINT>{kBeta});
}

TEST_F(Menus, AReleaseOverThePopupItemOfASubmenuPicksNothing) {
    MenuLayout bars = LayOutMenus(window, {{bar, -1}});
    const RECT& modesTitle = bars.panels[0].items[1];
    MenuLayout open = LayOutMenus(window, {{bar, 1}, {modes, -1}});
    const RECT& subItem = open.panels[1].items[2];
    Mouse(WM_LBUTTONUP, modesTitle.left + 3, 130);
    Click(subItem.left + 5, subItem.top + 5);
    Click(600, 500);
    PressBar(modesTitle.left + 3, 130);
    Drain();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
}

// ---- Keyboard ---------------------------------------------------------------------------

TEST_F(Menus, KeyboardNavigationPicksWhatTheKeysReach) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<UINT> commands;
    } cases[] = {
        {"F10, Down opens File at Open", {VK_F10, VK_DOWN, VK_RETURN}, {kOpen}},
        {"Down skips the separator, Greyed is not picked, Escape twice closes",
         {VK_F10, VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE, VK_ESCAPE}, {}},
        {"Down past the greyed item", {VK_F10, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, {kChecked}},
        {"Up wraps to the last item", {VK_F10, VK_DOWN, VK_UP, VK_RETURN}, {kExit}},
        {"Right along the bar, into a submenu", {VK_F10, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN},
         {kBeta}},
        {"Escape closes the submenu only",
         {VK_F10, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RIGHT, VK_ESCAPE, VK_DOWN, VK_RETURN}, {kMode}},
        {"Left closes the submenu only", {VK_F10, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RIGHT, VK_LEFT, VK_DOWN, VK_RETURN},
         {kMode}},
        {"Left in a popup moves to the previous title, wrapping", {VK_F10, VK_DOWN, VK_LEFT, VK_RETURN}, {kAbout}},
        {"Right with a popup open moves to the next title", {VK_F10, VK_DOWN, VK_RIGHT, VK_RETURN}, {kFull}},
        {"Escape on a popup leaves the bar open", {VK_F10, VK_DOWN, VK_ESCAPE, VK_DOWN, VK_RETURN}, {kOpen}},
        {"Enter on the bar opens the popup", {VK_F10, VK_RETURN, VK_RETURN}, {kOpen}},
        {"underlined letters: the title, then the item", {VK_F10, 'M', 'S', 'B'}, {kBeta}},
        {"an underlined letter that is not the first", {VK_F10, 'F', 'X'}, {kExit}},
        {"a greyed item's letter picks nothing", {VK_F10, 'F', 'G', VK_ESCAPE, VK_ESCAPE}, {}},
        {"a letter nothing has changes nothing", {VK_F10, 'F', 'Q', VK_RETURN}, {kOpen}},
        // F1 is 0x70, "p" in ASCII; keypad 5 with Num Lock is 0x65, "e".
        {"function and keypad keys are not letters", {VK_F10, 'F', VK_F1, VK_NUMPAD5, VK_RETURN}, {kOpen}},
    };
    for (const Case& c : cases) {
        received.clear();
        Keys(c.keys);
        Drain();
        EXPECT_EQ(Commands(), c.commands) << c.what;
        EXPECT_EQ(Count(WM_ENTERMENULOOP), 1) << c.what;
        EXPECT_EQ(Count(WM_EXITMENULOOP), 1) << c.what;
    }
}

TEST_F(Menus, AltWithALetterOpensThatPopup) {
    SendKey(VK_MENU, true);
    SendKey('M', true);
    SendKey('M', false);
    SendKey(VK_MENU, false);  // the menus stay open after Alt is let go
    // Later keys, once the menus are open: from a timer, which goes on
    // inside the menu loop.
    SetTimer(window, 9, 10, [](HWND w, UINT, UINT_PTR, DWORD) {
        KillTimer(w, 9);
        SendKey(VK_RETURN, true);
        SendKey(VK_RETURN, false);
    });
    Drain();
    EXPECT_EQ(Commands(), std::vector<UINT>{kFull});
    EXPECT_EQ(Count(WM_ENTERMENULOOP), 1);
}

TEST_F(Menus, AltPressedAgainClosesTheMenusWithoutOpeningThemAnew) {
    Key(VK_MENU);  // a lone Alt opens the bar
    Key(VK_MENU);  // and the next one closes it
    Key('X');      // reaches the window as a plain key
    Drain();
    EXPECT_EQ(Count(WM_ENTERMENULOOP), 1);
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
    EXPECT_TRUE(Commands().empty());
    int xDown = 0;
    for (const MSG& m : received) xDown += m.message == WM_KEYDOWN && m.wParam == 'X';
    EXPECT_EQ(xDown, 1);
}

TEST_F(Menus, F10AgainClosesTheMenus) {
    Keys({VK_F10, VK_DOWN, VK_F10});
    Key('X');
    Drain();
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Menus, SeveralItemsWithOneLetterAreHighlightedInTurn) {
    HMENU same = CreatePopupMenu();
    AppendMenuA(same, MF_STRING, 501, "&Red");
    AppendMenuA(same, MF_STRING, 502, "&Green");
    AppendMenuA(same, MF_STRING, 503, "&Rose");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(same), "&Colours");
    Keys({VK_F10, 'C', 'R', VK_RETURN});
    Drain();
    EXPECT_EQ(Commands(), std::vector<UINT>{503});
    received.clear();
    Keys({VK_F10, 'C', 'R', 'R', VK_RETURN});  // past the last, back to the first
    Drain();
    EXPECT_EQ(Commands(), std::vector<UINT>{501});
}

TEST_F(Menus, AKeyAfterAMouseOpeningStartsFromTheEnds) {
    // Opened by the mouse, no item is highlighted: Up goes to the last one.
    Mouse(WM_LBUTTONUP, 110, 130);
    Keys({VK_UP, VK_RETURN});
    PressBar(110, 130);
    Drain();
    EXPECT_EQ(Commands(), std::vector<UINT>{kExit});
}

TEST_F(Menus, LosingTheForegroundOrMinimisingClosesTheMenus) {
    Key(VK_F10);
    // The menu loop only takes keys and mouse messages; deactivation comes
    // from the backend. Simulate it from a timer that fires inside the loop.
    SetTimer(window, 9, 10, [](HWND, UINT, UINT_PTR, DWORD) { SendFocus(false); });
    Drain();
    KillTimer(window, 9);
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);

    received.clear();
    SendFocus(true);
    Key(VK_F10);
    SetTimer(window, 9, 10, [](HWND, UINT, UINT_PTR, DWORD) { SendMinimize(); });
    Drain();
    KillTimer(window, 9);
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
}

// ---- Pictures ----------------------------------------------------------------------------

uint32_t Rgb(const MenuPicture& p, int screenX, int screenY) {
    return p.argb[static_cast<size_t>(screenY - p.y) * p.width + (screenX - p.x)] & 0xFFFFFF;
}
uint32_t Alpha(const MenuPicture& p, int screenX, int screenY) {
    return p.argb[static_cast<size_t>(screenY - p.y) * p.width + (screenX - p.x)] >> 24;
}
int CountColour(const MenuPicture& p, const RECT& r, uint32_t rgb) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += Rgb(p, x, y) == rgb;
    return n;
}

class MenuDrawing : public Menus {
protected:
    // File open with the given item highlighted.
    zg::win::MenuPictures Draw(int highlighted) {
        tracking.window = window;
        tracking.levels = {{bar, 0}, {file, highlighted}};
        layout = LayOutMenus(window, tracking.levels);
        return DrawMenus(window, &tracking);
    }
    MenuTracking tracking;
    MenuLayout layout;
};

TEST_F(MenuDrawing, TheBarIsTheMenuRowWithItsTitles) {
    zg::win::MenuPictures closed = DrawMenus(window, nullptr);
    const MenuPicture& b = closed.bar;
    EXPECT_EQ(b.x, 104);
    EXPECT_EQ(b.y, 123);
    EXPECT_EQ(b.width, 640);
    EXPECT_EQ(b.height, 19);
    EXPECT_TRUE(closed.popups.empty());
    RECT row{104, 123, 744, 142};
    int black = CountColour(b, row, 0x000000);
    EXPECT_GT(black, 20);  // the titles' stems
    EXPECT_EQ(CountColour(b, row, kMenuHighlightColour), 0);
    EXPECT_EQ(Alpha(b, 104, 123), 0xFFu);
    // Nothing is drawn right of the last title.
    MenuLayout l = LayOutMenus(window, {{bar, -1}});
    RECT after{l.panels[0].items[2].right, 123, 744, 142};
    EXPECT_EQ(CountColour(b, after, kMenuFaceColour), (744 - after.left) * 19);

    zg::win::MenuPictures open = Draw(-1);
    const RECT& fileTitle = layout.panels[0].items[0];
    EXPECT_EQ(Rgb(open.bar, fileTitle.left, fileTitle.top), kMenuHighlightColour);
    EXPECT_GT(CountColour(open.bar, fileTitle, 0xFFFFFF), 5);  // white text on it
    ASSERT_EQ(open.popups.size(), 1u);
}

TEST_F(MenuDrawing, APopupHasAFrameAndALightShadow) {
    zg::win::MenuPictures pictures = Draw(-1);
    ASSERT_EQ(pictures.popups.size(), 1u);
    const MenuPicture& p = pictures.popups[0];
    const RECT& r = layout.panels[1].rect;
    EXPECT_EQ(p.x, r.left);
    EXPECT_EQ(p.y, r.top);
    EXPECT_EQ(p.width, r.right - r.left + 2);
    EXPECT_EQ(p.height, r.bottom - r.top + 2);
    // Frame, then the face inside it.
    EXPECT_EQ(Rgb(p, r.left, r.top), kMenuFrameColour);
    EXPECT_EQ(Rgb(p, r.right - 1, r.bottom - 1), kMenuFrameColour);
    EXPECT_EQ(Rgb(p, r.left + 1, r.top + 1), kMenuFaceColour);
    EXPECT_EQ(Alpha(p, r.left, r.top), 0xFFu);
    // The shadow: translucent right and below, offset by 2; the corners
    // beside it are clear.
    EXPECT_GT(Alpha(p, r.right, r.top + 5), 0u);
    EXPECT_LT(Alpha(p, r.right, r.top + 5), 0x80u);
    EXPECT_GT(Alpha(p, r.left + 5, r.bottom + 1), 0u);
    EXPECT_EQ(Alpha(p, r.right + 1, r.top), 0u);
    EXPECT_EQ(Alpha(p, r.left, r.bottom + 1), 0u);
    // The separator's line in its middle row.
    const RECT& sep = layout.panels[1].items[1];
    EXPECT_EQ(Rgb(p, sep.left + 10, sep.top + 4), kMenuSeparatorColour);
    EXPECT_EQ(Rgb(p, sep.left + 10, sep.top + 3), kMenuFaceColour);
}

TEST_F(MenuDrawing, OnlyCheckedItemsHaveACheckMark) {
    zg::win::MenuPictures pictures = Draw(-1);
    const MenuPicture& p = pictures.popups[0];
    const auto& items = layout.panels[1].items;
    for (int i : {0, 3, 4, 5}) {
        RECT column{items[i].left, items[i].top, items[i].left + 20, items[i].bottom};
        int ink = 0;
        for (int y = column.top; y < column.bottom; ++y)
            for (int x = column.left; x < column.right; ++x) ink += Rgb(p, x, y) != kMenuFaceColour;
        if (i == 3) {
            // The 7 x 7 mark, 21 pixels, from (6, 6) in the column.
            EXPECT_EQ(ink, 21);
            EXPECT_EQ(Rgb(p, column.left + 12, column.top + 6), 0x000000u);  // top right tip
            EXPECT_EQ(Rgb(p, column.left + 8, column.top + 12), 0x000000u);  // bottom point
            EXPECT_EQ(Rgb(p, column.left + 6, column.top + 8), 0x000000u);   // left arm
            EXPECT_EQ(Rgb(p, column.left + 7, column.top + 8), kMenuFaceColour);
        } else {
            EXPECT_EQ(ink, 0) << i;
        }
    }
}

TEST_F(MenuDrawing, GreyedItemsAreDrawnInGrey) {
    zg::win::MenuPictures pictures = Draw(-1);
    const MenuPicture& p = pictures.popups[0];
    const auto& items = layout.panels[1].items;
    // Full-coverage pixels of the stems take the text colour itself.
    EXPECT_GT(CountColour(p, items[2], kMenuGrayTextColour), 5);
    EXPECT_EQ(CountColour(p, items[2], 0x000000), 0);
    EXPECT_GT(CountColour(p, items[3], 0x000000), 5);
    // No pixel of the greyed item is darker than the grey.
    for (int y = items[2].top; y < items[2].bottom; ++y)
        for (int x = items[2].left; x < items[2].right; ++x) EXPECT_GE(Rgb(p, x, y) & 0xFF, 0x80u);
}

TEST_F(MenuDrawing, AcceleratorTextsEndAtTheArrowColumn) {
    zg::win::MenuPictures pictures = Draw(-1);
    const MenuPicture& p = pictures.popups[0];
    const auto& items = layout.panels[1].items;
    for (int i : {0, 5}) {  // "Ctrl+O" and "Alt+F4"
        int rightmost = -1;
        for (int y = items[i].top; y < items[i].bottom; ++y)
            for (int x = items[i].left; x < items[i].right; ++x)
                if (Rgb(p, x, y) != kMenuFaceColour) rightmost = std::max(rightmost, x);
        int edge = items[i].right - 18;  // the arrow column starts here
        EXPECT_LT(rightmost, edge) << i;
        EXPECT_GE(rightmost, edge - 3) << i;
    }
}

TEST_F(MenuDrawing, TheHighlightedItemIsColouredWithWhiteText) {
    zg::win::MenuPictures pictures = Draw(0);
    const MenuPicture& p = pictures.popups[0];
    const RECT& open = layout.panels[1].items[0];
    EXPECT_EQ(Rgb(p, open.left, open.top), kMenuHighlightColour);
    EXPECT_EQ(Rgb(p, open.right - 1, open.bottom - 1), kMenuHighlightColour);
    EXPECT_GT(CountColour(p, open, 0xFFFFFF), 10);
    EXPECT_EQ(CountColour(p, open, 0x000000), 0);
    // The others keep the face.
    EXPECT_EQ(CountColour(p, layout.panels[1].items[4], kMenuHighlightColour), 0);
}

TEST_F(MenuDrawing, TheUnderlinedLetterHasALineUnderIt) {
    zg::win::MenuPictures pictures = Draw(-1);
    const MenuPicture& p = pictures.popups[0];
    const auto& items = layout.panels[1].items;
    // Text in a 19-row item: 15 rows of ascent and descent, 2 rows above
    // them, so the baseline (the first row under a capital) is row 14 and
    // the underline row 15.
    const RECT& open = items[0];  // "&Open": under the O
    for (int x = 0; x < Advance('O') - 1; ++x) EXPECT_EQ(Rgb(p, open.left + 20 + x, open.top + 15), 0x000000u) << x;
    const RECT& exit = items[5];  // "E&xit": under the x, not under the E
    int xStart = exit.left + 20 + Advance('E');
    for (int x = 0; x < Advance('x') - 1; ++x) EXPECT_EQ(Rgb(p, xStart + x, exit.top + 15), 0x000000u) << x;
    for (int x = 0; x < Advance('E') - 1; ++x) EXPECT_EQ(Rgb(p, exit.left + 20 + x, exit.top + 15), kMenuFaceColour);
}

TEST_F(MenuDrawing, ASubmenuItemShowsAnArrow) {
    tracking.window = window;
    tracking.levels = {{bar, 1}, {modes, -1}};
    layout = LayOutMenus(window, tracking.levels);
    zg::win::MenuPictures pictures = DrawMenus(window, &tracking);
    const MenuPicture& p = pictures.popups[0];
    const RECT& subItem = layout.panels[1].items[2];
    const RECT& mode = layout.panels[1].items[3];
    // The 4 x 7 arrow 12 pixels from the right, 6 down: 16 pixels.
    RECT arrow{subItem.right - 12, subItem.top + 6, subItem.right - 8, subItem.top + 13};
    EXPECT_EQ(CountColour(p, arrow, 0x000000), 16);
    RECT none{mode.right - 12, mode.top + 6, mode.right - 8, mode.top + 13};
    EXPECT_EQ(CountColour(p, none, 0x000000), 0);
}

}  // namespace

// Menus: items and their states, searching by command and by position,
// removing and destroying popups, the window's menu bar, picking an item by
// its text path, and the keyboard's menu loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/win32.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"
#include "tests/headless_platform.h"

namespace {

// Shared by the window procedure and the tests, and global, so it outlives a single test. MenuProc
// appends to it in order of arrival. SetUp clears it last, and a test that counts messages clears
// it again just before the action it measures.
std::vector<MSG> received;

LRESULT MenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before the default handling runs, so a message sent from inside DefWindowProcA
    // lands after the one that caused it. The keyboard test relies on this order.
    received.push_back({window, message, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(window, message, wParam, lParam);
}

class MenuApi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform());
        window = CreateTestWindow(MenuProc, "MenuTest", "Menus", 0x80ce0000u, 100, 100, 648, 507);
        ASSERT_NE(window, nullptr);
        // File: Open, a separator, Recent (a popup with one item), Exit (greyed)
        // Edit: Copy\tCtrl+C (checked)
        bar = CreateMenu();
        file = CreatePopupMenu();
        recent = CreatePopupMenu();
        edit = CreatePopupMenu();
        AppendMenuA(recent, MF_STRING, 110, "&One");
        // Positions count from 0 and include the separator, so in File they are Open 0, the
        // separator 1, Recent 2 and Exit 3. The tests that go by position depend on this order.
        AppendMenuA(file, MF_STRING, 100, "&Open");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "&Recent");
        AppendMenuA(file, MF_GRAYED, 101, "E&xit\tAlt+F4");
        AppendMenuA(edit, MF_CHECKED, 200, "&Copy\tCtrl+C");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
        received.clear();
    }
    void TearDown() override { zg::PlatformStop(); }

    // Gives the command ids in order of arrival. A picked command is posted, not sent, so Drain
    // must run first or the list lacks it.
    std::vector<UINT> Commands() const {
        std::vector<UINT> ids;
        for (const MSG& m : received)
            if (m.message == WM_COMMAND) ids.push_back(LOWORD(m.wParam));
        return ids;
    }

    void Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // PM_REMOVE does not take WM_PAINT off the queue while the window has an invalid area.
            // Validating it here lets the loop end whatever the window procedure does with the
            // message.
            if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    HWND window = nullptr;
    HMENU bar = nullptr, file = nullptr, recent = nullptr, edit = nullptr;
};

TEST_F(MenuApi, StatesAreReadAndChangedByCommandThroughEveryPopup) {
    EXPECT_EQ(GetMenuState(bar, 110, MF_BYCOMMAND), MF_STRING) << "found two levels down";
    // MF_UNCHECKED, MF_ENABLED and MF_STRING are all 0, so a previous state of 0 is a valid
    // answer. That is why an item that is not found gives -1 instead.
    EXPECT_EQ(CheckMenuItem(bar, 110, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 110, MF_UNCHECKED), MF_CHECKED) << "returns the previous state";
    EXPECT_EQ(EnableMenuItem(bar, 101, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND), MF_ENABLED);
    EXPECT_EQ(CheckMenuItem(bar, 999, MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(EnableMenuItem(bar, 999, MF_GRAYED), -1);
    EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
    // A popup item's state carries its item count in bits 8 to 15.
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), (4u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), MF_SEPARATOR);
}

TEST_F(MenuApi, APopupIsFoundByTheThirtyTwoBitFormOfItsHandle) {
    // Callers pass a popup's handle where a 32-bit command goes.
    UINT asCommand = static_cast<UINT>(reinterpret_cast<uintptr_t>(edit));
    // Masked because the state of a popup item also holds its item count. With the one item in
    // Edit the whole value is 0x110.
    EXPECT_EQ(GetMenuState(bar, asCommand, MF_BYCOMMAND) & MF_POPUP, MF_POPUP);
    ASSERT_TRUE(RemoveMenu(bar, asCommand, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_TRUE(IsMenu(edit)) << "RemoveMenu leaves the popup alive";
    EXPECT_EQ(GetMenuState(bar, 200, MF_BYCOMMAND), static_cast<UINT>(-1));
    // Once removed, the popup no longer hangs from the bar, so destroying the bar would not reach
    // it and the test has to destroy it itself.
    DestroyMenu(edit);
}

TEST_F(MenuApi, DeleteDestroysARemovedPopupAndDestroyIsRecursive) {
    // Position 2 is Recent. Unlike RemoveMenu, DeleteMenu destroys the popup along with its item.
    ASSERT_TRUE(DeleteMenu(file, 2, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(recent));
    EXPECT_EQ(GetMenuItemCount(file), 3);
    ASSERT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_FALSE(IsMenu(edit));
    EXPECT_FALSE(DestroyMenu(bar)) << "a stale handle is refused";
    EXPECT_EQ(GetMenuItemCount(bar), -1);
}

TEST_F(MenuApi, TextsItemsAndSubmenusByPosition) {
    char text[100];
    // The length leaves out the terminator but counts the mark and the tab: 5 for "E&xit", 1 for
    // the tab and 6 for "Alt+F4".
    EXPECT_EQ(GetMenuStringA(file, 3, text, sizeof text, MF_BYPOSITION), 12);
    EXPECT_STREQ(text, "E&xit\tAlt+F4");
    // A buffer of 5 holds four characters and the terminator.
    EXPECT_EQ(GetMenuStringA(file, 3, text, 5, MF_BYPOSITION), 4) << "cut to the buffer";
    EXPECT_STREQ(text, "E&xi");
    EXPECT_EQ(GetMenuItemID(file, 0), 100u);
    EXPECT_EQ(GetMenuItemID(file, 2), static_cast<UINT>(-1)) << "a popup has no command";
    EXPECT_EQ(GetSubMenu(file, 2), recent);
    EXPECT_EQ(GetSubMenu(file, 0), nullptr);
    ASSERT_TRUE(InsertMenuA(file, 0, MF_BYPOSITION | MF_STRING, 99, "&New"));
    EXPECT_EQ(GetMenuItemID(file, 0), 99u);
    // Here 100 is a command, not a position, so the search goes down from the bar into File. With
    // New already at 0, Save takes position 1 and Open moves to 2.
    ASSERT_TRUE(InsertMenuA(bar, 100, MF_BYCOMMAND | MF_STRING, 98, "&Save")) << "before Open, inside File";
    EXPECT_EQ(GetMenuItemID(file, 1), 98u);
    EXPECT_EQ(GetMenuItemID(file, 2), 100u);
}

TEST_F(MenuApi, LabelsAndMnemonicsDropTheMarksAndTheAcceleratorText) {
    struct Case {
        const char* text;
        const char* label;
        char mnemonic;
    } cases[] = {
        {"&File", "File", 'F'},          {"E&xit\tAlt+F4", "Exit", 'X'}, {"Fish && &Chips", "Fish & Chips", 'C'},
        {"640x480x16", "640x480x16", 0}, {"&Z Buffer\tF5", "Z Buffer", 'Z'},
    };
    // A label ends at the tab, and a doubled mark stands for one literal "&". In "Fish && &Chips"
    // the pair is therefore passed over and the mnemonic is C. Mnemonics come back in upper case,
    // or 0 where the text marks none.
    for (const Case& c : cases) {
        EXPECT_EQ(zg::win::MenuLabel(c.text), c.label) << c.text;
        EXPECT_EQ(zg::win::MenuMnemonic(c.text), c.mnemonic) << c.text;
    }
}

TEST_F(MenuApi, TheMenuBarTakesARowFromTheClientAreaAndGoesWithTheWindow) {
    RECT before{}, after{};
    GetClientRect(window, &before);
    ASSERT_TRUE(SetMenu(window, bar));
    GetClientRect(window, &after);
    EXPECT_EQ(after.bottom, before.bottom - zg::win::kMenuRow);
    EXPECT_EQ(after.right, before.right);
    ASSERT_FALSE(received.empty());
    // There is no Drain before this check, so WM_SIZE has to reach the window procedure before
    // SetMenu returns.
    EXPECT_EQ(received.back().message, static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(received.back().lParam, MAKELPARAM(after.right, after.bottom));
    EXPECT_EQ(GetMenu(window), bar);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(recent));
}

TEST_F(MenuApi, APathPicksOnlyAnEnabledCommandItem) {
    SetMenu(window, bar);
    struct Case {
        const char* path;
        bool found;
        UINT command;
    } cases[] = {
        {"File/Open", true, 100},      {"file/open", true, 100},   {"File/Recent/One", true, 110},
        {"Edit/Copy", true, 200},      {"File/Exit", false, 0},    {"File/Recent", false, 0},
        {"File/Nothing", false, 0},    {"File//Open", false, 0},   {"", false, 0},
    };
    // Steps are matched against labels without regard to case. The refused paths cover a greyed
    // item, a popup as the last step, an unknown name, an empty step and an empty path.
    for (const Case& c : cases) {
        UINT command = 0;
        std::string why;
        EXPECT_EQ(zg::win::FindMenuPath(window, c.path, command, why), c.found) << c.path;
        if (c.found) EXPECT_EQ(command, c.command) << c.path;
        else EXPECT_FALSE(why.empty()) << c.path;
    }
}

TEST_F(MenuApi, APickEntersAndLeavesTheMenuLoopThenPostsTheCommand) {
    SetMenu(window, bar);
    received.clear();
    zg::win::PickMenuCommand(window, 100);
    // Only the two loop messages are sent directly. WM_COMMAND is still in the queue at this point
    // and shows up after Drain.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].message, static_cast<UINT>(WM_ENTERMENULOOP));
    EXPECT_EQ(received[1].message, static_cast<UINT>(WM_EXITMENULOOP));
    Drain();
    EXPECT_EQ(Commands(), std::vector<UINT>{100});
}

// Keys for the menu loop are posted before it starts, as a person types ahead.
struct KeyCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<int> keys;  // typed after F10 opens the bar
    std::vector<UINT> commands;
};

class MenuApiKeys : public MenuApi, public ::testing::WithParamInterface<KeyCase> {};

// SendMessageA returns only when the menu loop is over, so the keys have to be queued beforehand
// and each case's keys must close the menu by a pick, Escape or Alt.
TEST_P(MenuApiKeys, DriveTheLoopAsANativeMenu) {
    SetMenu(window, bar);
    ShowWindow(window, SW_SHOW);
    for (int vk : GetParam().keys) {
        zg::win::SendKey(vk, true);
        zg::win::SendKey(vk, false);
    }
    received.clear();
    SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
    EXPECT_EQ(zg::win::ActiveMenuTracking(), nullptr) << "the loop has ended";
    Drain();
    EXPECT_EQ(Commands(), GetParam().commands);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0].message, static_cast<UINT>(WM_SYSCOMMAND));
    EXPECT_EQ(received[1].message, static_cast<UINT>(WM_ENTERMENULOOP));
}

// In SeparatorsAreSkipped the first Down opens File on Open, the second passes the separator to
// Recent, Right opens that popup and Enter picks One, 110. In UpWrapsToTheGreyedExit Enter picks
// nothing, so one Escape closes the popup and another leaves the bar.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, MenuApiKeys,
    ::testing::Values(KeyCase{"DownOpensFileEnterPicksOpen", {VK_DOWN, VK_RETURN}, {100}},
                      KeyCase{"RightMovesToEdit", {VK_RIGHT, VK_DOWN, VK_RETURN}, {200}},
                      KeyCase{"UpWrapsToTheGreyedExit", {VK_DOWN, VK_UP, VK_RETURN, VK_ESCAPE, VK_ESCAPE}, {}},
                      KeyCase{"SeparatorsAreSkipped", {VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, {110}},
                      KeyCase{"MnemonicsOpenAndPick", {'F', 'R', 'O'}, {110}},
                      KeyCase{"EscapeClosesLevelByLevel", {VK_DOWN, VK_ESCAPE, VK_ESCAPE}, {}},
                      KeyCase{"AltLeaves", {VK_DOWN, VK_MENU}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuApi, AltAloneAndF10OpenTheBarOnlyWhenThereIsOne) {
    ShowWindow(window, SW_SHOW);
    // Counts over the whole test, since received is not cleared between the steps. The last check
    // therefore expects 1 again, meaning no further loop was entered.
    auto entered = [&] {
        int count = 0;
        for (const MSG& m : received) count += m.message == WM_ENTERMENULOOP;
        return count;
    };
    // Without a bar nothing opens.
    zg::win::SendKey(VK_F10, true);
    zg::win::SendKey(VK_F10, false);
    Drain();
    EXPECT_EQ(entered(), 0);
    SetMenu(window, bar);
    // Alt pressed and released alone opens it; Escape (typed ahead) closes it.
    zg::win::SendKey(VK_MENU, true);
    zg::win::SendKey(VK_MENU, false);
    // Queued before Drain because the loop starts while the release of Alt is being handled, and
    // it needs a key already waiting to end it.
    zg::win::SendKey(VK_ESCAPE, true);
    Drain();
    EXPECT_EQ(entered(), 1);
    zg::win::SendKey(VK_ESCAPE, false);
    // Alt with another key between does not.
    zg::win::SendKey(VK_MENU, true);
    zg::win::SendKey(VK_SHIFT, true);
    zg::win::SendKey(VK_SHIFT, false);
    zg::win::SendKey(VK_MENU, false);
    Drain();
    EXPECT_EQ(entered(), 1);
}

}  // namespace

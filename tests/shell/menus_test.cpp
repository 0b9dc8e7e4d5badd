// The menu bar as the shell builds it for the selected driver and device,
// its check marks and greyed items, the application's menus and keys merged
// into the shell's, and the program without a menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell_session.h"

namespace {

// One line per item: "-" for a separator, "[text]" for a popup, otherwise
// "text #id" followed by " grey" and " check" when they apply.
std::vector<std::string> Describe(HMENU menu) {
    // Items are walked by position, since separators and popups have no command id to ask for.
    std::vector<std::string> items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[100] = "";
        // The limit of 99 leaves room for the closing zero in the 100 bytes; a longer text is cut.
        GetMenuStringA(menu, (UINT)i, text, 99, MF_BYPOSITION);
        UINT state = GetMenuState(menu, (UINT)i, MF_BYPOSITION);
        // A popup's state holds its item count in bits 8 to 15: look at it first.
        if (GetSubMenu(menu, i)) {
            // A popup of eight items carries 8 << 8 = 0x800 in its state, which is the
            // MF_SEPARATOR bit, so testing the bits first would list it as "-".
            items.push_back(std::string("[") + text + "]");
        } else if (state & MF_SEPARATOR) {
            items.push_back("-");
        } else {
            std::string item = std::string(text) + " #" + std::to_string(GetMenuItemID(menu, i));
            // Grey is appended before check, so an item with both reads " grey check" and an
            // expected string has to keep that order.
            if (state & MF_GRAYED) item += " grey";
            if (state & MF_CHECKED) item += " check";
            items.push_back(item);
        }
    }
    return items;
}

// The bar's popup with that text, or null.
HMENU Popup(HMENU bar, const std::string& text) {
    // The whole text is compared, ampersand included, and the first match decides. A plain item
    // with that text also gives null, because it has no submenu.
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        char t[100] = "";
        GetMenuStringA(bar, (UINT)i, t, 99, MF_BYPOSITION);
        if (text == t) return GetSubMenu(bar, i);
    }
    return nullptr;
}

// Spells an item the way Describe does, so the two can be compared as strings. The states start
// with a blank of their own, as in " check".
std::string Item(const char* text, int id, const char* states = "") { return text + std::string(" #") + std::to_string(id) + states; }

// Keeps the bar as it was at chosen frames.
class Menus : public ShellSession {
protected:
    // The base SetUp has to come first: it resets the application and installs its own
    // onRenderScene, which is then replaced here.
    void SetUp() override {
        ShellSession::SetUp();
        App().onRenderScene = [this] {
            // Replacing the base's callback drops its call to Record, so it is made here. Without
            // it At would find no snapshot, and a run gone astray would not be closed at the
            // safety frame.
            Record();
            // The bar is asked of the window anew at each frame, because a rebuild may have put
            // another one there.
            HMENU bar = GetMenu(Shell.window);
            bars[Shell.frameCount] = bar ? Describe(bar) : std::vector<std::string>{"(no bar)"};
            // A popup missing from the bar gets no entry, and PopupAt then returns an empty list
            // for it.
            if (bar)
                for (const char* name : {"&File", "&Devices", "&Buffering", "&Modes"})
                    if (HMENU popup = Popup(bar, name)) popups[Shell.frameCount][name] = Describe(popup);
            // Runs after the bar and the snapshot are stored, so a test's own hook can add checks
            // for the same frame.
            if (onFrame) onFrame();
        };
    }
    // A frame or popup that was not recorded gives an empty list instead of a failure, so check
    // the size before indexing into the result.
    std::vector<std::string> PopupAt(int frame, const char* name) { return popups[frame][name]; }

    // Keyed by Shell.frameCount; should a frame number be rendered twice, the later bar replaces
    // the earlier one.
    std::map<int, std::vector<std::string>> bars;
    std::map<int, std::map<std::string, std::vector<std::string>>> popups;
    // Optional, and to be set before Run. The hooks below capture locals of the test by reference,
    // which works because rendering happens inside Run, while those locals are alive.
    std::function<void()> onFrame;
};

TEST_F(Menus, TheBarOfAWindowOnTheHeadlessDisplay) {
    // Scripted input is handled before the frame of its number is drawn, so closing at 2 leaves
    // frame 1 as the last one recorded.
    Run("1024x768x32", Close(2));
    EXPECT_EQ(bars[1], (std::vector<std::string>{"[&File]", "[&Devices]", "[&Buffering]", "[&Modes]"}));
    EXPECT_EQ(PopupAt(1, "&File"), (std::vector<std::string>{Item("&Screen capture\tF12", IDM_SCREEN_CAPTURE), "-",
                                                             Item("&Exit\tAlt+F4", IDM_EXIT)}));
    // Without GANTRY_STENCIL the format with stencil (the third) has no item;
    // with the Z buffer off the format items are greyed; in a window so are
    // the three buffering items.
    EXPECT_EQ(PopupAt(1, "&Buffering"),
              (std::vector<std::string>{Item("&VSync\tF4", IDM_VSYNC, " check"), "-", Item("&Z Buffer\tF5", IDM_ZBUFFER),
                                        Item("ZBuffer 16 bits", IDM_ZFORMAT_FIRST, " grey"),
                                        Item("ZBuffer 32 bits", IDM_ZFORMAT_FIRST + 1, " grey"), "-",
                                        Item("&Single Buffer", IDM_SINGLE_BUFFER, " grey"),
                                        Item("&Double Buffer", IDM_DOUBLE_BUFFER, " grey"),
                                        Item("&Triple Buffer", IDM_TRIPLE_BUFFER, " grey"), "-",
                                        Item("&Clear\tF6", IDM_CLEAR)}));
    std::vector<std::string> devices = PopupAt(1, "&Devices");
    // One item for each driver, a separator, then the devices of driver 0.
    ASSERT_EQ((int)devices.size(), DriverCount + 1 + DeviceCount[0]);
    EXPECT_EQ(devices[0], Item(Drivers[0].description, IDM_DRIVER_FIRST, " check"));
    // The devices start at item 2 because a single driver takes item 0 and the separator item 1.
    // Just the default device carries the check.
    for (int d = 0; d < DeviceCount[0]; ++d)
        EXPECT_EQ(devices[2 + d], Item(Devices[0][d].name, IDM_DEVICE_FIRST + d,
                                       d == GtyDefaultDevice(0) ? " check" : ""));
    std::vector<std::string> modes = PopupAt(1, "&Modes");
    // The 2 stands for Full Screen and the separator below it, so mode k is item 2 + k throughout
    // these tests.
    ASSERT_EQ((int)modes.size(), 2 + ModeCount[0]);
    EXPECT_EQ(modes[0], Item("&Full Screen\tAlt+Enter", IDM_FULLSCREEN));
    EXPECT_EQ(modes[2], Item("1024x768x32", IDM_MODE_FIRST));
    EXPECT_EQ(modes[2 + 8], Item("640x480x16", IDM_MODE_FIRST + 8));
}

TEST_F(Menus, FullScreenChecksItsModeAndBufferingWithTheZBuffer) {
    // F5 turns the Z buffer on at frame 1, so the menu read at frame 2 is the one after that
    // rebuild: the Z format items are no longer grey, and full screen frees the buffering items as
    // well.
    Run("1024x768x32", Press(1, "VK_F5") + Close(3), "FULLSCREEN BUFFER=3");
    EXPECT_EQ(PopupAt(2, "&Buffering"),
              (std::vector<std::string>{Item("&VSync\tF4", IDM_VSYNC, " check"), "-",
                                        Item("&Z Buffer\tF5", IDM_ZBUFFER, " check"),
                                        Item("ZBuffer 16 bits", IDM_ZFORMAT_FIRST, " check"),
                                        Item("ZBuffer 32 bits", IDM_ZFORMAT_FIRST + 1), "-",
                                        Item("&Single Buffer", IDM_SINGLE_BUFFER),
                                        Item("&Double Buffer", IDM_DOUBLE_BUFFER),
                                        Item("&Triple Buffer", IDM_TRIPLE_BUFFER, " check"), "-",
                                        Item("&Clear\tF6", IDM_CLEAR)}));
    std::vector<std::string> modes = PopupAt(2, "&Modes");
    ASSERT_EQ((int)modes.size(), 2 + ModeCount[0]);
    EXPECT_EQ(modes[0], Item("&Full Screen\tAlt+Enter", IDM_FULLSCREEN, " check"));
    // Exactly one mode may be checked, index 8, which is 640x480x16 at item 10. Comparing the two
    // conditions catches a missing check and a stray one alike.
    for (int k = 0; k < ModeCount[0]; ++k)
        EXPECT_EQ(modes[2 + k].find(" check") != std::string::npos, k == 8) << modes[2 + k];
}

TEST_F(Menus, StencilFormatsAreOfferedWithGantryStencil) {
    // GANTRY_ZBUFFER starts the run with the Z buffer on, so the format items are not grey and no
    // key press is needed.
    App().onSetup = [](HWND) { GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_STENCIL | GANTRY_ZBUFFER); };
    Run("1024x768x32", Close(2));
    std::vector<std::string> buffering = PopupAt(1, "&Buffering");
    // Item 5 is read below, so there have to be six.
    ASSERT_GE(buffering.size(), 6u);
    // VSync, a separator and Z Buffer take items 0 to 2, which puts the formats at 3 and up.
    EXPECT_EQ(buffering[3], Item("ZBuffer 16 bits", IDM_ZFORMAT_FIRST));
    EXPECT_EQ(buffering[4], Item("ZBuffer 32 bits", IDM_ZFORMAT_FIRST + 1));
    // Z mask 0xFFFFFF00 above stencil mask 0xFF: "ZS"; the default format
    // with GANTRY_STENCIL is this one.
    EXPECT_EQ(buffering[5], Item("ZBuffer Z:24 S:8  (ZS)", IDM_ZFORMAT_FIRST + 2, " check"));
}

// A change made to the enumerated tables during set-up, and what the popup should begin with as a
// result.
struct TableEditCase {
    // Also the suffix of the test's name, so it is limited to letters, digits and underscores.
    const char* name;
    bool oneZFormat, noFlipNoVSync;
    std::vector<std::string> head;  // the first items of the Buffering popup
};

class EditedTables : public Menus, public ::testing::WithParamInterface<TableEditCase> {};

TEST_P(EditedTables, ShapeTheBufferingPopup) {
    const TableEditCase& c = GetParam();
    // The case is captured by value, because the callback stays in App() after this body has
    // returned.
    App().onSetup = [c](HWND) {
        // Every device of driver 0 is cut down, so the result does not depend on which one the
        // shell selects.
        for (int d = 0; d < DeviceCount[0]; ++d)
            if (c.oneZFormat) Devices[0][d].zFormatCount = 1;
        // Without this capability the popup loses the VSync item and the separator after it, and Z
        // Buffer moves up to item 0.
        if (c.noFlipNoVSync) Drivers[0].caps.dwCaps2 &= ~DDCAPS2_FLIPNOVSYNC;
    };
    Run("1024x768x32", Close(2));
    std::vector<std::string> buffering = PopupAt(1, "&Buffering");
    // Keeps begin() + head.size() inside the list below. Items after the head are not compared.
    ASSERT_GE(buffering.size(), c.head.size());
    EXPECT_EQ(std::vector<std::string>(buffering.begin(), buffering.begin() + c.head.size()), c.head);
}

// With one Z format there is nothing to pick, so no format items follow Z Buffer and the next
// separator comes directly after it. The second case leaves the formats in and takes VSync out.
INSTANTIATE_TEST_SUITE_P(
    Devices, EditedTables,
    ::testing::Values(TableEditCase{"OneZFormat", true, false,
                                    {Item("&VSync\tF4", IDM_VSYNC, " check"), "-", Item("&Z Buffer\tF5", IDM_ZBUFFER),
                                     "-"}},
                      TableEditCase{"NoVSync", false, true,
                                    {Item("&Z Buffer\tF5", IDM_ZBUFFER),
                                     Item("ZBuffer 16 bits", IDM_ZFORMAT_FIRST, " grey")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menus, ADeviceThatCannotRender32BitsGreysEvery32BitMode) {
    App().onSetup = [](HWND) {
        // The assignment replaces the whole mask, so 16 bits is the one depth left on each device.
        for (int d = 0; d < DeviceCount[0]; ++d) Devices[0][d].desc.dwDeviceRenderBitDepth = DDBD_16;
    };
    // The screen is 16 bits deep here, so the window itself can still be rendered by the edited
    // devices.
    Run("1024x768x16", Close(2));
    std::vector<std::string> modes = PopupAt(1, "&Modes");
    ASSERT_EQ((int)modes.size(), 2 + ModeCount[0]);
    for (int k = 0; k < ModeCount[0]; ++k) {
        bool grey = modes[2 + k].find(" grey") != std::string::npos;
        // Checked both ways: a 32-bit mode has to be grey, and a mode of another depth must not
        // be.
        EXPECT_EQ(grey, Modes[0][k].bpp == 32) << modes[2 + k];
    }
}

TEST_F(Menus, LittleVideoMemoryGreysWhatItCannotHold) {
    // Budget 1400000 bytes (free 1367232); total for the modes 1400000 +
    // 1024*768*32/8 = 4545728. A 640 x 480 x 32 window: the frame takes
    // 1228800, a 16-bit Z buffer 614400 more (1843200 > 1367232): Z Buffer
    // greyed. Modes, double-buffered without Z: 1024x768x32 needs 6291456
    // (greyed), 800x600x32 3840000 (kept), 1024x768x16 3145728 (kept).
    Run("1024x768x32", Close(2), "", 1400000);
    std::vector<std::string> buffering = PopupAt(1, "&Buffering");
    ASSERT_GE(buffering.size(), 3u);
    EXPECT_EQ(buffering[2], Item("&Z Buffer\tF5", IDM_ZBUFFER, " grey"));
    std::vector<std::string> modes = PopupAt(1, "&Modes");
    // The expectations below address items by mode index, so the indexes are pinned first. A
    // change in the order of enumeration stops the test here and not with a puzzling text
    // mismatch.
    ASSERT_EQ(ModeOf(0, 1024, 768, 32), 0);
    ASSERT_EQ(ModeOf(0, 800, 600, 32), 1);
    ASSERT_EQ(ModeOf(0, 1024, 768, 16), 6);
    EXPECT_EQ(modes[2 + 0], Item("1024x768x32", IDM_MODE_FIRST, " grey"));
    EXPECT_EQ(modes[2 + 1], Item("800x600x32", IDM_MODE_FIRST + 1));
    EXPECT_EQ(modes[2 + 6], Item("1024x768x16", IDM_MODE_FIRST + 6));
}

TEST_F(Menus, AModeOfHalfAGigabyteIsGreyedInOrdinaryMemory) {
    // 8192 x 8192 x 32, double-buffered: 8192*8192*32*2 bits = 2^32, in bytes
    // 536870912, four times the 128 MiB budget. Counted in 32 bits the
    // product wraps round to 0 and the mode would seem to fit.
    int huge = -1;
    App().onSetup = [&huge](HWND) {
        // The count before the call is the index the added mode will get.
        huge = ModeCount[0];
        GtyAddDisplayMode(0, 8192, 8192, 32);
    };
    Run("1024x768x32", Close(2));
    // Still -1 if the set-up callback never ran.
    ASSERT_GT(huge, 0);
    // The test proves something just as long as the mode really exceeds the memory. The 128 MiB
    // budget plus 3145728 bytes for the screen is 137363456, well below the limit.
    ASSERT_LT((uint64_t)Drivers[0].totalVideoMemory, 536870912u);
    std::vector<std::string> modes = PopupAt(1, "&Modes");
    // Full Screen, the separator, the huge modes there were before, and the added one.
    ASSERT_EQ((int)modes.size(), 2 + huge + 1);
    EXPECT_EQ(modes[2 + huge], Item("8192x8192x32", IDM_MODE_FIRST + huge, " grey"));
    // The modes of the screen itself fit.
    EXPECT_EQ(modes[2 + 0], Item("1024x768x32", IDM_MODE_FIRST));
}

TEST_F(Menus, WithNothingToChooseTheBufferingPopupGoes) {
    // Buffering, Z buffer and clear all locked: the popup is removed, even
    // with a VSync item in it.
    App().onSetup = [](HWND) {
        GantryConfigure(nullptr, nullptr, nullptr, nullptr,
                        GANTRY_DOUBLE_BUFFER_ONLY | GANTRY_ZBUFFER_FORCED | GANTRY_CLEAR_ALWAYS);
    };
    // F5 is pressed to show that the forced Z buffer cannot be switched off by key either.
    Run("1024x768x32", Press(1, "VK_F5") + Close(3));
    // Frame 0 shows the first build, frame 2 the bar after the key press.
    EXPECT_EQ(bars[0], (std::vector<std::string>{"[&File]", "[&Devices]", "[&Modes]"}));
    EXPECT_EQ(bars[2], (std::vector<std::string>{"[&File]", "[&Devices]", "[&Modes]"}));
    EXPECT_EQ(At(1).zBufferOn, 1);
}

// ---- Without a menu ----------------------------------------------------------------------------

TEST_F(Menus, WithoutAMenuTheKeysThatChangeTheBuildAreIgnored) {
    // The process id keeps test processes running side by side out of each other's directory.
    std::string directory =
        (std::filesystem::temp_directory_path() / ("zg_nomenu_" + std::to_string(getpid()))).string();
    // Clears what an earlier process with the same id may have left, so the capture found at the
    // end comes from this run.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    App().onSetup = [](HWND) { GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_NO_MENU); };
    // One key per frame, so each effect can be told apart. The close at 20 is a fallback in case
    // Escape does not end the run.
    Run("1024x768x32",
        Press(1, "VK_F5") + Press(2, "VK_F6") + AltEnter(3) + Press(4, "VK_TAB") + Press(5, "VK_F4") +
            Press(6, "VK_F12") + Press(8, "VK_ESCAPE") + Close(20),
        "CAPTURE_DIR=" + directory);
    EXPECT_EQ(bars[0], std::vector<std::string>{"(no bar)"});
    Snapshot start = At(0);
    // Frames 1, 2 and 3 are drawn right after F5, F6 and Alt+Enter. An InitView count still at 1
    // shows that none of them caused a rebuild.
    for (int frame : {1, 2, 3}) {
        EXPECT_EQ(At(frame).zBufferOn, start.zBufferOn);
        EXPECT_EQ(At(frame).clearOn, start.clearOn);
        EXPECT_EQ(At(frame).fullScreen, 0);
        EXPECT_EQ(At(frame).initViews, 1);
    }
    // The keys that leave the build alone still act. The adjacent literals join into one string,
    // so the blanks between size and rate have to match the output exactly.
    EXPECT_EQ(Count("640x480x32" "  " " " "  " "" "   " "0 fps\n"), 1) << output;
    EXPECT_EQ(At(5).vsyncOn, !start.vsyncOn);
    EXPECT_TRUE(std::filesystem::exists(directory + "/Screen00.bmp")) << output;
    // Escape at 8 is handled before frame 8 is drawn, so 7 is the last. Had it been ignored, the
    // run would have gone on to frame 19.
    EXPECT_EQ(LastFrame(), 7);
    EXPECT_EQ(exitCode, 0);
    std::filesystem::remove_all(directory);
}

// ---- The application's accelerators -------------------------------------------------------------

// The application gives n keys; its first is F5 with a command of its own,
// so that F5 toggles the Z buffer only when the application's keys are
// dropped.
class ApplicationKeys : public Menus, public ::testing::WithParamInterface<int> {};

TEST_P(ApplicationKeys, AreKeptUpTo43) {
    const int n = GetParam();
    // Static, so the callback can fill it without a capture and the test can destroy it after the
    // run.
    static HACCEL table;
    App().onSetup = [n](HWND) {
        std::vector<ACCEL> keys(n);
        // Virtual key codes of letters equal their capital ASCII codes. Past 26 keys the letters
        // repeat, but the commands stay distinct: key 26 is 'A' again with command 5026.
        for (int i = 0; i < n; ++i) keys[i] = ACCEL{FVIRTKEY, (WORD)('A' + i % 26), (WORD)(5000 + i)};
        keys[0] = ACCEL{FVIRTKEY, VK_F5, 5000};
        table = CreateAcceleratorTableA(keys.data(), n);
        GantryConfigure(nullptr, nullptr, table, nullptr, 0);
    };
    int merged = -1;
    onFrame = [&merged] {
        // With a null destination CopyAcceleratorTable copies nothing and returns the number of
        // entries.
        if (Shell.frameCount == 1) merged = CopyAcceleratorTableA(Shell.accelerators, nullptr, 0);
    };
    Run("1024x768x32", Press(2, "VK_F5") + Close(4));
    DestroyAcceleratorTable(table);  // the application's own table stays the application's
    bool kept = n <= 43;
    // The shell has 7 keys of its own: 43 + 7 = 50 entries are merged, while with 44 the
    // application's are dropped and 7 remain.
    EXPECT_EQ(merged, kept ? n + 7 : 7);
    EXPECT_EQ(Printed("Gantry *WARNING* : Number of accelerators is too high : disabling user accelerators\n"), !kept);
    // The Z buffer starts off. When the application's keys are kept, F5 sends its command 5000 and
    // nothing toggles; when they are dropped, F5 is the shell's again.
    EXPECT_EQ(At(2).zBufferOn, kept ? 0 : 1);
}

// The smallest table, the largest one kept and the first one refused.
INSTANTIATE_TEST_SUITE_P(Counts, ApplicationKeys, ::testing::Values(1, 43, 44));

// ---- The application's menus ------------------------------------------------------------------

TEST_F(Menus, AnApplicationFileMenuWithTwoSubmenusSurvivesRebuilds) {
    struct AppMenus {
        HMENU bar, file, recent, export_, help;
    };
    // Static, so the captureless set-up callback can reach it as well as the checks made during
    // the frames.
    static AppMenus app;
    App().onSetup = [](HWND) {
        app.bar = CreateMenu();
        app.file = CreatePopupMenu();
        app.recent = CreatePopupMenu();
        app.export_ = CreatePopupMenu();
        app.help = CreatePopupMenu();
        AppendMenuA(app.recent, MF_STRING, 7101, "Maze &1");
        AppendMenuA(app.export_, MF_STRING, 7201, "As &BMP");
        AppendMenuA(app.help, MF_STRING, 7301, "&About");
        AppendMenuA(app.file, MF_STRING, 7001, "&Open");
        AppendMenuA(app.file, MF_STRING | MF_GRAYED, 7002, "&Save");
        AppendMenuA(app.file, MF_POPUP, (UINT_PTR)app.recent, "&Recent");
        AppendMenuA(app.file, MF_POPUP, (UINT_PTR)app.export_, "E&xport");
        // The text has to be the same as the shell's own "&File", since the shell's items are
        // expected in this popup and not in a second one.
        AppendMenuA(app.bar, MF_POPUP, (UINT_PTR)app.file, "&File");
        AppendMenuA(app.bar, MF_POPUP, (UINT_PTR)app.help, "&Help");
        GantryConfigure(nullptr, app.bar, nullptr, nullptr, 0);
    };
    std::vector<bool> submenusLive;
    std::vector<bool> sameHandles;
    // DestroyMenu takes attached popups with it, so a rebuild that destroyed the old bar with
    // these still in it would kill them. Hence the look at the handles in each frame.
    onFrame = [&] {
        HMENU bar = GetMenu(Shell.window);
        HMENU file = Popup(bar, "&File");
        // The application's popups stay alive and keep their items.
        submenusLive.push_back(IsMenu(app.recent) && IsMenu(app.export_) && IsMenu(app.help) &&
                               Describe(app.recent) == std::vector<std::string>{Item("Maze &1", 7101)});
        // Open and Save are items 0 and 1, so the submenus sit at 2 and 3. Comparing handles shows
        // they are the application's own popups and not copies.
        sameHandles.push_back(file && GetSubMenu(file, 2) == app.recent && GetSubMenu(file, 3) == app.export_ &&
                              Popup(bar, "&Help") == app.help);
    };
    Run("1024x768x32", Press(2, "VK_F5") + Press(4, "VK_F5") + AltEnter(6) + AltEnter(8) + Close(10));
    ASSERT_EQ(exitCode, 0);
    // One InitView for the start and one for each of the four rebuilds at frames 2, 4, 6 and 8.
    EXPECT_EQ(At(9).initViews, 5);
    const std::vector<std::string> expectedBar{"[&File]", "[&Devices]", "[&Buffering]", "[&Modes]", "[&Help]"};
    // The application's items come first, then a separator and the shell's. A rebuild that added
    // the shell's items again without removing the old ones would make this list longer.
    const std::vector<std::string> expectedFile{Item("&Open", 7001),
                                                Item("&Save", 7002, " grey"),
                                                "[&Recent]",
                                                "[E&xport]",
                                                "-",
                                                Item("&Screen capture\tF12", IDM_SCREEN_CAPTURE),
                                                "-",
                                                Item("&Exit\tAlt+F4", IDM_EXIT)};
    // One frame from each of the five builds; frame 7 is the one in full screen.
    for (int frame : {1, 3, 5, 7, 9}) {
        EXPECT_EQ(bars[frame], expectedBar) << "frame " << frame;
        EXPECT_EQ(PopupAt(frame, "&File"), expectedFile) << "frame " << frame;
    }
    ASSERT_EQ(submenusLive.size(), sameHandles.size());
    for (size_t i = 0; i < submenusLive.size(); ++i) {
        EXPECT_TRUE(submenusLive[i]) << i;
        EXPECT_TRUE(sameHandles[i]) << i;
    }
}

}  // namespace

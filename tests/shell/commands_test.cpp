// The shell's commands and accelerator keys, run through the whole program
// in-process with scripted input: what each one does to the configuration,
// whether it rebuilds Direct3D, and the lines it writes.
#include <gtest/gtest.h>

#include <string>

#include "shell_session.h"

namespace {

using Commands = ShellSession;

// ---- Tab ------------------------------------------------------------------------------------

struct TabCase {
    // Becomes the suffix of the test's name through the lambda at the instantiation, so it may
    // hold only letters, digits and underscores.
    const char* name;
    const char* screen;
    const char* commandLine;
    bool zBuffer;          // F5 before Tab
    const char* line;      // written by hand from the format "%ux%ux%u  %s  %s   %d fps\n"
};

class TabLine : public Commands, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabLine, WritesTheModeTheZBufferAndTheBuffering) {
    const TabCase& c = GetParam();
    // The script is a string joined from pieces that carry their frame number. F5 comes two frames
    // before Tab, so the rebuilt state is what Tab reports.
    std::string script = (c.zBuffer ? Press(1, "VK_F5") : "") + Press(3, "VK_TAB") + Close(5);
    Run(c.screen, script, c.commandLine);
    EXPECT_EQ(exitCode, 0);
    // No frame-rate period has ended yet at frame 3: the rate is 0.
    EXPECT_EQ(Count(c.line), 1) << output;
}

// Adjacent literals are joined by the compiler; they are split where runs of blanks would be hard
// to count. Without a Z buffer a single blank stands in place of the Z, and in a window the
// buffering field is empty, so the first line has 2 + 1 + 2 + 0 + 3 = 8 blanks before the rate.
// The full-screen cases expect 16 bits although the desktop has 32.
INSTANTIATE_TEST_SUITE_P(
    Configurations, TabLine,
    ::testing::Values(TabCase{"Window", "1024x768x32", "", false, "640x480x32" "  " " " "  " "" "   " "0 fps\n"},
                      TabCase{"WindowZ", "1024x768x16", "", true, "640x480x16" "  " "Z" "  " "" "   " "0 fps\n"},
                      TabCase{"FullScreenZDouble", "1024x768x32", "FULLSCREEN", true, "640x480x16  Z  DB   0 fps\n"},
                      TabCase{"FullScreenSingle", "1024x768x32", "FULLSCREEN BUFFER=1", false,
                              "640x480x16" "  " " " "  " "SB" "   " "0 fps\n"},
                      TabCase{"FullScreenTriple", "1024x768x32", "FULLSCREEN BUFFER=3 WIDTH=800 HEIGHT=600", true,
                              "800x600x16  Z  TB   0 fps\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, TabChangesNothing) {
    Run("1024x768x32", Press(2, "VK_TAB") + Close(4));
    // One set-up at the start and none since. The frame after the key is checked too, so a rebuild
    // that came one frame late would also be noticed.
    EXPECT_EQ(At(2).initViews, 1);
    EXPECT_EQ(At(3).initViews, 1);
}

// ---- F5 -----------------------------------------------------------------------------------------

struct ZToggleCase {
    const char* name;
    DWORD flags;
    // False where the flags pin the Z buffer and F5 must have no effect.
    bool toggles;
};

class ZBufferKey : public Commands, public ::testing::WithParamInterface<ZToggleCase> {};

TEST_P(ZBufferKey, TogglesTwiceBackToWhereItWas) {
    const ZToggleCase& c = GetParam();
    // Captures a copy of the case, and configures from the set-up callback, so the flags are in
    // place before the first scripted key.
    App().onSetup = [c](HWND) { GantryConfigure(nullptr, nullptr, nullptr, nullptr, c.flags); };
    Run("1024x768x32", Press(2, "VK_F5") + Press(4, "VK_F5") + Close(6));
    ASSERT_EQ(exitCode, 0);
    // An event scripted for frame n already shows in the snapshot At(n), so the state before the
    // key in frame 2 has to come from frame 1. It is read and not assumed, because the flags
    // decide whether the Z buffer starts on.
    int before = At(1).zBufferOn;
    if (c.toggles) {
        EXPECT_EQ(At(2).zBufferOn, !before);
        EXPECT_EQ(At(2).zBuffer, !before);
        EXPECT_EQ(At(2).initViews, 2);  // one rebuild each time
        EXPECT_EQ(At(4).zBufferOn, before);
        EXPECT_EQ(At(4).zBuffer, (bool)before);
        EXPECT_EQ(At(4).initViews, 3);
    } else {
        // A refused key must not rebuild either: after two presses the count is still the 1 of the
        // start.
        EXPECT_EQ(At(2).zBufferOn, before);
        EXPECT_EQ(At(4).zBufferOn, before);
        EXPECT_EQ(At(4).initViews, 1);
    }
}

// GANTRY_ZBUFFER alone only chooses the start state and leaves the key working; the forced and the
// locked flag take the key away.
INSTANTIATE_TEST_SUITE_P(Flags, ZBufferKey,
                         ::testing::Values(ZToggleCase{"Plain", 0, true}, ZToggleCase{"StartsOn", GANTRY_ZBUFFER, true},
                                           ZToggleCase{"Forced", GANTRY_ZBUFFER_FORCED, false},
                                           ZToggleCase{"Locked", GANTRY_ZBUFFER | GANTRY_ZBUFFER_LOCKED, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, ZBufferKeyTakesTheDefaultFormat) {
    App().onSetup = [](HWND) { GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_STENCIL); };
    // Z format 2 chosen by hand, then F5 twice: the format goes back to the
    // first one with stencil (the headless device lists 16, 32, and 24+8).
    Run("1024x768x32", Press(1, "VK_F5") + Command(2, IDM_ZFORMAT_FIRST + 1) + Press(3, "VK_F5") + Close(5));
    // Formats count from 0, so with stencil asked for, the first F5 arrives at 2, the 24+8 one.
    // The menu command then picks 1, the 32-bit format without stencil. The F5 in frame 3 turns
    // the Z buffer off and still puts the format back to 2.
    EXPECT_EQ(At(1).zFormat, 2);
    EXPECT_EQ(At(2).zFormat, 1);
    EXPECT_EQ(At(3).zFormat, 2);
    EXPECT_EQ(At(3).zBufferOn, 0);
}

// ---- F6 and F4: toggles without a rebuild ------------------------------------------------------

struct ToggleCase {
    const char* name;
    const char* key;
    DWORD flags;
    // Which of the two states the key is expected to change; both false means that the key is
    // refused.
    bool clearToggles, vsyncToggles;
    bool dropFlipNoVSync;  // the driver cannot flip without waiting for the blank
};

class ToggleKeys : public Commands, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleKeys, ToggleTheirStateWithoutARebuild) {
    const ToggleCase& c = GetParam();
    App().onSetup = [c](HWND) {
        GantryConfigure(nullptr, nullptr, nullptr, nullptr, c.flags);
        // Takes the capability from all listed drivers, so it does not matter which one is
        // selected. The loop relies on the driver list being filled before the set-up callback
        // runs.
        if (c.dropFlipNoVSync)
            for (int d = 0; d < DriverCount; ++d) Drivers[d].caps.dwCaps2 &= ~DDCAPS2_FLIPNOVSYNC;
    };
    Run("1024x768x32", Press(2, c.key) + Close(4));
    ASSERT_EQ(exitCode, 0);
    // Both states are checked whichever key was pressed, so a key that also changed the other
    // state would fail.
    EXPECT_EQ(At(2).clearOn, c.clearToggles ? !At(1).clearOn : At(1).clearOn);
    EXPECT_EQ(At(2).vsyncOn, c.vsyncToggles ? !At(1).vsyncOn : At(1).vsyncOn);
    EXPECT_EQ(At(2).initViews, 1);
}

// GANTRY_CLEAR only sets where clearing starts and F6 still toggles it, while the always and never
// flags pin it. F4 has an effect only when the driver can flip without waiting for the blank.
INSTANTIATE_TEST_SUITE_P(
    Keys, ToggleKeys,
    ::testing::Values(ToggleCase{"ClearOn", "VK_F6", 0, true, false, false},
                      ToggleCase{"ClearOff", "VK_F6", GANTRY_CLEAR, true, false, false},
                      ToggleCase{"ClearAlways", "VK_F6", GANTRY_CLEAR_ALWAYS, false, false, false},
                      ToggleCase{"ClearNever", "VK_F6", GANTRY_CLEAR_NEVER, false, false, false},
                      ToggleCase{"VSync", "VK_F4", 0, false, true, false},
                      ToggleCase{"VSyncWithoutFlipNoVSync", "VK_F4", 0, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Alt+Enter ---------------------------------------------------------------------------------

struct FullScreenCase {
    const char* name;
    const char* screen;
    int resizeW, resizeH;             // 0: the window keeps its start size
    DWORD modeW, modeH, modeBpp;      // the full-screen mode expected
};

class AltEnterRoundTrip : public Commands, public ::testing::WithParamInterface<FullScreenCase> {};

TEST_P(AltEnterRoundTrip, GoesToTheModeOfTheWindowAndBackToTheWindow) {
    const FullScreenCase& c = GetParam();
    std::string script;
    // The resize comes in frame 1, so the snapshot of frame 2 already holds the size that the
    // full-screen mode has to match.
    if (c.resizeW) script += "1 resize " + std::to_string(c.resizeW) + " " + std::to_string(c.resizeH) + "\n";
    script += AltEnter(3) + AltEnter(6) + Close(8);
    Run(c.screen, script);
    ASSERT_EQ(exitCode, 0) << output;
    // Frame 2 is the window before the first Alt+Enter, frame 3 the full screen it leads to, and
    // frame 6 the window after the second.
    Snapshot window = At(2), full = At(3), back = At(6);
    EXPECT_EQ(window.fullScreen, 0);
    ASSERT_EQ(full.fullScreen, 1) << output;
    int expected = ModeOf(0, c.modeW, c.modeH, c.modeBpp);
    // Stops here if the driver does not list the expected mode, so the comparison below is made
    // with a real index.
    ASSERT_GE(expected, 0);
    EXPECT_EQ(full.mode, expected);
    EXPECT_EQ(full.viewWidth, c.modeW);
    EXPECT_EQ(full.viewHeight, c.modeH);
    EXPECT_EQ(back.fullScreen, 0);
    // The size from before the switch has to return, including one set by the resize, and not the
    // size of the full-screen mode.
    EXPECT_EQ(back.windowWidth, window.windowWidth);
    EXPECT_EQ(back.windowHeight, window.windowHeight);
    EXPECT_EQ(back.viewWidth, window.windowWidth);
    EXPECT_EQ(back.viewHeight, window.windowHeight);
    // One rebuild into full screen and one back. The count is relative to frame 2, so set-ups made
    // earlier, as by the resize, do not matter.
    EXPECT_EQ(back.initViews, window.initViews + 2);
}

// A window whose size matches a mode goes to that size at the depth of the desktop: the same 640 x
// 480 window gives 16 bits on one desktop and 32 on the other.
INSTANTIATE_TEST_SUITE_P(
    Windows, AltEnterRoundTrip,
    ::testing::Values(FullScreenCase{"Start16", "1024x768x16", 0, 0, 640, 480, 16},
                      FullScreenCase{"Start32", "1024x768x32", 0, 0, 640, 480, 32},
                      FullScreenCase{"Resized800", "1024x768x16", 800, 600, 800, 600, 16},
                      // No 700 x 500 mode: the driver's default mode, 640 x 480 x 16.
                      FullScreenCase{"NoSuchMode", "1024x768x32", 700, 500, 640, 480, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Escape ------------------------------------------------------------------------------------

TEST_F(Commands, EscapeEndsTheProgramWithExitCodeZero) {
    // The late Close only ends the run if Escape does not. The last frame being 2 shows that
    // Escape in frame 3 ended the program, and not the Close in frame 50.
    Run("1024x768x32", Press(3, "VK_ESCAPE") + Close(50));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(LastFrame(), 2);
    // Guards the index below: size() is unsigned, so subtracting 2 from a shorter list would wrap
    // around.
    ASSERT_GE(App().calls.size(), 2u);
    // The order matters: the view is freed first, and closing the application is the very last
    // callback.
    EXPECT_EQ(App().calls[App().calls.size() - 2], "FreeView");
    EXPECT_EQ(App().calls.back(), "CloseApplication");
    EXPECT_TRUE(Printed("Gantry : End of program\n"));
}

// ---- Buffering ----------------------------------------------------------------------------------

TEST_F(Commands, BufferingCommandsRebuildOnlyForAnotherMode) {
    // Full screen starts double-buffered. Triple in frame 2 is the second set-up, triple again in
    // frame 4 adds none, and single in frame 6 is the third.
    Run("1024x768x32",
        Command(2, IDM_TRIPLE_BUFFER) + Command(4, IDM_TRIPLE_BUFFER) + Command(6, IDM_SINGLE_BUFFER) + Close(8),
        "FULLSCREEN");
    EXPECT_EQ(At(1).buffering, 2);
    EXPECT_EQ(At(2).buffering, 3);
    EXPECT_EQ(At(2).initViews, 2);
    EXPECT_EQ(At(4).initViews, 2);
    EXPECT_EQ(At(6).buffering, 1);
    EXPECT_EQ(At(6).initViews, 3);
}

// ---- Modes --------------------------------------------------------------------------------------

TEST_F(Commands, PickingTheSelectedModeInFullScreenStillRebuilds) {
    // Mode 8 is already in use when frame 2 picks it, and the set-up count still goes from 1 to 2.
    // This differs from buffering, devices and Z formats, where picking the current choice does
    // nothing.
    Run("1024x768x32", Command(2, IDM_MODE_FIRST + 8) + Command(4, IDM_MODE_FIRST + 7) + Close(6), "FULLSCREEN");
    // The headless 1024 x 768 screen offers six sizes at 32 and 16 bits,
    // sorted: 640 x 480 x 16 is mode 8, 800 x 600 x 16 mode 7.
    ASSERT_EQ(ModeOf(0, 640, 480, 16), 8);
    // The script names modes by their place in the list, so these two checks stop the test if the
    // list or its sorting changes.
    ASSERT_EQ(ModeOf(0, 800, 600, 16), 7);
    EXPECT_EQ(At(1).mode, 8);
    EXPECT_EQ(At(2).mode, 8);
    EXPECT_EQ(At(2).initViews, 2);
    EXPECT_EQ(At(4).mode, 7);
    EXPECT_EQ(At(4).viewWidth, 800u);
    EXPECT_EQ(At(4).initViews, 3);
}

TEST_F(Commands, PickingAModeOfTheDesktopDepthInAWindowResizesTheWindow) {
    // 800 x 600 x 16 on a 16-bit desktop: the window takes the size.
    Run("1024x768x16", Command(2, IDM_MODE_FIRST + 7) + Command(4, IDM_MODE_FIRST + 7) + Close(6));
    // Picking a mode from the menu does not leave the window; only the sizes of the window and the
    // view follow the mode.
    EXPECT_EQ(At(2).fullScreen, 0);
    EXPECT_EQ(At(2).windowWidth, 800u);
    EXPECT_EQ(At(2).windowHeight, 600u);
    EXPECT_EQ(At(2).viewWidth, 800u);
    EXPECT_EQ(At(2).initViews, 2);
    EXPECT_EQ(At(4).initViews, 3);  // the same mode again still rebuilds
    // The stored outer width includes the window frame, so the frame is taken off before comparing
    // with the 800 pixels of the mode.
    EXPECT_EQ(Shell.windowOuterWidth - (int)Shell.frameWidth, 800);
}

// ---- Drivers and devices -------------------------------------------------------------------------

struct DriverPickCase {
    const char* name;
    // The scripted reply to the message box, which would otherwise need a user.
    const char* answer;
    bool switches;
};

class SecondaryDriverPick : public Commands, public ::testing::WithParamInterface<DriverPickCase> {};

TEST_P(SecondaryDriverPick, FromAWindowAsksForFullScreen) {
    // Both variables are set before Run. The first gives the program a second display driver,
    // which the driver count below confirms.
    env["ZIGGURAT_SECONDARY"] = "1";
    env["ZIGGURAT_MSGBOX"] = GetParam().answer;
    Run("1024x768x32", Command(2, IDM_DRIVER_FIRST + 1) + Close(4));
    ASSERT_EQ(DriverCount, 2);
    EXPECT_EQ(Count("This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n"), 1)
        << output;
    Snapshot after = At(2);
    // After OK the mode and the device are the defaults of driver 1, since indices chosen for
    // driver 0 refer to that driver's own lists. Switching driver and entering full screen
    // together cost a single rebuild.
    if (GetParam().switches) {
        EXPECT_EQ(after.driver, 1);
        EXPECT_EQ(after.fullScreen, 1);
        EXPECT_EQ(after.mode, DefaultMode[1]);
        EXPECT_EQ(after.device, GtyDefaultDevice(1));
        EXPECT_EQ(after.initViews, 2);
    } else {
        EXPECT_EQ(after.driver, 0);
        EXPECT_EQ(after.fullScreen, 0);
        EXPECT_EQ(after.initViews, 1);
        // Cancel is the user's choice: the old set-up stays, and no failure of the initialisation
        // may be reported.
        EXPECT_FALSE(Printed("GtyInitialiseDirect3D() failed"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SecondaryDriverPick,
                         ::testing::Values(DriverPickCase{"Ok", "ok", true}, DriverPickCase{"Cancel", "cancel", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, LeavingFullScreenOnTheSecondaryDriverReturnsToThePrimary) {
    env["ZIGGURAT_SECONDARY"] = "1";
    Run("1024x768x32", Command(2, IDM_DRIVER_FIRST + 1) + AltEnter(4) + Close(6));
    // Makes sure that the switch to the second driver took place; otherwise the return to driver 0
    // would prove nothing.
    ASSERT_EQ(At(2).driver, 1);
    Snapshot back = At(4);
    EXPECT_EQ(back.driver, 0);
    EXPECT_EQ(back.fullScreen, 0);
    // Device and mode are taken from the primary driver's defaults again. The three set-ups are
    // the start, the switch to driver 1 and the return.
    EXPECT_EQ(back.device, GtyDefaultDevice(0));
    EXPECT_EQ(back.mode, DefaultMode[0]);
    EXPECT_EQ(back.initViews, 3);
}

TEST_F(Commands, PickingADeviceRebuildsOnItPickingTheSelectedOneDoesNothing) {
    Run("1024x768x32", Command(2, IDM_DEVICE_FIRST + 0) + Command(4, IDM_DEVICE_FIRST + 0) +
                           Command(5, IDM_DEVICE_FIRST + 9) + Close(7));
    // The start device must not be device 0, or the first pick would not be a change and the
    // rebuild expected in frame 2 could not come.
    ASSERT_NE(At(1).device, 0);
    EXPECT_EQ(At(2).device, 0);
    EXPECT_EQ(At(2).initViews, 2);
    EXPECT_EQ(At(4).initViews, 2);
    // Device items beyond the fifth are not commands of the handler.
    EXPECT_EQ(At(5).device, 0);
    EXPECT_EQ(At(5).initViews, 2);
}

TEST_F(Commands, DeviceCommandsStopAtTheFifthDevice) {
    // Six devices on driver 0 (the headless three and copies of the RGB
    // device): the fifth, IDM_DEVICE_FIRST + 4, is the last the handler
    // takes; the sixth has a menu item but its command does nothing.
    App().onSetup = [](HWND) {
        while (DeviceCount[0] < 6) Devices[0][DeviceCount[0]++] = Devices[0][0];
    };
    Run("1024x768x32", Command(2, IDM_DEVICE_FIRST + 4) + Command(4, IDM_DEVICE_FIRST + 5) + Close(6));
    ASSERT_EQ(DeviceCount[0], 6);
    EXPECT_EQ(At(1).device, 2);
    EXPECT_EQ(At(2).device, 4);
    EXPECT_EQ(At(2).initViews, 2);
    EXPECT_EQ(At(4).device, 4);
    EXPECT_EQ(At(4).initViews, 2);
}

TEST_F(Commands, TheLastModeOfAFullTableIsACommand) {
    // Driver 0's table filled to its 52 modes with copies of 640 x 480 x 16:
    // IDM_MODE_FIRST + 51 picks the last one.
    App().onSetup = [](HWND) {
        while (ModeCount[0] < GTY_MAX_MODES) GtyAddDisplayMode(0, 640, 480, 16);
    };
    Run("1024x768x32", Command(2, IDM_MODE_FIRST + GTY_MAX_MODES - 1) + Close(4), "FULLSCREEN");
    ASSERT_EQ(ModeCount[0], GTY_MAX_MODES);
    EXPECT_EQ(At(1).mode, 8);
    EXPECT_EQ(At(2).mode, GTY_MAX_MODES - 1);
    EXPECT_EQ(At(2).initViews, 2);
    EXPECT_EQ(At(2).viewWidth, 640u);
}

// ---- Z formats --------------------------------------------------------------------------------

TEST_F(Commands, ChoosingTheSelectedZFormatDoesNothing) {
    // F5 switches the Z buffer on with the second set-up. Format 0 is then already selected, so
    // choosing it in frame 3 leaves the count at 2.
    Run("1024x768x32", Press(1, "VK_F5") + Command(3, IDM_ZFORMAT_FIRST + 0) + Close(5));
    EXPECT_EQ(At(1).zFormat, 0);
    EXPECT_EQ(At(3).zFormat, 0);
    EXPECT_EQ(At(3).initViews, 2);
}

// In full screen at 640 x 480 x 16, double-buffered: the frames take
// 640*480*16*2/8 = 1228800 bytes, a 16-bit Z buffer 614400 (together
// 1843200), a 32-bit one 1228800 (together 2457600). With 2000000 bytes of
// total video memory the 16-bit format passes the check and the 32-bit one
// fails it. The check runs on the format in use, the set-up takes the new one.
TEST_F(Commands, AnotherZFormatIsCheckedWithTheFormatInUse) {
    // Answers the memory box, so the program keeps its old set-up when the check fails.
    env["ZIGGURAT_MSGBOX"] = "cancel";
    App().onSetup = [](HWND) {
        GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_ZBUFFER);
        // Overrides the memory of driver 0 in the callback, before any scripted command, so both
        // checks work with this figure.
        Drivers[0].totalVideoMemory = 2000000;
    };
    Run("1024x768x32", Command(2, IDM_ZFORMAT_FIRST + 1) + Command(4, IDM_ZFORMAT_FIRST + 0) + Close(6),
        "FULLSCREEN");
    ASSERT_EQ(At(1).fullScreen, 1);
    EXPECT_EQ(At(1).zFormat, 0);
    // 16 -> 32: checked with 16, passes without a box.
    EXPECT_EQ(At(2).zFormat, 1);
    // The rebuild happened although the frames with a 32-bit Z buffer need 2457600 bytes, more
    // than the 2000000 set above: the check counted 1843200 for the old format.
    EXPECT_EQ(At(2).initViews, 2);
    // 32 -> 16: checked with 32, the memory box comes and Cancel keeps 32.
    EXPECT_EQ(Count("Not enough memory to set this display mode with this 3D device."), 1) << output;
    // Going back would need only 1843200 bytes, but the check counts 2457600 for the format in
    // use, so the smaller format is the one refused.
    EXPECT_EQ(At(4).zFormat, 1);
    // Cancel comes before the set-up is touched, so no rebuild is added.
    EXPECT_EQ(At(4).initViews, 2);
}

}  // namespace

// The window's size limits during a drag, resizing, minimising and restoring,
// and changes of the desktop's mode: the sizing rule against figures worked
// out by hand, and the rest through the whole program with scripted input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "shell_session.h"

namespace {

// ---- The sizing rule ---------------------------------------------------------------------------

struct SizingCase {
    const char* name;
    int shared;
    DWORD freeFrame, freeZ;
    DWORD desktopBpp;
    int zOn;
    DWORD zDepth;
    DWORD proposedW, proposedH;  // client size of the dragged rectangle
    DWORD w, h;                  // client size after the rule
};

class Sizing : public ::testing::TestWithParam<SizingCase> {};

TEST_P(Sizing, KeepsTheDragWithinLimitsAndMemory) {
    const SizingCase& c = GetParam();
    GtyResetState();
    GtyClearTables();
    DriverCount = 1;
    DeviceCount[0] = 1;
    Drivers[0].sharedMemory = c.shared;
    Drivers[0].freeFrameMemory = c.freeFrame;
    Drivers[0].freeZBufferMemory = c.freeZ;
    Devices[0][0].zFormatCount = 1;
    Devices[0][0].zFormats[0].dwZBufferBitDepth = c.zDepth;
    Shell.driverIndex = 0;
    Shell.deviceIndex = 0;
    Shell.zFormatIndex = 0;
    Shell.zBufferOn = c.zOn;
    Shell.desktopBpp = c.desktopBpp;
    // A 1024 x 768 screen: the default limits 128..1024 and 128..768.
    Shell.frameWidth = 8;
    Shell.frameHeight = 46;
    const LONG left = 100, top = 50;
    // The rectangle's right and bottom lie just outside it.
    RECT rect{left, top, left + 8 + (LONG)c.proposedW, top + 46 + (LONG)c.proposedH};
    GtyHandleWM_SIZING(&rect);
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right - left - 8, (LONG)c.w);
    EXPECT_EQ(rect.bottom - top - 46, (LONG)c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, Sizing,
    ::testing::Values(
        SizingCase{"DragTo2000StopsAtTheMaximum", 1, 100000000, 100000000, 32, 0, 16, 2000, 480, 1024, 480},
        SizingCase{"TallerThanTheScreen", 1, 100000000, 100000000, 32, 0, 16, 640, 900, 640, 768},
        SizingCase{"SmallerThanTheMinimum", 1, 100000000, 100000000, 32, 0, 16, 50, 60, 128, 128},
        SizingCase{"FitsExactly", 1, 614400, 614400, 16, 0, 16, 640, 480, 640, 480},
        // 16*600*1000/8 = 1200000 > 600000: the wider side, w = 600000*8/(16*600) = 500.
        SizingCase{"LittleMemoryNarrowsAWideWindow", 1, 600000, 600000, 16, 0, 16, 1000, 600, 500, 600},
        // 16*760*500/8 = 760000 > 600000: the taller side, h = 600000*8/(16*500) = 600.
        SizingCase{"LittleMemoryLowersATallWindow", 1, 600000, 600000, 16, 0, 16, 500, 760, 500, 600},
        // Shared pool with Z: depth 16 + 16; w = 1000000*8/(32*600) = 416.
        SizingCase{"SharedWithZCountsBoth", 1, 1000000, 1000000, 16, 1, 16, 800, 600, 416, 600},
        // Separate pools: Z first, w = 960000*8/(32*600) = 400; the frame
        // 16*600*400/8 = 480000 fits.
        SizingCase{"SeparateZPool", 0, 10000000, 960000, 16, 1, 32, 1000, 600, 400, 600},
        // Then the frame: 480000 > 300000 with h > w, h = 300000*8/(16*400) = 375.
        SizingCase{"SeparateZThenFrame", 0, 300000, 960000, 16, 1, 32, 1000, 600, 400, 375},
        // Without Z the Z pool does not count.
        SizingCase{"SeparateZOff", 0, 10000000, 1, 16, 0, 32, 1000, 600, 1000, 600},
        // w = 100000*8/(16*480) = 104, raised to the minimum 128.
        SizingCase{"MemoryBelowTheMinimum", 1, 100000, 100000, 16, 0, 16, 640, 480, 128, 480}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Resizing through the program ------------------------------------------------------------

using Window = ShellSession;

struct ResizeCase {
    const char* name;
    const char* commandLine;
    DWORD flags;
    uint64_t videoMemory;
    int w, h;                  // asked for by the script
    DWORD expectW, expectH;    // client size after it
    int rebuilds;
};

class Resize : public Window, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(Resize, FollowsTheSizingRule) {
    const ResizeCase& c = GetParam();
    App().onSetup = [c](HWND) { GantryConfigure(nullptr, nullptr, nullptr, nullptr, c.flags); };
    Run("1024x768x32", "2 resize " + std::to_string(c.w) + " " + std::to_string(c.h) + "\n" + Close(4),
        c.commandLine, c.videoMemory);
    ASSERT_EQ(exitCode, 0) << output;
    Snapshot after = At(2);
    EXPECT_EQ(after.initViews, 1 + c.rebuilds);
    if (after.fullScreen) return;
    EXPECT_EQ(after.windowWidth, c.expectW);
    EXPECT_EQ(after.windowHeight, c.expectH);
    EXPECT_EQ(after.viewWidth, c.expectW);
    EXPECT_EQ(after.viewHeight, c.expectH);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Resize,
    ::testing::Values(ResizeCase{"Wider", "", 0, 0, 800, 600, 800, 600, 1},
                      ResizeCase{"BeyondTheScreen", "", 0, 0, 2000, 600, 1024, 600, 1},
                      ResizeCase{"BelowTheMinimum", "", 0, 0, 50, 40, 128, 128, 1},
                      // Free 2000000 - 32768 = 1967232 at 32 bits: 1000 x 700
                      // needs 2800000; w = 1967232*8/(32*700) = 702.
                      ResizeCase{"LittleMemory", "", 0, 2000000, 1000, 700, 702, 700, 1},
                      ResizeCase{"FixedWindow", "", GANTRY_FIXED_WINDOW, 0, 800, 600, 640, 480, 0},
                      ResizeCase{"FullScreen", "FULLSCREEN", 0, 0, 800, 600, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Minimise and restore ----------------------------------------------------------------------

struct RestoreCase {
    const char* name;
    const char* commandLine;
    bool desktopChange;
    int rebuilds;
};

class MinimiseRestore : public Window, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(MinimiseRestore, RebuildsOnlyAfterADesktopChangeOrInFullScreen) {
    const RestoreCase& c = GetParam();
    // While minimised no frame comes, so the events of frame 2 all apply
    // before frame 2 is rendered.
    std::string script = "2 minimize\n";
    if (c.desktopChange) script += "2 displaychange 800 600 32\n";
    script += "2 restore\n" + Close(4);
    Run("1024x768x32", script, c.commandLine);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_EQ(At(2).initViews, 1 + c.rebuilds) << output;
    EXPECT_FALSE(Printed("Gantry : GDI Resolution has changed, recreating D3D\n"));  // not while minimised
    if (c.desktopChange) {
        EXPECT_EQ(Shell.screenWidth, 800u);
        EXPECT_EQ(Shell.screenHeight, 600u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MinimiseRestore,
                         ::testing::Values(RestoreCase{"Window", "", false, 0},
                                           RestoreCase{"WindowAfterDesktopChange", "", true, 1},
                                           RestoreCase{"FullScreen", "FULLSCREEN", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Desktop changes ---------------------------------------------------------------------------

TEST_F(Window, ADesktopChangeRebuildsAndCutsTheWindowToTheScreen) {
    Run("1024x768x32", "2 displaychange 640 400 32\n" + Close(4));
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_EQ(Count("Gantry : GDI Resolution has changed, recreating D3D\n"), 1) << output;
    EXPECT_EQ(At(1).initViews, 1);
    Snapshot after = At(2);
    EXPECT_EQ(after.initViews, 2);
    EXPECT_EQ(after.windowWidth, 640u);
    EXPECT_EQ(after.windowHeight, 400u);
    EXPECT_EQ(after.viewHeight, 400u);
    EXPECT_EQ(Shell.screenWidth, 640u);
    EXPECT_EQ(Shell.screenHeight, 400u);
    EXPECT_EQ(Shell.maxWindowWidth, 1024u);  // the limits are the start's
}

TEST_F(Window, ADesktopChangeBeforeTheFirstSetUpOnlyUpdatesTheFigures) {
    App().onSetup = [](HWND window) { SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600)); };
    Run("1024x768x32", Close(2));
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_FALSE(Printed("Gantry : GDI Resolution has changed, recreating D3D\n"));
    EXPECT_FALSE(Printed("Waiting for cooperative level"));
    EXPECT_EQ(App().Count("InitView"), 1);
    EXPECT_EQ(Shell.screenWidth, 800u);
    EXPECT_EQ(Shell.screenHeight, 600u);
    EXPECT_EQ(Shell.displayChanged, 0);  // the first set-up is the one after the change
}

struct EightBitCase {
    const char* name;
    const char* answer;
    bool ends;
};

class EightBitDesktop : public Window, public ::testing::WithParamInterface<EightBitCase> {};

TEST_P(EightBitDesktop, AsksToEndTheProgram) {
    env["ZIGGURAT_MSGBOX"] = GetParam().answer;
    // After a Cancel the program waits, paused, for a desktop it can render.
    Run("1024x768x32", "2 displaychange 1024 768 8\n2 displaychange 1024 768 32\n" + Close(4));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("This color depth (8 bpp) is not supported by any 3D device. Exiting program.\n"), 1) << output;
    if (GetParam().ends) {
        EXPECT_EQ(LastFrame(), 1);
    } else {
        EXPECT_EQ(At(2).initViews, 2);
        EXPECT_EQ(LastFrame(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, EightBitDesktop,
                         ::testing::Values(EightBitCase{"Ok", "ok", true}, EightBitCase{"Cancel", "cancel", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

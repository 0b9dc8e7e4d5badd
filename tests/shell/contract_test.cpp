// The application contract: GantryConfigure's general form,
// GantryQueryVariable, and the window geometry the shell derives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/enumeration.h"
#include "shell/shell.h"
#include "test_app.h"

namespace {

// Works on the shell's global state directly, without running the program. Because that state
// outlives a test, it is reset before each one.
class Contract : public ::testing::Test {
protected:
    void SetUp() override {
        GtyResetState();
        GtyClearTables();
        ResetApp();
    }
    // Passes null for the menu, accelerators and icon, and by default for the caption, which
    // leaves those settings alone; only the flags take effect.
    static void Configure(DWORD flags, const char* caption = nullptr) {
        GantryConfigure(caption, nullptr, nullptr, nullptr, flags);
    }
};

// ---- GantryConfigure ----------------------------------------------------------------

TEST_F(Contract, GeneralFormSetsCaptionHandlesAndFlags) {
    // Invented handle values. They are only stored and compared, so no real menu, table or icon is
    // needed.
    HMENU menu = (HMENU)0x100;
    HACCEL accelerators = (HACCEL)0x200;
    HICON icon = (HICON)0x300;
    GantryConfigure("ZIGGURAT DXT1 Texture Compression", menu, accelerators, icon, GANTRY_ZBUFFER);
    EXPECT_STREQ(Shell.caption, "ZIGGURAT DXT1 Texture Compression");
    EXPECT_EQ(Shell.appMenu, menu);
    EXPECT_EQ(Shell.accelerators, accelerators);
    EXPECT_EQ(Shell.appIcon, icon);
    EXPECT_EQ(Shell.flags, GANTRY_ZBUFFER);
    EXPECT_EQ(Shell.zBufferOn, 1);

    // Null arguments leave what is there; bits stay set across calls.
    GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_CLEAR);
    EXPECT_STREQ(Shell.caption, "ZIGGURAT DXT1 Texture Compression");
    EXPECT_EQ(Shell.appMenu, menu);
    EXPECT_EQ(Shell.appIcon, icon);
    // The second call passed GANTRY_CLEAR alone, so the Z-buffer bit can only come from the first:
    // new flags are combined with the old ones.
    EXPECT_EQ(Shell.flags, GANTRY_ZBUFFER | GANTRY_CLEAR);
}

TEST_F(Contract, CaptionIsCutTo127Characters) {
    std::string longCaption(200, 'c');
    Configure(0, longCaption.c_str());
    // Building a string from the field reads up to its terminator, so this checks both the cut and
    // that the shortened caption is still terminated.
    EXPECT_EQ(std::string(Shell.caption), std::string(127, 'c'));
}

// The bits passed in and what becomes of them. The stored flags can differ from the value:
// GANTRY_SECONDARY gains GANTRY_FULLSCREEN, asking for primary only and secondary only together
// leaves 0, and a small window is dropped when full screen is asked for as well.
struct FlagCase {
    DWORD value;
    DWORD flags;
    int fullScreen, zBufferOn, clearOn, noZClear;
};

class ConfigureFlags : public Contract, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(ConfigureFlags, TurnIntoSettings) {
    const FlagCase& c = GetParam();
    Configure(c.value);
    EXPECT_EQ(Shell.flags, c.flags);
    EXPECT_EQ(Shell.fullScreen, c.fullScreen);
    EXPECT_EQ(Shell.zBufferOn, c.zBufferOn);
    // GANTRY_CLEAR_NEVER beats GANTRY_CLEAR: both bits remain in the flags, but the setting stays
    // 0.
    EXPECT_EQ(Shell.clearOn, c.clearOn);
    EXPECT_EQ(Shell.noZClear, c.noZClear);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, ConfigureFlags,
    ::testing::Values(
        FlagCase{GANTRY_SECONDARY, GANTRY_SECONDARY | GANTRY_FULLSCREEN, 1, 0, 0, 0},
        FlagCase{GANTRY_FULLSCREEN, GANTRY_FULLSCREEN, 1, 0, 0, 0},
        FlagCase{GANTRY_FULLSCREEN_ONLY, GANTRY_FULLSCREEN_ONLY, 1, 0, 0, 0},
        FlagCase{GANTRY_CLEAR, GANTRY_CLEAR, 0, 0, 1, 0},
        FlagCase{GANTRY_CLEAR_ALWAYS, GANTRY_CLEAR_ALWAYS, 0, 0, 1, 0},
        FlagCase{GANTRY_CLEAR | GANTRY_CLEAR_NEVER, GANTRY_CLEAR | GANTRY_CLEAR_NEVER, 0, 0, 0, 0},
        FlagCase{GANTRY_NO_ZBUFFER_CLEAR, GANTRY_NO_ZBUFFER_CLEAR, 0, 0, 0, 1},
        // Only the Z-buffer bit itself turns the Z buffer on here.
        FlagCase{GANTRY_ZBUFFER_FORCED, GANTRY_ZBUFFER_FORCED, 0, 0, 0, 0},
        FlagCase{GANTRY_SECONDARY_ONLY, GANTRY_SECONDARY_ONLY | GANTRY_FULLSCREEN_ONLY, 1, 0, 0, 0},
        FlagCase{GANTRY_PRIMARY_ONLY | GANTRY_SECONDARY_ONLY, 0, 0, 0, 0, 0},
        FlagCase{GANTRY_SMALL_WINDOW | GANTRY_FULLSCREEN, GANTRY_FULLSCREEN, 1, 0, 0, 0}));

TEST_F(Contract, SmallWindowGivesA320By240Window) {
    Configure(GANTRY_SMALL_WINDOW);
    EXPECT_EQ(Shell.windowWidth, 320u);
    EXPECT_EQ(Shell.windowHeight, 240u);
    // Marks the size as chosen. It stays 0 when the small window is turned down in favour of full
    // screen.
    EXPECT_EQ(Shell.windowSizeSet, 1);
}

TEST_F(Contract, SmallWindowWithFullScreenKeepsTheWindowSize) {
    Configure(GANTRY_SMALL_WINDOW | GANTRY_FULLSCREEN_ONLY);
    EXPECT_EQ(Shell.flags & GANTRY_SMALL_WINDOW, 0u);
    // 640 x 480 is the size GtyResetState leaves behind, so the dropped flag must not have touched
    // it.
    EXPECT_EQ(Shell.windowWidth, 640u);
    EXPECT_EQ(Shell.windowHeight, 480u);
    EXPECT_EQ(Shell.windowSizeSet, 0);
}

// The second call does not mention GANTRY_CLEAR_NEVER. It still wins because the settings follow
// from all bits gathered so far, not just from those of the latest call.
TEST_F(Contract, ClearNeverFromAnEarlierCallStillWins) {
    Configure(GANTRY_CLEAR_NEVER);
    Configure(GANTRY_CLEAR);
    EXPECT_EQ(Shell.clearOn, 0);
}

// ---- GantryQueryVariable --------------------------------------------------------------

TEST_F(Contract, QueryWritesHandlesAndPointers) {
    // Each handle gets a value of its own, so an answer taken from the wrong field shows up.
    // Number 4 is missing here because it yields an int and is covered with the numbers below.
    Shell.instance = (HINSTANCE)0x11;
    Shell.prevInstance = (HINSTANCE)0x22;
    Shell.window = (HWND)0x33;
    Shell.primary = (IDirectDrawSurface7*)0x55;
    Shell.backBuffer = (IDirectDrawSurface7*)0x66;
    Shell.zBuffer = (IDirectDrawSurface7*)0x77;
    const std::pair<int, void*> expected[] = {{1, (void*)0x11}, {2, (void*)0x22}, {3, (void*)0x33},
                                              {5, (void*)0x55}, {6, (void*)0x66}, {7, (void*)0x77}};
    for (const auto& [number, value] : expected) {
        // Starts from a value that none of the answers has, so a query that writes nothing fails.
        void* out = (void*)0xdead;
        GantryQueryVariable(number, &out);
        EXPECT_EQ(out, value) << number;
    }
}

TEST_F(Contract, QueryWritesNumbers) {
    // Full screen is needed for number 10 to give the stored 3; in a window the answer would be 2
    // whatever is stored.
    Shell.fullScreen = 1;
    Shell.bufferingMode = 3;
    Shell.frameRate = 59;
    Shell.setting = 4;
    const std::pair<int, int> expected[] = {{4, 1}, {10, 3}, {11, 59}, {12, 4}};
    for (const auto& [number, value] : expected) {
        int out = -99;
        GantryQueryVariable(number, &out);
        EXPECT_EQ(out, value) << number;
    }
}

TEST_F(Contract, QueryColourDepthIsTheModesInFullScreenAndTheDesktopsInAWindow) {
    DriverCount = 1;
    // The mode has 16 bits and the desktop 32, so the two sources of the answer can be told apart.
    // The reset left the program in a window, which the first query relies on.
    GtyAddDisplayMode(0, 800, 600, 16);
    Shell.driverIndex = 0;
    Shell.modeIndex = 0;
    Shell.desktopBpp = 32;
    int depth = 0;
    GantryQueryVariable(9, &depth);
    EXPECT_EQ(depth, 32);
    Shell.fullScreen = 1;
    GantryQueryVariable(9, &depth);
    EXPECT_EQ(depth, 16);
}

TEST_F(Contract, QueryBufferingModeInAWindowIsAlwaysTwo) {
    for (int mode : {1, 2, 3}) {
        Shell.bufferingMode = mode;
        int out = 0;
        GantryQueryVariable(10, &out);
        EXPECT_EQ(out, 2);
    }
}

TEST_F(Contract, QuerySettingIsMinusOneByDefault) {
    int out = 0;
    GantryQueryVariable(12, &out);
    EXPECT_EQ(out, -1);
}

TEST_F(Contract, QueryOfAnUnknownNumberWarnsAndWritesNothing) {
    int out = 1234;
    ::testing::internal::CaptureStderr();
    // 13 lies just past the highest number queried here, 0 just below the lowest, and -5 covers
    // negative numbers.
    GantryQueryVariable(13, &out);
    GantryQueryVariable(0, &out);
    GantryQueryVariable(-5, &out);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, 1234);
    // Three bad queries, but one line: the repeated warning is not written again.
    EXPECT_EQ(err, "Gantry *WARNING* : Invalid variable name.\n");
}

// ---- Cursor ---------------------------------------------------------------------------

TEST_F(Contract, ShowCursorMovesTheDisplayCountByOneAtMost) {
    // ShowCursor returns the count after its change, so raising it and subtracting 1 gives the
    // count before. The ShowCursor(FALSE) that follows undoes the probe.
    int start = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    GtyShowCursor(0);
    GtyShowCursor(0);
    // Two requests to hide have lowered the count once. Were both counted, the two requests to
    // show below could not be relied on to bring it back to start.
    EXPECT_EQ(ShowCursor(TRUE) - 1, start - 1);
    ShowCursor(FALSE);
    GtyShowCursor(1);
    GtyShowCursor(1);
    EXPECT_EQ(ShowCursor(TRUE) - 1, start);
    ShowCursor(FALSE);
}

// ---- Window geometry ----------------------------------------------------------------------

struct RectCase {
    DWORD screenWidth, screenHeight, windowWidth, windowHeight;
    DWORD flags;
    // The expected corner of the client area, half the space left over: (1024 - 640) / 2 = 192 and
    // (768 - 480) / 2 = 144. Odd remainders round down, as 383 / 2 = 191, and a height of 540 on
    // 600 lines gives 30, which is raised to 38.
    int clientX, clientY;
};

class WindowRect : public Contract, public ::testing::WithParamInterface<RectCase> {};

TEST_P(WindowRect, CentresTheClientAreaAndAddsTheFrame) {
    const RectCase& c = GetParam();
    Shell.screenWidth = c.screenWidth;
    Shell.screenHeight = c.screenHeight;
    Shell.windowWidth = c.windowWidth;
    Shell.windowHeight = c.windowHeight;
    Shell.windowStyle = 0x80ce0000u;
    Shell.flags = c.flags;
    GtyComputeWindowRect();

    // Right and bottom name the last pixel inside the area, hence the - 1 here and the + 1 in the
    // sizes below: from 192 to 831 is 640 pixels.
    RECT expected{c.clientX, c.clientY, c.clientX + (int)c.windowWidth - 1, c.clientY + (int)c.windowHeight - 1};
    // Uses the style given to the shell and the same menu choice, so that both rectangles grow by
    // the same frame.
    AdjustWindowRect(&expected, 0x80ce0000u, (c.flags & GANTRY_NO_MENU) ? FALSE : TRUE);
    EXPECT_EQ(Shell.windowX, expected.left);
    EXPECT_EQ(Shell.windowY, expected.top);
    EXPECT_EQ(Shell.windowOuterWidth, expected.right - expected.left + 1);
    EXPECT_EQ(Shell.windowOuterHeight, expected.bottom - expected.top + 1);
    EXPECT_EQ((int)Shell.frameWidth, Shell.windowOuterWidth - (int)c.windowWidth);
    EXPECT_EQ((int)Shell.frameHeight, Shell.windowOuterHeight - (int)c.windowHeight);
    // Rules out a frame of zero, which would satisfy the subtraction above even if no frame had
    // been added on either side.
    EXPECT_GT(Shell.frameWidth, 0u);
    EXPECT_GT(Shell.frameHeight, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowRect,
    ::testing::Values(RectCase{1024, 768, 640, 480, 0, 192, 144},
                      RectCase{1024, 768, 640, 480, GANTRY_NO_MENU, 192, 144},
                      RectCase{1023, 767, 640, 480, 0, 191, 143},
                      // Never closer than 38 pixels to the top.
                      RectCase{800, 600, 640, 540, 0, 80, 38},
                      RectCase{640, 480, 640, 480, 0, 0, 38},
                      // A window larger than the screen: negative offset.
                      RectCase{800, 600, 1000, 500, 0, -100, 50}));

TEST_F(Contract, TheMenuRowMakesTheWindowTaller) {
    Shell.screenWidth = 1024;
    Shell.screenHeight = 768;
    Shell.windowStyle = 0x80ce0000u;
    GtyComputeWindowRect();
    int withMenu = Shell.windowOuterHeight;
    Shell.flags = GANTRY_NO_MENU;
    GtyComputeWindowRect();
    EXPECT_GT(withMenu, Shell.windowOuterHeight);
}

TEST_F(Contract, WindowsVersionCheck) {
    OSVERSIONINFOA info{};
    // GetVersionExA requires the size of the structure to be filled in before the call.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
    EXPECT_TRUE(GtyCheckWindowsVersion(4, 0));
    EXPECT_TRUE(GtyCheckWindowsVersion(major, minor));
    EXPECT_FALSE(GtyCheckWindowsVersion(major, minor + 1));
    EXPECT_FALSE(GtyCheckWindowsVersion(major + 1, 0));
    // minor is unsigned: at 0, subtracting 1 would wrap round to the largest DWORD and ask for a
    // version that does not exist.
    if (minor > 0) {
        EXPECT_TRUE(GtyCheckWindowsVersion(major, minor - 1));
    }
    // The major number decides first, so a higher minor number under a lower major one is still
    // satisfied.
    EXPECT_TRUE(GtyCheckWindowsVersion(major - 1, minor + 5));
}

}  // namespace

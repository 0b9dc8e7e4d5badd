// The whole start-up and end of the program, run in-process on the headless
// platform with a fresh state each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "program_run.h"

namespace {

using Startup = ProgramRun;

struct ScreenCase {
    const char* screen;
    DWORD windowWidth, windowHeight, maxWidth, maxHeight;
};

class ScreenSizes : public Startup, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenSizes, ChooseTheWindowSize) {
    const ScreenCase& c = GetParam();
    Run(c.screen);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Shell.windowWidth, c.windowWidth);
    EXPECT_EQ(Shell.windowHeight, c.windowHeight);
    EXPECT_EQ(Shell.maxWindowWidth, c.maxWidth);
    EXPECT_EQ(Shell.maxWindowHeight, c.maxHeight);
}

// The rows sit on both sides of each width step: 800 gives 640x480, 799 gives 512x384, 640 still
// gives 512x384 and 639 gives 320x240. The last row cuts the height of 240 to the screen's 200,
// and the limits are the screen's size, at most 1024x768.
INSTANTIATE_TEST_SUITE_P(Headless, ScreenSizes,
                         ::testing::Values(ScreenCase{"1280x1024x32", 640, 480, 1024, 768},
                                           ScreenCase{"1024x768x32", 640, 480, 1024, 768},
                                           ScreenCase{"800x600x16", 640, 480, 800, 600},
                                           ScreenCase{"799x600x32", 512, 384, 799, 600},
                                           ScreenCase{"640x480x32", 512, 384, 640, 480},
                                           ScreenCase{"639x480x32", 320, 240, 639, 480},
                                           ScreenCase{"400x200x32", 320, 200, 400, 200}));

TEST_F(Startup, RunsTheApplicationAndEndsWithExitCodeZero) {
    Run("1024x768x32", "-AUTOKILL_TIME=30 rgbtextures -FULLSCREEN");
    EXPECT_EQ(exitCode, 0);
    // No RenderScene appears: the close posted during set-up is handled after InitView but before
    // the first frame.
    EXPECT_EQ(App().calls,
              (std::vector<std::string>{"SetupApplication", "InitView", "FreeView", "CloseApplication"}));
    // Both options are taken out wherever they stand; what is left reaches the application in
    // capitals, with the space that followed it.
    EXPECT_EQ(App().commandLine, "RGBTEXTURES ");
    // The close comes before 30 frames have passed, so the exit code above is 0 and not an
    // autokill's 555.
    EXPECT_EQ(Shell.autoKillFrames, 30);
    EXPECT_EQ(Shell.fullScreen, 1);
    // The close went through the application first, then ended the program.
    const std::vector<UINT>& messages = App().messages;
    EXPECT_NE(std::find(messages.begin(), messages.end(), (UINT)WM_SYSCOMMAND), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), (UINT)WM_DESTROY), messages.end());
    EXPECT_TRUE(Printed("Gantry : End of program\n"));
}

TEST_F(Startup, TheApplicationConfiguresTheWindow) {
    // This replaces the fixture's onSetup and with it the close, so the hook has to post one
    // itself or the loop would not end.
    App().onSetup = [](HWND window) {
        GantryConfigure("Test caption", nullptr, nullptr, nullptr, GANTRY_SMALL_WINDOW);
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    Run("1024x768x32");
    EXPECT_STREQ(Shell.caption, "Test caption");
    EXPECT_EQ(Shell.windowWidth, 320u);
    EXPECT_EQ(Shell.windowHeight, 240u);
}

TEST_F(Startup, CommandLineSizeOverridesTheApplication) {
    App().onSetup = [](HWND window) {
        // With this name the last argument is a width, not flags. 300 differs from both the usual
        // 640 and the 800 of the command line, so the check shows which value won.
        GantryConfigure("_DefaultWindowWidth", nullptr, nullptr, nullptr, 300);
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    Run("1024x768x32", "-WIDTH=800 -HEIGHT=600");
    EXPECT_EQ(Shell.windowWidth, 800u);
    EXPECT_EQ(Shell.windowHeight, 600u);
}

// The depth is text because it goes into both the screen setting and the expected message.
class LowDepth : public Startup, public ::testing::WithParamInterface<const char*> {};

TEST_P(LowDepth, EndsTheProgramBeforeTheApplicationStarts) {
    std::string screen = std::string("1024x768x") + GetParam();
    Run(screen.c_str());
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(Printed("Gantry *ERROR* : Color depth is lower than 16 bpp.\n"));
    EXPECT_TRUE(Printed(std::string("Can not run program with a color depth of ") + GetParam() +
                        "\nColor depth must be at least 16 bpp"));
    EXPECT_TRUE(Printed("Gantry : End of program\n"));
    // An empty list means that SetupApplication never ran, so the shell ended by itself and not
    // through the posted close.
    EXPECT_TRUE(App().calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Headless, LowDepth, ::testing::Values("15", "8"));

TEST_F(Startup, SecondaryDriverWithoutOneEndsAfterTheApplicationStarted) {
    Run("1024x768x32", "-SECONDARY");
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(Printed("Gantry *ERROR* : No secondary device exists so it can't be forced On!\n"));
    EXPECT_TRUE(Printed("Secondary device has been selected in the User Preferences\nbut no secondary device "
                        "is available. Exiting program"));
    // The run fails between SetupApplication and the first set-up: there is no InitView, hence no
    // FreeView, but CloseApplication still runs.
    EXPECT_EQ(App().calls, (std::vector<std::string>{"SetupApplication", "CloseApplication"}));
}

}  // namespace

// The shell's configuration as one value: the forms of the set-up and of the
// check that take its seven values one by one put each value in its own
// place, and the rebuild paths carry the whole configuration.
#include <gtest/gtest.h>

#include <string>

#include "shell_session.h"

namespace {

using Configuration = ShellSession;

// The headless 1024 x 768 screen's driver: devices 0 RGB, 1 HAL, 2 T&L HAL;
// Z formats 16 bits, 32 bits, 24 + 8 stencil; mode 7 is 800 x 600 x 16.
const int kMode800x16 = 7;

TEST_F(Configuration, TheSetUpWithSevenValuesPutsEachInItsField) {
    // Every value differs from the running one and from its neighbours in
    // the argument list, so a value landing in the wrong field shows.
    int result = -1;
    App().onRenderScene = [&] {
        Record();
        if (Shell.frameCount != 2) return;
        GtyReleaseAll();
        result = GtyInitialiseDirect3D(/*driver*/ 0, /*fullScreen*/ 1, /*mode*/ kMode800x16, /*zBufferOn*/ 1,
                                       /*bufferingMode*/ 3, /*device*/ 1, /*zFormat*/ 1);
    };
    Run("1024x768x32", Close(5));
    ASSERT_EQ(ModeOf(0, 800, 600, 16), kMode800x16);
    EXPECT_EQ(result, 1) << output;
    Snapshot before = At(1), after = At(3);
    EXPECT_EQ(before.fullScreen, 0);
    EXPECT_EQ(before.device, 2);
    EXPECT_EQ(after.driver, 0);
    EXPECT_EQ(after.fullScreen, 1);
    EXPECT_EQ(after.mode, kMode800x16);
    EXPECT_EQ(after.zBufferOn, 1);
    EXPECT_TRUE(after.zBuffer);
    EXPECT_EQ(after.buffering, 3);
    EXPECT_EQ(after.device, 1);
    EXPECT_EQ(after.zFormat, 1);
    EXPECT_EQ(after.viewWidth, 800u);
    EXPECT_EQ(after.viewHeight, 600u);
}

TEST_F(Configuration, TheCheckWithSevenPointersWritesEachBackInItsPlace) {
    // Full screen asked for from a 640 x 480 window on a 32-bit desktop: the
    // check picks the mode 640 x 480 x 32 and keeps the other six values.
    int driver = 0, fullScreen = 1, mode = -1, zBufferOn = 1, zFormat = 1, buffering = 3, device = 1;
    int accepted = -1;
    App().onRenderScene = [&] {
        Record();
        if (Shell.frameCount == 2)
            accepted = GtyCheckRenderingVariables(&driver, &fullScreen, &mode, &zBufferOn, &zFormat, &buffering,
                                                  &device, 0);
    };
    Run("1024x768x32", Close(4));
    ASSERT_EQ(accepted, 1) << output;
    EXPECT_EQ(driver, 0);
    EXPECT_EQ(fullScreen, 1);
    EXPECT_EQ(mode, ModeOf(0, 640, 480, 32));
    EXPECT_EQ(zBufferOn, 1);
    EXPECT_EQ(zFormat, 1);
    EXPECT_EQ(buffering, 3);
    EXPECT_EQ(device, 1);
    // The check alone builds nothing: the window goes on as it was.
    EXPECT_EQ(At(3).fullScreen, 0);
    EXPECT_EQ(At(3).initViews, 1);
}

TEST_F(Configuration, ARefusedCheckWritesNothingBack) {
    // A 1024 x 768 x 32 mode picked in a window on a 16-bit desktop asks to go
    // to full screen; Cancel refuses.
    env["ZIGGURAT_MSGBOX"] = "cancel";
    int driver = 0, fullScreen = 0, mode = 0, zBufferOn = 1, zFormat = 1, buffering = 3, device = 1;
    int accepted = -1;
    App().onRenderScene = [&] {
        Record();
        if (Shell.frameCount == 2)
            accepted = GtyCheckRenderingVariables(&driver, &fullScreen, &mode, &zBufferOn, &zFormat, &buffering,
                                                  &device, 1);
    };
    Run("1024x768x16", Close(4));
    ASSERT_EQ(ModeOf(0, 1024, 768, 32), 0);
    EXPECT_EQ(accepted, 0) << output;
    EXPECT_EQ(Count("Therefore you can not set this resolution in Window Mode."), 1) << output;
    EXPECT_EQ(driver, 0);
    EXPECT_EQ(fullScreen, 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(zBufferOn, 1);
    EXPECT_EQ(zFormat, 1);
    EXPECT_EQ(buffering, 3);
    EXPECT_EQ(device, 1);
}

// ---- A rebuild whose set-up fails ----------------------------------------------------------------

struct FailedRebuildCase {
    const char* name;
    const char* commandLine;
    const char* script;  // the event at frame 2 that rebuilds
    bool resizeLines;    // the extra line and box of a resize or restore
};

class FailedRebuild : public ShellSession, public ::testing::WithParamInterface<FailedRebuildCase> {};

const char* const kInitViewFailed = "Gantry *ERROR* : InitView() failed.\n";
const char* const kRecreateLine = "Gantry *ERROR* : GtyInitialiseDirect3D() failed in GtyHandleWM_SIZE().\n";
const char* const kRecreateBox = "Failed to recreate Direct3D variables\n";

TEST_P(FailedRebuild, EndsTheProgramAfterItsMessages) {
    const FailedRebuildCase& c = GetParam();
    // The first set-up succeeds, the one of the rebuild fails in InitView.
    App().onInitView = [] {
        if (App().Count("InitView") == 2) App().initViewResult = 0;
    };
    Run("1024x768x32", std::string(c.script) + Close(6), c.commandLine);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(App().Count("InitView"), 2) << output;
    EXPECT_EQ(LastFrame(), 1);  // nothing rendered after the failed set-up
    // Only the view that was built is freed; then the program's end.
    EXPECT_EQ(App().Count("FreeView"), 1);
    ASSERT_FALSE(App().calls.empty());
    EXPECT_EQ(App().calls.back(), "CloseApplication");
    const size_t failed = output.find(kInitViewFailed);
    ASSERT_NE(failed, std::string::npos) << output;
    if (c.resizeLines) {
        EXPECT_GT(output.find(kRecreateLine), failed) << output;
        EXPECT_NE(output.find(kRecreateBox), std::string::npos) << output;
    } else {
        EXPECT_FALSE(Printed(kRecreateLine)) << output;
        EXPECT_FALSE(Printed(kRecreateBox)) << output;
    }
    EXPECT_TRUE(Printed("Gantry : End of program\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FailedRebuild,
    ::testing::Values(FailedRebuildCase{"Resize", "", "2 resize 800 600\n", true},
                      FailedRebuildCase{"RestoreInFullScreen", "FULLSCREEN", "2 minimize\n2 restore\n", true},
                      FailedRebuildCase{"DesktopChange", "", "2 displaychange 800 600 32\n", false},
                      FailedRebuildCase{"ZBufferKey", "", "2 keydown VK_F5\n2 keyup VK_F5\n", false},
                      // 39812 is IDM_ZFORMAT_FIRST + 1, another format than the one in use.
                      FailedRebuildCase{"ZFormat", "", "2 command 39812\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

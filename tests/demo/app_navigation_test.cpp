// The demo's callbacks drive the navigation: every InitView restarts the
// frame timer, and RenderScene moves the viewer with the platform's clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "../textures/log_capture.h"
#include "../textures/texture_rig.h"
#include "demo/app.h"
#include "demo/maze.h"
#include "demo/navigation.h"
#include "platform/faults.h"
#include "platform/runtime.h"
#include "shell/gantry.h"
#include "tests/headless_platform.h"

namespace {

class DemoNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform());
        rig = std::make_unique<TextureRig>(DeviceKind::Hal);
        ASSERT_TRUE(rig->Ready());
        ResetNavigation();
        UseMouse = 0;
        Paused = 0;
        OutsideView = 0;
    }
    void TearDown() override {
        FreeView();
        rig.reset();
        UseMouse = 1;
        ResetNavigation();
        zg::PlatformStop();
    }
    int InitViewOnRig(DWORD width, DWORD height) {
        return InitView(rig->directDraw, rig->direct3D, rig->device, width, height);
    }

    std::unique_ptr<TextureRig> rig;
};

TEST_F(DemoNavigation, FirstFrameAfterEveryInitViewMovesByNoTime) {
    ASSERT_EQ(InitViewOnRig(640, 480), 1);
    EXPECT_EQ(Cells[25 * 2 + 5 * 2 + 0].faces[0], &ZWalls[0].walls[12]);  // the maze is linked
    RenderScene(rig->device);
    EXPECT_EQ(Navigation.FrameDeltaMs, 0.0f);
    Sleep(20);  // the virtual clock moves on
    RenderScene(rig->device);
    EXPECT_FLOAT_EQ(Navigation.FrameDeltaMs, 20.0f);
    EXPECT_GT(Navigation.ViewerPosition.z, -2000.0f);

    const Vec3 before = Navigation.ViewerPosition;
    FreeView();
    ASSERT_EQ(InitViewOnRig(800, 600), 1);
    Sleep(20);
    RenderScene(rig->device);
    EXPECT_EQ(Navigation.FrameDeltaMs, 0.0f);
    // The viewer goes on from where it was.
    EXPECT_EQ(Navigation.ViewerPosition.z, before.z);
}

// The overlay's first surface cannot be made: the view starts all the same,
// without text, and the window the frame asks for says why it is missing.
TEST_F(DemoNavigation, AFailedOverlayStartLeavesTheDemoRunningWithoutText) {
    LogCapture log;
    zg::FailCall("IDirectDraw7::CreateSurface");
    ASSERT_EQ(InitViewOnRig(640, 480), 1);
    EXPECT_TRUE(log.Contains("UpLoad4444 : Unable to create surface\nFailed to initialise text textures\n"))
        << log.Text();
    EXPECT_TRUE(log.Contains("68 textures loaded\n"));
    ShowInfoWindow = 1;
    log.Clear();
    EXPECT_EQ(RenderScene(rig->device), 1);
    EXPECT_EQ(log.Text(),
              "KovLettraDisplayWindow : You must call KovLettraSetTextures() at least ONCE\n"
              "before using this function!!!\n");
}

}  // namespace

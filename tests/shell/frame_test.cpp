// Frames: AUTOKILL, the automatic capture, the frame-rate measures and the
// recovery of lost surfaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "testkit/memory_surface.h"
#include "program_run.h"

namespace {

// Checks the frame loop in two ways. The first group runs the whole program with a command line
// that ends it, then reads the exit code, the output and the calls counted by App(). Callbacks and
// results on App() are therefore set before Run, because the frames are over when it returns. The
// second group calls single frame functions directly on the global Shell, which is reset before
// each test and filled with just the fields the case needs.
class Frames : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        App().onSetup = nullptr;  // runs until AUTOKILL ends it
    }
};

TEST_F(Frames, AutoKillEndsAfter21FramesWithExitCode555) {
    Run("1024x768x32", "AUTOKILL");
    EXPECT_EQ(exitCode, 555);
    EXPECT_TRUE(Printed("Gantry AUTOKILL : 21 frames elapsed, quitting application\n")) << output;
    EXPECT_EQ(App().Count("RenderScene"), 21);
    EXPECT_EQ(Shell.frameCount, 21);
    EXPECT_EQ(App().calls.back(), "CloseApplication");
    EXPECT_TRUE(Printed("Gantry : End of program\n"));
}

// A limit of 0 still lets one frame through, so the time is compared after a frame has been
// rendered, not before the first.
TEST_F(Frames, AutoKillTimeZeroRendersOneFrame) {
    Run("1024x768x32", "AUTOKILL_TIME=0");
    EXPECT_EQ(exitCode, 555);
    EXPECT_TRUE(Printed("Gantry AUTOKILL : 1 frames elapsed, quitting application\n")) << output;
    EXPECT_EQ(App().Count("RenderScene"), 1);
}

TEST_F(Frames, AFailedRenderSceneEndsTheProgram) {
    App().renderSceneResult = 0;
    Run("1024x768x32", "AUTOKILL");
    // Exit code 0, not 555, tells this end apart from AUTOKILL, which is also on the command line.
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(Printed("Gantry *ERROR* : RenderScene failed in GtyRender()\n"));
    EXPECT_TRUE(Printed("Gantry : GtyRender() has failed! Aborting program\n"));
    EXPECT_TRUE(Printed("Rendering has failed\nAborting program"));
    EXPECT_EQ(App().Count("RenderScene"), 1);
    // The view built at the start is still freed once on the failure path.
    EXPECT_EQ(App().Count("FreeView"), 1);
}

TEST_F(Frames, CaptureWritesTheChosenFrame) {
    // A folder of this process's own: suites running side by side do not share it.
    std::string directory = "/tmp/zg_frames_capture_" + std::to_string(getpid());
    // Process numbers get reused, so a folder left by an earlier run could hold a Screen01.bmp and
    // spoil the check below.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    Run("1024x768x32", "AUTOKILL_TIME=3 CAPTURE=2 CAPTURE_DIR=" + directory);
    EXPECT_TRUE(Printed("Gantry : Saving " + directory + "/Screen00.bmp\n")) << output;
    // 54 bytes of headers, then 480 rows of 640 * 3 = 1920 bytes. 1920 is a multiple of 4, so rows
    // need no padding: 921654 bytes in all.
    EXPECT_EQ(std::filesystem::file_size(directory + "/Screen00.bmp"), 54u + 640u * 3u * 480u);
    EXPECT_FALSE(std::filesystem::exists(directory + "/Screen01.bmp"));
    std::filesystem::remove_all(directory);
}

TEST_F(Frames, PerFrameRateFollowsTheClock) {
    App().onSetup = [](HWND) { GantryConfigure(nullptr, nullptr, nullptr, nullptr, GANTRY_FRAME_RATE_PER_FRAME); };
    int rate = 0;
    // Each frame overwrites the rate, so the value checked after Run is that of the last frame
    // rendered.
    App().onRenderScene = [&rate] { GantryQueryVariable(GANTRY_VAR_FRAME_RATE, &rate); };
    Run("1024x768x32", "AUTOKILL_TIME=5");
    // The virtual clock moves 10 ms per presented frame: 100 frames a second.
    EXPECT_EQ(rate, 100);
}

// ---- Pieces of the frame ----------------------------------------------------------------------

class FramePieces : public ::testing::Test {
protected:
    void SetUp() override { GtyResetState(); }
};

TEST_F(FramePieces, TimerHalvesTheFramesOfTwoSeconds) {
    Shell.ready = 1;
    Shell.paused = 0;
    // The halving is integer division: 121 frames give 60 and a single frame gives 0.
    for (auto [frames, rate] : {std::pair{120, 60}, {121, 60}, {1, 0}, {0, 0}}) {
        Shell.rateFrames = frames;
        GtyFrameRateTimer(nullptr, WM_TIMER, GTY_FRAME_RATE_TIMER, 0);
        EXPECT_EQ(Shell.frameRate, rate) << frames;
        // The count starts again from zero, so frames of one interval are not counted in the next.
        EXPECT_EQ(Shell.rateFrames, 0);
    }
}

TEST_F(FramePieces, TimerReportsNothingWhilePausedMinimisedOrNotReady) {
    // Each pass sets up one obstacle alone: 0 not ready, 1 paused, 2 minimised. The 120 frames
    // would give 60 and the old rate is 55, so a result of 0 shows that the rate was cleared,
    // neither worked out nor left standing.
    for (int which = 0; which < 3; ++which) {
        Shell.ready = which != 0;
        Shell.paused = which == 1;
        Shell.minimized = which == 2;
        Shell.rateFrames = 120;
        Shell.frameRate = 55;
        GtyFrameRateTimer(nullptr, WM_TIMER, GTY_FRAME_RATE_TIMER, 0);
        EXPECT_EQ(Shell.frameRate, 0);
        EXPECT_EQ(Shell.rateFrames, 0);
    }
}

TEST_F(FramePieces, HighResolutionRateIsFrequencyOverTicks) {
    Shell.counterStarted = 1;
    Shell.counterFrequency = 10000000;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // The counter read next is at or after now: the rate can only be lower
    // than for the ticks before now.
    Shell.lastCounter = (DWORD)now.QuadPart - 100000;
    // 10000000 ticks a second over at least 100000 ticks gives at most 100.
    EXPECT_LE(GtyHighResFrameRate(), 100u);
    // A counter that went back wraps around to a huge interval.
    Shell.lastCounter = (DWORD)now.QuadPart + 0x80000000u;
    // The 32-bit difference is 0x80000000, or 2147483648 ticks, more than the frequency, so the
    // integer division gives 0.
    EXPECT_EQ(GtyHighResFrameRate(), 0u);
}

TEST_F(FramePieces, LostSurfacesAreRestored) {
    MemorySurface primary(4, 4, 32, 0xFF0000, 0xFF00, 0xFF), zBuffer(4, 4, 16, 0, 0, 0);
    Shell.primary = &primary;
    Shell.zBuffer = &zBuffer;
    primary.lost = zBuffer.lost = true;
    EXPECT_EQ(CheckForLostSurfaces(), 1);
    EXPECT_FALSE(primary.lost);
    EXPECT_FALSE(zBuffer.lost);
    EXPECT_EQ(CheckForLostSurfaces(), 1);
    EXPECT_EQ(primary.restores, 1);  // nothing lost, nothing restored
    // Shell is global and the surfaces are locals of this test, so the pointers are cleared before
    // they would dangle.
    Shell.primary = Shell.zBuffer = nullptr;
}

TEST_F(FramePieces, ASurfaceThatStaysLostFailsTheCheck) {
    MemorySurface primary(4, 4, 32, 0xFF0000, 0xFF00, 0xFF), zBuffer(4, 4, 16, 0, 0, 0);
    Shell.primary = &primary;
    Shell.zBuffer = &zBuffer;
    // Only the Z buffer is lost here and only the primary surface in the second half, so each
    // message can be tied to its own surface.
    zBuffer.lost = zBuffer.failRestore = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CheckForLostSurfaces(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Gantry *ERROR* : Failed to restore Z-Buffer surface\n");
    zBuffer.lost = zBuffer.failRestore = false;
    primary.lost = primary.failRestore = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(CheckForLostSurfaces(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Gantry *ERROR* : Failed to restore primary surface\n");
    Shell.primary = Shell.zBuffer = nullptr;
}

}  // namespace

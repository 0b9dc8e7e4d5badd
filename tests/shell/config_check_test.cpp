// The check of a configuration before Direct3D is rebuilt: the two memory
// estimates against figures worked out by hand, and every box of the check
// answered OK and Cancel, through the whole program with scripted input.
#include <gtest/gtest.h>

#include <string>

#include "shell_session.h"

namespace {

// ---- The memory estimates ----------------------------------------------------------------------

struct DriverFigures {
    // Nonzero means the frame buffers and the Z buffer are counted against one pool; 0 gives the Z
    // buffer a pool of its own.
    int shared;
    // The shared cases put the same number in both fields, so they hold whichever of the two the
    // estimate reads. With separate pools each field limits its own surface.
    DWORD freeFrame, freeZ;
};

// One driver with the given figures, the shell's default limits, and the
// lines the estimate writes.
class MemoryEstimate : public ::testing::Test {
protected:
    // The resets come first because the figures written afterwards must be what the estimate
    // finds. The flags are stored directly instead of going through GantryConfigure, which would
    // also derive other settings from them.
    void Prepare(const DriverFigures& figures, DWORD desktopBpp, DWORD flags) {
        GtyResetState();
        GtyClearTables();
        DriverCount = 1;
        Drivers[0].sharedMemory = figures.shared;
        Drivers[0].freeFrameMemory = figures.freeFrame;
        Drivers[0].freeZBufferMemory = figures.freeZ;
        // A window is counted at this depth, having none of its own: 640 x 480 on a 32-bit desktop
        // takes 640*480*32/8 = 1228800 bytes.
        Shell.desktopBpp = desktopBpp;
        Shell.flags = flags;
    }
};

// One call of GtyWindowMemoryCheck and its result. The cases come in pairs around a limit: 614400
// free bytes hold a 640 x 480 window at 16 bits, and 614399 do not. The size limits of 1024 and
// 768 apply even under GANTRY_NO_MEMORY_CHECK, which skips only the comparison with the free
// figures.
struct WindowCase {
    const char* name;
    DriverFigures driver;
    DWORD desktopBpp, flags;
    DWORD w, h;
    int zOn;
    // Counts only while zOn is set: SharedZOffIgnoresZ gives 32 here, yet passes with just the
    // 614400 bytes of the frame. With zOn set, LargestWindow32 needs 1024*768*4 = 3145728 bytes
    // twice over, 6291456 in all.
    DWORD zDepth;
    int pass;
    const char* line;  // the warning written, or "" for none
};

// MemoryEstimate already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WindowMemoryCheck : public MemoryEstimate, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowMemoryCheck, MatchesTheFiguresWorkedOutByHand) {
    const WindowCase& c = GetParam();
    Prepare(c.driver, c.desktopBpp, c.flags);
    ::testing::internal::CaptureStderr();
    int result = GtyWindowMemoryCheck(0, c.w, c.h, c.zOn, c.zDepth);
    // The whole captured text is compared, so a second warning fails a case just as a wrong one
    // does, and "" demands that a passing check stays silent.
    std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.pass);
    EXPECT_EQ(lines, c.line);
}

const char* const kDimensions = "Gantry *WARNING* : Window dimensions exceeds maximums.\n";
// Also expected when frame and Z buffer share a pool and only their sum is too big: two times
// 614400 against 1228799 is reported as a Z-buffer shortage, since the frame alone would fit.
const char* const kZMemory = "Gantry *WARNING* : Not enough memory for Z-Buffer.\n";
const char* const kWindowMemory = "Gantry *WARNING* : Not enough memory for window surface.\n";
const char* const kFrameMemory = "Gantry *WARNING* : Not enough memory for frame buffer.\n";

// 640 x 480 at 16 bits: 614400 bytes; at 32 bits 1228800.
INSTANTIATE_TEST_SUITE_P(
    Figures, WindowMemoryCheck,
    ::testing::Values(
        WindowCase{"FrameFitsExactly", {1, 614400, 614400}, 16, 0, 640, 480, 0, 16, 1, ""},
        WindowCase{"FrameOneByteShort", {1, 614399, 614399}, 16, 0, 640, 480, 0, 16, 0, kWindowMemory},
        WindowCase{"SharedFrameAndZFit", {1, 1228800, 1228800}, 16, 0, 640, 480, 1, 16, 1, ""},
        WindowCase{"SharedFrameAndZShort", {1, 1228799, 1228799}, 16, 0, 640, 480, 1, 16, 0, kZMemory},
        WindowCase{"SharedZOffIgnoresZ", {1, 614400, 614400}, 16, 0, 640, 480, 0, 32, 1, ""},
        WindowCase{"SeparateZShort", {0, 10000000, 1228799}, 16, 0, 640, 480, 1, 32, 0, kZMemory},
        WindowCase{"SeparatePoolsEachFit", {0, 614400, 1228800}, 16, 0, 640, 480, 1, 32, 1, ""},
        WindowCase{"SeparateFrameShort", {0, 614399, 1228800}, 16, 0, 640, 480, 1, 32, 0, kWindowMemory},
        WindowCase{"DesktopDepthCounts", {1, 1228800, 1228800}, 32, 0, 640, 480, 0, 16, 1, ""},
        WindowCase{"DesktopDepthCountsShort", {1, 1228799, 1228799}, 32, 0, 640, 480, 0, 16, 0, kWindowMemory},
        WindowCase{"LargestWindow32", {1, 6291456, 6291456}, 32, 0, 1024, 768, 1, 32, 1, ""},
        WindowCase{"TooWide", {1, 0xFFFFFFFF, 0xFFFFFFFF}, 16, 0, 1025, 480, 0, 16, 0, kDimensions},
        WindowCase{"TooHigh", {1, 0xFFFFFFFF, 0xFFFFFFFF}, 16, 0, 640, 769, 0, 16, 0, kDimensions},
        WindowCase{"TooWideWithoutMemoryCheck", {1, 0, 0}, 16, GANTRY_NO_MEMORY_CHECK, 1025, 480, 0, 16, 0,
                   kDimensions},
        WindowCase{"NoMemoryCheckPasses", {1, 0, 0}, 16, GANTRY_NO_MEMORY_CHECK, 1024, 768, 1, 32, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// One call of GtyFullScreenMemoryCheck and its result. Unlike the window check, it takes its
// memory figures as arguments and multiplies the frame by the number of buffers.
struct FullScreenCase {
    const char* name;
    int shared;
    // The desktop's depth matters only with separate pools. SeparateDesktopDepth asks for a 32-bit
    // mode on a 16-bit desktop and passes with 800*600*2*2 = 1920000 bytes, while SharedSingle
    // counts its 16-bit mode at 16 bits on a 32-bit desktop.
    DWORD desktopBpp, flags;
    DWORD w, h, bpp;
    int zOn;
    // The frames are held against total. A Z buffer is added to them in a shared pool, where zFree
    // is ignored: SharedWithZShort fails with zFree at 0xFFFFFFFF. In separate pools it is held
    // against zFree alone: 800*600*4 = 1920000 fails against 1919999 although total is 0xFFFFFFFF.
    DWORD zDepth, buffers, total, zFree;
    int pass;
    const char* line;
};

class FullScreenMemoryCheck : public MemoryEstimate, public ::testing::WithParamInterface<FullScreenCase> {};

TEST_P(FullScreenMemoryCheck, MatchesTheFiguresWorkedOutByHand) {
    const FullScreenCase& c = GetParam();
    // The driver's free figures must not matter: only the arguments count.
    Prepare({c.shared, 1, 1}, c.desktopBpp, c.flags);
    ::testing::internal::CaptureStderr();
    int result = GtyFullScreenMemoryCheck(0, c.w, c.h, c.bpp, c.zOn, c.zDepth, c.buffers, c.total, c.zFree);
    std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.pass);
    EXPECT_EQ(lines, c.line);
}

// 640 x 480 x 16 with two buffers: 1228800 bytes, and a 16-bit Z buffer
// 614400 more (1843200). 1024 x 768 x 32 with three buffers: 9437184.
// 800 x 600 with two buffers: 1920000 at 16 bits, 3840000 at 32.
INSTANTIATE_TEST_SUITE_P(
    Figures, FullScreenMemoryCheck,
    ::testing::Values(
        FullScreenCase{"SharedFramesFit", 1, 16, 0, 640, 480, 16, 0, 16, 2, 1228800, 0, 1, ""},
        FullScreenCase{"SharedFramesShort", 1, 16, 0, 640, 480, 16, 0, 16, 2, 1228799, 0, 0, kFrameMemory},
        FullScreenCase{"SharedWithZFits", 1, 16, 0, 640, 480, 16, 1, 16, 2, 1843200, 0, 1, ""},
        FullScreenCase{"SharedWithZShort", 1, 16, 0, 640, 480, 16, 1, 16, 2, 1843199, 0xFFFFFFFF, 0, kZMemory},
        FullScreenCase{"SharedTriple32", 1, 16, 0, 1024, 768, 32, 0, 16, 3, 9437184, 0, 1, ""},
        FullScreenCase{"SharedTriple32Short", 1, 16, 0, 1024, 768, 32, 0, 16, 3, 9437183, 0, 0, kFrameMemory},
        FullScreenCase{"SharedSingle", 1, 32, 0, 640, 480, 16, 0, 16, 1, 614400, 0, 1, ""},
        // Separate pools count the frames at the desktop's depth, not the mode's.
        FullScreenCase{"SeparateDesktopDepth", 0, 16, 0, 800, 600, 32, 0, 16, 2, 1920000, 0, 1, ""},
        FullScreenCase{"SeparateDesktopDepthShort", 0, 16, 0, 800, 600, 32, 0, 16, 2, 1919999, 0, 0, kFrameMemory},
        FullScreenCase{"SeparateDesktop32", 0, 32, 0, 800, 600, 16, 0, 16, 2, 3839999, 0, 0, kFrameMemory},
        FullScreenCase{"SeparateZFits", 0, 16, 0, 800, 600, 16, 1, 32, 2, 1920000, 1920000, 1, ""},
        FullScreenCase{"SeparateZShort", 0, 16, 0, 800, 600, 16, 1, 32, 2, 0xFFFFFFFF, 1919999, 0, kZMemory},
        FullScreenCase{"NoMemoryCheck", 1, 16, GANTRY_NO_MEMORY_CHECK, 1024, 768, 32, 1, 32, 3, 0, 0, 1, ""},
        // 8192 x 8192 x 32 with two buffers: 8192*8192*32*2 bits = 2^32, in
        // bytes 536870912 (512 MiB). Counted in 32 bits the product wraps
        // round to 0 and any memory seems to hold it.
        FullScreenCase{"HugeModeFitsItsMemory", 1, 16, 0, 8192, 8192, 32, 0, 16, 2, 536870912, 0, 1, ""},
        FullScreenCase{"HugeModeOneByteShort", 1, 16, 0, 8192, 8192, 32, 0, 16, 2, 536870911, 0, 0, kFrameMemory},
        FullScreenCase{"HugeModeInLittleMemory", 1, 16, 0, 8192, 8192, 32, 0, 16, 2, 4000000, 0, 0, kFrameMemory},
        FullScreenCase{"HugeModeAtTheDesktopDepth", 0, 32, 0, 8192, 8192, 16, 0, 16, 2, 536870911, 0, 0,
                       kFrameMemory},
        // A 16384 x 16384 Z buffer of 32 bits: 2^33 bits, 1073741824 bytes.
        FullScreenCase{"HugeZBufferOneByteShort", 0, 16, 0, 16384, 16384, 16, 1, 32, 1, 0xFFFFFFFF, 1073741823, 0,
                       kZMemory},
        FullScreenCase{"HugeZBufferBesideTheFrames", 1, 16, 0, 16384, 16384, 16, 1, 32, 1, 1073741823, 0, 0,
                       kZMemory}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The boxes ------------------------------------------------------------------------------------

using ConfigCheck = ShellSession;

// The headless 1024 x 768 screen's modes, sorted: 1024x768x32 is mode 0,
// 1024x768x16 mode 6, 640x480x16 mode 8.
const int kMode1024x32 = 0, kMode1024x16 = 6, kMode640x16 = 8;

// Counted as one exact string, so the line breaks and the depth of 16 must match what the box
// prints on the 16-bit desktop these runs use.
const char* const kDepthBox =
    "Your current GDI colour depth is 16 bpp\nand does not correspond to the selected resolution.\nTherefore you "
    "can not set this resolution in Window Mode.\nSelect OK to set this resolution in FullScreen mode.";

// A scripted answer and whether the change of configuration should then go through.
struct AnswerCase {
    const char* name;
    const char* answers;
    bool accepted;
};

class DepthOfAPickedMode : public ConfigCheck, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DepthOfAPickedMode, OtherThanTheDesktopsAsksForFullScreen) {
    // Must be set before Run, which plays the whole program from start to end; the snapshots and
    // the output are examined only afterwards.
    env["ZIGGURAT_MSGBOX"] = GetParam().answers;
    Run("1024x768x16", Command(2, IDM_MODE_FIRST + kMode1024x32) + Close(4));
    // Guards the fixed mode index. It can be checked only after Run, because the mode table is
    // filled by the enumeration inside it; with another table the command would have picked a
    // different mode.
    ASSERT_EQ(ModeOf(0, 1024, 768, 32), kMode1024x32);
    EXPECT_EQ(Count(kDepthBox), 1) << output;
    Snapshot after = At(2);
    if (GetParam().accepted) {
        EXPECT_EQ(after.fullScreen, 1);
        EXPECT_EQ(after.mode, kMode1024x32);
        EXPECT_EQ(after.viewWidth, 1024u);
        // One InitView belongs to the start and the second to the rebuild in full screen. After
        // Cancel the count stays at 1, which shows that nothing was torn down and built again.
        EXPECT_EQ(after.initViews, 2);
    } else {
        EXPECT_EQ(after.fullScreen, 0);
        EXPECT_EQ(after.windowWidth, 640u);
        EXPECT_EQ(after.windowHeight, 480u);
        EXPECT_EQ(after.initViews, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DepthOfAPickedMode,
                         ::testing::Values(AnswerCase{"Ok", "ok", true}, AnswerCase{"Cancel", "cancel", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// 1024 x 768 x 16 picked in a 640 x 480 window on a 16-bit desktop with a
// budget of 1400000 bytes: the free figure is 1400000 - 32768 = 1367232, less
// than the window's 1572864, so the window box asks for full screen. Full
// screen there, triple-buffered (BUFFER=3), needs 1024*768*16*3/8 = 4718592
// bytes of the total 1400000 + 1572864 (the desktop) = 2972864: the memory
// box offers the safe mode 640 x 480 x 16, double-buffered, whose two buffers
// (1228800 bytes) fit the budget.
struct MemoryBoxCase {
    const char* name;
    // Answers are used in order, separated by commas. A single "ok" serves both boxes in the OkOk
    // case, so a lone answer also covers the later box.
    const char* answers;
    // 1 when the window box is refused, since the memory box then has no reason to come; 2 when it
    // is accepted.
    int boxes;  // how many of the two boxes came
    bool accepted;
};

class MemoryBoxes : public ConfigCheck, public ::testing::WithParamInterface<MemoryBoxCase> {};

TEST_P(MemoryBoxes, OfferFullScreenThenTheSafeMode) {
    const MemoryBoxCase& c = GetParam();
    env["ZIGGURAT_MSGBOX"] = c.answers;
    // BUFFER=3 makes the full-screen estimate fail: with three buffers 4718592 bytes are needed
    // against a total of 2972864.
    Run("1024x768x16", Command(2, IDM_MODE_FIRST + kMode1024x16) + Close(4), "BUFFER=3", 1400000);
    ASSERT_EQ(ModeOf(0, 1024, 768, 16), kMode1024x16);
    // The safe mode offered by the memory box is the driver's default mode, so the constant used
    // below has to agree with the table.
    ASSERT_EQ(DefaultMode[0], kMode640x16);
    EXPECT_EQ(Count("Gantry *WARNING* : Not enough memory for window surface.\n"), 1) << output;
    EXPECT_EQ(Count("Your current GDI memory is not enough to set this window size.\nSelect OK to enter FullScreen "
                    "mode."),
              1);
    // The window box comes in each case, so the memory box accounts for the rest: 2 - 1 = 1 after
    // OK, 1 - 1 = 0 after Cancel.
    EXPECT_EQ(Count("Not enough memory to set this display mode with this 3D device.\nPress OK to use safe mode "
                    "(640*480*16)"),
              c.boxes - 1);
    // Establishes that triple buffering was in force before the command, so that the 2 found after
    // acceptance is a real change.
    EXPECT_EQ(At(1).buffering, 3);
    Snapshot after = At(2);
    if (c.accepted) {
        EXPECT_EQ(after.fullScreen, 1);
        EXPECT_EQ(after.mode, kMode640x16);
        EXPECT_EQ(after.buffering, 2);  // whatever it was before the memory box
        EXPECT_EQ(after.initViews, 2);
    } else {
        EXPECT_EQ(after.fullScreen, 0);
        EXPECT_EQ(after.windowWidth, 640u);
        // Refusing either box restores the old configuration whole. In the OkCancel case this
        // includes what accepting the first box had asked for: the program is still in its window,
        // with three buffers and no second InitView.
        EXPECT_EQ(after.buffering, 3);
        EXPECT_EQ(after.initViews, 1);
    }
    EXPECT_FALSE(Printed("failed in")) << output;
}

INSTANTIATE_TEST_SUITE_P(Answers, MemoryBoxes,
                         ::testing::Values(MemoryBoxCase{"OkOk", "ok", 2, true},
                                           MemoryBoxCase{"Cancel", "cancel", 1, false},
                                           MemoryBoxCase{"OkCancel", "ok,cancel", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// No answer is scripted, as no box should come: 960000 bytes lie below the free figure of 1400000
// - 32768 = 1367232.
TEST_F(ConfigCheck, AModeThatFitsInAWindowResizesItWithoutABox) {
    // 800 x 600 x 16 takes 960000 bytes: within the same budget.
    Run("1024x768x16", Command(2, IDM_MODE_FIRST + 7) + Close(4), "", 1400000);
    ASSERT_EQ(ModeOf(0, 800, 600, 16), 7);
    EXPECT_FALSE(Printed("[message box]")) << output;
    EXPECT_EQ(At(2).fullScreen, 0);
    EXPECT_EQ(At(2).windowWidth, 800u);
    EXPECT_EQ(At(2).windowHeight, 600u);
}

// A hardware device whose render depths lack 32 bits (the table entry is
// changed after the enumeration), asked for a 32-bit mode in full screen.
class UnsupportedDepth : public ConfigCheck, public ::testing::WithParamInterface<AnswerCase> {};

// Only the depth check can object here: the budget is not limited, and the program is in full
// screen already, so the window boxes do not apply.
TEST_P(UnsupportedDepth, OffersTheSafeMode) {
    env["ZIGGURAT_MSGBOX"] = GetParam().answers;
    App().onSetup = [](HWND) {
        // Changes each device of the primary driver, so the outcome does not depend on which of
        // them was chosen by default.
        for (int d = 0; d < DeviceCount[0]; ++d) Devices[0][d].desc.dwDeviceRenderBitDepth = DDBD_16;
    };
    // Mode 7 is picked first because its 16 bits are still allowed and it differs from the safe
    // mode 8. Afterwards mode 7 means that the old mode was kept and mode 8 that the safe one was
    // taken.
    Run("1024x768x16", Command(2, IDM_MODE_FIRST + 7) + Command(4, IDM_MODE_FIRST + kMode1024x32) + Close(6),
        "FULLSCREEN");
    ASSERT_EQ(At(1).fullScreen, 1);
    EXPECT_EQ(At(2).mode, 7);
    EXPECT_EQ(Count("This 3D device does not support this color depth.\nPress OK to use safe mode (640*480*16)"), 1)
        << output;
    if (GetParam().accepted) {
        EXPECT_EQ(At(4).mode, kMode640x16);
        // The start, the change to mode 7 and the change to the safe mode make three; a refused
        // box leaves two.
        EXPECT_EQ(At(4).initViews, 3);
    } else {
        EXPECT_EQ(At(4).mode, 7);
        EXPECT_EQ(At(4).initViews, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, UnsupportedDepth,
                         ::testing::Values(AnswerCase{"Ok", "ok", true}, AnswerCase{"Cancel", "cancel", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigCheck, ASoftwareDeviceInFullScreenPassesWithoutDepthOrMemoryChecks) {
    App().onSetup = [](HWND) {
        for (int d = 0; d < DeviceCount[0]; ++d) Devices[0][d].desc.dwDeviceRenderBitDepth = DDBD_16;
        // With a single byte of video memory any full-screen estimate would fail, and the 16-bit
        // mask rules out the 32-bit mode. Getting through without a box therefore shows that both
        // checks were skipped.
        Drivers[0].totalVideoMemory = 1;
    };
    Run("1024x768x16", Command(2, IDM_MODE_FIRST + kMode1024x32) + Close(4), "FULLSCREEN RGBDEVICE");
    EXPECT_FALSE(Printed("[message box]")) << output;
    // RGBDEVICE selects device 0, the software device at the head of the table.
    EXPECT_EQ(At(2).device, 0);
    EXPECT_EQ(At(2).mode, kMode1024x32);
    EXPECT_EQ(At(2).initViews, 2);
}

TEST_F(ConfigCheck, ADesktopDepthTheDeviceCannotRenderRefusesTheStart) {
    App().onSetup = [](HWND) {
        for (int d = 0; d < DeviceCount[0]; ++d) Devices[0][d].desc.dwDeviceRenderBitDepth = DDBD_16;
    };
    // A window has to be rendered at the desktop's 32 bits, which the changed table no longer
    // allows, and at the start there is no earlier configuration to fall back on.
    Run("1024x768x32", Close(5));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Count("GDI color depth (32 bpp) is not supported by this D3D device.\n"), 2) << output;  // line and box
    EXPECT_TRUE(Printed("Gantry *ERROR* : GtyCheckRenderingVariables failed in Winmain().\n"));
    EXPECT_TRUE(Printed("Default variables are not supported"));
    // The exact list shows that no view was made or freed, and that CloseApplication still follows
    // SetupApplication when the start is refused.
    EXPECT_EQ(App().calls, (std::vector<std::string>{"SetupApplication", "CloseApplication"}));
}

TEST_F(ConfigCheck, AtStartAWindowOnTheSecondaryDriverMovesToThePrimary) {
    env["ZIGGURAT_SECONDARY"] = "1";
    Run("1024x768x32", Close(3), "SECONDARY");
    // Without a second driver the run would start on the primary one anyway, and the expectations
    // below would show nothing.
    ASSERT_EQ(DriverCount, 2);
    EXPECT_FALSE(Printed("[message box]")) << output;
    Snapshot first = At(0);
    // The move takes driver, mode and device together, since mode and device indices refer to the
    // tables of one driver and mean nothing for another.
    EXPECT_EQ(first.driver, 0);
    EXPECT_EQ(first.fullScreen, 0);
    EXPECT_EQ(first.mode, DefaultMode[0]);
    EXPECT_EQ(first.device, GtyDefaultDevice(0));
}

// A card of 8 GiB reports the largest 32-bit figure, 4294967295 bytes. With
// the 1024 x 768 x 32 desktop (3145728 bytes) added in 32 bits the total
// wrapped round to 3145727, less than a triple-buffered 1024 x 768 x 32 mode
// (9437184 bytes), and the check offered the safe mode.
TEST_F(ConfigCheck, ACardWithTheLargestMemoryFigureKeepsIt) {
    env["ZIGGURAT_MSGBOX"] = "cancel";
    Run("1024x768x32", Close(3), "FULLSCREEN WIDTH=1024 HEIGHT=768 BPP=32 BUFFER=3", 8ull << 30);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Drivers[0].totalVideoMemory, 0xFFFFFFFFu);
    EXPECT_FALSE(Printed("Not enough memory")) << output;
    EXPECT_FALSE(Printed("[message box]")) << output;
    EXPECT_EQ(At(1).fullScreen, 1);
    EXPECT_EQ(At(1).mode, kMode1024x32);
    EXPECT_EQ(At(1).buffering, 3);
}

}  // namespace

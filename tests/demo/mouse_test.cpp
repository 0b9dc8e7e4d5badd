/*
 * Checks how mouse input is gathered per frame: tests queue synthetic motion and button events,
 * and a read folds what the device buffered into one dx, dy and button mask. The fixture puts a
 * window in the foreground of a headless platform, because acquiring the device depends on the
 * window being active. InitMouse has to succeed before a read can; the device and button state
 * live in the global MouseState until ReleaseMouse clears it. The last test goes through
 * UpdateNavigationFrame instead, to follow the motion into the view angles.
 */
#include "demo/mouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/navigation.h"
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "../platform/dinput/mouse_events.h"
#include "tests/headless_platform.h"

namespace {

using mouse_events::Button;
using mouse_events::Move;
using mouse_events::PlainProc;

// Compares the whole block byte by byte, so a field added to MouseStateBlock is covered without a
// change here.
bool MouseStateIsZero() {
    static const MouseStateBlock zero{};
    return std::memcmp(&MouseState, &zero, sizeof zero) == 0;
}

// A headless platform with the program's window in the foreground.
class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform());
        window = CreateTestWindow(PlainProc, "MazeMouseTest", "Maze", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
        // A test that began in the background would read zero motion from a device not yet
        // acquired, so the set-up stops here instead.
        ASSERT_TRUE(zg::IsAppActive());
    }
    // Runs after a failed assertion too, so neither the global mouse state nor an armed failure
    // reaches the next test. The mouse is released while the platform is still running.
    void TearDown() override {
        ReleaseMouse();
        zg::ClearFailures();
        zg::PlatformStop();
    }

    HWND window = nullptr;
};

TEST_F(MouseTest, OneReadSumsTheMotionOfTheFrame) {
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    Move(10, 0);
    Move(-4, 3);
    Move(0, -5);
    // Starting from 99 shows that a read writes its outputs even when the result is zero.
    int dx = 99, dy = 99, buttons = 99;
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(dx, 6);
    EXPECT_EQ(dy, -2);
    EXPECT_EQ(buttons, 0);
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(dx, 0);  // the motion does not carry over
    EXPECT_EQ(dy, 0);
}

// A frame's sum past the ends of int is held at the end it passed; the
// expected sums are worked out here in 64 bits.
TEST_F(MouseTest, SumsOfOneFrameSaturateAtTheEndsOfInt) {
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    struct Case {
        std::vector<int> moves;
    };
    // No case has more than three moves: each makes an x and a y entry, and six entries still fit
    // into the eight a frame can hold. With INT_MAX, INT_MAX, -5 the full sum is still past the
    // end, so INT_MAX is expected; clamping after each step would give INT_MAX - 5. INT_MAX,
    // INT_MIN, INT_MAX passes no end in total and must give INT_MAX - 1.
    const Case cases[] = {
        {{INT_MAX, 1}},
        {{INT_MAX, INT_MAX, -5}},
        {{INT_MIN, -1}},
        {{INT_MIN, INT_MIN, 7}},
        {{INT_MAX, INT_MIN, INT_MAX}},
        {{1000, -3000, 5}},
    };
    for (const Case& c : cases) {
        // y moves the other way (INT_MIN's opposite taken as INT_MAX).
        long long sumX = 0, sumY = 0;
        for (int move : c.moves) {
            const int opposite = move == INT_MIN ? INT_MAX : -move;
            Move(move, opposite);
            sumX += move;
            sumY += opposite;
        }
        // The template argument is spelled out because the sum is long long and the limits are
        // int, which deduction would reject.
        const long long expected = std::clamp<long long>(sumX, INT_MIN, INT_MAX);
        const long long expectedY = std::clamp<long long>(sumY, INT_MIN, INT_MAX);
        int dx = 0, dy = 0, buttons = 0;
        ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
        EXPECT_EQ(dx, expected) << c.moves.size() << " moves from " << c.moves[0];
        EXPECT_EQ(dy, expectedY) << c.moves.size() << " moves from " << c.moves[0];
    }
}

TEST_F(MouseTest, AtMostEightEventsCountInOneFrame) {
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    for (int n = 0; n < 12; ++n) Move(1, 0);
    int dx = 0, dy = 0, buttons = 0;
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(dx, 8);
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(dx, 0);  // the rest did not fit into the device's buffer
    // x and y of one motion are two entries.
    for (int n = 0; n < 6; ++n) Move(1, 1);
    // Six motions make twelve entries; the first eight are four whole x and y pairs, hence 4 and
    // 4.
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(dx, 4);
    EXPECT_EQ(dy, 4);
}

TEST_F(MouseTest, ButtonsPersistAndTheEarliestChangeOfAReadDecides) {
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    int dx = 0, dy = 0, buttons = 0;
    Button(0, true);
    Button(2, true);
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(buttons, 0b101);
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(buttons, 0b101);  // held buttons stay known
    Button(0, false);
    Button(1, true);
    Button(1, false);  // pressed and released within one read: the press decides
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    // Bit n stands for button n. From 0b101, the release clears bit 0, the press sets bit 1 and
    // the untouched bit 2 stays, giving 0b110.
    EXPECT_EQ(buttons, 0b110);
}

TEST_F(MouseTest, LostInputIsAcquiredAgainByTheNextRead) {
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    Move(5, 0);
    ShowWindow(window, SW_MINIMIZE);
    ShowWindow(window, SW_RESTORE);
    ASSERT_TRUE(zg::IsAppActive());
    int dx = 99, dy = 99, buttons = 99;
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(dx, 0);  // what came before the loss is gone
    // Moved only after a read has acquired the device again, since an unacquired device buffers
    // nothing.
    Move(7, 0);
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(dx, 7);
}

// The window stays minimised here, so acquiring again fails and the read reports it. The next test
// minimises before InitMouse instead, and there the read succeeds with no motion.
TEST_F(MouseTest, ReadFailsWhenTheLostInputCannotBeHadBack) {
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_FALSE(zg::IsAppActive());
    int dx = 0, dy = 0, buttons = 0;
    EXPECT_EQ(ReadMouse(&dx, &dy, &buttons), 0);
}

TEST_F(MouseTest, DeviceSetUpInTheBackgroundIsAcquiredOnceInFront) {
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_FALSE(zg::IsAppActive());
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    int dx = 99, dy = 99, buttons = 99;
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);  // nothing to report yet, but no failure
    EXPECT_EQ(dx, 0);
    ShowWindow(window, SW_RESTORE);
    // This read acquires the device now that the window is in front; it has to come before the
    // move for the 3 to be counted.
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    Move(3, 0);
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    EXPECT_EQ(dx, 3);
}

TEST_F(MouseTest, FailedStartLeavesNoDeviceAndReleaseIsHarmless) {
    // One failure for each successive stage of the set-up, so the later ones must also undo what
    // the earlier stages had created.
    const char* failures[] = {"DirectInputCreateA", "IDirectInputA::CreateDevice",
                              "IDirectInputDeviceA::SetDataFormat", "IDirectInputDeviceA::SetCooperativeLevel"};
    for (const char* failure : failures) {
        SCOPED_TRACE(failure);
        zg::FailCall(failure);
        EXPECT_EQ(InitMouse(nullptr, window), 0);
        EXPECT_EQ(MouseState.device, nullptr);
        EXPECT_EQ(MouseState.directInput, nullptr);
        int dx = 42, dy = 43, buttons = 44;
        EXPECT_EQ(ReadMouse(&dx, &dy, &buttons), 0);
        EXPECT_EQ(dx, 42);  // outputs left as they were
        EXPECT_EQ(buttons, 44);
        // Released twice to show that it can be repeated, with or without a device. It also gives
        // the next failure a zeroed block to start from.
        ReleaseMouse();
        EXPECT_TRUE(MouseStateIsZero());
        ReleaseMouse();
        EXPECT_TRUE(MouseStateIsZero());
    }
}

TEST_F(MouseTest, ReleaseEndsReading) {
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    // A held button is remembered between reads, so the block has more than the device pointers to
    // clear on release.
    Button(0, true);
    int dx = 0, dy = 0, buttons = 0;
    ASSERT_EQ(ReadMouse(&dx, &dy, &buttons), 1);
    ReleaseMouse();
    EXPECT_TRUE(MouseStateIsZero());
    Move(1, 1);
    EXPECT_EQ(ReadMouse(&dx, &dy, &buttons), 0);
}

TEST_F(MouseTest, FrameUpdateTurnsTheViewWithTheMouse) {
    ResetNavigation();
    ASSERT_EQ(InitMouse(nullptr, window), 1);
    int useMouse = 1;
    Move(-20, 30);
    UpdateNavigationFrame(&useMouse, 1, 0);
    EXPECT_EQ(useMouse, 1);
    // Each count turns the view by a tenth, with x reversed: -20 gives a yaw of 2 and 30 a pitch
    // of 3.
    EXPECT_FLOAT_EQ(Navigation.Yaw, 2.0f);
    EXPECT_FLOAT_EQ(Navigation.Pitch, 3.0f);
    // With the mouse switched off its motion is not read.
    useMouse = 0;
    Move(-20, 0);
    UpdateNavigationFrame(&useMouse, 1, 0);
    // Had the second -20 been read, the yaw would be 4.
    EXPECT_FLOAT_EQ(Navigation.Yaw, 2.0f);
    ResetNavigation();
}

}  // namespace

// Scripted input under hostile scripts: numbers that do not fit, sizes past
// what a window can be, and events after a minimise or a deactivation.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/clock_internal.h"
#include "tests/headless_platform.h"

namespace {

std::vector<MSG> sizes;

LRESULT SizeRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) sizes.push_back({window, message, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(window, message, wParam, lParam);
}

class ScriptLimits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform("1024x768x32"));
        window = CreateTestWindow(SizeRecordingProc, "ScriptLimitsClass", "Test", WS_OVERLAPPEDWINDOW, 100, 100, 648, 507);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        ASSERT_TRUE(zg::IsAppActive());
        sizes.clear();
    }
    void TearDown() override {
        zg::win::ClearInputScript();
        zg::PlatformStop();
    }

    // One pass of a loop like the shell's: drain the queue. No frame is
    // presented, as while the window is minimised or inactive.
    void Pass() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    HWND window = nullptr;
};

TEST(InputScriptNumbers, NumbersThatDoNotFitAnIntAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"4294967298 keydown B\n", "line 1: bad frame number"},
        {"# wraps to 2 in 32 bits\n4294967298 keydown B\n", "line 2: bad frame number"},
        {"2147483648 close\n", "line 1: bad frame number"},
        {"99999999999999999999999 close\n", "line 1: bad frame number"},
        {"1 mousemove 2147483648 0\n", "line 1: bad numbers"},
        {"1 mousemove 0 -2147483649\n", "line 1: bad numbers"},
        {"0 close\n1 resize 4294967297 480\n", "line 2: bad numbers"},
        {"1 keydown 4294967309\n", "line 1: unknown key"},
        {"1 mousedown 4294967296\n", "line 1: mouse button"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(zg::win::ParseInputScript(c.text, error)) << c.text;
        EXPECT_EQ(error.rfind(c.why, 0), 0u) << c.text << " gave: " << error;
    }
    // The largest numbers that fit are taken.
    std::string error;
    EXPECT_TRUE(zg::win::ParseInputScript("2147483647 mousemove 2147483647 -2147483648\n", error)) << error;
    zg::win::ClearInputScript();
}

TEST_F(ScriptLimits, AResizePastWhatAWindowSideHoldsIsClamped) {
    std::string error;
    ASSERT_TRUE(zg::win::ParseInputScript("0 resize 2147483647 1\n", error)) << error;
    Pass();
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam & 0xFFFF, 0xFFFF);
    EXPECT_EQ((sizes[0].lParam >> 16) & 0xFFFF, 1);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 0xFFFF);
    EXPECT_EQ(client.bottom, 1);
}

// While the window is minimised or the program inactive, each pass of the
// loop counts as a frame for the script, so a later restore or activate
// comes due although no frame is presented.
struct PauseCase {
    const char* script;
    bool (*paused)(HWND);
};

class ScriptWhileNoFrame : public ScriptLimits, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ScriptWhileNoFrame, LaterEventsComeDueOnePassAtATime) {
    const PauseCase& c = GetParam();
    std::string error;
    ASSERT_TRUE(zg::win::ParseInputScript(c.script, error)) << error;
    // Frames 0 and 1 are presented; the pause event is at frame 2, the end
    // of the pause at frame 4.
    Pass();
    zg::win::NoteFramePresented();
    Pass();
    zg::win::NoteFramePresented();
    EXPECT_FALSE(c.paused(window));
    std::vector<bool> pausedAfterPass;
    for (int pass = 0; pass < 4; ++pass) {
        Pass();
        pausedAfterPass.push_back(c.paused(window));
    }
    // Pass 1 applies the frame-2 event and would have rendered frame 2;
    // pass 2 would have rendered frame 3; pass 3 applies the frame-4 event
    // just before frame 4, which can be rendered again.
    EXPECT_EQ(pausedAfterPass, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(zg::win::PresentedFrames(), 2u);
    EXPECT_EQ(zg::win::ScriptFrames(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Events, ScriptWhileNoFrame,
    ::testing::Values(PauseCase{"2 minimize\n4 restore\n", [](HWND w) { return IsIconic(w) != FALSE; }},
                      PauseCase{"2 deactivate\n4 activate\n", [](HWND) { return !zg::IsAppActive(); }}));

TEST_F(ScriptLimits, AHiddenWindowCountsNoFrame) {
    ShowWindow(window, SW_HIDE);
    zg::win::SendFocus(false);
    for (int pass = 0; pass < 3; ++pass) Pass();
    EXPECT_EQ(zg::win::ScriptFrames(), 0u);
}

}  // namespace

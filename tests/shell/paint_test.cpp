// WM_PAINT while the shell is paused: before the first frame the window
// shows the application's paused message, white on black.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "../platform/recording_backend.h"
#include "platform/gdi.h"
#include "platform/runtime.h"
#include "shell/shell.h"

namespace {

// Drives the shell's window procedure directly on a real window, without WinMain or a message
// loop, and reads what was painted from the recording backend.
class PausedPaint : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment is set before PlatformStart so that it applies to this start.
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        unsetenv("ZIGGURAT_INPUT");
        ASSERT_TRUE(zg::PlatformStart());
        backend = InstallRecordingBackend();
        // The reset comes before the fields of Shell are filled in, which it would otherwise undo.
        GtyResetState();
        WNDCLASSA wc{};
        wc.lpfnWndProc = GtyWindowProc;
        wc.lpszClassName = "PausedPaintTest";
        RegisterClassA(&wc);
        Shell.window = CreateWindowExA(0, "PausedPaintTest", "Paint", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300,
                                       nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(Shell.window, nullptr);
        GetClientRect(Shell.window, &client);
        std::strcpy(Shell.pausedMessage, "Please wait while loading textures...");
    }
    void TearDown() override {
        // The window goes while the platform that made it is still running.
        DestroyWindow(Shell.window);
        GtyResetState();
        zg::PlatformStop();
    }

    RecordingBackend* backend = nullptr;
    RECT client{};
};

TEST_F(PausedPaint, BeforeTheFirstFrameTheMessageStandsInTheMiddle) {
    Shell.paused = 1;
    Shell.ready = 0;
    // Discards anything presented while the window was being created.
    backend->presented = 0;
    GtyWindowProc(Shell.window, WM_PAINT, 0, 0);
    ASSERT_GE(backend->presented, 1);
    // The picture is as wide as the client area, so its pixels can be compared with client
    // coordinates below.
    ASSERT_EQ(backend->width, client.right);

    HDC dc = GetDC(Shell.window);
    SIZE size{};
    // Measured through the window's own DC to get the box the message should fill.
    GetTextExtentPoint32A(dc, Shell.pausedMessage, (int)std::strlen(Shell.pausedMessage), &size);
    ReleaseDC(Shell.window, dc);
    const int tx = (client.right - size.cx) / 2, ty = (client.bottom - size.cy) / 2;
    int white = 0, other = 0;
    for (int y = 0; y < backend->height; ++y)
        for (int x = 0; x < backend->width; ++x) {
            const uint32_t p = backend->At(x, y);
            // The box is half open: its right and bottom edges lie outside.
            const bool inText = x >= tx && x < tx + size.cx && y >= ty && y < ty + size.cy;
            if (p == 0xFFFFFF) {
                ++white;
                EXPECT_TRUE(inText) << x << "," << y;
            } else if (p != 0 && !inText) {
                // Shades between black and white are accepted inside the box but counted outside
                // it, where the background has to be pure black.
                ++other;
            }
        }
    EXPECT_GT(white, 37 * 4);  // a few white pixels for each of the 37 letters
    EXPECT_EQ(other, 0);
}

TEST_F(PausedPaint, WhileRunningPaintingIsLeftToTheFrames) {
    Shell.paused = 0;
    Shell.ready = 1;
    // Zeroed after the set-up, so a single present by the paint message would show.
    backend->presented = 0;
    GtyWindowProc(Shell.window, WM_PAINT, 0, 0);
    EXPECT_EQ(backend->presented, 0);
}

}  // namespace

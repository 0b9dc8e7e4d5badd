// The windowing layer: message order, timers, keyboard state, accelerators,
// cursor counter, window metrics and the scripted input.
#include <gtest/gtest.h>

#include <algorithm>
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

// Drives the Win32 windowing calls against a headless platform and checks what comes back. The
// fixture starts the platform and creates a window for each of its tests; API calls or scripted
// input then produce messages, some sent straight to the window procedure, others queued until a
// test peeks at them or calls Drain. RecordingProc appends what it receives to this vector, which
// is global because a window procedure has no link to the fixture, so tests can compare order and
// parameters. Time is virtual here: Sleep makes timers due. The input script and clock tests use
// no window.
std::vector<MSG> received;

// Records first and handles second, so a message stands ahead of those its default handling sends
// in turn, for example WM_SYSCOMMAND before the WM_SIZE it leads to.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, lParam, 0, {0, 0}});
    // Drain returns this code. As 7 differs from its "nothing happened" value of -1, a test can
    // tell that the quit came from the window being destroyed.
    if (message == WM_DESTROY) PostQuitMessage(7);
    return DefWindowProcA(window, message, wParam, lParam);
}

class Windowing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartHeadlessPlatform("1024x768x32"));
        window = CreateTestWindow(RecordingProc, "TestClass", "Test", 0x80ce0000u, 100, 100, 648, 507);
        ASSERT_NE(window, nullptr);
        // Creating the window may already have called RecordingProc, and the vector outlives each
        // test. Clearing it here lets tests index received from 0.
        received.clear();
    }
    void TearDown() override { zg::PlatformStop(); }

    // Drains the queue the way the shell's loop does; returns the quit code or -1.
    int Drain() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Returns at once, so the quit message is not dispatched.
            if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
            // Removing WM_PAINT from the queue does not end the paint request; validating the
            // window does. Otherwise the same request could be reported again and again.
            if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return -1;
    }

    // Reduces the record to message numbers, so a whole sequence can be compared in one
    // expectation; parameters are checked through received at the same index.
    std::vector<UINT> Messages() const {
        std::vector<UINT> ids;
        for (const MSG& m : received) ids.push_back(m.message);
        return ids;
    }

    HWND window = nullptr;
};

// The frame is 4 pixels on each side, the caption 19 and the menu bar 19. The top therefore moves
// from 100 to 58, while the bottom moves by the frame alone, from 579 to 583. A plain WS_POPUP
// window has no frame, so its rectangle stays as it was.
TEST_F(Windowing, AdjustWindowRectAddsFrameCaptionAndMenu) {
    RECT r{100, 100, 739, 579};
    ASSERT_TRUE(AdjustWindowRect(&r, 0x80ce0000u, TRUE));
    EXPECT_EQ(r.left, 96);
    EXPECT_EQ(r.right, 743);
    EXPECT_EQ(r.top, 100 - 4 - 19 - 19);
    EXPECT_EQ(r.bottom, 583);
    RECT plain{0, 0, 10, 10};
    AdjustWindowRect(&plain, WS_POPUP, FALSE);
    EXPECT_EQ(plain.left, 0);
    EXPECT_EQ(plain.top, 0);
}

// The outer 648 x 507 leaves a client area of 640 x 480. GetClientRect starts at 0,0, while
// MainWindowClientRect is in screen coordinates: 100 + 4 across and 100 + 4 + 19 down.
TEST_F(Windowing, ClientRectIsTheOuterRectMinusTheFrame) {
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 648 - 8);
    EXPECT_EQ(client.bottom, 507 - 4 - 19 - 4);
    RECT onScreen = zg::MainWindowClientRect();
    EXPECT_EQ(onScreen.left, 104);
    EXPECT_EQ(onScreen.top, 123);
}

// All five messages are made ready before the first peek, so the order comes from the queue's
// priorities and not from when each was made. The second WM_USER is posted after PostQuitMessage
// and still comes before WM_QUIT, because quit waits until the posted messages are gone.
TEST_F(Windowing, PostedMessagesComeBeforeQuitPaintAndTimers) {
    ShowWindow(window, SW_SHOW);  // needs painting now
    SetTimer(window, 1, 10, nullptr);
    Sleep(20);  // the virtual clock moves by what Sleep asks
    PostMessageA(window, WM_USER, 1, 0);
    PostQuitMessage(3);
    PostMessageA(window, WM_USER, 2, 0);
    MSG msg;
    std::vector<UINT> order;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_PAINT) ValidateRect(window, nullptr);
        // Five messages are expected; the limit turns an endless supply of paint or timer messages
        // into a failed comparison instead of a hang.
        if (order.size() > 10) break;
    }
    std::vector<UINT> expected{WM_USER, WM_USER, WM_QUIT, WM_PAINT, WM_TIMER};
    EXPECT_EQ(order, expected);
}

TEST_F(Windowing, LateTimerTicksCoalesceAndTimerProceduresAreCalled) {
    // Static because the timer procedure must be a lambda without captures to convert to a
    // function pointer. It is set to 0 separately, since the initial value would not return if the
    // test ran twice in one process.
    static int calls;
    calls = 0;
    SetTimer(window, 99, 2000, [](HWND, UINT message, UINT_PTR id, DWORD) {
        EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(id, 99u);
        ++calls;
    });
    Sleep(10000);  // five periods late: still one tick
    Drain();
    EXPECT_EQ(calls, 1);
    // No time has passed since the last drain, so a missed period handed out late would show up
    // here as a second call.
    Drain();
    EXPECT_EQ(calls, 1);
    Sleep(2000);
    Drain();
    EXPECT_EQ(calls, 2);
    KillTimer(window, 99);
    Sleep(5000);
    Drain();
    EXPECT_EQ(calls, 2);
}

// SendKey only queues the key. The state table changes when the message is taken out, so a program
// sees the keyboard as it was at the message it is handling. Bit 0x80 means held down and bit 0x01
// is the toggle, which flips on a press.
TEST_F(Windowing, KeyboardStateFollowsRemovedMessagesOnly) {
    zg::win::SendKey(VK_UP, true);
    BYTE state[256];
    GetKeyboardState(state);
    EXPECT_FALSE(state[VK_UP] & 0x80) << "not yet removed from the queue";
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    GetKeyboardState(state);
    EXPECT_TRUE(state[VK_UP] & 0x80);
    EXPECT_TRUE(state[VK_UP] & 0x01) << "toggled by the press";
    zg::win::SendKey(VK_UP, false);
    Drain();
    GetKeyboardState(state);
    EXPECT_FALSE(state[VK_UP] & 0x80);
}

// Alt's own press is already a system key, and Enter pressed while it is held becomes one too,
// with bit 29 of lParam telling that Alt is down. Both are peeked without being dispatched; only
// F4 goes through Drain, where default handling turns it into a close.
TEST_F(Windowing, AltTurnsKeysIntoSystemKeysAndAltF4Closes) {
    zg::win::SendKey(VK_MENU, true);
    zg::win::SendKey(VK_RETURN, true);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_MENU));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_TRUE(msg.lParam & (1 << 29));
    zg::win::SendKey(VK_F4, true);
    EXPECT_EQ(Drain(), 7) << "Alt+F4 -> SC_CLOSE -> WM_CLOSE -> WM_DESTROY -> quit";
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Windowing, AcceleratorsMatchModifiersExactlyAndSendCommands) {
    ACCEL table[] = {
        {FVIRTKEY, VK_F5, 101},
        {FVIRTKEY | FALT, VK_RETURN, 102},
    };
    HACCEL accel = CreateAcceleratorTableA(table, 2);
    ASSERT_NE(accel, nullptr);
    // With no buffer the call returns the number of entries, here 2; with a buffer it returns how
    // many were copied, here limited to 1.
    EXPECT_EQ(CopyAcceleratorTableA(accel, nullptr, 0), 2);
    ACCEL copy[1];
    EXPECT_EQ(CopyAcceleratorTableA(accel, copy, 1), 1);
    EXPECT_EQ(copy[0].cmd, 101);

    // Removing the message is what updates the keyboard state that the modifier check relies on.
    // The key is left down, so a press of VK_MENU keeps Alt held for the presses that follow.
    auto press = [&](int vk) {
        zg::win::SendKey(vk, true);
        MSG msg;
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        return TranslateAcceleratorA(window, accel, &msg);
    };
    EXPECT_EQ(press(VK_F5), 1);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().message, static_cast<UINT>(WM_COMMAND));
    // The low word is the command and the high word is 1 for an accelerator, which tells it from a
    // menu choice: 101 + 65536 = 65637.
    EXPECT_EQ(received.back().wParam, static_cast<WPARAM>(101 | (1 << 16)));
    EXPECT_EQ(press(VK_RETURN), 0) << "Enter without Alt";
    // The release counts only once it is taken from the queue, so Drain runs before Enter is
    // pressed again with Alt.
    zg::win::SendKey(VK_RETURN, false);
    Drain();
    EXPECT_EQ(press(VK_MENU), 0);
    EXPECT_EQ(press(VK_RETURN), 1);
    EXPECT_EQ(received.back().wParam, static_cast<WPARAM>(102 | (1 << 16)));
    EXPECT_EQ(press(VK_F5), 0) << "Alt is held: F5 alone does not match";
    EXPECT_TRUE(DestroyAcceleratorTable(accel));
}

// Separates two results: whether the key was taken, and whether WM_COMMAND was sent. A key whose
// menu item is greyed, or whose item sits in the menu of a minimised window, is still taken, so
// the caller must not translate it as ordinary typing. Command 103 is in no menu, so neither rule
// applies to it.
TEST_F(Windowing, AcceleratorsOfGreyedMenuItemsOrAMinimisedWindowSendNothing) {
    ACCEL table[] = {{FVIRTKEY, VK_F5, 101}, {FVIRTKEY, VK_F6, 102}, {FVIRTKEY, VK_F7, 103}};
    HACCEL accel = CreateAcceleratorTableA(table, 3);
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 101, "&Enabled");
    AppendMenuA(popup, MF_GRAYED, 102, "&Greyed");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&Menu");
    ASSERT_TRUE(SetMenu(window, bar));
    ShowWindow(window, SW_SHOW);
    // Returns the accelerator result and the number of WM_COMMAND messages. The record is cleared
    // first, which also drops messages from ShowWindow calls between the cases, and the release is
    // drained so that the next press starts with the key up.
    auto commands = [&](int vk) {
        received.clear();
        zg::win::SendKey(vk, true);
        MSG msg;
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        int taken = TranslateAcceleratorA(window, accel, &msg);
        zg::win::SendKey(vk, false);
        Drain();
        int sent = 0;
        for (const auto& m : received) sent += m.message == WM_COMMAND;
        return std::make_pair(taken, sent);
    };
    EXPECT_EQ(commands(VK_F5), std::make_pair(1, 1));
    EXPECT_EQ(commands(VK_F6), std::make_pair(1, 0)) << "greyed item";
    EXPECT_EQ(commands(VK_F7), std::make_pair(1, 1)) << "no menu item: always sent";
    // The item lies in the popup, yet it is named through the bar: the search by command goes down
    // into submenus.
    EnableMenuItem(bar, 102, MF_ENABLED);
    EXPECT_EQ(commands(VK_F6), std::make_pair(1, 1));
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_EQ(commands(VK_F5), std::make_pair(1, 0)) << "menu item while minimised";
    EXPECT_EQ(commands(VK_F7), std::make_pair(1, 1));
    DestroyAcceleratorTable(accel);
}

// The return value is the counter after the change. The cursor shows while it is 0 or more, so two
// hides need two shows.
TEST_F(Windowing, ShowCursorCountsFromZero) {
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

// Nothing is drained, so both messages must have been sent directly during ShowWindow. The size in
// lParam is the client area, 640 x 480, not the outer 648 x 507.
TEST_F(Windowing, FirstShowSendsSizeAndActivation) {
    ShowWindow(window, SW_SHOWDEFAULT);
    auto ids = Messages();
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(received[0].lParam, MAKELPARAM(640, 480));
    EXPECT_EQ(ids[1], static_cast<UINT>(WM_ACTIVATEAPP));
    EXPECT_EQ(received[1].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_TRUE(zg::IsAppActive());
}

TEST_F(Windowing, MinimiseAndRestoreGoThroughTheSystemCommand) {
    ShowWindow(window, SW_SHOW);
    received.clear();
    zg::win::SendMinimize();
    auto ids = Messages();
    // The same three messages serve for both directions; only their parameters tell minimising
    // from restoring.
    std::vector<UINT> expected{WM_SYSCOMMAND, WM_SIZE, WM_ACTIVATEAPP};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(received[1].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
    EXPECT_TRUE(IsIconic(window));
    received.clear();
    zg::win::SendRestore();
    ids = Messages();
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(received[1].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(received[2].wParam, static_cast<WPARAM>(TRUE));
}

TEST_F(Windowing, CallsOnADestroyedWindowDoNothing) {
    DestroyWindow(window);
    // Drops what DestroyWindow itself sent, so that the final check sees only messages caused by
    // using the old handle.
    received.clear();
    EXPECT_EQ(DefWindowProcA(window, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    EXPECT_FALSE(SetWindowPos(window, nullptr, 0, 0, 10, 10, 0));
    EXPECT_TRUE(received.empty());
}

TEST(InputScript, AcceptsEveryEventAndRejectsMalformedLinesWithTheirNumber) {
    std::string error;
    EXPECT_TRUE(zg::win::ParseInputScript("# comment\n\n0 keydown VK_UP\n3 keyup b\n4 keydown 13\n"
                                          "5 mousemove -3 4\n6 mousedown 0\n7 mouseup 2\n8 minimize\n"
                                          "9 restore\n10 activate\n11 deactivate\n12 resize 800 600\n"
                                          "13 keydown VK_F12\n14 keydown VK_NUMPAD4\n15 close\n",
                                          error))
        << error;
    struct Bad {
        const char* text;
        // A part of the message that must appear, not its full text.
        const char* why;
    } cases[] = {
        {"0 keydown\n", "line 1"},
        {"\n# x\nx close\n", "line 3"},
        {"1 jump\n", "unknown event"},
        {"1 keydown VK_NOPE\n", "unknown key"},
        {"1 mousedown 3\n", "button"},
        {"1 resize 0 10\n", "bad numbers"},
        {"-1 close\n", "bad frame"},
        {"1 close now\n", "argument"},
    };
    for (const Bad& c : cases) {
        EXPECT_FALSE(zg::win::ParseInputScript(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " gave: " << error;
    }
    // The parser returns only a bool and an error text, so an accepted script lives outside this
    // test and must not be left for later ones.
    zg::win::ClearInputScript();
}

TEST(Clock, VirtualClockMovesPerPresentedFrameOnly) {
    // The step must be in the environment before InitClock, and is removed before the second
    // InitClock below, so that later tests do not inherit it.
    setenv("ZIGGURAT_CLOCK_STEP_MS", "16", 1);
    zg::win::InitClock();
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    EXPECT_EQ(f.QuadPart, 10000000);
    QueryPerformanceCounter(&a);
    DWORD t0 = timeGetTime();
    QueryPerformanceCounter(&b);
    EXPECT_EQ(a.QuadPart, b.QuadPart);
    zg::win::NoteFramePresented();
    QueryPerformanceCounter(&b);
    // One frame is 16 ms, and at 10,000,000 ticks a second that is 160,000 ticks. Both clocks must
    // advance by the same time.
    EXPECT_EQ(b.QuadPart - a.QuadPart, 160000);
    EXPECT_EQ(timeGetTime() - t0, 16u);
    unsetenv("ZIGGURAT_CLOCK_STEP_MS");
    zg::win::InitClock();
}

}  // namespace

namespace {

// A window procedure that keeps sizing drags within a client area of
// 200..800 x 150..600 pixels, as a shell's WM_SIZING handler does.
constexpr int kChromeWidth = 8, kChromeHeight = 27;  // frame and caption of style 0x80ce0000
// Takes the chrome off the proposed outer rectangle, clamps the client size and writes the result
// back through lParam, keeping the left and top edges. An outer width of 1000 gives a client width
// of 992, cut to 800, so right becomes left + 808.
LRESULT LimitingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZING) {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        int w = std::clamp<int>(r->right - r->left - kChromeWidth, 200, 800);
        int h = std::clamp<int>(r->bottom - r->top - kChromeHeight, 150, 600);
        r->right = r->left + kChromeWidth + w;
        r->bottom = r->top + kChromeHeight + h;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// The limits a backend gives the window manager are what the window
// procedure lets a drag reach; a window without a sizing border has none.
TEST_F(Windowing, SizeLimitsAreWhatTheWindowProcedureAllows) {
    // Starts at 400 x 300, strictly between the limits, so neither limit can be mistaken for the
    // current size.
    HWND limited = CreateTestWindow(LimitingProc, "LimitedClass", "Limited", 0x80ce0000u, 0, 0, 400 + kChromeWidth,
                                    300 + kChromeHeight);
    ASSERT_NE(limited, nullptr);
    RECT client{};
    GetClientRect(limited, &client);
    ASSERT_EQ(client.right, 400);
    ASSERT_EQ(client.bottom, 300);
    SIZE smallest{}, largest{};
    ASSERT_TRUE(zg::win::ClientSizeLimits(limited, smallest, largest));
    EXPECT_EQ(smallest.cx, 200);
    EXPECT_EQ(smallest.cy, 150);
    EXPECT_EQ(largest.cx, 800);
    EXPECT_EQ(largest.cy, 600);
    // Asking changed nothing.
    GetClientRect(limited, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    SetWindowLongA(limited, GWL_STYLE, static_cast<LONG>(0x80ce0000u & ~WS_THICKFRAME));
    EXPECT_FALSE(zg::win::ClientSizeLimits(limited, smallest, largest));
}

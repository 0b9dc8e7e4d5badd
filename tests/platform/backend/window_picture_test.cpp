// The SDL window's picture: the menu row above the last frame, the popups
// over both, the frame kept for when they close; and the mouse events the
// menus take from the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/backend.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "platform/win32/backend_entry.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_picture.h"

namespace {

using namespace zg::win;

std::vector<MSG> received;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(window, message, wParam, lParam);
}

// A 1024 x 768 screen whose pixel at (x, y) is 0x00XXYY (low bytes of x, y).
struct Screen {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(1024 * 768);
    Screen() {
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) pixels[static_cast<size_t>(y) * 1024 + x] = ((x & 0xFF) << 8) | (y & 0xFF);
    }
    zg::PixelView View() const { return {pixels.data(), 1024, 768, 1024 * 4, 32, 0xFF0000, 0xFF00, 0xFF}; }
};

uint32_t Expected(int x, int y) { return 0xFF000000u | ((x & 0xFF) << 8) | (y & 0xFF); }

// The shell's window at (100, 100), 648 x 507: client (104, 142) - (744, 603),
// bar (104, 123) - (744, 142).
class WindowPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        unsetenv("ZIGGURAT_CLOCK_STEP_MS");  // timers go on inside the menu loop
        setenv("ZIGGURAT_SCREEN", "1024x768x32", 1);
        unsetenv("ZIGGURAT_INPUT");
        ASSERT_TRUE(zg::PlatformStart());
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "PictureTestClass";
        ASSERT_NE(RegisterClassA(&wc), 0);
        bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 101, "&Open");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        window = CreateWindowExA(0, "PictureTestClass", "Test", 0x80ce0000u, 100, 100, 648, 507, nullptr, bar,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        received.clear();
    }
    void TearDown() override { zg::PlatformStop(); }

    uint32_t At(int x, int y) const { return picture.Pixels()[static_cast<size_t>(y) * picture.Width() + x]; }

    HWND window = nullptr;
    HMENU bar = nullptr;
    Screen screen;
    WindowPicture picture;
};

TEST_F(WindowPictureTest, TheFrameLiesUnderTheMenuRow) {
    picture.SetFrame(screen.View(), 104, 142, 640, 461);
    picture.Compose(window, false, 640, 461);
    EXPECT_EQ(picture.Width(), 640);
    EXPECT_EQ(picture.Height(), 480);
    EXPECT_EQ(picture.RowHeight(), 19);
    EXPECT_EQ(picture.OriginX(), 104);
    EXPECT_EQ(picture.OriginY(), 123);
    // The client area's first pixel is the screen's (104, 142).
    EXPECT_EQ(At(0, 19), Expected(104, 142));
    EXPECT_EQ(At(639, 479), Expected(743, 602));
    // The row is the bar: its face right of the titles.
    EXPECT_EQ(At(639, 0), 0xFF000000u | kMenuFaceColour);
    EXPECT_EQ(At(639, 18), 0xFF000000u | kMenuFaceColour);

    // Without a menu bar the frame starts at the top.
    SetMenu(window, nullptr);
    picture.Compose(window, false, 640, 480);
    EXPECT_EQ(picture.RowHeight(), 0);
    EXPECT_EQ(At(0, 0), Expected(104, 142));
}

TEST_F(WindowPictureTest, FramesOutsideThePictureAreBlackAnd16BitPixelsAreWidened) {
    // A frame area that sticks out of a 16-bit picture on the right.
    std::vector<uint16_t> pixels(8 * 2);
    pixels[6] = 0xF800;  // red
    pixels[7] = 0x07E0;  // green
    pixels[8 + 6] = 0x001F;  // blue
    pixels[8 + 7] = 0xFFFF;  // white
    zg::PixelView view{pixels.data(), 8, 2, 16, 16, 0xF800, 0x07E0, 0x001F};
    picture.SetFrame(view, 6, 0, 4, 2);
    picture.Compose(window, false, 4, 2);
    ASSERT_EQ(picture.Width(), 4);
    ASSERT_EQ(picture.Height(), 21);
    EXPECT_EQ(At(0, 19), 0xFFFF0000u);
    EXPECT_EQ(At(1, 19), 0xFF00FF00u);
    EXPECT_EQ(At(0, 20), 0xFF0000FFu);
    EXPECT_EQ(At(1, 20), 0xFFFFFFFFu);
    EXPECT_EQ(At(2, 19), 0xFF000000u);
    EXPECT_EQ(At(3, 20), 0xFF000000u);
}

// Inside an open menu loop (File open through F10 and Down), composes the
// picture twice, from a timer, and closes the menus.
struct LoopShots {
    static inline WindowPicture* picture = nullptr;
    static inline std::vector<uint32_t> open;
};

TEST_F(WindowPictureTest, OpenPopupsLieOverTheKeptFrameAndGoWithTheLoop) {
    picture.SetFrame(screen.View(), 104, 142, 640, 461);
    LoopShots::picture = &picture;
    SetTimer(window, 9, 10, [](HWND w, UINT, UINT_PTR, DWORD) {
        KillTimer(w, 9);
        LoopShots::picture->Compose(w, false, 640, 461);
        LoopShots::open = LoopShots::picture->Pixels();
        SendKey(VK_ESCAPE, true);
        SendKey(VK_ESCAPE, false);
        SendKey(VK_ESCAPE, true);
        SendKey(VK_ESCAPE, false);
    });
    SendKey(VK_F10, true);
    SendKey(VK_F10, false);
    SendKey(VK_DOWN, true);
    SendKey(VK_DOWN, false);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_EQ(LoopShots::open.size(), 640u * 480u);
    auto open = [](int x, int y) { return LoopShots::open[static_cast<size_t>(y) * 640 + x]; };
    // The popup's frame at the screen's (104, 142): the picture's (0, 19).
    EXPECT_EQ(open(0, 19), 0xFF000000u | kMenuFrameColour);
    // Its first item highlighted (Open, at the screen's (107, 145)).
    EXPECT_EQ(open(3, 22), 0xFF000000u | kMenuHighlightColour);
    // File's title highlighted on the bar.
    EXPECT_EQ(open(0, 0), 0xFF000000u | kMenuHighlightColour);
    // Beyond the popup and its shadow the frame shows unchanged.
    EXPECT_EQ(open(300, 300), Expected(404, 423));
    // The shadow darkens the frame under it without hiding it: a mix of the
    // frame's pixel and black.
    MenuLayout layout = LayOutMenus(window, {{bar, 0}, {bar->items[0].popup, 0}});
    const RECT& r = layout.panels[1].rect;
    int sx = r.right - 104, sy = r.top + 5 - 123;
    uint32_t under = Expected(r.right, r.top + 5), shadowed = open(sx, sy);
    EXPECT_LT(shadowed & 0xFF, under & 0xFF);
    EXPECT_GT(shadowed & 0xFF, (under & 0xFF) / 2);
    // After the loop: the kept frame again, with the bar at rest.
    picture.Compose(window, false, 640, 461);
    EXPECT_EQ(At(0, 19), Expected(104, 142));
    EXPECT_EQ(At(3, 22), Expected(107, 145));
    EXPECT_NE(At(0, 0), 0xFF000000u | kMenuHighlightColour);
}

TEST_F(WindowPictureTest, InFullScreenTheBarShowsOnlyWhileTheMenusAreOpen) {
    ASSERT_TRUE(zg::CurrentBackend().SetFullScreenMode({640, 480, 32}));
    picture.SetFrame(screen.View(), 0, 0, 640, 480);
    picture.Compose(window, true, 640, 480);
    EXPECT_EQ(picture.RowHeight(), 0);
    EXPECT_EQ(picture.Height(), 480);
    EXPECT_EQ(At(0, 0), Expected(0, 0));
    EXPECT_EQ(At(600, 10), Expected(600, 10));

    LoopShots::picture = &picture;
    SetTimer(window, 9, 10, [](HWND w, UINT, UINT_PTR, DWORD) {
        KillTimer(w, 9);
        LoopShots::picture->Compose(w, true, 640, 480);
        LoopShots::open = LoopShots::picture->Pixels();
        SendKey(VK_ESCAPE, true);
        SendKey(VK_ESCAPE, false);
    });
    SendKey(VK_F10, true);
    SendKey(VK_F10, false);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_EQ(LoopShots::open.size(), 640u * 480u);
    // The bar over the screen's top row; File highlighted at its left end.
    EXPECT_EQ(LoopShots::open[0], 0xFF000000u | kMenuHighlightColour);
    EXPECT_EQ(LoopShots::open[18 * 640 + 600], 0xFF000000u | kMenuFaceColour);
    EXPECT_EQ(LoopShots::open[19 * 640 + 600], Expected(600, 19));
    zg::CurrentBackend().RestoreDesktopMode();
}

TEST_F(WindowPictureTest, APressOnTheBarOpensTheMenusAndOnlyThere) {
    struct Case {
        UINT message;
        int x, y;
        bool taken;
    } cases[] = {
        {WM_LBUTTONDOWN, 110, 130, true},   // on File
        {WM_LBUTTONDOWN, 700, 130, true},   // on the bar's empty part
        {WM_LBUTTONDOWN, 110, 150, false},  // the client area
        {WM_LBUTTONDOWN, 110, 122, false},  // the caption above the bar
        {WM_MOUSEMOVE, 110, 130, false},    // moving over the bar
        {WM_LBUTTONUP, 110, 130, false},
        {0, 110, 130, false},               // another button
    };
    for (const Case& c : cases) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE)) {
        }
        EXPECT_EQ(SendMenuMouse(window, c.message, c.x, c.y), c.taken) << c.x << "," << c.y;
        bool posted = PeekMessageA(&msg, nullptr, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE) != 0;
        EXPECT_EQ(posted, c.taken);
        if (posted) {
            EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SC_MOUSEMENU));
            EXPECT_EQ(static_cast<short>(LOWORD(msg.lParam)), c.x);
            EXPECT_EQ(static_cast<short>(HIWORD(msg.lParam)), c.y);
        }
    }
}

TEST_F(WindowPictureTest, WhileTheMenusAreOpenEveryMouseEventIsTheirs) {
    // Inside the loop: the events become messages for it, at screen points.
    static std::vector<bool> taken;
    taken.clear();
    SetTimer(window, 9, 10, [](HWND w, UINT, UINT_PTR, DWORD) {
        KillTimer(w, 9);
        taken.push_back(SendMenuMouse(w, WM_MOUSEMOVE, 600, 400));  // over the client area
        taken.push_back(SendMenuMouse(w, 0, 600, 400));             // the right button
        taken.push_back(SendMenuMouse(w, WM_LBUTTONDOWN, 600, 400)); // outside the menus: closes them
    });
    SendKey(VK_F10, true);
    SendKey(VK_F10, false);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true}));
    int exits = 0;
    for (const MSG& m : received) exits += m.message == WM_EXITMENULOOP;
    EXPECT_EQ(exits, 1);
}

}  // namespace

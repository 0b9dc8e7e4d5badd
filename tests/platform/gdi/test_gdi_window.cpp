// Window and screen DCs: the desktop's caps, the client picture that GDI
// draws through GetDC and GetWindowDC, and its presentation on ReleaseDC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/gdi.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "../recording_backend.h"

namespace {

// Draws into a window through device contexts and checks the pixels and presentation count that a
// recording backend ends up with. The fixture starts the platform headless, swaps in the recorder
// and only then creates the window, and it stops the platform after each test. Drawing reaches the
// recorder when ReleaseDC or EndPaint gives the DC back, so the pixel checks come after that call.
// The window procedure passes every message to DefWindowProcA, so it adds no painting of its own.
LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

class GdiWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        unsetenv("ZIGGURAT_INPUT");
        ASSERT_TRUE(zg::PlatformStart());
        backend = InstallRecordingBackend();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "GdiTest";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "GdiTest", "GDI", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // The 200 by 150 given above is the outer size. The client rectangle starts at 0,0, so
        // right and bottom serve as its width and height.
        GetClientRect(window, &client);
    }
    void TearDown() override { zg::PlatformStop(); }

    RecordingBackend* backend = nullptr;
    HWND window = nullptr;
    RECT client{};
};

TEST_F(GdiWindow, ScreenDCReportsTheDesktop) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 800);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 600);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// The paused picture as the shell paints it: black over the client area and
// a centred white word.
TEST_F(GdiWindow, PausedPictureReachesTheBackendOnRelease) {
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldText = SetTextColor(dc, 0xFFFFFF);
    // Rectangle leaves out its right and bottom edges, and a null pen costs one more pixel each
    // way. For a client width of 100, passing 101 fills columns 0 to 99.
    Rectangle(dc, client.left, client.top, client.right + 1, client.bottom + 1);
    SIZE size{};
    GetTextExtentPoint32A(dc, "Paused", 6, &size);
    int tx = (client.right - size.cx) / 2, ty = (client.bottom - size.cy) / 2;
    TextOutA(dc, tx, ty, "Paused", 6);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
    EXPECT_EQ(backend->presented, 0);
    EXPECT_EQ(ReleaseDC(window, dc), 1);

    ASSERT_EQ(backend->presented, 1);
    ASSERT_EQ(backend->width, client.right);
    ASSERT_EQ(backend->height, client.bottom);
    int white = 0;
    for (int y = 0; y < backend->height; ++y)
        for (int x = 0; x < backend->width; ++x) {
            uint32_t p = backend->At(x, y);
            bool inText = x >= tx && x < tx + size.cx && y >= ty && y < ty + size.cy;
            if (p == 0xFFFFFF) {
                ++white;
                EXPECT_TRUE(inText) << x << "," << y;
            } else {
                EXPECT_EQ(p, 0u) << x << "," << y;
            }
        }
    // An all-black picture would pass the loop above, so this proves that the word was drawn.
    EXPECT_GT(white, 40);
}

TEST_F(GdiWindow, WindowDCOriginIsTheOuterCorner) {
    RECT outer{};
    GetWindowRect(window, &outer);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // Offset of the client area from the outer corner, which is the origin of the window DC's
    // coordinates.
    int dx = origin.x - outer.left, dy = origin.y - outer.top;
    ASSERT_GT(dy, 0) << "the window has a caption";

    HDC dc = GetWindowDC(window);
    ASSERT_NE(dc, nullptr);
    RECT r{dx, dy, dx + 2, dy + 1};  // the client area's first two pixels
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    // Ends where the client area begins. If the DC's origin were the client corner, this grey
    // would overwrite the white pixels.
    RECT frame{0, 0, dx, dy};  // outside the client area: nothing to draw on
    FillRect(dc, &frame, (HBRUSH)GetStockObject(GRAY_BRUSH));
    ReleaseDC(window, dc);
    EXPECT_EQ(backend->At(0, 0), 0xFFFFFFu);
    EXPECT_EQ(backend->At(1, 0), 0xFFFFFFu);
    EXPECT_EQ(backend->At(2, 0), 0u);
    EXPECT_EQ(backend->At(0, 1), 0u);
}

TEST_F(GdiWindow, ReleaseChecksTheWindowAndDCs) {
    // A non-null pointer that is not a window handle.
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(&client)), nullptr);
    HDC dc = GetDC(window);
    // The refused calls must leave the DC valid, because the matching release below still has to
    // succeed, and only once.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    EXPECT_EQ(DeleteDC(dc), FALSE) << "window DCs go back with ReleaseDC";
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(ReleaseDC(window, dc), 0);
}

TEST_F(GdiWindow, BeginPaintValidatesAndEndPaintPresents) {
    InvalidateRect(window, nullptr, TRUE);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ps.hdc, dc);
    EXPECT_EQ(ps.rcPaint.right, client.right);
    EXPECT_TRUE(EndPaint(window, &ps));
    EXPECT_EQ(backend->presented, 1);
    MSG msg;
    // The loop removes messages without dispatching them, so only BeginPaint can have validated
    // the window.
    bool paintPending = false;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) paintPending |= msg.message == WM_PAINT;
    EXPECT_FALSE(paintPending);
}

}  // namespace

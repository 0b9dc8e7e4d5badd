// One frame: the AUTOKILL test, the frame-rate sample, the clear, recovery
// of lost surfaces, the application's RenderScene, presentation, the
// automatic capture and the frame counters. Also the two frame-rate
// measures and the paused picture.
#include <cstring>

#include "shell/enumeration.h"
#include "shell/shell.h"

// ---- Screen coordinates --------------------------------------------------------------------

RECT GtyClientToScreen(HWND window, const RECT& rect) {
    // Maps the client corner (0,0) to the screen and uses it as an offset for all four edges, so
    // the size is unchanged: with the corner at (100,50), {0,0,640,480} becomes {100,50,740,530}.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return RECT{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
}

RECT GtyClientRectOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return GtyClientToScreen(window, client);
}

// ---- Frame rate ----------------------------------------------------------------------------

void GtyFrameRateTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (Shell.ready && !Shell.paused && !Shell.minimized)
        Shell.frameRate = Shell.rateFrames * 1000 / 2000;
    else
        Shell.frameRate = 0;
    // Also reset while paused or minimized, so that the next sample starts from zero.
    Shell.rateFrames = 0;
}

static DWORD ReadCounter() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Keeps the low 32 bits only, which is enough for the differences taken by
    // GtyHighResFrameRate.
    return (DWORD)counter.QuadPart;
}

DWORD GtyHighResFrameRate() {
    // The first call sets the starting point, so its own result spans just the moment between two
    // counter reads and says nothing about a frame. If the frequency is 0, the warning appears
    // once and the rate stays 0.
    if (!Shell.counterStarted) {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        if (frequency.QuadPart == 0) GtyPrint("Gantry *WARNING* : High resolution performance counter not supported.\n");
        Shell.counterFrequency = (DWORD)frequency.QuadPart;
        Shell.lastCounter = ReadCounter();
        Shell.counterStarted = 1;
    }
    DWORD now = ReadCounter();
    // Unsigned subtraction gives the right distance even when the low half has wrapped: from
    // 0xFFFFFFF0 to 0x10 is 0x20 ticks. That holds for gaps shorter than 2^32 ticks.
    DWORD delta = now - Shell.lastCounter;
    // Two reads can return the same count, and the division below must not see zero.
    if (delta == 0) delta = 1;
    Shell.lastCounter = now;
    // A frequency of 10000000 with 166667 ticks between calls gives 59, as the fraction is
    // dropped.
    return Shell.counterFrequency / delta;
}

// ---- Lost surfaces -------------------------------------------------------------------------------

int CheckForLostSurfaces() {
    // Surfaces that do not exist count as fine. A failed Z-buffer restore is remembered but does
    // not keep the primary surface from being tried.
    int result = 1;
    if (Shell.zBuffer && Shell.zBuffer->IsLost() == DDERR_SURFACELOST && FAILED(Shell.zBuffer->Restore())) {
        GtyPrint("Gantry *ERROR* : Failed to restore Z-Buffer surface\n");
        result = 0;
    }
    if (Shell.primary && Shell.primary->IsLost() == DDERR_SURFACELOST && FAILED(Shell.primary->Restore())) {
        GtyPrint("Gantry *ERROR* : Failed to restore primary surface\n");
        return 0;
    }
    return result;
}

// ---- GtyRender ---------------------------------------------------------------------------------------

// The clear of the render target (clearOn) and of the Z buffer.
void GtyClearTarget() {
    DWORD clearFlags = 0;
    if (Shell.clearOn) clearFlags |= D3DCLEAR_TARGET;
    // Direct3D rejects a Z clear when no Z buffer is attached, so the flag depends on the surface
    // as well as on noZClear.
    if (Shell.zBuffer && !Shell.noZClear) clearFlags |= D3DCLEAR_ZBUFFER;
    // In a window, the clear waits for the previous frame's blit to finish.
    if (Shell.clearOn && !Shell.fullScreen && Shell.primary) {
        // Polls until the status is anything but "still drawing"; an error code therefore ends the
        // wait too.
        while (Shell.primary->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) {
        }
    }
    if (clearFlags == 0) return;
    if (FAILED(Shell.device->Clear(0, nullptr, clearFlags, Shell.clearColour, 1.0f, 0)))
        GtyPrint("Gantry *WARNING* : Viewport clear failed in GtyRender()\n");
}

// Copies the top-left windowWidth x windowHeight of the back buffer into the
// window's client area on the primary surface.
static bool PresentInWindow() {
    RECT source{};
    GetClientRect(Shell.window, &source);
    // The limits only ever shrink the rectangle: an 800-wide client area with windowWidth 640
    // copies 640 columns. The destination is made from the same rectangle, so the blit does not
    // stretch.
    if (source.right > (LONG)Shell.windowWidth) source.right = (LONG)Shell.windowWidth;
    if (source.bottom > (LONG)Shell.windowHeight) source.bottom = (LONG)Shell.windowHeight;
    // An empty client area leaves nothing to copy and counts as success, so GtyRender carries on
    // and counts the frame.
    if (source.right - source.left < 1 || source.bottom - source.top < 1) return true;
    RECT destination = GtyClientToScreen(Shell.window, source);
    // A failed wait only costs the synchronisation; the picture is still copied.
    if (Shell.vsyncOn && FAILED(Shell.directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr)))
        GtyPrint("Gantry *WARNING* : WaitForVerticalBlank() failed in GtyRender()\n");
    if (FAILED(Shell.primary->Blt(&destination, Shell.backBuffer, &source, DDBLT_WAIT, nullptr))) {
        GtyPrint("Gantry *ERROR* : Blt() failed in GtyRender()\n");
        return false;
    }
    return true;
}

static bool Present() {
    if (!Shell.fullScreen) return PresentInWindow();
    if (Shell.bufferingMode == 1) return true;  // the device drew into the primary surface
    // DDFLIP_WAIT retries while the hardware is busy; DDFLIP_NOVSYNC lets the flip happen without
    // waiting for the vertical blank.
    DWORD flags = Shell.vsyncOn ? DDFLIP_WAIT : DDFLIP_WAIT | DDFLIP_NOVSYNC;
    if (FAILED(Shell.primary->Flip(nullptr, flags))) {
        GtyPrint("Gantry *ERROR* : Flip() failed in GtyRender()\n");
        return false;
    }
    return true;
}

int GtyRender() {
    // The comparison is strict: with autoKillFrames at 100, the frame counted as 100 is still
    // drawn and the call that finds 101 shuts down. It returns 1, so the planned end is not taken
    // for a failure.
    if (Shell.autoKill && Shell.frameCount > Shell.autoKillFrames) {
        GtyPrint("Gantry AUTOKILL : %d frames elapsed, quitting application\n", Shell.frameCount);
        Shell.autoKilled = 1;
        GtyShutdown();
        return 1;
    }
    if (Shell.flags & GANTRY_FRAME_RATE_PER_FRAME) Shell.frameRate = (int)GtyHighResFrameRate();
    // A one-shot request: the cursor is confined to the client area once and the flag cleared.
    // Outside full screen the request stays pending.
    if (Shell.reclipCursor && Shell.fullScreen) {
        RECT client = GtyClientRectOnScreen(Shell.window);
        ClipCursor(&client);
        Shell.reclipCursor = 0;
    }
    GtyClearTarget();
    if (!CheckForLostSurfaces()) {
        GtyPrint("Gantry *ERROR* : CheckForLostSurfaces() failed in GtyRender()\n");
        return 0;
    }
    if (!RenderScene(Shell.device)) {
        // The flag silences only the message; the frame still fails.
        if (!(Shell.flags & GANTRY_SILENT_FAILURES)) GtyPrint("Gantry *ERROR* : RenderScene failed in GtyRender()\n");
        return 0;
    }
    if (!Present()) return 0;
    // Compared before frameCount goes up, so the number is that of the frame just presented; -1
    // turns the capture off.
    if (Shell.captureFrame != -1 && Shell.captureFrame == Shell.frameCount) GtyScreenCapture(Shell.captureDirectory);
    // Reached only by a frame that was presented, so failed frames enter neither the rate sample
    // nor the frame count.
    ++Shell.rateFrames;
    ++Shell.frameCount;
    return 1;
}

// ---- The paused picture ------------------------------------------------------------------------------

static bool SelectedDriverRendersWindowed() {
    // The index test guards the access to Drivers and makes an unknown driver count as unable to
    // render in a window.
    return GtyDriverInTables(Shell.driverIndex) && Drivers[Shell.driverIndex].canRenderWindowed;
}

void GtyPaintTextOnBlack(HDC dc, const RECT& area, const char* text) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, 0xFFFFFF);
    // With the null pen GDI draws a rectangle one pixel short on the right and bottom, so the
    // added 1 makes the black reach the full area.
    Rectangle(dc, area.left, area.top, area.right + 1, area.bottom + 1);
    SIZE size{};
    GetTextExtentPoint32A(dc, text, (int)std::strlen(text), &size);
    // Half of the space left over goes before the text: for an area from 0 to 640 and text 60
    // wide, it starts at 290.
    TextOutA(dc, (area.right - size.cx) / 2, (area.bottom - size.cy) / 2, text, (int)std::strlen(text));
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    // The caller's objects go back into the device context before it is released or used again.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

// Black over the window with "Paused" in white in the middle.
static void PaintPausedOverWindow() {
    RECT area = GtyClientRectOnScreen(Shell.window);
    if (Shell.fullScreen && Shell.driverIndex > 0 && GtyModeInTables(Shell.driverIndex, Shell.modeIndex)) {
        const DisplayModeRecord& mode = Modes[Shell.driverIndex][Shell.modeIndex];
        area = RECT{0, 0, (LONG)mode.width, (LONG)mode.height};
    }
    HDC dc = GetWindowDC(Shell.window);
    if (!dc) return;
    GtyPaintTextOnBlack(dc, area, "Paused");
    ReleaseDC(Shell.window, dc);
}

void GtyShowPaused() {
    // Brings the surface GDI draws on to the front, so that the text and menu drawn below can be
    // seen. A failure is only reported.
    if (Shell.backBuffer && Shell.directDraw && FAILED(Shell.directDraw->FlipToGDISurface()))
        GtyPrint("Gantry *WARNING* : FlipToGDISurface() failed.\n");
    // A driver that can render in a window keeps its last picture; the black panel is for the
    // others.
    if (IsWindow(Shell.window) && !SelectedDriverRendersWindowed()) PaintPausedOverWindow();
    // Raised just around the menu and frame redraw, which can send messages to the window, and
    // lowered again straight after.
    Shell.ignoreWindowEvents = 1;
    DrawMenuBar(Shell.window);
    RedrawWindow(Shell.window, nullptr, nullptr, RDW_FRAME);
    Shell.ignoreWindowEvents = 0;
}

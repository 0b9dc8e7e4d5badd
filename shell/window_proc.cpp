// The window procedure of the shell's window. Every message goes to the
// application first; then the shell keeps its own state in step.
#include <cstdint>
#include <cstdio>

#include "shell/enumeration.h"
#include "shell/shell.h"

// Paints GDI text centred on black over the client area.
static void PaintMessageOverClient(HWND window, const char* text) {
    // GetDC can return null, in which case nothing is drawn. Otherwise the same DC is handed back
    // with ReleaseDC once the text is on screen.
    HDC dc = GetDC(window);
    if (!dc) return;
    RECT client{};
    GetClientRect(window, &client);
    GtyPaintTextOnBlack(dc, client, text);
    ReleaseDC(window, dc);
}

// While paused the window keeps its last frame; before the first frame (or
// when the frame is lost) it shows the paused message.
void GtyPaintPaused(HWND window) {
    if (Shell.ready && Shell.backBuffer && Shell.primary && Shell.backBuffer->IsLost() == DD_OK) {
        RECT source{};
        GetClientRect(window, &source);
        RECT target = GtyClientToScreen(window, source);
        const HRESULT result = Shell.primary->Blt(&target, Shell.backBuffer, &source, DDBLT_WAIT, nullptr);
        if (result == DDERR_SURFACELOST) {
            if (FAILED(Shell.primary->Restore())) GtyPrint("Gantry *WARNING* : Failed to restore primary surface.\n");
        } else if (FAILED(result)) {
            GtyPrint("Gantry *WARNING* : Blt() failed during painting operation.\n");
        }
        return;
    }
    PaintMessageOverClient(window, Shell.pausedMessage);
}

// ---- Sizing ---------------------------------------------------------------------------------

static DWORD Clamp(DWORD value, DWORD low, DWORD high) { return value < low ? low : value > high ? high : value; }

// Shrinks the wider side (or the height) so that w x h at depth bits fits
// memory.
static void ShrinkForMemory(DWORD& w, DWORD& h, DWORD depth, DWORD memory) {
    if (depth == 0 || w == 0 || h == 0) return;
    if (GtySurfaceBytes(w, h, depth) <= memory) return;
    if (w > h) w = (DWORD)((uint64_t)memory * 8 / ((uint64_t)depth * h));
    else h = (DWORD)((uint64_t)memory * 8 / ((uint64_t)depth * w));
}

// Shrinks the window until its frame (at the desktop's depth g) and, when on,
// its Z buffer (z bits) fit the driver's memory: with a shared pool both
// together, else the Z buffer in its pool first and then the frame in its own.
static void FitWindowInMemory(DWORD& w, DWORD& h, const DriverRecord& driver, DWORD g, int zBufferOn, DWORD z) {
    const VideoMemoryPools pools{
        .shared = driver.sharedMemory != 0, .framePool = driver.freeFrameMemory, .zPool = driver.freeZBufferMemory};
    // Each shrink makes its surfaces fit and shrinks nothing else back out:
    // two steps at most (the Z buffer, then the frame).
    for (int step = 0; step < 2; ++step) {
        const VideoMemoryNeed need{
            .frameBytes = GtySurfaceBytes(w, h, g), .zBuffer = zBufferOn != 0, .zBytes = GtySurfaceBytes(w, h, z)};
        switch (GtyVideoMemoryShortfall(need, pools)) {
        case MemoryShortfall::None: return;
        case MemoryShortfall::ZBuffer:
            if (pools.shared) ShrinkForMemory(w, h, z + g, pools.framePool);
            else ShrinkForMemory(w, h, z, pools.zPool);
            break;
        case MemoryShortfall::Frames: ShrinkForMemory(w, h, g, pools.framePool); break;
        }
    }
}

void GtyHandleWM_SIZING(RECT* rectangle) {
    LONG left = rectangle->left, top = rectangle->top;
    // Client size of the proposed rectangle, whose right and bottom lie just
    // outside it (frameWidth and frameHeight are outer minus client sizes);
    // a degenerate one counts as 0.
    int64_t proposedW = (int64_t)rectangle->right - left - (int64_t)Shell.frameWidth;
    int64_t proposedH = (int64_t)rectangle->bottom - top - (int64_t)Shell.frameHeight;
    DWORD w = (DWORD)(proposedW < 0 ? 0 : proposedW > 0xFFFF ? 0xFFFF : proposedW);
    DWORD h = (DWORD)(proposedH < 0 ? 0 : proposedH > 0xFFFF ? 0xFFFF : proposedH);
    w = Clamp(w, Shell.minWindowWidth, Shell.maxWindowWidth);
    h = Clamp(h, Shell.minWindowHeight, Shell.maxWindowHeight);
    if (GtyDeviceInTables(Shell.driverIndex, Shell.deviceIndex))
        FitWindowInMemory(w, h, Drivers[Shell.driverIndex], Shell.desktopBpp, Shell.zBufferOn,
                          GtyZDepthOf(Shell.driverIndex, Shell.deviceIndex, Shell.zFormatIndex));
    w = Clamp(w, Shell.minWindowWidth, Shell.maxWindowWidth);
    h = Clamp(h, Shell.minWindowHeight, Shell.maxWindowHeight);
    rectangle->left = left;
    rectangle->top = top;
    rectangle->right = left + (LONG)Shell.frameWidth + (LONG)w;
    rectangle->bottom = top + (LONG)Shell.frameHeight + (LONG)h;
}

// The extra line and box of a set-up that failed after a resize or restore.
static void ReportRecreateFailure() {
    GtyPrint("Gantry *ERROR* : GtyInitialiseDirect3D() failed in GtyHandleWM_SIZE().\n");
    MessageBoxA(Shell.window, "Failed to recreate Direct3D variables\n", Shell.caption, MB_ICONERROR);
}

void GtyHandleWM_SIZE(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (wParam == SIZE_MINIMIZED) {
        Shell.minimized = 1;
        *result = DefWindowProcA(window, message, wParam, lParam);
        return;
    }
    if (Shell.minimized) {
        // Restored: the surfaces survive unless the desktop changed meanwhile.
        *result = DefWindowProcA(window, message, wParam, lParam);
        Shell.minimized = 0;
        if (Shell.displayChanged || Shell.fullScreen || Shell.desktopBpp == 8)
            GtyRebuild(GtyRunningConfiguration(), 0, ReportRecreateFailure);
        return;
    }
    if (Shell.fullScreen) return;
    Shell.windowWidth = LOWORD(lParam);
    Shell.windowHeight = HIWORD(lParam);
    RECT outer{};
    GetWindowRect(window, &outer);
    Shell.windowX = outer.left;
    Shell.windowY = outer.top;
    Shell.windowOuterWidth = outer.right - outer.left;
    Shell.windowOuterHeight = outer.bottom - outer.top;
    Shell.ready = 0;
    // A plain resize keeps the configuration: no check.
    GtyReinitialise(GtyRunningConfiguration(), ReportRecreateFailure);
}

// ---- Desktop mode changes -------------------------------------------------------------------

static void HandleDisplayChange(HWND window, WPARAM wParam, LPARAM lParam) {
    Shell.displayChanged = 1;
    Shell.screenWidth = LOWORD(lParam);
    Shell.screenHeight = HIWORD(lParam);
    Shell.desktopBpp = (DWORD)wParam;
    if (!Shell.fullScreen && Shell.desktopBpp < 16) {
        Shell.paused = 1;
        Shell.ready = 0;
        char text[512];
        std::snprintf(text, sizeof text, "This color depth (%u bpp) is not supported by any 3D device. Exiting program.\n",
                      (unsigned)Shell.desktopBpp);
        if (MessageBoxA(window, text, Shell.caption, MB_OKCANCEL | MB_ICONERROR) == IDOK) GtyShutdown();
        return;
    }
    if (Shell.minimized || !Shell.directDraw) return;  // the restore rebuilds
    HRESULT level;
    while ((level = Shell.directDraw->TestCooperativeLevel()) != DD_OK && level != DDERR_WRONGMODE) {
        GtyPrint("Gantry : Waiting for cooperative level\n");
        Sleep(2000);
    }
    GtyPrint("Gantry : GDI Resolution has changed, recreating D3D\n");
    GtyRebuild(GtyRunningConfiguration());
}

// ---- Menus in full screen -------------------------------------------------------------------

// A driver that cannot render into a window, single-buffered: GDI needs the
// normal cooperative level to show the menu.
static void SetMenuCooperativeLevel(DWORD flags) {
    if (!GtyDeviceInTables(Shell.driverIndex, Shell.deviceIndex) || Drivers[Shell.driverIndex].canRenderWindowed ||
        Shell.bufferingMode != 1 || !Shell.directDraw)
        return;
    if (FAILED(GtySetCooperativeLevel(flags)))
        GtyPrint("Gantry *WARNING* : SetCooperativeLevel() failed in GtyWindowProc()\n");
}

static void EnterMenuLoop() {
    // In a window the menu needs no preparation. In full screen the cursor is also freed from its
    // clip rectangle and shown, so that it can reach the menu.
    if (!Shell.fullScreen) return;
    SetMenuCooperativeLevel(DDSCL_NORMAL);
    GtyShowPaused();
    ClipCursor(nullptr);
    GtyShowCursor(1);
}

static void ExitMenuLoop() {
    if (!Shell.fullScreen) return;
    SetMenuCooperativeLevel(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    // The clip rectangle is not set here; the flag only records that it has to be set again.
    Shell.reclipCursor = 1;
    GtyShowCursor(0);
}

// ---- The message table ----------------------------------------------------------------------

static LRESULT HandleSystemCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    // Windows uses the low four bits of wParam itself, so they are masked off before comparing:
    // 0xF012 becomes 0xF010, which is SC_MOVE.
    switch (wParam & 0xFFF0) {
    case SC_MINIMIZE:
        // Set before DefWindowProcA does the minimising, so that the WM_MOVE handler does not
        // record the position of the minimised window.
        Shell.minimized = 1;
        break;
    case SC_CLOSE:
        Shell.paused = 1;
        GtyShutdown();
        break;
    case SC_SCREENSAVE:
    case SC_MONITORPOWER:
        // No screen saver or monitor power-down while the program runs.
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, WM_SYSCOMMAND, wParam, lParam);
}

// The proposed rectangle of a drag becomes the current one: no change.
static void KeepWindowRect(HWND window, LPARAM lParam) {
    // Windows goes on with whatever the rectangle holds after the message, so writing the present
    // one cancels the change.
    RECT* proposed = reinterpret_cast<RECT*>(lParam);
    if (proposed) GetWindowRect(window, proposed);
}

LRESULT GtyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OnUserMessage(window, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        // The code travels in the quit message to DrainMessages and becomes the return value of
        // WinMain; 555 marks a run that ended with autoKilled set.
        PostQuitMessage(Shell.autoKilled ? 555 : 0);
        return 0;
    case WM_MOVE:
        if (!Shell.fullScreen && !Shell.minimized && !Shell.ignoreWindowEvents && !Shell.paused) {
            RECT outer{};
            GetWindowRect(window, &outer);
            Shell.windowX = outer.left;
            Shell.windowY = outer.top;
        }
        return 0;
    case WM_SIZE: {
        // The shell sets this flag around its own window changes, which must not lead to a rebuild
        // of the surfaces.
        if (Shell.ignoreWindowEvents) return 0;
        LRESULT result = 0;
        Shell.paused = 1;
        GtyHandleWM_SIZE(&result, window, message, wParam, lParam);
        Shell.paused = 0;
        return 0;
    }
    case WM_PAINT:
        if (Shell.paused) GtyPaintPaused(window);
        // GtyPaintPaused draws through a DC or a blit, neither of which validates the window.
        // DefWindowProcA does; without it WM_PAINT would keep coming back.
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_QUIT:
        GtyPrint("Gantry : Exiting...\n");
        return 0;
    case WM_ACTIVATEAPP:
        // Another application in front: no frames until we are back.
        if (Shell.ready) Shell.paused = wParam ? 0 : 1;
        return 0;
    case WM_DISPLAYCHANGE:
        // A mode change while the program itself is in full screen is not taken as a change of the
        // desktop.
        if (!(Shell.fullScreen && !Shell.minimized)) HandleDisplayChange(window, wParam, lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_COMMAND:
        if (GtyHandleCommand(LOWORD(wParam))) return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        return HandleSystemCommand(window, wParam, lParam);
    case WM_ENTERMENULOOP:
        EnterMenuLoop();
        return 0;
    case WM_EXITMENULOOP:
        ExitMenuLoop();
        return 0;
    case WM_SIZING:
        // A fixed or full-screen window keeps its present size; any other gets the limits of
        // GtyHandleWM_SIZING.
        if ((Shell.flags & GANTRY_FIXED_WINDOW) || Shell.fullScreen) KeepWindowRect(window, lParam);
        else if (lParam) GtyHandleWM_SIZING(reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_MOVING:
        if (Shell.fullScreen) KeepWindowRect(window, lParam);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

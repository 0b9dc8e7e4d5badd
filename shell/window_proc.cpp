// The window procedure of the shell's window. Every message goes to the
// application first; then the shell keeps its own state in step.
#include "shell/shell.h"

// Paints GDI text centred on black over the client area.
static void PaintMessageOverClient(HWND window, const char* text) {
    HDC dc = GetDC(window);
    if (!dc) return;
    RECT client{};
    GetClientRect(window, &client);
    GtyPaintTextOnBlack(dc, client, text);
    ReleaseDC(window, dc);
}

// While paused the window keeps its last frame; before the first frame (or
// when the frame is lost) it shows the paused message.
static void GtyPaintPaused(HWND window) {
    if (Shell.ready && Shell.backBuffer && Shell.primary && Shell.backBuffer->IsLost() == DD_OK) {
        RECT source{};
        GetClientRect(window, &source);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        RECT target{source.left + origin.x, source.top + origin.y, source.right + origin.x,
                    source.bottom + origin.y};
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

static LRESULT HandleSystemCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    switch (wParam & 0xFFF0) {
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

LRESULT GtyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    OnUserMessage(window, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(Shell.autoKilled ? 555 : 0);
        return 0;
    case WM_ACTIVATEAPP:
        // Another application in front: no frames until we are back.
        if (Shell.ready) Shell.paused = wParam ? 0 : 1;
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        return HandleSystemCommand(window, wParam, lParam);
    case WM_PAINT:
        if (Shell.paused) GtyPaintPaused(window);
        return DefWindowProcA(window, message, wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

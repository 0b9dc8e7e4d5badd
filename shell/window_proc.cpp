// The window procedure of the shell's window. Every message goes to the
// application first; then the shell keeps its own state in step.
#include "shell/shell.h"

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
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

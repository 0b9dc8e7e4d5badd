// The headless platform the unit tests start, and the window they create in
// it.
#pragma once

#include <cstdlib>

#include "platform/runtime.h"
#include "platform/win32.h"

// Starts the platform headless on a 10 ms virtual clock with no input
// script; `screen` ("WxHxBPP") sets the virtual screen when given.
inline bool StartHeadlessPlatform(const char* screen = nullptr) {
    setenv("ZIGGURAT_BACKEND", "headless", 1);
    setenv("ZIGGURAT_CLOCK_STEP_MS", "10", 1);
    if (screen) setenv("ZIGGURAT_SCREEN", screen, 1);
    unsetenv("ZIGGURAT_INPUT");
    return zg::PlatformStart();
}

// Registers a window class of `proc` and creates a window of it; nullptr
// when either fails.
inline HWND CreateTestWindow(WNDPROC proc, const char* className, const char* title, DWORD style, int x, int y,
                             int width, int height) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    if (RegisterClassA(&wc) == 0) return nullptr;
    return CreateWindowExA(0, className, title, style, x, y, width, height, nullptr, nullptr, nullptr, nullptr);
}

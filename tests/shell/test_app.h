// A small application for the shell's tests: it records every callback the
// shell makes and lets a test decide what SetupApplication, InitView and
// RenderScene do.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/gantry.h"

struct TestApp {
    std::vector<std::string> calls;       // callback names in call order (messages excluded)
    std::vector<UINT> messages;           // messages given to OnUserMessage
    std::string commandLine;              // what SetupApplication received
    std::function<void(HWND)> onSetup;    // run inside SetupApplication
    std::function<void()> onInitView;     // run inside InitView before it returns
    std::function<void()> onRenderScene;  // run inside RenderScene
    int initViewResult = 1;
    int renderSceneResult = 1;
    DWORD viewWidth = 0, viewHeight = 0;  // last InitView size

    int Count(const std::string& name) const;
};

// The one application the shell calls in this test program; reset by each test.
TestApp& App();
void ResetApp();

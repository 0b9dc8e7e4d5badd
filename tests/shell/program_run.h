// A fixture that runs the whole program in-process on the headless platform:
// a fresh platform and shell state, the recording test application, and the
// diagnostic output of the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/runtime.h"
#include "shell/shell.h"
#include "test_app.h"

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        ResetApp();
        // Close the window as soon as the application has been set up, so
        // that the loop ends.
        App().onSetup = [](HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); };
    }

    void Run(const char* screen, std::string commandLine = "") {
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        setenv("ZIGGURAT_CLOCK_STEP_MS", "10", 1);
        setenv("ZIGGURAT_SCREEN", screen, 1);
        setenv("ZIGGURAT_MSGBOX", "ok", 1);
        unsetenv("ZIGGURAT_INPUT");
        unsetenv("ZIGGURAT_LOG");
        ASSERT_TRUE(zg::PlatformStart());
        ::testing::internal::CaptureStderr();
        exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
        output = ::testing::internal::GetCapturedStderr();
        zg::PlatformStop();
    }

    bool Printed(const std::string& text) const { return output.find(text) != std::string::npos; }

    int exitCode = -1;
    std::string output;
};

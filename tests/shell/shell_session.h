// A fixture that runs the whole program in-process on the headless platform
// with scripted input (keys, commands, menu picks, desktop changes), and keeps
// the shell's configuration as it was at every rendered frame, so that a test
// can follow what each event did.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/ddraw/display.h"
#include "platform/runtime.h"
#include "shell/enumeration.h"
#include "shell/shell.h"
#include "test_app.h"

// The shell's configuration at one rendered frame.
struct Snapshot {
    int frame = -1;
    int driver = -1, fullScreen = -1, mode = -1, zBufferOn = -1, zFormat = -1, buffering = -1, device = -1;
    int clearOn = -1, vsyncOn = -1;
    DWORD windowWidth = 0, windowHeight = 0;
    DWORD viewWidth = 0, viewHeight = 0;  // the size of the last InitView
    int initViews = 0;                     // InitView calls so far
    bool zBuffer = false;                  // a Z buffer surface exists
};

class ShellSession : public ::testing::Test {
protected:
    // Far more frames than any script here needs: a run that gets there has
    // lost its way, and ends instead of hanging.
    static constexpr int kSafetyFrames = 400;
    static constexpr uint64_t kDefaultVideoMemory = 128ull * 1024 * 1024;

    void SetUp() override {
        ResetApp();
        App().onRenderScene = [this] { Record(); };
    }

    void TearDown() override {
        for (const auto& [key, value] : env) unsetenv(key.c_str());
        zg::ddraw::SetVideoMemoryBudget(kDefaultVideoMemory);
    }

    void Record() {
        // An empty scene, as an application draws one: a single-buffered
        // full screen shows its frame when the scene ends.
        if (Shell.device && SUCCEEDED(Shell.device->BeginScene())) Shell.device->EndScene();
        Snapshot s;
        s.frame = Shell.frameCount;
        s.driver = Shell.driverIndex;
        s.fullScreen = Shell.fullScreen;
        s.mode = Shell.modeIndex;
        s.zBufferOn = Shell.zBufferOn;
        s.zFormat = Shell.zFormatIndex;
        s.buffering = Shell.bufferingMode;
        s.device = Shell.deviceIndex;
        s.clearOn = Shell.clearOn;
        s.vsyncOn = Shell.vsyncOn;
        s.windowWidth = Shell.windowWidth;
        s.windowHeight = Shell.windowHeight;
        s.viewWidth = App().viewWidth;
        s.viewHeight = App().viewHeight;
        s.initViews = App().Count("InitView");
        s.zBuffer = Shell.zBuffer != nullptr;
        snapshots.push_back(s);
        if (Shell.frameCount >= kSafetyFrames) PostMessageA(Shell.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    // Runs WinMain with the script as ZIGGURAT_INPUT. videoMemory 0 keeps the
    // default budget.
    void Run(const char* screen, const std::string& script, std::string commandLine = "",
             uint64_t videoMemory = 0) {
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        setenv("ZIGGURAT_CLOCK_STEP_MS", "10", 1);
        setenv("ZIGGURAT_SCREEN", screen, 1);
        setenv("ZIGGURAT_MSGBOX", "ok", 1);
        unsetenv("ZIGGURAT_LOG");
        unsetenv("ZIGGURAT_SECONDARY");
        for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("zg_shell_session_" + std::to_string(getpid()) + ".txt");
        std::ofstream(path) << script;
        setenv("ZIGGURAT_INPUT", path.c_str(), 1);
        zg::ddraw::SetVideoMemoryBudget(videoMemory ? videoMemory : kDefaultVideoMemory);
        bool started = zg::PlatformStart();
        unsetenv("ZIGGURAT_INPUT");
        std::filesystem::remove(path);
        ASSERT_TRUE(started);
        ::testing::internal::CaptureStderr();
        exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
        output = ::testing::internal::GetCapturedStderr();
        zg::PlatformStop();
    }

    // The configuration at a rendered frame; fails the test when that frame
    // was not rendered.
    Snapshot At(int frame) const {
        for (const Snapshot& s : snapshots)
            if (s.frame == frame) return s;
        ADD_FAILURE() << "frame " << frame << " was not rendered\n" << output;
        return Snapshot{};
    }

    int LastFrame() const { return snapshots.empty() ? -1 : snapshots.back().frame; }

    bool Printed(const std::string& text) const { return output.find(text) != std::string::npos; }

    int Count(const std::string& text) const {
        int n = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + text.size())) ++n;
        return n;
    }

    // The index of a display mode of the driver, from its size and depth.
    static int ModeOf(int driver, DWORD w, DWORD h, DWORD bpp) { return GtyFindDisplayMode(driver, w, h, bpp); }

    std::map<std::string, std::string> env;  // extra environment for the run
    std::vector<Snapshot> snapshots;
    int exitCode = -1;
    std::string output;
};

// Script lines for pressing and releasing a key at a frame.
inline std::string Press(int frame, const std::string& key) {
    std::string f = std::to_string(frame);
    return f + " keydown " + key + "\n" + f + " keyup " + key + "\n";
}

inline std::string AltEnter(int frame) {
    std::string f = std::to_string(frame);
    return f + " keydown VK_MENU\n" + f + " keydown VK_RETURN\n" + f + " keyup VK_RETURN\n" + f + " keyup VK_MENU\n";
}

inline std::string Command(int frame, int id) { return std::to_string(frame) + " command " + std::to_string(id) + "\n"; }

inline std::string Close(int frame) { return std::to_string(frame) + " close\n"; }

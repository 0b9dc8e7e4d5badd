// The SDL window under Xvfb shows each frame through OpenGL (buffers
// swapped) or through SDL's window surface. Both ways must put the same
// pixels in the window: the menu row, then the frame the program captured.
// ZIGGURAT_WINDOW_SHOT writes what the window holds after each frame: read
// back from the window's OpenGL frame, or from its surface.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/bmp_picture.h"
#include "tests/e2e/program_runner.h"

namespace {

const int kAutoKillExitStatus = 555 & 0xFF;
const int kLastFrame = 12;

struct WindowRun {
    e2e::Picture window;   // the window's last frame, menu row included
    e2e::Picture capture;  // the program's capture of that frame
    std::string output;
};

// A short ride up in a window; the last frame is captured and its window
// picture kept. serverArgs: extra arguments of the X server.
WindowRun RunInWindow(const std::string& present, const std::string& renderer, const std::string& serverArgs = "",
                      const std::string& failCall = "") {
    std::string directory = e2e::TempDir("window_present_" + present + "_" + renderer);
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    e2e::RunOptions options;
    options.underXvfb = true;
    options.xvfbServerArgs += serverArgs;
    options.args = {"AUTOKILL_TIME=" + std::to_string(kLastFrame), "CAPTURE=" + std::to_string(kLastFrame),
                    "CAPTURE_DIR=" + directory};
    options.inputScript = "2 keydown VK_UP\n4 keyup VK_UP\n";
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "100";
    options.env["ZIGGURAT_PRESENT"] = present;
    options.env["ZIGGURAT_RENDERER"] = renderer;
    options.env["ZIGGURAT_WINDOW_SHOT"] = directory + "/window.bmp";
    if (!failCall.empty()) options.env["ZIGGURAT_FAIL_CALL"] = failCall;
    e2e::RunResult run = e2e::RunZiggurat(options);
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
    WindowRun result;
    result.window = e2e::ReadBmpFile(directory + "/window.bmp");
    result.capture = e2e::ReadBmpFile(directory + "/Screen00.bmp");
    result.output = run.output;
    return result;
}

// The rows of the window picture from `top` down, as tall as the capture.
e2e::Picture Below(const e2e::Picture& window, int top, int height) {
    e2e::Picture part;
    part.width = window.width;
    part.height = height;
    part.rgb.assign(window.rgb.begin() + static_cast<ptrdiff_t>(top) * window.width * 3,
                    window.rgb.begin() + static_cast<ptrdiff_t>(top + height) * window.width * 3);
    return part;
}

class WindowPresent : public ::testing::Test {
protected:
    void SetUp() override {
        if (!e2e::HaveCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";
    }
};

// The window holds a drawn menu row above the frame, and the frame is the
// program's capture of it, pixel for pixel.
void ExpectMenuRowAboveTheCapture(const WindowRun& run) {
    ASSERT_FALSE(run.window.Empty()) << run.output;
    ASSERT_FALSE(run.capture.Empty()) << run.output;
    ASSERT_EQ(run.window.width, run.capture.width);
    int row = run.window.height - run.capture.height;
    ASSERT_GT(row, 0) << "no menu row above the frame";
    e2e::Picture frame = Below(run.window, row, run.capture.height);
    EXPECT_EQ(e2e::Count(e2e::DifferenceMask(frame, run.capture)), 0u);
    // The menu row is drawn (light, with dark text), not left black.
    size_t light = 0;
    for (int y = 0; y < row; ++y)
        for (int x = 0; x < run.window.width; ++x) light += run.window.At(x, y).r > 150;
    EXPECT_GT(light, static_cast<size_t>(row * run.window.width / 2));
}

TEST_F(WindowPresent, EachWayShowsTheMenuRowAndTheCapturedFrame) {
    struct Case {
        const char* present;
        const char* renderer;
    };
    // The OpenGL renderer beside each way of presenting: neither may keep the
    // other's context from being made current.
    for (Case c : {Case{"gl", "gl"}, Case{"gl", "software"}, Case{"surface", "gl"}}) {
        SCOPED_TRACE(std::string("present ") + c.present + ", renderer " + c.renderer);
        WindowRun run = RunInWindow(c.present, c.renderer);
        bool throughGl = run.output.find("SDL window: frames are shown through OpenGL") != std::string::npos;
        EXPECT_EQ(throughGl, std::string(c.present) == "gl") << run.output;
        EXPECT_EQ(run.output.find("OpenGL could not show a frame"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Renderer: no OpenGL context"), std::string::npos) << run.output;
        ExpectMenuRowAboveTheCapture(run);
    }
}

// An X server without GLX: the window cannot have an OpenGL context, says so
// once and shows its frames through its surface. The renderer, on EGL
// without a window, does not need GLX and still draws.
TEST_F(WindowPresent, AWindowWithoutOpenGlShowsItsFramesThroughItsSurface) {
    WindowRun run = RunInWindow("gl", "gl", " -extension GLX");
    const std::string fallback = "SDL window: no OpenGL context for the window";
    const size_t first = run.output.find(fallback);
    EXPECT_NE(first, std::string::npos) << run.output;
    if (first != std::string::npos) {
        EXPECT_EQ(run.output.find(fallback, first + 1), std::string::npos) << "said more than once:\n" << run.output;
    }
    EXPECT_EQ(run.output.find("SDL window: frames are shown through OpenGL"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Renderer: no OpenGL context"), std::string::npos) << run.output;
    ExpectMenuRowAboveTheCapture(run);
}

// The window's OpenGL failing as it is made (its context, or the first
// shader of its presenting program: the window is made before the renderer
// builds any): the same line and the same frames through its surface, and
// the renderer still draws with OpenGL.
TEST_F(WindowPresent, AWindowWhoseOpenGlFailsShowsItsFramesThroughItsSurface) {
    for (const char* call : {"SDL_GL_CreateContext", "glCompileShader"}) {
        SCOPED_TRACE(call);
        WindowRun run = RunInWindow("gl", "gl", "", call);
        const std::string fallback = "SDL window: no OpenGL context for the window (";
        const size_t first = run.output.find(fallback);
        ASSERT_NE(first, std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(fallback, first + 1), std::string::npos) << "said more than once:\n" << run.output;
        EXPECT_NE(run.output.find(call, first), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("SDL window: frames are shown through OpenGL"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Renderer:"), std::string::npos) << run.output;
        ExpectMenuRowAboveTheCapture(run);
    }
}

// The same frames through both ways: the same window, menu row included.
TEST_F(WindowPresent, OpenGlAndTheWindowSurfaceShowTheSamePixels) {
    WindowRun gl = RunInWindow("gl", "software");
    WindowRun surface = RunInWindow("surface", "software");
    ASSERT_FALSE(gl.window.Empty()) << gl.output;
    ASSERT_FALSE(surface.window.Empty()) << surface.output;
    ASSERT_EQ(gl.window.width, surface.window.width);
    ASSERT_EQ(gl.window.height, surface.window.height);
    EXPECT_EQ(e2e::Count(e2e::DifferenceMask(gl.window, surface.window)), 0u);
}

}  // namespace

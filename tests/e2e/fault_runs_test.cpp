// Fault runs: the program is run once to list every platform call it makes
// on its way to the first frames (start-up, texture loading, the overlay's
// textures, the first frames themselves), then once per call with that call
// failing (ZIGGURAT_FAIL_CALL): its first use, and its last one when it is
// used more than once. Each run must either end the program, after saying
// why, or go on to its AUTOKILL frame; none may crash, hang, or (in the
// sanitizer build) report a memory error or a leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/gl/gl_renderer.h"
#include "program_runner.h"
#include "tests/e2e/bmp_picture.h"

namespace {

const int kAutoKillExitStatus = 555 & 0xFF;

e2e::RunResult RunWith(const std::map<std::string, std::string>& env) {
    e2e::RunOptions options;
    options.args = {"AUTOKILL_TIME=2"};
    options.env = env;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "10";
    options.env["ZIGGURAT_MSGBOX"] = "ok";
    options.timeoutSeconds = 120;
    return e2e::RunZiggurat(options);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Call {
    std::string name;
    int count = 0;
};

// The calls of a clean run, in order of first use, with how often each is made.
std::vector<Call> CallsOfACleanRun() {
    const std::string log = e2e::TempDir("fault_calls") + "/calls.txt";
    e2e::RunResult run = RunWith({{"ZIGGURAT_CALL_LOG", log}});
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
    std::vector<Call> calls;
    std::map<std::string, size_t> index;
    std::ifstream in(log);
    for (std::string name; std::getline(in, name);) {
        auto [it, added] = index.emplace(name, calls.size());
        if (added) calls.push_back({name, 0});
        ++calls[it->second].count;
    }
    return calls;
}

bool SanitizerSpoke(const std::string& output) {
    return Contains(output, "AddressSanitizer") || Contains(output, "LeakSanitizer") ||
           Contains(output, "runtime error:");
}

// A line the program writes when it gives up or works around a failure.
bool SaidWhy(const std::string& output) {
    return Contains(output, "*ERROR*") || Contains(output, "*WARNING*") || Contains(output, "failed") ||
           Contains(output, "Failed") || Contains(output, "[message box]");
}

TEST(FaultRuns, EveryCallOnTheWayToTheFirstFramesFailsInTurn) {
    const std::vector<Call> calls = CallsOfACleanRun();
    // The clean run reaches the window, DirectDraw, Direct3D, the textures,
    // the overlay and the mouse.
    std::vector<std::string> names;
    for (const Call& c : calls) names.push_back(c.name);
    for (const char* expected : {"CreateWindowExA", "DirectDrawCreateEx", "IDirect3D7::CreateDevice",
                                 "IDirectDraw7::CreateSurface", "FindResourceA", "IDirect3DDevice7::Load",
                                 "DirectInputCreateA", "IDirect3DDevice7::DrawIndexedPrimitive"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;

    int ended = 0, wentOn = 0;
    for (const Call& call : calls) {
        std::vector<int> nths{1};
        if (call.count > 1) nths.push_back(call.count);
        for (int nth : nths) {
            const std::string which = call.name + ":" + std::to_string(nth);
            e2e::RunResult run = RunWith({{"ZIGGURAT_FAIL_CALL", which}});
            SCOPED_TRACE(which + " of " + std::to_string(call.count) + "\n" + run.output.substr(0, 3000));
            EXPECT_FALSE(run.timedOut);
            EXPECT_FALSE(SanitizerSpoke(run.output));
            if (run.exitCode == kAutoKillExitStatus) {
                ++wentOn;
                EXPECT_TRUE(Contains(run.output, "Gantry AUTOKILL : 3 frames elapsed"));
            } else {
                ++ended;
                EXPECT_EQ(run.exitCode, 0);
                EXPECT_TRUE(SaidWhy(run.output));
                EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n"));
            }
        }
    }
    std::printf("fault runs: %zu calls, %d runs ended the program, %d went on\n", calls.size(), ended, wentOn);
    EXPECT_GT(ended, 0);
}

// Failures whose outcome is fixed call by call: the line the program writes
// and whether it goes on.
struct KnownFault {
    const char* call;
    const char* line;
    bool goesOn;
};

class KnownFaults : public ::testing::TestWithParam<KnownFault> {};

TEST_P(KnownFaults, EndOrGoOnWithTheirLine) {
    const KnownFault& f = GetParam();
    e2e::RunResult run = RunWith({{"ZIGGURAT_FAIL_CALL", f.call}});
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_TRUE(Contains(run.output, f.line)) << run.output;
    EXPECT_EQ(run.exitCode, f.goesOn ? kAutoKillExitStatus : 0) << run.output;
    EXPECT_FALSE(SanitizerSpoke(run.output)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, KnownFaults,
    ::testing::Values(
        KnownFault{"CreateWindowExA", "Gantry *ERROR* : Window could not be created\n", false},
        KnownFault{"DirectDrawEnumerateExA", "Gantry *ERROR* : DirectDrawEnumerateEx() failed.\n", false},
        KnownFault{"IDirectDraw7::EnumDisplayModes", "Gantry *ERROR* : EnumDisplayModes() failed.\n", false},
        KnownFault{"DirectInputCreateA", "Failed to initialise mouse\n", true},
        KnownFault{"IDirectInputA::CreateDevice", "Failed to initialise mouse\n", true}));

}  // namespace

namespace {

// OpenGL failing. With ZIGGURAT_RENDERER=gl the hardware device draws with
// OpenGL; each of its calls that can fail is failed once, at start and at a
// rebuild (the Z buffer switched off and on again from the menu). Each run
// must say so in one line, draw on with the rasterizer, and end through its
// normal shut-down when the script closes it. The capture after the rebuilds
// is the rasterizer's own picture of that frame, pixel for pixel: the same
// frame of a run with ZIGGURAT_RENDERER=software.
const char* const kRebuildScript = "3 menu Buffering/Z Buffer\n5 menu Buffering/Z Buffer\n9 close\n";
const int kCapturedFrame = 8;
const char* const kNewDevice = "IDirect3D7::CreateDevice";

struct GlRun {
    e2e::RunResult run;
    e2e::Picture capture;
};

GlRun RunGl(const std::string& renderer, const std::map<std::string, std::string>& env, const std::string& name) {
    const std::string directory = e2e::TempDir("fault_runs_gl_" + name);
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    e2e::RunOptions options;
    options.args = {"CAPTURE=" + std::to_string(kCapturedFrame), "CAPTURE_DIR=" + directory};
    options.env = env;
    options.env["ZIGGURAT_RENDERER"] = renderer;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "100";
    options.env["ZIGGURAT_SCREEN"] = "640x480x32";
    options.inputScript = kRebuildScript;
    options.timeoutSeconds = 120;
    GlRun result{e2e::RunZiggurat(options), {}};
    result.capture = e2e::ReadBmpFile(directory + "/Screen00.bmp");
    return result;
}

// The pixels that differ from the top-left one: a drawn scene has many.
size_t PixelsUnlikeTheCorner(const e2e::Picture& p) {
    size_t unlike = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) unlike += !(p.At(x, y) == p.At(0, 0));
    return unlike;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Which call of NAME is the first one after the first rebuild of a run whose
// calls are `log` (0 when none is).
int FirstCallAfterARebuild(const std::vector<std::string>& log, const std::string& name) {
    int devices = 0, before = 0;
    for (const std::string& call : log) {
        if (call == kNewDevice) ++devices;
        if (call != name) continue;
        if (devices >= 2) return before + 1;
        ++before;
    }
    return 0;
}

struct GlFault {
    const char* call;
    bool atRebuild;
    const char* line;
};

class GlFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!zg::gl::ContextAvailable(&why)) return;
        rasterizer_ = new GlRun(RunGl("software", {}, "software"));
        const std::string log = e2e::TempDir("fault_runs_gl_calls") + "/calls.txt";
        openGl_ = new GlRun(RunGl("gl", {{"ZIGGURAT_CALL_LOG", log}}, "gl"));
        std::ifstream in(log);
        for (std::string name; std::getline(in, name);) calls_.push_back(name);
    }
    static void TearDownTestSuite() {
        delete rasterizer_;
        delete openGl_;
        rasterizer_ = openGl_ = nullptr;
    }
    void SetUp() override {
        std::string why;
        if (!zg::gl::ContextAvailable(&why)) GTEST_SKIP() << "no OpenGL context: " << why;
    }

    static GlRun* rasterizer_;
    static GlRun* openGl_;
    static std::vector<std::string> calls_;
};

GlRun* GlFaults::rasterizer_ = nullptr;
GlRun* GlFaults::openGl_ = nullptr;
std::vector<std::string> GlFaults::calls_;

TEST_F(GlFaults, EachFailureAtStartOrAtARebuildLeavesTheRasterizerDrawingTheMaze) {
    // The clean runs: both draw the maze, each its own way, and the OpenGL
    // run rebuilds its device twice with OpenGL.
    ASSERT_EQ(rasterizer_->run.exitCode, 0) << rasterizer_->run.output;
    ASSERT_EQ(openGl_->run.exitCode, 0) << openGl_->run.output;
    const e2e::Picture& reference = rasterizer_->capture;
    ASSERT_FALSE(reference.Empty()) << rasterizer_->run.output;
    ASSERT_FALSE(openGl_->capture.Empty()) << openGl_->run.output;
    const size_t pixels = static_cast<size_t>(reference.width) * reference.height;
    EXPECT_GT(PixelsUnlikeTheCorner(reference), pixels / 4);
    EXPECT_GT(e2e::Count(e2e::DifferenceMask(openGl_->capture, reference)), 0u)
        << "OpenGL and the rasterizer draw this frame alike, so the capture cannot tell who drew it";
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), kNewDevice), 3);
    EXPECT_EQ(openGl_->run.output.find("Renderer:"), std::string::npos) << openGl_->run.output;

    const std::string failed = "Renderer: OpenGL failed (";
    const std::string noContext = "Renderer: no OpenGL context (";
    const GlFault faults[] = {
        {"eglCreateContext:1+", false, noContext.c_str()},
        {"eglMakeCurrent", false, failed.c_str()},
        {"glGenVertexArrays", false, failed.c_str()},
        {"glCompileShader", false, failed.c_str()},
        {"glLinkProgram", false, failed.c_str()},
        {"glTexImage2D", false, failed.c_str()},
        {"eglMakeCurrent", true, failed.c_str()},
        {"glGenVertexArrays", true, failed.c_str()},
        {"glCompileShader", true, failed.c_str()},
        {"glLinkProgram", true, failed.c_str()},
        {"glTexImage2D", true, failed.c_str()},
    };
    for (const GlFault& fault : faults) {
        std::string which = fault.call;
        if (fault.atRebuild) {
            const int nth = FirstCallAfterARebuild(calls_, which);
            ASSERT_GT(nth, 0) << which << " is not called at a rebuild";
            which += ":" + std::to_string(nth);
        }
        GlRun faulty = RunGl("gl", {{"ZIGGURAT_FAIL_CALL", which}}, "fault");
        const std::string& output = faulty.run.output;
        SCOPED_TRACE(which + (fault.atRebuild ? " (at the first rebuild)\n" : " (at start)\n") + output.substr(0, 4000));
        EXPECT_FALSE(faulty.run.timedOut);
        EXPECT_EQ(faulty.run.exitCode, 0);
        EXPECT_FALSE(SanitizerSpoke(output));
        EXPECT_EQ(Occurrences(output, "Renderer:"), 1u);
        EXPECT_EQ(Occurrences(output, fault.line), 1u);
        EXPECT_TRUE(Contains(output, "the hardware devices draw with the software rasterizer"));
        EXPECT_TRUE(Contains(output, "Gantry : End of program\n"));
        ASSERT_FALSE(faulty.capture.Empty());
        EXPECT_EQ(e2e::Count(e2e::DifferenceMask(faulty.capture, reference)), 0u);
    }
}

}  // namespace

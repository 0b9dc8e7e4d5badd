// SIGTERM, SIGINT and SIGHUP end the program through its normal shut-down,
// whatever it is doing: loading its textures, rebuilding its surfaces after a
// change, minimised, making the comparison sources, or waiting on a message
// box in a real window. Each run must say which signal came, end with "End
// of program" and exit status 0, and (in the sanitizer build) leave no leak.
// A second SIGINT ends the process at once.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>

#include "program_runner.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool SanitizerSpoke(const std::string& output) {
    return Contains(output, "AddressSanitizer") || Contains(output, "LeakSanitizer") ||
           Contains(output, "runtime error:");
}

e2e::RunOptions Headless(const std::vector<std::string>& args, const std::string& script = "") {
    e2e::RunOptions options;
    options.args = args;
    options.inputScript = script;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "10";
    options.env["ZIGGURAT_MSGBOX"] = "ok";
    options.timeoutSeconds = 180;
    return options;
}

// How often a clean run of these options makes the given platform call.
int CallsOfACleanRun(e2e::RunOptions options, const std::string& call) {
    const std::string log = e2e::TempDir("signal_calls") + "/calls.txt";
    options.env["ZIGGURAT_CALL_LOG"] = log;
    e2e::RunZiggurat(options);
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line == call;
    return count;
}

void ExpectNormalEnd(const e2e::RunResult& run, const std::string& signalName) {
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.killedBy, 0) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "ziggurat: " + signalName + " received, ending the program\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n")) << run.output;
    EXPECT_FALSE(Contains(run.output, "AUTOKILL")) << run.output;
    EXPECT_FALSE(SanitizerSpoke(run.output)) << run.output;
}

// A signal sent by the process to itself as a chosen platform call of a
// phase begins: the N-th texture load of the run, or the N-th frame's scene.
TEST(EndSignals, EachPhaseEndsThroughTheShutDown) {
    const std::string load = "IDirect3DDevice7::Load";
    e2e::RunOptions startUp = Headless({"AUTOKILL"});
    e2e::RunOptions rebuild = Headless({"AUTOKILL"}, "5 menu Buffering/Z Buffer\n");
    // Without waiting for them, the sources are made while the frames go on.
    e2e::RunOptions sources = Headless({"AUTOKILL", "COMPARE"}, "2 keydown D\n3 keyup D\n");
    // The loads of the start-up come first; a rebuild loads every texture
    // again after them.
    const int startUpLoads = CallsOfACleanRun(startUp, load);
    ASSERT_GT(startUpLoads, 10);
    const struct {
        const char* phase;
        e2e::RunOptions options;
        std::string call;
        const char* word;
        const char* name;
    } cases[] = {
        {"loading textures", startUp, load + ":5", "TERM", "SIGTERM"},
        {"loading textures", startUp, load + ":5", "INT", "SIGINT"},
        {"loading textures", startUp, load + ":5", "HUP", "SIGHUP"},
        {"rebuilding after the Z buffer's change", rebuild, load + ":" + std::to_string(startUpLoads + 5), "INT",
         "SIGINT"},
        {"making the comparison sources", sources, "IDirect3DDevice7::BeginScene:6", "TERM", "SIGTERM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phase) + ", " + c.name);
        e2e::RunOptions options = c.options;
        options.env["ZIGGURAT_SIGNAL_CALL"] = c.call;
        options.env["ZIGGURAT_SIGNAL"] = c.word;
        ExpectNormalEnd(e2e::RunZiggurat(options), c.name);
    }
}

TEST(EndSignals, ASecondInterruptEndsTheProcessAtOnce) {
    e2e::RunOptions options = Headless({"AUTOKILL"});
    options.env["ZIGGURAT_SIGNAL_CALL"] = "IDirect3DDevice7::Load:5";
    options.env["ZIGGURAT_SIGNAL"] = "INT,INT";
    e2e::RunResult run = e2e::RunZiggurat(options);
    EXPECT_EQ(run.killedBy, SIGINT) << run.output;
    EXPECT_FALSE(Contains(run.output, "Gantry : End of program")) << run.output;
}

// Minimised the program draws nothing and its AUTOKILL frame never comes; a
// signal from outside ends it.
TEST(EndSignals, ASignalFromOutsideEndsAMinimisedProgram) {
    e2e::RunOptions options = Headless({"AUTOKILL"}, "5 minimize\n");
    options.signals = {{SIGTERM, "textures loaded", false, 1500}};
    options.timeoutSeconds = 60;
    ExpectNormalEnd(e2e::RunZiggurat(options), "SIGTERM");
}

// With ZIGGURAT_COMPARE_WAIT each frame waits for the sources it shows (tens
// of seconds on a busy machine): the signal ends the wait.
TEST(EndSignals, ASignalFromOutsideEndsTheWaitForTheSources) {
    e2e::RunOptions options = Headless({"AUTOKILL", "COMPARE"}, "2 keydown D\n3 keyup D\n");
    options.env["ZIGGURAT_COMPARE_WAIT"] = "1";
    options.signals = {{SIGHUP, "textures loaded", false, 1000}};
    options.timeoutSeconds = 120;
    ExpectNormalEnd(e2e::RunZiggurat(options), "SIGHUP");
}

// In a real window a box waits for a click: the signal closes it, and the
// program then ends as it would have.
TEST(EndSignals, ASignalClosesAWaitingBoxInTheWindow) {
    if (!e2e::HaveCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    e2e::RunOptions options = Headless({"AUTOKILL"});
    options.underXvfb = true;
    options.env["ZIGGURAT_MSGBOX"] = "";  // a real box, answered by nobody
    options.env["ZIGGURAT_RENDERER"] = "software";
    // A frame that cannot be shown gives "Rendering has failed" and waits for OK.
    options.env["ZIGGURAT_FAIL_CALL"] = "IDirectDrawSurface7::Blt:25";
    options.signals = {{SIGTERM, "GtyRender() has failed! Aborting program", true, 300}};
    options.timeoutSeconds = 90;
    e2e::RunResult run = e2e::RunZiggurat(options);
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "GtyRender() has failed")) << run.output;
    EXPECT_TRUE(Contains(run.output, "ziggurat: SIGTERM received, ending the program\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n")) << run.output;
}

}  // namespace

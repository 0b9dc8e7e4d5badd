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
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program_runner.h"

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

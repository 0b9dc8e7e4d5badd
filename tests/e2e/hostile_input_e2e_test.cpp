// The program run as a hostile user would run it: scripts that minimise or
// deactivate it and come back later, sizes past what a window holds, numbers
// that do not fit, an overlong command line. Each run ends as it should.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"

namespace {

const int kAutoKillExitStatus = 555 & 0xFF;

e2e::RunResult RunWith(const std::vector<std::string>& args, const std::string& input) {
    e2e::RunOptions options;
    options.args = args;
    options.inputScript = input;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "10";
    options.env["ZIGGURAT_MSGBOX"] = "ok";
    options.timeoutSeconds = 60;
    return e2e::RunZiggurat(options);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Pause {
    const char* script;
};

class PausedByTheScript : public ::testing::TestWithParam<Pause> {};

// While minimised or inactive no frame is rendered, yet the script's frame
// count moves on, so the later event comes due and AUTOKILL ends the run.
// The frames rendered are the ones before the pause and after it: AUTOKILL
// counts rendered frames only.
TEST_P(PausedByTheScript, TheLaterEventComesDueAndAutoKillEndsTheRun) {
    e2e::RunResult run = RunWith({"AUTOKILL_TIME=10"}, GetParam().script);
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry AUTOKILL : 11 frames elapsed, quitting application\n")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Scripts, PausedByTheScript,
                         ::testing::Values(Pause{"2 minimize\n3 restore\n"}, Pause{"2 deactivate\n4 activate\n"},
                                           Pause{"1 minimize\n1 deactivate\n50 restore\n60 activate\n"}));

TEST(HostileInput, AResizePastWhatAWindowHoldsRunsOn) {
    e2e::RunResult run = RunWith({"AUTOKILL_TIME=5"}, "2 resize 2147483647 1\n3 mousemove 2147483647 0\n4 mousemove 2147483647 0\n");
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
}

TEST(HostileInput, AScriptNumberPastThirtyTwoBitsStopsTheStartWithItsLine) {
    e2e::RunResult run = RunWith({"AUTOKILL_TIME=5"}, "# B at a frame that does not fit\n4294967298 keydown B\n");
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_NE(run.exitCode, kAutoKillExitStatus) << run.output;
    EXPECT_TRUE(Contains(run.output, "line 2: bad frame number \"4294967298\"")) << run.output;
}

TEST(HostileInput, AnOverlongCommandLineLosesTheWordCutInTwo) {
    // 283 letters, a blank and AUTOKILL_TIME=30 make 300 characters: one too
    // many, so AUTOKILL_TIME=30 is dropped instead of read as AUTOKILL_TIME=3.
    e2e::RunResult run = RunWith({std::string(283, 'Q'), "AUTOKILL_TIME=30"}, "40 close\n");
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Command line longer than 299 characters")) << run.output;
    EXPECT_FALSE(Contains(run.output, "AUTOKILL")) << run.output;
}

}  // namespace

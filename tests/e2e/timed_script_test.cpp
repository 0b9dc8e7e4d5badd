// Scripts that go on while nothing is drawn: "@MS" events come due on the
// virtual clock, which runs on while the program is minimised, paused or in
// the background, so a headless run in those states reaches its later events
// and its AUTOKILL frame. Frame-numbered events keep their meaning.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

e2e::RunResult RunScript(const std::string& script, const std::string& answers) {
    e2e::RunOptions options;
    options.args = {"AUTOKILL"};
    options.inputScript = script;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "10";
    options.env["ZIGGURAT_MSGBOX"] = answers;
    options.timeoutSeconds = 60;
    return e2e::RunZiggurat(options);
}

TEST(TimedScript, TimedEventsComeDueWhileNothingIsDrawn) {
    const struct {
        const char* what;
        std::string script;
        std::string answers;
        std::string seen;  // a line the state's later event gives
    } cases[] = {
        // Cancel on the depth box of an 8-bit desktop leaves the program
        // paused; the later change back to 32 bits resumes it.
        {"paused after the depth box", "5 displaychange 640 480 8\n@3000 displaychange 640 480 32\n", "cancel",
         "This color depth (8 bpp) is not supported"},
        {"minimised", "5 minimize\n@2500 restore\n", "ok", ""},
        {"in the background", "5 deactivate\n@2500 activate\n", "ok", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::RunResult run = RunScript(c.script, c.answers);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 555 & 0xFF) << run.output;
        EXPECT_TRUE(Contains(run.output, "Gantry AUTOKILL : 21 frames elapsed, quitting application\n")) << run.output;
        EXPECT_TRUE(Contains(run.output, c.seen)) << run.output;
    }
}

TEST(TimedScript, ABadTimeIsRefusedWithItsLine) {
    e2e::RunResult run = RunScript("@soon restore\n", "ok");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "line 1: bad time \"@soon\" (@ and milliseconds)")) << run.output;
}

}  // namespace

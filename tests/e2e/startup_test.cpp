// The whole program, started as a user would: headless, and in a real SDL
// window under Xvfb.
#include <gtest/gtest.h>

#include "program_runner.h"

namespace {

TEST(Startup, HeadlessRunEndsWithExitCodeZeroWhenTheWindowIsClosed) {
    e2e::RunOptions options;
    options.inputScript = "0 close\n";
    e2e::RunResult run = e2e::RunZiggurat(options);
    // A run that timed out did not end by itself, so its exit code would say nothing about the
    // close; the test stops here first.
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Gantry : End of program\n"), std::string::npos) << run.output;
}

TEST(Startup, SdlWindowUnderXvfbEndsWithExitCodeZeroWhenClosed) {
    if (!e2e::HaveCommand("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (scripts/install-deps.sh installs it)";
    e2e::RunOptions options;
    options.underXvfb = true;
    options.inputScript = "0 close\n";
    e2e::RunResult run = e2e::RunZiggurat(options);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // A headless run would also end with 0 and the same last line, so only the absence of this
    // message shows that the SDL window was really used.
    EXPECT_EQ(run.output.find("running headless"), std::string::npos) << "fell back to headless:\n" << run.output;
    EXPECT_NE(run.output.find("Gantry : End of program\n"), std::string::npos) << run.output;
}

TEST(Startup, MalformedInputScriptIsReportedWithItsLineAndTheProgramDoesNotStart) {
    e2e::RunOptions options;
    options.inputScript = "0 keydown VK_UP\n1 explode\n";
    e2e::RunResult run = e2e::RunZiggurat(options);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("line 2"), std::string::npos) << run.output;
    // The shell's own messages begin with this word, so its absence shows the script was refused
    // before the shell wrote anything.
    EXPECT_EQ(run.output.find("Gantry"), std::string::npos) << "the shell must not have started:\n" << run.output;
}

}  // namespace

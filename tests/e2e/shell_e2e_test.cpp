// The shell's start-up and end as a user sees them: the real program run
// headless as a child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "program_runner.h"

namespace {

// Runs the program once and hands back its output and exit code for the caller to check. The fixed
// 10 ms clock step and the ready "ok" for message boxes keep a run from depending on real time or
// on someone answering. An empty `screen` leaves ZIGGURAT_SCREEN unset here, and an empty
// `captureDirectory` adds no argument; otherwise CAPTURE_DIR goes after the caller's own
// arguments.
e2e::RunResult RunShell(const std::string& screen, const std::vector<std::string>& args, const std::string& input,
                   const std::string& captureDirectory = "") {
    e2e::RunOptions options;
    options.args = args;
    options.inputScript = input;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "10";
    options.env["ZIGGURAT_MSGBOX"] = "ok";
    if (!screen.empty()) options.env["ZIGGURAT_SCREEN"] = screen;
    if (!captureDirectory.empty()) options.args.push_back("CAPTURE_DIR=" + captureDirectory);
    return e2e::RunZiggurat(options);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Exit codes are 8 bits wide on this system: AUTOKILL's 555 arrives as 43.
const int kAutoKillExitStatus = 555 & 0xFF;

TEST(ShellEndToEnd, AFifteenBitDesktopEndsTheProgramAtStart) {
    // The last number of the screen text is the colour depth: 15 is just below the 16 the message
    // asks for. The refusal still counts as an ordinary end, so the exit code is 0 and only the
    // output tells the two apart.
    e2e::RunResult run = RunShell("1024x768x15", {}, "0 close\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Gantry *ERROR* : Color depth is lower than 16 bpp.\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Can not run program with a color depth of 15\nColor depth must be at least 16 bpp"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n"));
}

TEST(ShellEndToEnd, TheCloseBoxEndsTheProgramWithExitCodeZero) {
    // AUTOKILL is on as well, so the exit code shows which of the two ended the run: 0 for the
    // close at frame 0, 43 for AUTOKILL.
    e2e::RunResult run = RunShell("799x600x32", {"-AUTOKILL", "RGBTEXTURES"}, "0 close\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Using RGB textures\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n")) << run.output;
}

TEST(ShellEndToEnd, AMissingSecondaryDriverEndsTheProgram) {
    e2e::RunResult run = RunShell("", {"-SECONDARY"}, "0 close\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Gantry *ERROR* : No secondary device exists so it can't be forced On!\n"))
        << run.output;
}

TEST(ShellEndToEnd, AutoKillEndsAfter21Frames) {
    // With an empty input script nothing closes the window, so AUTOKILL alone can end this run.
    e2e::RunResult run = RunShell("", {"AUTOKILL"}, "");
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus);
    EXPECT_TRUE(Contains(run.output, "Gantry AUTOKILL : 21 frames elapsed, quitting application\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n"));
}

TEST(ShellEndToEnd, AutoKillTimeZeroEndsAfterOneFrame) {
    // The frame count reported is one more than the time given: 0 gives 1 here, and 30 gives 31 in
    // the full-screen test below.
    e2e::RunResult run = RunShell("", {"AUTOKILL_TIME=0"}, "");
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus);
    EXPECT_TRUE(Contains(run.output, "Gantry AUTOKILL : 1 frames elapsed, quitting application\n")) << run.output;
}

TEST(ShellEndToEnd, FullScreenSurvivesLosingAndRegainingTheForeground) {
    for (const char* buffering : {"BUFFER=1", "BUFFER=2", "BUFFER=3"}) {
        // Both events fall on frame 5, so the foreground is lost and regained between the same two
        // frames. Reaching 31 frames shows that drawing went on afterwards.
        e2e::RunResult run = RunShell("", {"FULLSCREEN", buffering, "AUTOKILL_TIME=30"}, "5 deactivate\n5 activate\n");
        EXPECT_EQ(run.exitCode, kAutoKillExitStatus) << buffering << "\n" << run.output;
        EXPECT_TRUE(Contains(run.output, "Gantry AUTOKILL : 31 frames elapsed, quitting application\n"))
            << buffering << "\n" << run.output;
        EXPECT_FALSE(Contains(run.output, "has failed")) << buffering << "\n" << run.output;
    }
}

TEST(ShellEndToEnd, CaptureWritesABmpOtherToolsRead) {
    // No "-" in the directory: the command line splits words at it.
    std::string directory = e2e::TempDir("capture");
    e2e::RunResult run = RunShell("1024x768x16", {"AUTOKILL_TIME=2", "CAPTURE=0"}, "", directory);
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus);
    EXPECT_TRUE(Contains(run.output, "Gantry : Saving " + directory + "/Screen00.bmp\n")) << run.output;
    std::string identify = directory + "/identify.txt";
    // std::system returns only a status, so the tool's answer goes through a file. The paths stand
    // unquoted in the command, so the directory name must hold no spaces or shell characters.
    int status = std::system(("identify -format '%m %w %h' " + directory + "/Screen00.bmp > " + identify).c_str());
    std::stringstream text;
    text << std::ifstream(identify).rdbuf();
    // Checked before the text, so that a missing or failing identify stops the test here instead
    // of showing up as a wrong picture format.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(text.str(), "BMP3 640 480");  // the 40-byte information header
}

}  // namespace

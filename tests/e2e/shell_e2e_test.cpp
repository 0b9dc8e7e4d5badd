// The shell's start-up and end as a user sees them: the real program run
// headless as a child process.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard error: diagnostic lines and message boxes
};

// Runs build/ziggurat headless with the given environment assignments and
// arguments; input is a scripted-input text (empty for none).
ProgramRun RunProgram(const std::string& environment, const std::string& arguments, const std::string& input,
                      std::string* keepDirectory = nullptr) {
    char directory[] = "/tmp/zg_shell_e2e_XXXXXX";
    if (!mkdtemp(directory)) return {};
    std::string dir = directory;
    std::string script = dir + "/input.txt";
    std::ofstream(script) << input;
    std::string errors = dir + "/stderr.txt";
    std::string command = "cd " + dir + " && env -u DISPLAY -u WAYLAND_DISPLAY ZIGGURAT_BACKEND=headless " +
                          "ZIGGURAT_CLOCK_STEP_MS=10 ZIGGURAT_MSGBOX=ok " +
                          (input.empty() ? std::string() : "ZIGGURAT_INPUT=" + script + " ") + environment + " " +
                          ZIGGURAT_BINARY_DIR "/ziggurat " + arguments + " 2> " + errors + " > /dev/null";
    int status = std::system(command.c_str());
    ProgramRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::stringstream text;
    text << std::ifstream(errors).rdbuf();
    run.output = text.str();
    if (keepDirectory)
        *keepDirectory = dir;
    else
        std::system(("rm -rf " + dir).c_str());
    return run;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ShellEndToEnd, AFifteenBitDesktopEndsTheProgramAtStart) {
    ProgramRun run = RunProgram("ZIGGURAT_SCREEN=1024x768x15", "", "0 close\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Gantry *ERROR* : Color depth is lower than 16 bpp.\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Can not run program with a color depth of 15\nColor depth must be at least 16 bpp"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n"));
}

TEST(ShellEndToEnd, TheCloseBoxEndsTheProgramWithExitCodeZero) {
    ProgramRun run = RunProgram("ZIGGURAT_SCREEN=799x600x32", "-AUTOKILL RGBTEXTURES", "0 close\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Using RGB textures\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n")) << run.output;
}

TEST(ShellEndToEnd, AMissingSecondaryDriverEndsTheProgram) {
    ProgramRun run = RunProgram("", "-SECONDARY", "0 close\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "Gantry *ERROR* : No secondary device exists so it can't be forced On!\n"))
        << run.output;
}

// Exit codes are 8 bits wide on this system: AUTOKILL's 555 arrives as 43.
const int kAutoKillExitStatus = 555 & 0xFF;

TEST(ShellEndToEnd, AutoKillEndsAfter21Frames) {
    ProgramRun run = RunProgram("", "AUTOKILL", "");
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus);
    EXPECT_TRUE(Contains(run.output, "Gantry AUTOKILL : 21 frames elapsed, quitting application\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n"));
}

TEST(ShellEndToEnd, AutoKillTimeZeroEndsAfterOneFrame) {
    ProgramRun run = RunProgram("", "AUTOKILL_TIME=0", "");
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus);
    EXPECT_TRUE(Contains(run.output, "Gantry AUTOKILL : 1 frames elapsed, quitting application\n")) << run.output;
}

TEST(ShellEndToEnd, CaptureWritesABmpOtherToolsRead) {
    std::string directory;
    ProgramRun run = RunProgram("ZIGGURAT_SCREEN=1024x768x16", "AUTOKILL_TIME=2 CAPTURE=0", "", &directory);
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus);
    EXPECT_TRUE(Contains(run.output, "Gantry : Saving Screen00.bmp\n")) << run.output;
    std::string identify = directory + "/identify.txt";
    int status = std::system(("identify -format '%m %w %h' " + directory + "/Screen00.bmp > " + identify).c_str());
    std::stringstream text;
    text << std::ifstream(identify).rdbuf();
    std::system(("rm -rf " + directory).c_str());
    ASSERT_EQ(status, 0);
    EXPECT_EQ(text.str(), "BMP3 640 480");  // the 40-byte information header
}

}  // namespace

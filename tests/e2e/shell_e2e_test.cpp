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
ProgramRun RunProgram(const std::string& environment, const std::string& arguments, const std::string& input) {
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

}  // namespace

// A screen capture taken while the program is in the background leaves it
// paused: in full screen it must not start rendering to surfaces it cannot
// restore. (Its surfaces are lost then, so the capture itself fails with a
// warning and writes nothing.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "program_runner.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

TEST(CapturePause, ACaptureInTheBackgroundKeepsTheProgramPaused) {
    const std::string directory = e2e::TempDir("capture_pause");
    e2e::RunOptions options;
    options.args = {"FULLSCREEN", "AUTOKILL", "CAPTURE_DIR=" + directory};
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "10";
    options.env["ZIGGURAT_MSGBOX"] = "ok";
    options.inputScript = "5 deactivate\n7 keydown VK_F12\n8 keyup VK_F12\n12 activate\n";
    e2e::RunResult run = e2e::RunZiggurat(options);
    EXPECT_FALSE(Contains(run.output, "Rendering has failed")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : Screen capture occuring\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry *WARNING* : Lock() failed in GtyScreenCapture().\n")) << run.output;
    EXPECT_FALSE(FileExists(directory + "/Screen00.bmp"));
    // Back in front, the run goes on to its AUTOKILL frame.
    EXPECT_EQ(run.exitCode, 555 & 0xFF) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n")) << run.output;
}

}  // namespace

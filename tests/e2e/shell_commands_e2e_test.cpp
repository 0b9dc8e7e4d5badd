// The shell's commands as a user gives them to the real program, headless:
// keys, menu picks by path, commands by number, desktop changes, and the
// answers to the boxes from ZIGGURAT_MSGBOX.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

e2e::RunResult RunDemo(const std::string& screen, const std::vector<std::string>& args, const std::string& input,
                       const std::map<std::string, std::string>& env = {}) {
    e2e::RunOptions options;
    options.args = args;
    options.args.push_back("RGBTEXTURES");  // smaller textures: quicker set-ups
    options.inputScript = input;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "10";
    options.env["ZIGGURAT_MSGBOX"] = "ok";
    options.env["ZIGGURAT_SCREEN"] = screen;
    for (const auto& [key, value] : env) options.env[key] = value;
    return e2e::RunZiggurat(options);
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kSetUp = "** Gantry Initialising D3D **\n";

TEST(ShellCommandsEndToEnd, EscapeEndsTheProgramWithExitCodeZero) {
    e2e::RunResult run = RunDemo("1024x768x32", {}, "4 keydown VK_ESCAPE\n4 keyup VK_ESCAPE\n200 close\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : End of program\n")) << run.output;
    EXPECT_EQ(Count(run.output, kSetUp), 1);
}

TEST(ShellCommandsEndToEnd, F12WritesACaptureIntoTheCaptureDirectory) {
    std::string directory = e2e::TempDir("f12");  // no "-" in it: the command line splits words there
    e2e::RunResult run =
        RunDemo("1024x768x32", {"CAPTURE_DIR=" + directory}, "3 keydown VK_F12\n3 keyup VK_F12\n6 close\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Gantry : Screen capture occuring\n"), 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : Saving " + directory + "/Screen00.bmp\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Gantry : Screen capture successful\n"));
    ASSERT_TRUE(std::filesystem::exists(directory + "/Screen00.bmp"));
    // 640 x 480 at 3 bytes a pixel, rows without padding, 54 bytes of headers.
    EXPECT_EQ(std::filesystem::file_size(directory + "/Screen00.bmp"), 54u + 640u * 480u * 3u);
    EXPECT_FALSE(std::filesystem::exists(directory + "/Screen01.bmp"));
    std::filesystem::remove_all(directory);
}

TEST(ShellCommandsEndToEnd, AMenuPickByPathRebuilds) {
    // The demo starts with the Z buffer on; the Buffering menu's item turns it off.
    e2e::RunResult run = RunDemo("1024x768x32", {}, "3 menu Buffering/Z Buffer\n6 keydown VK_TAB\n6 keyup VK_TAB\n8 close\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, kSetUp), 2) << run.output;
    EXPECT_FALSE(Contains(run.output, "[input script]")) << run.output;
    // The mode line after it has no Z.
    EXPECT_TRUE(Contains(run.output, "640x480x32" "  " " " "  " "" "   ")) << run.output;
}

struct BadPathCase {
    const char* name;
    const char* path;
};

class MenuPathsThatPickNothing : public ::testing::TestWithParam<BadPathCase> {};

TEST_P(MenuPathsThatPickNothing, AreReportedWithTheirFrameAndChangeNothing) {
    std::string path = GetParam().path;
    e2e::RunResult run = RunDemo("1024x768x32", {}, "3 menu " + path + "\n6 close\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "[input script] frame 3: menu " + path + ": ")) << run.output;
    EXPECT_EQ(Count(run.output, kSetUp), 1) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MenuPathsThatPickNothing,
    ::testing::Values(BadPathCase{"Unknown", "Nowhere/Nothing"},
                      // In a window the buffering items are greyed.
                      BadPathCase{"Greyed", "Buffering/Single Buffer"},
                      // A popup is not an item.
                      BadPathCase{"Popup", "Modes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellCommandsEndToEnd, ACommandByNumberIsAMenuPick) {
    // 19804 writes the mode line; 39823 turns the clear on without a rebuild.
    e2e::RunResult run = RunDemo("1024x768x16", {}, "3 command 19804\n4 command 39823\n6 close\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "640x480x16" "  " "Z" "  " "" "   " "0 fps\n"), 1) << run.output;
    EXPECT_EQ(Count(run.output, kSetUp), 1);
}

TEST(ShellCommandsEndToEnd, ADesktopChangeRebuilds) {
    e2e::RunResult run = RunDemo("1024x768x32", {}, "3 displaychange 800 600 32\n6 close\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Gantry : GDI Resolution has changed, recreating D3D\n"), 1) << run.output;
    EXPECT_EQ(Count(run.output, kSetUp), 2);
}

// Two picks of the secondary driver from a window, each box answered from
// the list in turn; the last answer repeats. Once on the secondary driver the
// second pick is of the selected driver and asks nothing.
struct AnswerListCase {
    const char* name;
    const char* answers;
    std::vector<std::string> boxes;  // the answers the boxes got, in order
    int setUps;
};

class AnswerLists : public ::testing::TestWithParam<AnswerListCase> {};

TEST_P(AnswerLists, AnswerTheBoxesInTurn) {
    const AnswerListCase& c = GetParam();
    e2e::RunResult run = RunDemo("1024x768x32", {}, "3 command 29811\n6 command 29811\n9 close\n",
                                 {{"ZIGGURAT_SECONDARY", "1"}, {"ZIGGURAT_MSGBOX", c.answers}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string box = "This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n -> ";
    std::vector<std::string> answered;
    for (size_t at = run.output.find(box); at != std::string::npos; at = run.output.find(box, at + box.size()))
        answered.push_back(run.output.substr(at + box.size(), run.output.find('\n', at + box.size()) - at - box.size()));
    EXPECT_EQ(answered, c.boxes) << run.output;
    EXPECT_EQ(Count(run.output, kSetUp), c.setUps) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Lists, AnswerLists,
                         ::testing::Values(AnswerListCase{"CancelThenOk", "cancel,ok", {"Cancel", "OK"}, 2},
                                           AnswerListCase{"OkFirst", "ok,cancel", {"OK"}, 2},
                                           AnswerListCase{"LastRepeats", "cancel", {"Cancel", "Cancel"}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The program's window as a desktop user meets it: under a window manager
// (openbox on Xvfb) and without one, driven through X as a user drives it
// (xdotool, wmctrl; tests/e2e/window_session.sh). What X says of the window
// (WM_STATE, _NET_WM_STATE, its geometry) and what the window showed
// (ZIGGURAT_WINDOW_SHOT) are checked against the sizes the shell allows and
// against the pictures of the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/e2e/bmp_picture.h"
#include "tests/e2e/program_runner.h"

namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
// The shell's largest window client area on a screen at least that large.
constexpr int kLargestClientWidth = 1024, kLargestClientHeight = 768;
// The program's window at start: the default client height.
constexpr int kStartClientHeight = 480;

struct Session {
    std::map<std::string, std::string> facts;
    std::string directory;
    std::string output;  // the session's and the program's output

    int Number(const std::string& key) const {
        auto it = facts.find(key);
        return it == facts.end() || it->second.empty() ? -1 : std::stoi(it->second);
    }
    std::string Text(const std::string& key) const {
        auto it = facts.find(key);
        return it == facts.end() ? std::string() : it->second;
    }
    e2e::Picture Shot(const std::string& name) const { return e2e::ReadBmpFile(directory + "/" + name + ".bmp"); }
};

// Runs one scenario of the session script on a 1280 x 1024 X server.
Session RunSession(const std::string& scenario, std::map<std::string, std::string> env = {},
                   const std::string& inputScript = "") {
    Session session;
    session.directory = e2e::TempDir("window_manager_" + scenario);
    e2e::RunOptions options;
    options.underXvfb = true;
    options.xvfbServerArgs =
        "-screen 0 " + std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    options.timeoutSeconds = 180;
    options.env = std::move(env);
    // The real clock: the session waits for what a user would wait for.
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "";
    options.env["ZIGGURAT_WINDOW_SHOT"] = session.directory + "/shot.bmp";
    options.inputScript = inputScript;
    options.args = {ZIGGURAT_SOURCE_DIR "/tests/e2e/window_session.sh", scenario, e2e::BinaryDir() + "/ziggurat",
                    session.directory};
    e2e::RunResult run = e2e::RunProgram("bash", options);
    EXPECT_FALSE(run.timedOut);
    std::ifstream facts(session.directory + "/facts");
    for (std::string line; std::getline(facts, line);) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) session.facts[line.substr(0, equals)] = line.substr(equals + 1);
    }
    std::ifstream log(session.directory + "/program.log");
    session.output = run.output + "\n--- program ---\n" +
                     std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    EXPECT_EQ(session.Text("error"), "") << session.output;
    EXPECT_EQ(session.Number("exit"), 0) << session.output;
    return session;
}

// The share of a picture's pixels in a rectangle that pass a test.
template <typename Test>
double Share(const e2e::Picture& picture, int left, int top, int right, int bottom, Test test) {
    size_t passed = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++all) passed += picture.Inside(x, y) && test(picture.At(x, y));
    return all ? static_cast<double>(passed) / static_cast<double>(all) : 0.0;
}

bool Lit(const e2e::Rgb& c) { return c.r > 24 || c.g > 24 || c.b > 24; }
bool Light(const e2e::Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; }

// The File menu's popup below its title at the window's top-left (its two
// items on the menus' light face).
bool FileMenuShown(const e2e::Picture& picture, int barTop) {
    return Share(picture, 4, barTop + 24, 150, barTop + 64, Light) > 0.6;
}

class WindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xvfb-run", "openbox", "xdotool", "wmctrl", "xprop", "xwininfo"})
            if (!e2e::HaveCommand(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    }
};

// Maximise resizes the window to the largest size the shell allows (its
// size hints), the frame fills it, and the drawn menu titles take clicks;
// through either way of presenting.
TEST_F(WindowManager, MaximiseGivesTheLargestAllowedWindowFilledByTheFrame) {
    for (const char* present : {"surface", "gl"}) {
        SCOPED_TRACE(std::string("present ") + present);
        Session s = RunSession("maximise", {{"ZIGGURAT_PRESENT", present}});
        int row = s.Number("before_height") - kStartClientHeight;  // the menu row
        ASSERT_GT(row, 0) << s.output;
        EXPECT_NE(s.Text("net_state").find("MAXIMIZED"), std::string::npos) << s.output;
        EXPECT_EQ(s.Number("maximised_width"), kLargestClientWidth) << s.output;
        EXPECT_EQ(s.Number("maximised_height"), kLargestClientHeight + row) << s.output;
        e2e::Picture shot = s.Shot("maximised");
        ASSERT_EQ(shot.width, s.Number("maximised_width")) << s.output;
        ASSERT_EQ(shot.height, s.Number("maximised_height")) << s.output;
        // The menu row on top; the frame reaches the right and bottom edges.
        EXPECT_GT(Share(shot, 0, 0, shot.width, row, Light), 0.5);
        EXPECT_GT(Share(shot, shot.width - 64, row, shot.width, shot.height, Lit), 0.5);
        EXPECT_GT(Share(shot, 0, shot.height - 32, shot.width, shot.height, Lit), 0.5);
        EXPECT_FALSE(FileMenuShown(shot, 0));
        EXPECT_TRUE(FileMenuShown(s.Shot("menu_open"), 0));
    }
}

// A resize asked beyond the limits stops at the largest allowed size.
TEST_F(WindowManager, AResizeBeyondTheLimitsStopsAtThem) {
    Session s = RunSession("drag");
    EXPECT_EQ(s.Number("dragged_width"), kLargestClientWidth) << s.output;
    e2e::Picture shot = s.Shot("dragged");
    EXPECT_EQ(shot.width, kLargestClientWidth);
    EXPECT_EQ(shot.height, s.Number("dragged_height"));
}

// A mode picked from the Modes menu whose box must be answered first ends in
// full screen, shown (not iconic) and drawing.
TEST_F(WindowManager, AModeConfirmedInItsBoxEndsShownInFullScreen) {
    Session s = RunSession("mode_box", {{"ZIGGURAT_MSGBOX", ""}}, "20 menu Modes/1280x1024x16\n");
    EXPECT_EQ(s.Text("box"), "shown") << s.output;
    EXPECT_EQ(s.Text("after_state"), "Normal") << s.output;
    EXPECT_NE(s.Text("after_net_state").find("FULLSCREEN"), std::string::npos) << s.output;
    EXPECT_EQ(s.Number("after_width"), kScreenWidth);
    EXPECT_EQ(s.Number("after_height"), kScreenHeight);
    e2e::Picture shot = s.Shot("after");
    EXPECT_EQ(shot.width, kScreenWidth);
    EXPECT_GT(Share(shot, 0, 0, shot.width, shot.height, Lit), 0.5);
}

// In full screen a click on the top row of the screen opens the menu bar.
TEST_F(WindowManager, InFullScreenAClickOnTheTopRowOpensTheMenus) {
    Session s = RunSession("fullscreen_click");
    EXPECT_EQ(s.Number("fullscreen_width"), kScreenWidth) << s.output;
    EXPECT_FALSE(FileMenuShown(s.Shot("fullscreen"), 0));
    EXPECT_TRUE(FileMenuShown(s.Shot("top_click"), 0));
}

// Without a window manager, full screen covers the screen and goes on
// drawing; the way back gives the window its size again.
TEST_F(WindowManager, WithoutAWindowManagerFullScreenCoversTheScreen) {
    Session s = RunSession("fullscreen_bare");
    EXPECT_EQ(s.Number("fullscreen_x"), 0) << s.output;
    EXPECT_EQ(s.Number("fullscreen_y"), 0) << s.output;
    EXPECT_EQ(s.Number("fullscreen_width"), kScreenWidth) << s.output;
    EXPECT_EQ(s.Number("fullscreen_height"), kScreenHeight) << s.output;
    e2e::Picture shot = s.Shot("fullscreen");
    EXPECT_EQ(shot.width, kScreenWidth);
    EXPECT_GT(Share(shot, 0, 0, shot.width, shot.height, Lit), 0.5);
    EXPECT_EQ(s.Number("back_width"), s.Number("window_width"));
    EXPECT_EQ(s.Number("back_height"), s.Number("window_height"));
}

// Minimised, the program waits for events: below 2 % of a core, and a frame
// is shown again soon after the restore; in the background (paused) too.
TEST_F(WindowManager, AMinimisedProgramRests) {
    Session s = RunSession("minimised_idle");
    EXPECT_EQ(s.Text("minimised_state"), "Iconic") << s.output;
    double seconds = s.Number("idle_ms") / 1000.0;
    double busy = s.Number("idle_ticks") / static_cast<double>(s.Number("ticks_per_second"));
    ASSERT_GT(seconds, 1.0) << s.output;
    EXPECT_LT(busy / seconds, 0.02) << "processor time while minimised: " << busy << " s in " << seconds << " s";
    EXPECT_EQ(s.Text("restored_state"), "Normal") << s.output;
    int restored = s.Number("restored_frame_ms");
    EXPECT_GE(restored, 0) << s.output;
    EXPECT_LT(restored, 3000) << s.output;
    // In the background (paused) as well.
    EXPECT_EQ(s.Text("background_active"), "other") << s.output;
    seconds = s.Number("background_ms") / 1000.0;
    busy = s.Number("background_ticks") / static_cast<double>(s.Number("ticks_per_second"));
    ASSERT_GT(seconds, 1.0) << s.output;
    EXPECT_LT(busy / seconds, 0.02) << "processor time in the background: " << busy << " s in " << seconds << " s";
}

// Mouse look reads the mouse's own motion: moves that leave the window and
// come back leave the view as it was, and motion while the pointer is
// outside the window still turns it.
TEST_F(WindowManager, MouseLookFollowsTheMouseNotThePointer) {
    Session s = RunSession("mouse_look");
    e2e::Picture start = s.Shot("start"), back = s.Shot("back"), outside = s.Shot("outside");
    ASSERT_FALSE(start.Empty()) << s.output;
    ASSERT_EQ(back.width, start.width);
    ASSERT_EQ(outside.width, start.width);
    double pixels = static_cast<double>(start.width) * start.height;
    // The junction markers still blink; the view itself must not move.
    EXPECT_LT(e2e::Count(e2e::DifferenceMask(start, back, 8)) / pixels, 0.01);
    EXPECT_GT(e2e::Count(e2e::DifferenceMask(start, outside, 8)) / pixels, 0.3);
}

// A window destroyed by another program ends the program as its close box
// does, with a line, and no X error.
TEST_F(WindowManager, AWindowDestroyedFromOutsideEndsTheProgram) {
    for (const char* present : {"surface", "gl"}) {
        SCOPED_TRACE(std::string("present ") + present);
        Session s = RunSession("close_from_outside", {{"ZIGGURAT_PRESENT", present}});
        EXPECT_NE(s.output.find("SDL window: the window was destroyed by another program; the program ends"),
                  std::string::npos)
            << s.output;
        EXPECT_NE(s.output.find("Gantry : End of program"), std::string::npos) << s.output;
        EXPECT_EQ(s.output.find("X Error"), std::string::npos) << s.output;
    }
}

}  // namespace

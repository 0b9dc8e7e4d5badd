// The comparison view of build/ziggurat with the word COMPARE, run headless:
// D changes what the textured walls show, the sources are made while frames
// go on, and without the word D changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_picture.h"
#include "program_runner.h"

namespace {

const int kAutoKillExitStatus = 555 & 0xFF;

// Only the textured walls are drawn (B, G, C and R switch off the sky, the
// cubes, the glass and the path; F3 hides the information window), turned
// left in the first cell to face two walls; D is pressed `presses` times.
// With `wait`, each frame waits for the sources of the walls it shows.
e2e::RunResult Capture(const std::string& name, int presses, bool compareWord, e2e::Picture* picture) {
    const std::string directory = e2e::TempDir("compare_view_" + name);
    std::string script = "2 keydown VK_F3\n2 keyup VK_F3\n85 mousemove -150 0\n";
    for (const char* key : {"B", "G", "C", "R"}) script += std::string("2 keydown ") + key + "\n2 keyup " + key + "\n";
    for (int n = 0; n < presses; ++n) {
        const std::string frame = std::to_string(4 + 2 * n);
        script += frame + " keydown D\n" + frame + " keyup D\n";
    }
    e2e::RunOptions options;
    options.args = {"AUTOKILL_TIME=101", "CAPTURE=100", "CAPTURE_DIR=" + directory};
    if (compareWord) options.args.push_back("COMPARE");
    options.env["ZIGGURAT_SCREEN"] = "640x480x32";
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "100";
    options.env["ZIGGURAT_COMPARE_WAIT"] = "1";
    options.inputScript = script;
    options.timeoutSeconds = 300;
    e2e::RunResult run = e2e::RunZiggurat(options);
    *picture = e2e::ReadBmpFile(directory + "/Screen00.bmp");
    return run;
}

double Psnr(const e2e::Picture& a, const e2e::Picture& b) {
    double squares = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) squares += std::pow(double(a.rgb[i]) - double(b.rgb[i]), 2);
    const double mse = squares / double(a.rgb.size());
    return mse == 0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Share of the pixels with no green and no blue: pure reds and black.
double ShareOfRedsAndBlack(const e2e::Picture& p) {
    size_t reds = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) reds += p.At(x, y).g == 0 && p.At(x, y).b == 0;
    return double(reds) / double(p.width * p.height);
}

double MeanRed(const e2e::Picture& p) {
    double mean[3];
    e2e::MeanColour(p, mean);
    return mean[0];
}

TEST(CompareView, TheThreeViewsShowDxt1TheSourceAndTheErrorOfTheSameWalls) {
    e2e::Picture dxt1, source, heat;
    for (auto [name, presses, picture] : {std::tuple{"dxt1", 0, &dxt1}, {"source", 1, &source}, {"heat", 2, &heat}}) {
        SCOPED_TRACE(name);
        const e2e::RunResult run = Capture(name, presses, true, picture);
        ASSERT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
        ASSERT_FALSE(picture->Empty()) << run.output;
        EXPECT_EQ(run.output.find("Cannot compare"), std::string::npos) << run.output;
    }
    // The walls fill most of the picture. Their sources look like their DXT1
    // textures, closely but not identically.
    const double psnr = Psnr(dxt1, source);
    EXPECT_GT(psnr, 25.0);
    EXPECT_LT(psnr, 60.0);
    // The heat map is red on black only, and not all black: DXT1 loses
    // something everywhere on such detailed materials. The other views are
    // full of greens and blues.
    EXPECT_GT(ShareOfRedsAndBlack(heat), 0.99);
    EXPECT_GT(MeanRed(heat), 10.0);
    EXPECT_LT(ShareOfRedsAndBlack(dxt1), 0.2);
    EXPECT_LT(ShareOfRedsAndBlack(source), 0.2);
}

TEST(CompareView, WithoutTheWordDChangesNothing) {
    e2e::Picture plain, pressed;
    const e2e::RunResult a = Capture("plain", 0, false, &plain);
    const e2e::RunResult b = Capture("plain_d", 2, false, &pressed);
    ASSERT_EQ(a.exitCode, kAutoKillExitStatus) << a.output;
    ASSERT_EQ(b.exitCode, kAutoKillExitStatus) << b.output;
    ASSERT_FALSE(plain.Empty());
    EXPECT_EQ(plain.rgb, pressed.rgb);
    EXPECT_EQ(b.output.find("Walls show"), std::string::npos);
    EXPECT_EQ(b.output.find("Source of"), std::string::npos);
}

TEST(CompareView, FramesGoOnWhileTheSourcesAreMade) {
    // No waiting: D at frame 2 asks for the sources of the walls in view, and
    // the ride goes on at 16 ms a frame while they are made; D again at
    // frames 400 and 600 goes on to the heat maps and back to DXT1.
    e2e::RunOptions options;
    options.args = {"COMPARE", "AUTOKILL_TIME=799"};
    options.env["ZIGGURAT_SCREEN"] = "640x480x32";
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "16";
    options.inputScript = "2 keydown D\n2 keyup D\n400 keydown D\n400 keyup D\n600 keydown D\n600 keyup D\n";
    options.timeoutSeconds = 600;
    const e2e::RunResult run = e2e::RunZiggurat(options);
    ASSERT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
    EXPECT_NE(run.output.find("Gantry AUTOKILL : 800 frames elapsed"), std::string::npos) << run.output;
    const size_t source = run.output.find("Walls show: uncompressed source");
    const size_t heat = run.output.find("Walls show: error heat map");
    const size_t dxt1 = run.output.find("Walls show: DXT1 as loaded");
    ASSERT_NE(source, std::string::npos) << run.output;
    ASSERT_NE(heat, std::string::npos) << run.output;
    ASSERT_NE(dxt1, std::string::npos) << run.output;
    EXPECT_LT(source, heat);
    EXPECT_LT(heat, dxt1);
    // "Source of TEXn.DDS made in S s, ready N frames after it was asked for"
    int sources = 0, latest = 0;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        int frames = -1;
        if (line.rfind("Source of TEX", 0) == 0 && std::sscanf(line.c_str(), "Source of TEX%*d.DDS made in %*f s, ready %d frames", &frames) == 1) {
            ++sources;
            latest = std::max(latest, frames);
        }
    }
    ASSERT_GT(sources, 0) << run.output;
    // The walls asked for together come one after another, each some frames
    // later than the one before: frames were drawn while they were made.
    EXPECT_GT(latest, sources) << run.output;
}

// After D the view's name shows at the bottom of the screen for two
// seconds: in the frame captured one second after the key (F12), not in the
// one three seconds after (CAPTURE). F3 hides the information window.
TEST(CompareView, TheChosenViewsNameShowsForAMoment) {
    const std::string directory = e2e::TempDir("compare_view_name");
    e2e::RunOptions options;
    options.args = {"COMPARE", "AUTOKILL_TIME=36", "CAPTURE=35", "CAPTURE_DIR=" + directory};
    options.env["ZIGGURAT_SCREEN"] = "640x480x32";
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "100";
    options.inputScript = "2 keydown VK_F3\n2 keyup VK_F3\n4 keydown D\n4 keyup D\n"
                          "14 keydown VK_F12\n14 keyup VK_F12\n";
    const e2e::RunResult run = e2e::RunZiggurat(options);
    ASSERT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
    const e2e::Picture soon = e2e::ReadBmpFile(directory + "/Screen00.bmp");
    const e2e::Picture later = e2e::ReadBmpFile(directory + "/Screen01.bmp");
    ASSERT_FALSE(soon.Empty()) << run.output;
    ASSERT_FALSE(later.Empty()) << run.output;
    // The text's colour: strong red and green, little blue.
    auto yellow = [](const e2e::Picture& p) {
        int count = 0;
        for (int y = p.height * 85 / 100; y < p.height * 95 / 100; ++y)
            for (int x = 0; x < p.width * 3 / 4; ++x) {
                e2e::Rgb c = p.At(x, y);
                count += c.r > 200 && c.g > 200 && c.b < 120;
            }
        return count;
    };
    EXPECT_GT(yellow(soon), 500);
    EXPECT_LT(yellow(later), 50);
}

}  // namespace

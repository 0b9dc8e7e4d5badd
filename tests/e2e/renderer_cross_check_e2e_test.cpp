// The whole program with each renderer of the hardware devices: the maze
// scene captured at several frames of the ride by the rasterizer
// (ZIGGURAT_RENDERER=software) and by the OpenGL renderer (gl) must agree:
// PSNR at least 40 dB and at most 0.5 % of the pixels more than 16 apart in
// some channel. A failure writes the difference image beside the captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/bmp_file.h"
#include "platform/gl/gl_renderer.h"
#include "tests/e2e/bmp_picture.h"
#include "tests/e2e/program_runner.h"

namespace {

const int kAutoKillExitStatus = 555 & 0xFF;

struct Shot {
    int frame;
    const char* screen;
};

// Captures and difference images stay under one folder, to be looked at.
std::string Root() {
    static const std::string root = e2e::TempDir("renderer_cross_check");
    return root;
}

e2e::Picture Capture(const Shot& shot, const std::string& renderer, std::string* output) {
    std::string directory = Root() + "/" + renderer + "_" + std::to_string(shot.frame);
    std::filesystem::create_directories(directory);
    e2e::RunOptions options;
    options.args = {"AUTOKILL_TIME=" + std::to_string(shot.frame + 1), "CAPTURE=" + std::to_string(shot.frame),
                    "CAPTURE_DIR=" + directory};
    options.env["ZIGGURAT_SCREEN"] = shot.screen;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "100";
    options.env["ZIGGURAT_RENDERER"] = renderer;
    e2e::RunResult run = e2e::RunZiggurat(options);
    *output = run.output;
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
    return e2e::ReadBmpFile(directory + "/Screen00.bmp");
}

void WriteDifference(const std::string& path, const e2e::Picture& a, const e2e::Picture& b) {
    // A 24-bit BMP of the channel differences, amplified 8 times.
    std::vector<uint32_t> texels;
    texels.reserve(static_cast<size_t>(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            uint32_t texel = 0;
            for (int c = 0; c < 3; ++c)
                texel = texel << 8 | static_cast<uint32_t>(std::min(255, 8 * std::abs(a.At(x, y)[c] - b.At(x, y)[c])));
            texels.push_back(texel);
        }
    const zg::bmp::Layout layout{static_cast<uint32_t>(a.width), static_cast<uint32_t>(a.height), 24};
    zg::bmp::WriteFile(path, layout, texels, nullptr);
}

class RendererCrossCheck : public ::testing::TestWithParam<Shot> {};

TEST_P(RendererCrossCheck, TheMazeSceneLooksTheSameFromBothRenderers) {
    std::string why;
    if (!zg::gl::ContextAvailable(&why)) GTEST_SKIP() << "no OpenGL context: " << why;
    const Shot shot = GetParam();
    std::string softwareOutput, glOutput;
    e2e::Picture software = Capture(shot, "software", &softwareOutput);
    e2e::Picture gl = Capture(shot, "gl", &glOutput);
    ASSERT_FALSE(software.Empty()) << softwareOutput;
    ASSERT_FALSE(gl.Empty()) << glOutput;
    ASSERT_EQ(software.width, gl.width);
    ASSERT_EQ(software.height, gl.height);
    double squares = 0;
    size_t far = 0, distinct = 0;
    for (int y = 0; y < software.height; ++y)
        for (int x = 0; x < software.width; ++x) {
            bool isFar = false;
            for (int c = 0; c < 3; ++c) {
                int d = software.At(x, y)[c] - gl.At(x, y)[c];
                squares += static_cast<double>(d) * d;
                isFar = isFar || std::abs(d) > 16;
            }
            far += isFar;
            distinct += !(software.At(x, y) == software.At(0, 0));
        }
    double pixels = static_cast<double>(software.width) * software.height;
    double mse = squares / (3 * pixels);
    double psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    double farShare = static_cast<double>(far) / pixels;
    std::string where;
    if (psnr < 40 || farShare > 0.005) {
        where = Root() + "/difference_" + std::to_string(shot.frame) + ".bmp";
        WriteDifference(where, software, gl);
    }
    std::printf("frame %d: PSNR %.2f dB, %.3f %% of the pixels more than 16 apart\n", shot.frame, psnr,
                farShare * 100);
    EXPECT_GE(psnr, 40.0) << where;
    EXPECT_LE(farShare, 0.005) << where;
    // The capture shows a scene, not an empty screen.
    EXPECT_GT(static_cast<double>(distinct), pixels / 4);
}

INSTANTIATE_TEST_SUITE_P(Frames, RendererCrossCheck,
                         ::testing::Values(Shot{30, "640x480x32"}, Shot{100, "640x480x32"},
                                           Shot{180, "640x480x32"}),
                         [](const ::testing::TestParamInfo<Shot>& info) {
                             return "frame" + std::to_string(info.param.frame);
                         });

}  // namespace

namespace {

// Where no OpenGL context can be made (here: no EGL vendor library is
// found), the hardware devices keep the rasterizer, say so in one line, and
// the program runs as before.
TEST(RendererFallback, WithoutAContextTheHardwareDevicesKeepTheRasterizerAndSaySoOnce) {
    std::string directory = Root() + "/fallback";
    std::filesystem::create_directories(directory);
    e2e::RunOptions options;
    options.args = {"AUTOKILL_TIME=6", "CAPTURE=5", "CAPTURE_DIR=" + directory};
    options.env["ZIGGURAT_SCREEN"] = "640x480x32";
    options.env["ZIGGURAT_RENDERER"] = "";
    options.env["__EGL_VENDOR_LIBRARY_FILENAMES"] = "/nonexistent.json";
    e2e::RunResult run = e2e::RunZiggurat(options);
    EXPECT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
    const std::string line = "Renderer: no OpenGL context";
    size_t first = run.output.find(line);
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(line, first + 1), std::string::npos) << "said more than once:\n" << run.output;
    EXPECT_NE(run.output.find("the hardware devices draw with the software rasterizer"), std::string::npos);
    EXPECT_FALSE(e2e::ReadBmpFile(directory + "/Screen00.bmp").Empty()) << run.output;
}

}  // namespace

// Screen captures are written whole or not at all: a write that fails, a
// kill in the middle or a missing folder leave no part of a picture under a
// capture's name, earlier captures as they were, and the numbering as it was
// (the first free ScreenNN.bmp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

e2e::RunResult Capture(const std::string& folder, const std::map<std::string, std::string>& env) {
    e2e::RunOptions options;
    options.args = {"AUTOKILL_TIME=4", "CAPTURE=2", "CAPTURE_DIR=" + folder};
    options.env = env;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "10";
    options.env["ZIGGURAT_SCREEN"] = "640x480x32";
    return e2e::RunZiggurat(options);
}

TEST(CaptureWrites, FailuresLeaveEarlierCapturesAndNoPartialOne) {
    const std::string folder = e2e::TempDir("capture_writes");
    const std::string earlier = "an earlier capture";
    std::ofstream(folder + "/Screen00.bmp") << earlier;

    // A write that fails on the fifth row: the warning, nothing new left.
    e2e::RunResult failed = Capture(folder, {{"ZIGGURAT_FAIL_CALL", "WholeFile::Write:5"}});
    EXPECT_TRUE(Contains(failed.output, "Gantry : Saving " + folder + "/Screen01.bmp\n")) << failed.output;
    EXPECT_TRUE(Contains(failed.output, "Gantry *WARNING* : Error in writing " + folder + "/Screen01.bmp.\n"))
        << failed.output;
    EXPECT_EQ(failed.exitCode, 555 & 0xFF) << failed.output;
    EXPECT_EQ(Names(folder), std::vector<std::string>{"Screen00.bmp"});

    // Killed in the middle of the picture: no Screen01.bmp, only the hidden
    // temporary file beside the earlier capture.
    e2e::RunResult killed = Capture(folder, {{"ZIGGURAT_SIGNAL_CALL", "WholeFile::Write:100"},
                                             {"ZIGGURAT_SIGNAL", "KILL"}});
    EXPECT_EQ(killed.killedBy, 9) << killed.output;
    std::vector<std::string> names = Names(folder);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind(".Screen01.bmp.", 0), 0u) << names[0];
    EXPECT_EQ(names[1], "Screen00.bmp");
    fs::remove(folder + "/" + names[0]);

    // A clean capture takes the next free number, whole.
    e2e::RunResult clean = Capture(folder, {});
    EXPECT_TRUE(Contains(clean.output, "Gantry : Screen capture successful\n")) << clean.output;
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"Screen00.bmp", "Screen01.bmp"}));
    // Whole: as long as its header says, and that is width x height rows of
    // 3-byte texels (padded to 4 bytes) after the 54 header bytes.
    std::ifstream bmp(folder + "/Screen01.bmp", std::ios::binary);
    std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(bmp), {});
    ASSERT_GE(bytes.size(), 54u);
    auto word = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
    const size_t width = word(18), height = word(22);
    EXPECT_EQ(static_cast<size_t>(word(2)), bytes.size());
    EXPECT_EQ(bytes.size(), 54 + (width * 3 + 3) / 4 * 4 * height);
    std::ifstream in(folder + "/Screen00.bmp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
}

TEST(CaptureWrites, AMissingFolderIsReportedAndTheRunGoesOn) {
    const std::string folder = e2e::TempDir("capture_missing") + "/not_there";
    e2e::RunResult run = Capture(folder, {});
    EXPECT_TRUE(Contains(run.output, "Gantry *WARNING* : Unable to write " + folder + "/Screen00.bmp.\n"))
        << run.output;
    EXPECT_EQ(run.exitCode, 555 & 0xFF) << run.output;
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace

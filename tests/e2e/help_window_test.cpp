// The help window (F2) fits the screen: its 80-column lines and its title
// bar end inside the frame at 640 x 480 and at 1024 x 768, so the window's
// right border shows and nothing is cut off.
#include <gtest/gtest.h>

#include <string>

#include "bmp_picture.h"
#include "program_runner.h"

namespace {

const int kAutoKillExitStatus = 555 & 0xFF;

// The help window's body and bar: a strong blue over the scene (the sky
// beside it is a darker blue).
bool WindowBlue(const e2e::Rgb& c) { return c.b >= 110 && c.b > c.r + 70 && c.b > c.g + 60; }

double ShareOfBlue(const e2e::Picture& p, int left, int right, int top, int bottom) {
    int blue = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x, ++all) blue += WindowBlue(p.At(x, y));
    return all ? double(blue) / all : 0.0;
}

TEST(HelpWindow, FitsTheScreenAtEverySize) {
    for (const char* screen : {"640x480x32", "1024x768x32"}) {
        SCOPED_TRACE(screen);
        const std::string directory = e2e::TempDir(std::string("help_window_") + screen);
        e2e::RunOptions options;
        options.args = {"FULLSCREEN", "AUTOKILL_TIME=6", "CAPTURE=5", "CAPTURE_DIR=" + directory};
        options.env["ZIGGURAT_SCREEN"] = screen;
        options.inputScript = "1 keydown VK_F2\n1 keyup VK_F2\n";
        const e2e::RunResult run = e2e::RunZiggurat(options);
        ASSERT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
        const e2e::Picture p = e2e::ReadBmpFile(directory + "/Screen00.bmp");
        ASSERT_FALSE(p.Empty()) << run.output;
        // The title bar (rows 2-5 % of the height) and the three lines of
        // text below it (rows 9-17 %): blue well into the right quarter of
        // the screen, but not in its last column strip.
        for (auto [top, bottom] : {std::pair{2, 5}, std::pair{9, 17}}) {
            SCOPED_TRACE("rows " + std::to_string(top) + "-" + std::to_string(bottom) + " %");
            const int y0 = p.height * top / 100, y1 = p.height * bottom / 100;
            EXPECT_GT(ShareOfBlue(p, p.width * 75 / 100, p.width * 88 / 100, y0, y1), 0.4);
            EXPECT_LT(ShareOfBlue(p, p.width - p.width / 120, p.width, y0, y1), 0.1);
        }
    }
}

}  // namespace

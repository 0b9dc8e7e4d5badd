// The real program through every kind of Direct3D rebuild in a row: the Z
// buffer key, full screen and back, mode picks in full screen. Every rebuild
// releases the demo's view and builds it again (its textures too, which makes
// each one slow: the hundred-rebuild loop runs in-process with the shell's
// test application); the sanitizer build of the program reports any leak at
// its end through its exit status.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"

namespace {

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string Key(int frame, const char* key) {
    std::string f = std::to_string(frame);
    return f + " keydown " + key + "\n" + f + " keyup " + key + "\n";
}

TEST(RebuildLoopEndToEnd, EveryKindOfRebuildOfTheDemo) {
    // One cycle of each kind: the sanitizer build of the demo is slow.
    const int kRebuilds = 4;
    std::string script;
    for (int i = 0; i < kRebuilds; ++i) {
        int frame = 2 + 2 * i;
        switch (i % 4) {
        case 0: script += Key(frame, "VK_F5"); break;
        case 1:
        case 3: {
            std::string f = std::to_string(frame);
            script += f + " keydown VK_MENU\n" + f + " keydown VK_RETURN\n" + f + " keyup VK_RETURN\n" + f +
                      " keyup VK_MENU\n";
            break;
        }
        // 1024x768x32 and 800x600x16 in turn.
        case 2: script += std::to_string(frame) + ((i / 4) % 2 ? " menu Modes/800x600x16\n" : " menu Modes/1024x768x32\n"); break;
        }
    }
    script += std::to_string(2 + 2 * kRebuilds + 1) + " close\n";
    e2e::RunOptions options;
    options.inputScript = script;
    options.env["ZIGGURAT_SCREEN"] = "1024x768x32";
    options.env["ZIGGURAT_MSGBOX"] = "ok";
    options.timeoutSeconds = 300;
    e2e::RunResult run = e2e::RunZiggurat(options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
    EXPECT_EQ(Count(run.output, "** Gantry Initialising D3D **\n"), kRebuilds + 1);
    EXPECT_EQ(Count(run.output, "[input script]"), 0);
    EXPECT_EQ(Count(run.output, "*ERROR*"), 0);
    EXPECT_EQ(Count(run.output, "[message box]"), 0);
    EXPECT_EQ(Count(run.output, "Gantry : End of program\n"), 1);
}

}  // namespace

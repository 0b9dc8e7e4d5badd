// A hundred Direct3D rebuilds in a row (the Z buffer key, full screen and
// back, mode picks in full screen), each exactly one release and set-up, and
// the process's resident memory staying where it was: what a rebuild takes
// it gives back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "shell_session.h"

namespace {

// Resident memory of this process in kB, from /proc/self/status.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long kb = -1;
            status >> kb;
            return kb;
        }
    return -1;
}

using RebuildLoop = ShellSession;

TEST_F(RebuildLoop, AHundredRebuildsGiveBackWhatTheyTake) {
    const int kRebuilds = 100;
    // Each cycle of four: F5, Alt+Enter to full screen, a mode pick there
    // (1024x768x32 and 800x600x16 in turn), Alt+Enter back to the window.
    std::string script;
    auto frameOf = [](int i) { return 2 + 2 * i; };
    for (int i = 0; i < kRebuilds; ++i) {
        int frame = frameOf(i);
        switch (i % 4) {
        case 0: script += Press(frame, "VK_F5"); break;
        case 1:
        case 3: script += AltEnter(frame); break;
        case 2: script += Command(frame, IDM_MODE_FIRST + ((i / 4) % 2 ? 7 : 0)); break;
        }
    }
    script += Close(frameOf(kRebuilds) + 1);
    std::map<int, long> resident;
    App().onRenderScene = [this, &resident] {
        Record();
        resident[Shell.frameCount] = ResidentKb();
    };
    Run("1024x768x32", script);
    ASSERT_EQ(exitCode, 0) << output;
    EXPECT_FALSE(Printed("failed")) << output;
    for (int i = 0; i < kRebuilds; ++i) {
        Snapshot s = At(frameOf(i));
        ASSERT_EQ(s.initViews, i + 2) << "rebuild " << i;
        EXPECT_EQ(s.fullScreen, i % 4 == 1 || i % 4 == 2) << "rebuild " << i;
    }
    EXPECT_EQ(App().Count("FreeView"), kRebuilds + 1);
#if !defined(__SANITIZE_ADDRESS__)
    // The last rebuild (back to a window, Z on) against one of the same kind
    // after four cycles: at most 2 MB more. The first cycles warm the
    // allocator up (it keeps freed surface-sized blocks once its threshold
    // for giving them back has grown), a few MB that stay, not a leak.
    long first = resident[frameOf(15)], last = resident[frameOf(kRebuilds - 1)];
    ASSERT_GT(first, 0);
    EXPECT_LE(last - first, 2048) << "resident memory grew from " << first << " kB to " << last << " kB";
    std::printf("resident memory after rebuild 4: %ld kB, 16: %ld kB, %d: %ld kB\n", resident[frameOf(3)], first,
                kRebuilds, last);
#endif
}

}  // namespace

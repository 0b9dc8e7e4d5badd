// The shell under hostile command lines: sizes that would overflow the window
// arithmetic, and lines longer than the shell's buffer.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace {

using ShellLimits = ProgramRun;

const char* const kCutWarning = "Gantry *WARNING* : Command line longer than 299 characters, cut after its last whole word.\n";

TEST_F(ShellLimits, AHugeWindowSizeIsClampedBeforeTheRectangleIsComputed) {
    Run("1024x768x32", "WIDTH=2147483647 HEIGHT=2147483647");
    EXPECT_EQ(exitCode, 0);
    // Clamped to 8192 on the command line, then cut to the screen by the
    // check before the first set-up.
    EXPECT_EQ(Shell.windowWidth, 1024u);
    EXPECT_EQ(Shell.windowHeight, 768u);
    // The outer rectangle is the client one plus the frame, as for any size.
    EXPECT_EQ((DWORD)Shell.windowOuterWidth, 1024u + Shell.frameWidth);
    EXPECT_EQ((DWORD)Shell.windowOuterHeight, 768u + Shell.frameHeight);
    EXPECT_LT(Shell.frameWidth, 64u);
    EXPECT_LT(Shell.frameHeight, 64u);
    EXPECT_FALSE(Printed(kCutWarning));
}

// A line longer than the buffer loses the word that crosses its end, never
// keeps a shortened copy of it.
struct CutCase {
    size_t fillerLength;   // one word of that many letters and a blank before the tail
    const char* tail;
    int autoKill, autoKillFrames;
    const char* applicationTail;  // what the application sees after the filler, when cut
};

class CommandLineCut : public ProgramRun, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CommandLineCut, EndsAtTheLastWholeWordWithOneWarning) {
    const CutCase& c = GetParam();
    std::string filler(c.fillerLength, 'Q');
    Run("1024x768x32", filler + " " + c.tail);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Shell.autoKill, c.autoKill);
    EXPECT_EQ(Shell.autoKillFrames, c.autoKillFrames);
    const std::string line = filler + " " + c.tail;
    if (line.size() < GANTRY_COMMAND_LINE_SIZE) {
        EXPECT_FALSE(Printed(kCutWarning)) << output;
    } else {
        EXPECT_EQ(output.find(kCutWarning), output.rfind(kCutWarning)) << output;
        EXPECT_TRUE(Printed(kCutWarning)) << output;
        EXPECT_EQ(App().commandLine, filler + c.applicationTail);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineCut,
    ::testing::Values(
        // 283 + 1 + 16 = 300 characters: the old cut read AUTOKILL_TIME=3.
        CutCase{283, "AUTOKILL_TIME=30", 0, 20, ""},
        // The old cut made AUTOKILL out of AUTOKILL_TIME=30.
        CutCase{290, "AUTOKILL_TIME=30", 0, 20, ""},
        // 282 + 1 + 16 = 299 characters fit whole.
        CutCase{282, "AUTOKILL_TIME=30", 1, 30, ""},
        // A dash ends a word too.
        CutCase{280, "-AUTOKILL-AUTOKILL_TIME=30", 1, 20, " "}));

TEST_F(ShellLimits, ALineOfOneWordLongerThanTheBufferLeavesNothing) {
    Run("1024x768x32", std::string(5000, 'w'));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(App().commandLine, "");
    EXPECT_TRUE(Printed(kCutWarning)) << output;
}

}  // namespace

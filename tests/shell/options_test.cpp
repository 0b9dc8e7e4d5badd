// The shell's command-line words, the application's copy of the command line
// and the named default variables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/enumeration.h"
#include "shell/shell.h"
#include "test_app.h"

namespace {

class Options : public ::testing::Test {
protected:
    // Shell and the tables are global, so they are cleared before each test; otherwise flags or
    // modes set by one test would show in the next.
    void SetUp() override {
        GtyResetState();
        GtyClearTables();
        ResetApp();
        // As at the time SetupApplication runs: driver 0 selected, the
        // maximum window size already cut to the screen.
        Shell.driverIndex = 0;
        Shell.desktopBpp = 32;
        Shell.screenWidth = 1024;
        Shell.screenHeight = 768;
    }
    // The order of the list is the order in the table, so a test can read the expected modeIndex
    // off its own list, counting from 0.
    void AddModes(std::initializer_list<DisplayModeRecord> modes) {
        DriverCount = 1;
        for (const DisplayModeRecord& mode : modes) GtyAddDisplayMode(0, mode.width, mode.height, mode.bpp);
    }
    // The parser takes a writable buffer, hence the local copy. Shell is not reset between calls,
    // so a second Parse in a test works on what the first one left.
    void Parse(const std::string& commandLine) {
        std::string buffer = commandLine;
        GtyParseCommandLine(buffer.data());
    }
    static std::string Strip(const std::string& commandLine) {
        char copy[GANTRY_COMMAND_LINE_SIZE];
        // The buffer starts full of 'x', so the result compares equal only if the function writes
        // the text and its terminator itself.
        std::memset(copy, 'x', sizeof copy);
        GtyStripShellOptions(commandLine.c_str(), copy);
        return copy;
    }
};

// ---- The application's copy ------------------------------------------------------

struct StripCase {
    // A command line and what must be left of it for the application.
    const char* commandLine;
    const char* copy;
};

class StripOptions : public Options, public ::testing::WithParamInterface<StripCase> {};

TEST_P(StripOptions, LeavesTheApplicationItsOwnWords) {
    EXPECT_EQ(Strip(GetParam().commandLine), GetParam().copy);
}

// The whole copy is upper-cased, and a removed word takes the one character after it along.
// "-AUTOKILL RGBTEXTURES" loses 10 characters and leaves "RGBTEXTURES". In "--FULLSCREEN X" the
// match starts at the second dash, so the first one stays and gives "-X".
INSTANTIATE_TEST_SUITE_P(
    Words, StripOptions,
    ::testing::Values(
        StripCase{"-AUTOKILL RGBTEXTURES", "RGBTEXTURES"},
        StripCase{"-autokill rgbtextures", "RGBTEXTURES"},
        // The last word has no character after it: only the word goes.
        StripCase{"RGBTEXTURES -AUTOKILL", "RGBTEXTURES "},
        StripCase{"-FULLSCREEN -SECONDARY -NOMEMORYCHECK -RGBDEVICE -REFDEVICE X", "X"},
        StripCase{"-WIDTH=800 -HEIGHT=600 -BPP=32 -CAPTURE=5 -AUTOKILL_TIME=3 -SETTING=7 X", "X"},
        // BUFFER=, DEPTH= and STENCIL= stay for the application.
        StripCase{"-BUFFER=3 -DEPTH=24 -STENCIL=8 -FULLSCREEN", "-BUFFER=3 -DEPTH=24 -STENCIL=8 "},
        // A shell word without its dash is applied but not removed.
        StripCase{"AUTOKILL FOO", "AUTOKILL FOO"},
        StripCase{"--FULLSCREEN X", "-X"},
        StripCase{"-CAPTURE_DIR=/tmp/shots X", "X"},
        StripCase{"-CAPTURE_DIR=\"/tmp/shots\" X", "X"},
        // Without the closing quote the text searched for is not there.
        StripCase{"-CAPTURE_DIR=\"/tmp/shots X", "-CAPTURE_DIR=\"/TMP/SHOTS X"},
        StripCase{"", ""}));

TEST_F(Options, StripCutsAnOverlongCommandLine) {
    // 10 characters for the shell word and its blank, then 400 letters, which is more than the
    // copy can hold.
    std::string longLine = "-AUTOKILL " + std::string(400, 'a');
    std::string copy = Strip(longLine);
    // The line is cut to the buffer size less the terminator first, and the 10 characters are
    // removed afterwards. Removing first would leave room for 10 more letters.
    EXPECT_EQ(copy, std::string(GANTRY_COMMAND_LINE_SIZE - 1 - 10, 'A'));
}

TEST_F(Options, RemoveOptionTakesTheFirstOccurrenceAndOneCharacterAfterIt) {
    char copy[64] = "X-WIDTH=8000 -WIDTH=800 Y";
    // The match begins at the dash after X and covers "-WIDTH=800" of "-WIDTH=8000"; the last 0
    // goes as the one character after it. The separate word further on stays.
    GtyRemoveOption(copy, "-WIDTH=800");
    EXPECT_STREQ(copy, "X -WIDTH=800 Y");  // found inside the longer word first
    // A word that does not occur leaves the text as it was.
    GtyRemoveOption(copy, "-HEIGHT=1");
    EXPECT_STREQ(copy, "X -WIDTH=800 Y");
    // At the end of the text there is no following character to take, and the blank before the
    // word remains.
    GtyRemoveOption(copy, "Y");
    EXPECT_STREQ(copy, "X -WIDTH=800 ");
}

// ---- The words ---------------------------------------------------------------------

TEST_F(Options, SwitchesSetTheirFlags) {
    // The dash is optional and case does not matter. Comparing the whole flag word also shows that
    // no other flag was set.
    Parse("-FULLSCREEN -secondary NoMemoryCheck");
    EXPECT_EQ(Shell.flags, GANTRY_FULLSCREEN | GANTRY_SECONDARY | GANTRY_NO_MEMORY_CHECK);
    EXPECT_EQ(Shell.autoKill, 0);
    // Two dashes are accepted as well. The word switches automatic ending on and leaves the count
    // at its initial 20 frames.
    Parse("--autokill");
    EXPECT_EQ(Shell.autoKill, 1);
    EXPECT_EQ(Shell.autoKillFrames, 20);
}

TEST_F(Options, SecondaryOnTheCommandLineDoesNotAddFullScreen) {
    Parse("SECONDARY");
    EXPECT_EQ(Shell.flags, GANTRY_SECONDARY);
}

TEST_F(Options, RgbDeviceDropsTheReferenceDeviceButNotTheOtherWay) {
    // RGBDEVICE clears the reference flag set just before it. The second call starts with the RGB
    // flag still set, and REFDEVICE adds to it without clearing it, so both remain.
    Parse("REFDEVICE RGBDEVICE");
    EXPECT_EQ(Shell.flags, GANTRY_RGB_DEVICE);
    Parse("REFDEVICE");
    EXPECT_EQ(Shell.flags, GANTRY_RGB_DEVICE | GANTRY_REF_DEVICE);
}

TEST_F(Options, WordsMustMatchWhole) {
    // A longer word on either side, or a missing equals sign, must not count as a match.
    Parse("FULLSCREENX XAUTOKILL AUTOKILLED WIDTH800 XWIDTH=800");
    EXPECT_EQ(Shell.flags, 0u);
    EXPECT_EQ(Shell.autoKill, 0);
    EXPECT_EQ(Shell.commandWidth, 0u);
}

TEST_F(Options, BufferSetsTheModeAndClearsTheBufferingLocks) {
    // The bits that BUFFER= has to clear. Starting from all ones shows that these five go,
    // 0x000C7000 together, and that the other flags survive.
    const DWORD locks = GANTRY_SINGLE_BUFFER_ONLY | GANTRY_DOUBLE_BUFFER_ONLY | GANTRY_TRIPLE_BUFFER_ONLY |
                        GANTRY_NO_SINGLE_BUFFER | GANTRY_NO_TRIPLE_BUFFER;
    for (int n : {1, 2, 3}) {
        Shell.flags = 0xFFFFFFFFu;
        Parse("BUFFER=" + std::to_string(n));
        EXPECT_EQ(Shell.bufferingMode, n);
        EXPECT_EQ(Shell.flags, 0xFFFFFFFFu & ~locks);
        EXPECT_EQ(Shell.flags, 0xfff38fffu);
    }
    for (const char* ignored : {"BUFFER=0", "BUFFER=4", "BUFFER=", "BUFFER=X"}) {
        // Set again for each word, so that one wrongly accepted cannot hide behind the next.
        Shell.flags = locks;
        Shell.bufferingMode = 2;
        Parse(ignored);
        EXPECT_EQ(Shell.bufferingMode, 2) << ignored;
        EXPECT_EQ(Shell.flags, locks) << ignored;
    }
}

struct NumberCase {
    const char* word;
    // A pointer to the member under test, so one test body serves words that write to different
    // int fields.
    int ShellState::*field;
    int expected;  // the initial value when the word is ignored
};

class NumberWords : public Options, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberWords, SetOrLeaveTheirTarget) {
    Parse(GetParam().word);
    EXPECT_EQ(Shell.*GetParam().field, GetParam().expected) << GetParam().word;
}

// The initial values show which words were ignored: 0 for the two depths, -1 for CAPTURE and
// SETTING, 20 for the time. CAPTURE=0 is a valid frame and differs from the -1 that means none was
// given. 99999999999 does not fit an int and is ignored.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberWords,
    ::testing::Values(NumberCase{"DEPTH=16", &ShellState::requestedZDepth, 16},
                      NumberCase{"depth=24", &ShellState::requestedZDepth, 24},
                      NumberCase{"DEPTH=32", &ShellState::requestedZDepth, 32},
                      NumberCase{"DEPTH=15", &ShellState::requestedZDepth, 0},
                      NumberCase{"STENCIL=1", &ShellState::requestedStencilDepth, 1},
                      NumberCase{"STENCIL=2", &ShellState::requestedStencilDepth, 2},
                      NumberCase{"STENCIL=4", &ShellState::requestedStencilDepth, 4},
                      NumberCase{"STENCIL=8", &ShellState::requestedStencilDepth, 8},
                      NumberCase{"STENCIL=3", &ShellState::requestedStencilDepth, 0},
                      NumberCase{"CAPTURE=7", &ShellState::captureFrame, 7},
                      NumberCase{"CAPTURE=0", &ShellState::captureFrame, 0},
                      // The dash splits this into CAPTURE= and 5.
                      NumberCase{"CAPTURE=-5", &ShellState::captureFrame, -1},
                      NumberCase{"CAPTURE=99999999999", &ShellState::captureFrame, -1},
                      NumberCase{"SETTING=12", &ShellState::setting, 12},
                      NumberCase{"SETTING=+3", &ShellState::setting, 3},
                      NumberCase{"SETTING=ABC", &ShellState::setting, -1},
                      NumberCase{"AUTOKILL_TIME=0", &ShellState::autoKillFrames, 0},
                      NumberCase{"AUTOKILL_TIME=X", &ShellState::autoKillFrames, 20}));

TEST_F(Options, AutoKillTimeAlsoSwitchesAutoKillOn) {
    // One word sets both the switch and the count; AUTOKILL is not needed beside it.
    Parse("AUTOKILL_TIME=5");
    EXPECT_EQ(Shell.autoKill, 1);
    EXPECT_EQ(Shell.autoKillFrames, 5);
}

TEST_F(Options, BppKeepsOnlyTheThreeDepths) {
    Parse("BPP=24");
    EXPECT_EQ(Shell.commandBpp, 24u);
    // An unsupported depth resets the value to 0, so the 24 from the call before is lost. An empty
    // value, tested below, leaves it alone.
    Parse("BPP=15");
    EXPECT_EQ(Shell.commandBpp, 0u);
    Shell.commandBpp = 32;
    Parse("BPP=");
    EXPECT_EQ(Shell.commandBpp, 32u);
}

TEST_F(Options, WidthAndHeightWithoutFullScreenSizeTheWindowUncut) {
    // The last WIDTH= wins. The height of 5000 stays although the screen is 768 high: unlike the
    // named variables, these words are not cut to the window limits.
    Parse("WIDTH=700 WIDTH=800 HEIGHT=5000");
    EXPECT_EQ(Shell.windowWidth, 800u);
    EXPECT_EQ(Shell.windowHeight, 5000u);
    EXPECT_EQ(Shell.windowSizeSet, 1);
}

TEST_F(Options, WindowSizeCountsAsSetEvenWithoutSizeWords) {
    // Parsing marks the size as set even when no word gives one, and the window keeps its initial
    // 640 x 480.
    Parse("FOO");
    EXPECT_EQ(Shell.windowWidth, 640u);
    EXPECT_EQ(Shell.windowHeight, 480u);
    EXPECT_EQ(Shell.windowSizeSet, 1);
}

TEST_F(Options, FullScreenWidthAndHeightPickTheMode) {
    AddModes({{1024, 768, 32}, {800, 600, 32}, {1024, 768, 16}, {800, 600, 16}, {640, 480, 16}});
    // In full screen the two words choose a mode and leave the window size alone. 800x600 is
    // listed at 1 with 32 bits and at 3 with 16, so the depth decides between them.
    Parse("FULLSCREEN WIDTH=800 HEIGHT=600");
    EXPECT_EQ(Shell.modeIndex, 3);  // no BPP= means 16
    EXPECT_EQ(Shell.windowWidth, 640u);
    EXPECT_EQ(Shell.windowSizeSet, 0);
    Parse("FULLSCREEN WIDTH=800 HEIGHT=600 BPP=32");
    EXPECT_EQ(Shell.modeIndex, 1);
    // No such mode is in the table, so the choice made by the call before stays.
    Parse("FULLSCREEN WIDTH=1280 HEIGHT=1024 BPP=32");
    EXPECT_EQ(Shell.modeIndex, 1);
}

TEST_F(Options, FullScreenOnlyFromTheApplicationAlsoPicksTheMode) {
    AddModes({{800, 600, 16}, {640, 480, 16}});
    // The application's flag is already set when the words are parsed, so FULLSCREEN is not needed
    // on the command line. Without BPP= the depth is 16, which finds 640x480x16 at index 1.
    Shell.flags = GANTRY_FULLSCREEN_ONLY;
    Parse("WIDTH=640 HEIGHT=480");
    EXPECT_EQ(Shell.modeIndex, 1);
}

TEST_F(Options, UnknownWordsAreIgnored) {
    ShellState before = Shell;
    // Includes lone separators and WIDTH without a value, none of which may change the state.
    Parse("RGBTEXTURES HELLO = == -- WIDTH");
    EXPECT_EQ(Shell.flags, before.flags);
    EXPECT_EQ(Shell.commandWidth, 0u);
    EXPECT_EQ(Shell.windowWidth, 640u);
}

// ---- The capture directory --------------------------------------------------------------

struct CaptureDirCase {
    // A word and the directory it must leave in Shell.
    const char* word;
    const char* directory;
};

class CaptureDirectory : public Options, public ::testing::WithParamInterface<CaptureDirCase> {};

TEST_P(CaptureDirectory, GetsOneSeparatorAppended) {
    Parse(GetParam().word);
    EXPECT_STREQ(Shell.captureDirectory, GetParam().directory);
}

// The separator is appended without a look at the end of the path, so "/tmp/shots/" gets a second
// one and an empty path becomes "/". A closing quote ends the path and drops what follows it; a
// missing one is tolerated. The path keeps its case, though the word itself matches in either.
INSTANTIATE_TEST_SUITE_P(
    Paths, CaptureDirectory,
    ::testing::Values(CaptureDirCase{"CAPTURE_DIR=/tmp/shots", "/tmp/shots/"},
                      CaptureDirCase{"capture_dir=Shots", "Shots/"},
                      CaptureDirCase{"CAPTURE_DIR=/tmp/shots/", "/tmp/shots//"},
                      CaptureDirCase{"CAPTURE_DIR=\"/tmp/shots\"", "/tmp/shots/"},
                      CaptureDirCase{"CAPTURE_DIR=\"/tmp/shots", "/tmp/shots/"},
                      CaptureDirCase{"CAPTURE_DIR=\"/tmp\"x", "/tmp/"},
                      CaptureDirCase{"CAPTURE_DIR=", "/"},
                      // The dash ends the word.
                      CaptureDirCase{"CAPTURE_DIR=/tmp/my-shots", "/tmp/my/"}));

TEST_F(Options, AnOverlongCaptureDirectoryIsCutAndKeepsItsSeparator) {
    std::string path(400, 'd');
    Parse("CAPTURE_DIR=" + path);
    // 254 characters of the path and the separator make 255. The path is cut early enough to leave
    // room for the separator.
    EXPECT_EQ(std::string(Shell.captureDirectory), std::string(254, 'd') + "/");
}

// ---- Named variables -----------------------------------------------------------------------

TEST_F(Options, WindowSizeVariablesAreCutToTheLimits) {
    Shell.maxWindowWidth = 1000;
    Shell.maxWindowHeight = 700;
    // For a named variable the last argument carries the value instead of flags. The lower limit
    // of 128 raises the 50, and the upper limits bring 5000 down to 1000 or 700.
    GantryConfigure("_DefaultWindowWidth", nullptr, nullptr, nullptr, 50);
    GantryConfigure("_DefaultWindowHeight", nullptr, nullptr, nullptr, 5000);
    EXPECT_EQ(Shell.windowWidth, 128u);
    EXPECT_EQ(Shell.windowHeight, 700u);
    EXPECT_EQ(Shell.windowSizeSet, 1);
    GantryConfigure("_DefaultWindowWidth", nullptr, nullptr, nullptr, 5000);
    EXPECT_EQ(Shell.windowWidth, 1000u);
}

TEST_F(Options, PausedMessageKeepsItsFirst62Characters) {
    std::string longText(70, 'm');
    GantryConfigure("_DefaultPausedMessage", nullptr, nullptr, nullptr, (DWORD_PTR)longText.c_str());
    EXPECT_EQ(std::string(Shell.pausedMessage), std::string(62, 'm'));
    GantryConfigure("_DefaultPausedMessage", nullptr, nullptr, nullptr, (DWORD_PTR) "Short");
    EXPECT_STREQ(Shell.pausedMessage, "Short");
    // A recognised name is not taken as the window caption, which keeps its initial text.
    EXPECT_STREQ(Shell.caption, "Gantry");
}

TEST_F(Options, ClearColourVariable) {
    GantryConfigure("_DefaultClearColor", nullptr, nullptr, nullptr, 0x00123456);
    EXPECT_EQ(Shell.clearColour, 0x00123456u);
}

TEST_F(Options, NamedVariablesIgnoreMenuAcceleratorsAndIcon) {
    // Made-up handle values: the test checks only that they are not stored.
    HMENU menu = (HMENU)0x10;
    HICON icon = (HICON)0x20;
    // The last argument becomes the colour, so GANTRY_FULLSCREEN must not show up in the flags.
    GantryConfigure("_DefaultClearColor", menu, (HACCEL)0x30, icon, GANTRY_FULLSCREEN);
    EXPECT_EQ(Shell.appMenu, nullptr);
    EXPECT_EQ(Shell.appIcon, nullptr);
    EXPECT_EQ(Shell.flags, 0u);
}

TEST_F(Options, NamesAreCaseSensitive) {
    // The name does not match, so the call counts as a general one: the text becomes the caption
    // and the last argument is read as flags. GANTRY_CLEAR therefore turns clearing on and the
    // colour keeps its initial value.
    GantryConfigure("_defaultclearcolor", nullptr, nullptr, nullptr, GANTRY_CLEAR);
    EXPECT_EQ(Shell.clearColour, 0x969696u);
    EXPECT_STREQ(Shell.caption, "_defaultclearcolor");  // taken as the general form
    EXPECT_EQ(Shell.clearOn, 1);
}

TEST_F(Options, ScreenVariablesSelectTheModeOnceThePairIsComplete) {
    AddModes({{1024, 768, 32}, {800, 600, 32}, {1024, 768, 16}, {800, 600, 16}});
    GantryConfigure("_DefaultScreenBPP", nullptr, nullptr, nullptr, 16);
    GantryConfigure("_DefaultScreenHeight", nullptr, nullptr, nullptr, 600);
    // A height without a width selects nothing yet. The depth and height are remembered, and the
    // width that follows completes the pair and finds 800x600x16 at 3.
    EXPECT_EQ(Shell.modeIndex, -1);
    GantryConfigure("_DefaultScreenWidth", nullptr, nullptr, nullptr, 800);
    EXPECT_EQ(Shell.modeIndex, 3);
    EXPECT_EQ(Shell.defaultScreenBpp, 16u);
}

TEST_F(Options, ScreenVariablesUseTheDesktopDepthWithoutABpp) {
    AddModes({{1024, 768, 32}, {800, 600, 32}, {800, 600, 16}});
    GantryConfigure("_DefaultScreenWidth", nullptr, nullptr, nullptr, 800);
    GantryConfigure("_DefaultScreenHeight", nullptr, nullptr, nullptr, 600);
    // The desktop depth is 32 from SetUp, so index 1 is taken and not the 16-bit mode at 2. On the
    // command line a missing depth means 16 instead.
    EXPECT_EQ(Shell.modeIndex, 1);
    GantryConfigure("_DefaultScreenWidth", nullptr, nullptr, nullptr, 1600);
    EXPECT_EQ(Shell.modeIndex, 1);  // no such mode: unchanged
}

TEST_F(Options, ScreenBppAcceptsOnlyTheThreeDepths) {
    GantryConfigure("_DefaultScreenBPP", nullptr, nullptr, nullptr, 24);
    // A refused depth leaves the earlier 24 in place, whereas BPP= on the command line would reset
    // it to 0.
    GantryConfigure("_DefaultScreenBPP", nullptr, nullptr, nullptr, 8);
    EXPECT_EQ(Shell.defaultScreenBpp, 24u);
}

}  // namespace

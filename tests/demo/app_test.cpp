// The demo's callbacks: its settings, the keys that switch them and the
// command-line word it reads.
#include <gtest/gtest.h>

#include <string>

#include "demo/app.h"
#include "demo/compare.h"
#include "shell/shell.h"

namespace {

// The settings are globals that outlive a test, so the fixtures put them back before each one. The
// toggle test also needs them at exactly 0 or 1, since a 2 would not come back after two
// negations.
void ResetSettings() {
    ShowBackground = ShowTexturedWalls = ShowGenerators = ShowClearWalls = ShowPath = 1;
    UseMouse = 1;
    OutsideView = 0;
    Paused = 0;
    ShowInfoWindow = 1;
    InfoWindowIndex = 0;
    UseRGBTextures = 0;
}

void KeyDown(WPARAM key) { OnUserMessage(nullptr, WM_KEYDOWN, key, 0); }

class DemoKeys : public ::testing::Test {
protected:
    void SetUp() override { ResetSettings(); }
};

struct ToggleCase {
    WPARAM key;
    int* setting;
};

class ToggleKeys : public DemoKeys, public ::testing::WithParamInterface<ToggleCase> {};

// The case holds a pointer to the global, so the same variable is read before and after a press:
// Paused goes 0, 1, 0 and ShowPath 1, 0, 1. Both arrays are copies and must list the settings in
// the same order, because they are compared position by position.
TEST_P(ToggleKeys, SwitchTheirSettingAndNothingElse) {
    int* setting = GetParam().setting;
    int all[] = {ShowBackground, ShowTexturedWalls, ShowGenerators, ShowClearWalls, ShowPath,
                 UseMouse,       OutsideView,       Paused,         ShowInfoWindow, InfoWindowIndex};
    int before = *setting;
    KeyDown(GetParam().key);
    EXPECT_EQ(*setting, !before);
    // A second press, as an auto-repeat would send, switches back.
    KeyDown(GetParam().key);
    EXPECT_EQ(*setting, before);
    int after[] = {ShowBackground, ShowTexturedWalls, ShowGenerators, ShowClearWalls, ShowPath,
                   UseMouse,       OutsideView,       Paused,         ShowInfoWindow, InfoWindowIndex};
    EXPECT_TRUE(std::equal(std::begin(all), std::end(all), std::begin(after)));
}

// Win32 virtual-key codes of letters equal their upper-case ASCII codes, which is why plain
// character literals serve as keys.
INSTANTIATE_TEST_SUITE_P(Keys, ToggleKeys,
                         ::testing::Values(ToggleCase{'B', &ShowBackground}, ToggleCase{'C', &ShowClearWalls},
                                           ToggleCase{'E', &OutsideView}, ToggleCase{'G', &ShowGenerators},
                                           ToggleCase{'M', &UseMouse}, ToggleCase{'R', &ShowPath},
                                           ToggleCase{'T', &ShowTexturedWalls}, ToggleCase{VK_SPACE, &Paused},
                                           ToggleCase{VK_F3, &ShowInfoWindow}));

TEST_F(DemoKeys, EnterOnlyEndsThePause) {
    // Enter is pressed first with no pause on: a key that toggled would set Paused to 1 here.
    KeyDown(VK_RETURN);
    EXPECT_EQ(Paused, 0);
    KeyDown(VK_SPACE);
    EXPECT_EQ(Paused, 1);
    KeyDown(VK_RETURN);
    EXPECT_EQ(Paused, 0);
}

// With two pages a step back from 0 wraps to 1, just where a step forward lands, so the two keys
// act alike here. The comparison test tells them apart with three pages.
TEST_F(DemoKeys, F1AndF2AlternateBetweenTheTwoWindows) {
    KeyDown(VK_F1);
    EXPECT_EQ(InfoWindowIndex, 1);
    KeyDown(VK_F1);
    EXPECT_EQ(InfoWindowIndex, 0);
    KeyDown(VK_F2);
    EXPECT_EQ(InfoWindowIndex, 1);
    KeyDown(VK_F2);
    EXPECT_EQ(InfoWindowIndex, 0);
}

TEST_F(DemoKeys, OtherKeysAndOtherMessagesChangeNothing) {
    // Starting paused makes a wrongly accepted Enter visible, since it would clear the flag. 'B'
    // is 0x42, so 0x142 shares its low byte and would switch the background if the key were cut to
    // eight bits.
    Paused = 1;
    for (UINT message : {(UINT)WM_KEYUP, (UINT)WM_SYSKEYDOWN, (UINT)WM_CHAR})
        for (WPARAM key : {(WPARAM)'B', (WPARAM)VK_RETURN, (WPARAM)VK_F1, (WPARAM)VK_F3})
            OnUserMessage(nullptr, message, key, 0);
    // D belongs to the comparison view, which is off without its word.
    for (WPARAM key : {(WPARAM)'b', (WPARAM)'A', (WPARAM)'D', (WPARAM)'Z', (WPARAM)VK_F4, (WPARAM)VK_ESCAPE,
                       (WPARAM)0x142})
        KeyDown(key);
    EXPECT_EQ(WallView, WALL_VIEW_DXT1);
    EXPECT_EQ(ShowBackground, 1);
    EXPECT_EQ(ShowInfoWindow, 1);
    EXPECT_EQ(InfoWindowIndex, 0);
    EXPECT_EQ(Paused, 1);
}

// ---- SetupApplication ------------------------------------------------------------------

class DemoSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        GtyResetState();
    }
    // SetupApplication takes a writable string, hence the copy, which lives only until this
    // returns. Google Test allows one stderr capture at a time, so a test must end its own before
    // calling this.
    void RunSetup(const char* commandLine) {
        std::string copy = commandLine;
        ::testing::internal::CaptureStderr();
        SetupApplication(nullptr, nullptr, copy.data());
        output = ::testing::internal::GetCapturedStderr();
    }
    std::string output;
};

TEST_F(DemoSetup, ConfiguresTheShell) {
    RunSetup("");
    EXPECT_STREQ(Shell.caption, "ZIGGURAT DXT1 Texture Compression");
    EXPECT_EQ(Shell.flags, GANTRY_ZBUFFER);
    EXPECT_EQ(Shell.zBufferOn, 1);
    EXPECT_STREQ(Shell.pausedMessage, "Please wait while loading textures...");
    EXPECT_EQ(Shell.appIcon, ProgramIcon);
}

struct WordCase {
    const char* commandLine;
    int rgbTextures;
};

class RgbTexturesWord : public DemoSetup, public ::testing::WithParamInterface<WordCase> {};

TEST_P(RgbTexturesWord, SelectsRgbTextures) {
    RunSetup(GetParam().commandLine);
    EXPECT_EQ(UseRGBTextures, GetParam().rgbTextures) << GetParam().commandLine;
    // The message must appear exactly when the setting is 1, so a rejected word has to stay silent
    // too.
    EXPECT_EQ(output.find("Using RGB textures\n") != std::string::npos, GetParam().rgbTextures == 1);
}

// The word counts in either case, after one or two dashes and between other words, but only as a
// whole: a letter joined to either end or a space inside it spoils the match.
INSTANTIATE_TEST_SUITE_P(Words, RgbTexturesWord,
                         ::testing::Values(WordCase{"RGBTEXTURES", 1}, WordCase{"rgbtextures", 1},
                                           WordCase{"-RgbTextures", 1}, WordCase{"FOO --RGBTEXTURES BAR", 1},
                                           WordCase{"RGBTEXTURESX", 0}, WordCase{"XRGBTEXTURES", 0},
                                           WordCase{"RGB TEXTURES", 0}, WordCase{"", 0}));

TEST_F(DemoSetup, AcceptsNoCommandLine) {
    ::testing::internal::CaptureStderr();
    // Called directly because RunSetup would build a std::string from the null pointer, which is
    // undefined.
    SetupApplication(nullptr, nullptr, nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(UseRGBTextures, 0);
}

TEST_F(DemoSetup, CompareAddsTheKeyDAndAThirdInformationPage) {
    RunSetup("FOO -compare");
    EXPECT_EQ(CompareMode, 1);
    EXPECT_NE(output.find("Comparing DXT1 with the sources: D changes the view\n"), std::string::npos);
    EXPECT_GE(InfoWindows[2], 0);
    EXPECT_NE(InfoWindows[2], InfoWindows[0]);
    EXPECT_NE(InfoWindows[2], InfoWindows[1]);

    ::testing::internal::CaptureStderr();
    // The view starts at DXT1 and cycles through three, so the fourth press proves the wrap. It
    // stops at the source view, which gives the close call below something to undo.
    const int views[] = {WALL_VIEW_SOURCE, WALL_VIEW_ERROR, WALL_VIEW_DXT1, WALL_VIEW_SOURCE};
    for (int view : views) {
        KeyDown('D');
        EXPECT_EQ(WallView, view);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Walls show: error heat map (16 levels = full red)\n"), std::string::npos) << said;

    // F1 goes back through three pages, F2 forward.
    for (int page : {2, 1, 0, 2}) {
        KeyDown(VK_F1);
        EXPECT_EQ(InfoWindowIndex, page);
    }
    for (int page : {0, 1, 2, 0}) {
        KeyDown(VK_F2);
        EXPECT_EQ(InfoWindowIndex, page);
    }
    // ResetSettings does not touch the comparison mode, so it is ended here: the test of the other
    // keys needs D to have no effect when it runs later in the same process.
    CompareCloseApplication();
    EXPECT_EQ(CompareMode, 0);
    EXPECT_EQ(InfoWindows[2], -1);
    EXPECT_EQ(WallView, WALL_VIEW_DXT1);
}

// ---- The view ------------------------------------------------------------------------------

TEST(DemoView, FreeViewSaysWhatItReleases) {
    ::testing::internal::CaptureStderr();
    FreeView();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Releasing textures...\n");
}

}  // namespace

// Text windows: creation and the window table's limits, flags, titles, the
// terminal-like writing (word wrap, full lines, scrolling) against grids
// worked out by hand, fitting, and what a displayed window hands the device.
#include <algorithm>
#include <string>
#include <vector>

#include "overlay/text.h"
#include "tests/overlay/overlay_rig.h"

namespace overlaytest {
namespace {

// Drives the global window table through its public calls, then reads the records back or looks at
// the draws they cause. Creating a window gives it a number and a character grid, writing moves a
// cursor through that grid, fitting derives the size from the text, and displaying turns the
// record into frames and strings. Creation, writing and fitting are tested without a device;
// DisplayTest adds one. Expected numbers such as 1 for the first window depend on the table being
// empty when a test begins.
const char kHelpText[] =
    "This demo shows DXT1 texture compression. Each texture on the maze walls is a 1024x1024 MIPMapped DXT1 "
    "\t\ttexture. Use the keys to select the next direction, and the mouse to look around";

// Copies the rows as strings. A row takes stride bytes, one more than the columns, and is read up
// to its NUL, so bytes left behind a NUL would not be seen.
std::vector<std::string> Grid(int window) {
    const LettraWindow& w = LettraWindows[window];
    std::vector<std::string> lines;
    for (unsigned i = 0; i < w.rows; ++i) lines.emplace_back(w.text + i * w.stride);
    return lines;
}

class WindowsTest : public OverlayTest {};

TEST_F(WindowsTest, CreationFillsTheDefaults) {
    const int w = KovLettraCreateWindow(10, 3);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(KovLettraCreateWindow(5, 1), 2);
    const LettraWindow& r = LettraWindows[w];
    EXPECT_EQ(r.flags, 0x07u);
    EXPECT_EQ(r.stride, 11u);
    EXPECT_EQ(r.rows, 3u);
    EXPECT_EQ(r.cursor, 0u);
    EXPECT_EQ(r.titleSize, 1.0f);
    EXPECT_EQ(r.titleLeftColour, 0xFFFFFF00u);
    EXPECT_EQ(r.titleRightColour, 0xFFFFFF00u);
    EXPECT_EQ(r.titleBarColour, 0xFF3030FFu);
    EXPECT_STREQ(r.titleLeft, "");
    EXPECT_STREQ(r.titleRight, "");
    EXPECT_EQ(r.textSize, 0.5f);
    EXPECT_EQ(r.textColour, 0xFFFFFFFFu);
    EXPECT_EQ(r.windowColour, 0xFF8080FFu);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.width, 20.0f);
    EXPECT_EQ(r.height, 20.0f);
    // 60 bytes must be zero, more than the 3 x 11 = 33 that the rows themselves take up.
    for (int i = 0; i < 12 * 5; ++i) EXPECT_EQ(r.text[i], 0) << i;
    KovLettraDeleteWindow(w);
    EXPECT_EQ(LettraWindows[w].flags, 0u);
    EXPECT_EQ(LettraWindows[w].text, nullptr);
}

// Numbers run from 1 to 499, and then creation starts again at 1 and replaces the window there
// with its text and size: stride 5 becomes 7. Window 0 is not handed out. The old windows 2 and
// 499 stay usable until their own number is reached.
TEST_F(WindowsTest, FiveHundredthCreationWrapsToOneWithTheWarning) {
    LogCapture log;
    for (int i = 1; i <= 499; ++i) ASSERT_EQ(KovLettraCreateWindow(4, 2), i);
    EXPECT_EQ(log.Text(), "");
    KovLettraWindowPrintf(1, "old");
    KovLettraWindowPrintf(2, "two");
    EXPECT_EQ(KovLettraCreateWindow(6, 1), 1);
    EXPECT_EQ(log.Text(), "\nKovLettraCreateWindow WARNING: MAX_WINDOWS overflow.\n");
    EXPECT_EQ(LettraWindows[1].stride, 7u);
    EXPECT_EQ(Grid(1), std::vector<std::string>{""});
    EXPECT_EQ(Grid(2), (std::vector<std::string>{"two", ""}));  // untouched until its number comes round
    EXPECT_EQ(KovLettraCreateWindow(3, 3), 2);
    EXPECT_EQ(Grid(2), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(LettraWindows[499].flags, 0x07u);
    EXPECT_EQ(LettraWindows[0].flags, 0u);
}

// Ten columns, three rows: hand-worked grids.
struct WrapCase {
    const char* name;
    std::vector<const char*> writes;
    std::vector<std::string> grid;
    // Offset into the text block, not a count of characters: row x 11 + column, so row 1, column 9
    // is 20.
    unsigned cursor;
};

// A full line does not wrap until something follows: "abcd efghi" leaves the cursor at 10, still
// on row 0. In "abcdefghij\nx" the pending wrap moves down once and the line feed again, which
// leaves row 1 blank. The space at which a line breaks is dropped. A word of up to 8 letters moves
// down whole, while one of 9 is cut at the edge.
TEST_F(WindowsTest, WritingWrapsScrollsAndKeepsTheCursor) {
    const WrapCase cases[] = {
        {"wrap at a space", {"the quick brown fox"}, {"the quick", "brown fox", ""}, 11 + 9},
        {"space and word just fit", {"abcd efghi"}, {"abcd efghi", "", ""}, 10},
        {"word one too long for the line", {"abcde fghij"}, {"abcde", "fghij", ""}, 16},
        {"line feed after a full line", {"abcdefghij\nx"}, {"abcdefghij", "", "x"}, 23},
        {"line feed after a shorter line", {"abc\nx"}, {"abc", "x", ""}, 12},
        {"long word is cut, not moved", {"ab abcdefghijkl"}, {"ab abcdefg", "hijkl", ""}, 16},
        {"word of C-2 moves", {"ab abcdefgh"}, {"ab", "abcdefgh", ""}, 19},
        {"word of C-1 is cut", {"ab abcdefghi"}, {"ab abcdefg", "hi", ""}, 13},
        {"next call continues", {"ab", "cd", " ef"}, {"abcd ef", "", ""}, 7},
        {"full last line scrolls", {"one\ntwo\nthree", "\nx"}, {"two", "three", "x"}, 23},
        {"three full lines scroll", {"aaaaaaaaaabbbbbbbbbbccccccccccdd"}, {"bbbbbbbbbb", "cccccccccc", "dd"}, 24},
        {"line feeds only", {"\n\n\n\nz"}, {"", "", "z"}, 23},
        {"wrap on the last line scrolls", {"a\nb\ncccccc dddd"}, {"b", "cccccc", "dddd"}, 26},
    };
    for (const WrapCase& c : cases) {
        KovLettraDeleteAllWindows();
        // Deleting the windows is not relied on to reset the numbering; setting it here gives each
        // case window 1.
        LettraNextWindow = 1;
        const int w = KovLettraCreateWindow(10, 3);
        for (const char* text : c.writes) KovLettraWindowPrintf(w, "%s", text);
        EXPECT_EQ(Grid(w), c.grid) << c.name;
        EXPECT_EQ(LettraWindows[w].cursor, c.cursor) << c.name;
    }
}

TEST_F(WindowsTest, PrintfFormatsItsArguments) {
    const int w = KovLettraCreateWindow(10, 3);
    KovLettraWindowPrintf(w, "%d-%s", 42, "ok");
    EXPECT_EQ(Grid(w), (std::vector<std::string>{"42-ok", "", ""}));
}

// For 4 columns and 2 rows the buffer is 3 x 6 = 18 bytes, which holds 17 characters and the NUL.
// They fill four lines of four and one of one, and scrolling leaves the last two. For 1 x 1 it is
// 2 x 3 = 6 bytes, so 5 characters.
TEST_F(WindowsTest, LongFormattedTextStaysInsideTheGrid) {
    // Far more text than the formatting buffer of (R + 1) x (stride + 1)
    // holds, with and without spaces: only the last lines remain. A window
    // of no columns has no room for any character.
    const int w = KovLettraCreateWindow(4, 2);
    KovLettraWindowPrintf(w, "%s", std::string(1000, 'x').c_str());
    EXPECT_EQ(Grid(w), (std::vector<std::string>{"xxxx", "x"}));  // 17 characters taken
    const int v = KovLettraCreateWindow(0, 2);
    KovLettraWindowPrintf(v, "abc def\n\n");
    EXPECT_EQ(Grid(v), (std::vector<std::string>{"", ""}));
    const int u = KovLettraCreateWindow(1, 1);
    KovLettraWindowPrintf(u, "a b c d\n\n e f");
    EXPECT_EQ(Grid(u), std::vector<std::string>{"c"});  // "a b c" taken, one character a line
}

// Mixes numbers outside the table with 0 and 7, which lie inside it but have no window. The final
// loop reads the whole table, so a call that touched the flags of another slot would show.
TEST_F(WindowsTest, OutOfRangeAndUnusedWindowsAreLeftAlone) {
    const int w = KovLettraCreateWindow(10, 3);
    for (int bad : {-1, 500, 7, 0, 123456}) {
        KovLettraSetWindowFlags(bad, 0xFF);
        KovLettraSetWindow(bad, 1, 2, 3.0f, 4, 5, 6, 7);
        KovLettraSetWindowTitle(bad, 1, 2.0f, 3, "left", 4, "right");
        KovLettraWindowPrintf(bad, "text");
        KovLettraFitWindow(bad, 0);
        KovLettraDeleteWindow(bad);
    }
    for (int i = 0; i < KOVLETTRA_MAX_WINDOWS; ++i)
        EXPECT_EQ(LettraWindows[i].flags, i == w ? 0x07u : 0u) << i;
}

TEST_F(WindowsTest, FlagCommands) {
    struct Case { unsigned command; unsigned flags; };
    // Commands are not stored as given. 0x01 and 0x02 show and hide the body (bit 0x02), 0x04 and
    // 0x08 the title (bit 0x04). If both of a pair are given, hiding wins: 0x03 leaves 0x05. Bit
    // 0x01 stays set while the window exists, so 0xFA gives 0xF1.
    const Case cases[] = {
        {0x00, 0x07}, {0x02, 0x05}, {0x03, 0x05}, {0x08, 0x03}, {0x0C, 0x03}, {0x0A, 0x01},
        {0x10, 0x17}, {0x20, 0x27}, {0x80, 0x87}, {0x40, 0x47}, {0xFA, 0xF1},
    };
    for (const Case& c : cases) {
        const int w = KovLettraCreateWindow(10, 3);
        KovLettraSetWindowFlags(w, c.command);
        EXPECT_EQ(LettraWindows[w].flags, c.flags) << std::hex << c.command;
        KovLettraSetWindowFlags(w, 0x01 | 0x04);  // shows again; 0x10 to 0x80 stay
        EXPECT_EQ(LettraWindows[w].flags, c.flags | 0x07) << std::hex << c.command;
    }
}

TEST_F(WindowsTest, PlacementIsGivenInPercent) {
    const int w = KovLettraCreateWindow(10, 3);
    // Works before the overlay is started, because windows are kept in 640 x 480 units: 10 %
    // across is 64 and 20 % down is 96.
    KovLettraSetWindow(w, 0x11223344, 0x55667788, -1.0f, 10, 20, 50, 25);
    const LettraWindow& r = LettraWindows[w];
    EXPECT_EQ(r.windowColour, 0x11223344u);
    EXPECT_EQ(r.textColour, 0x55667788u);
    EXPECT_EQ(r.textSize, -1.0f);
    EXPECT_NEAR(r.x, 64.0f, 1e-4);
    EXPECT_NEAR(r.y, 96.0f, 1e-4);
    EXPECT_NEAR(r.width, 320.0f, 1e-4);
    EXPECT_NEAR(r.height, 120.0f, 1e-4);
}

TEST_F(WindowsTest, TitlesAreCopiedCutAndMeasured) {
    const int w = KovLettraCreateWindow(10, 3);
    KovLettraSetWindowTitle(w, 0x01020304, 2.0f, 0x0A0B0C0D, "AB", 0x0E0F1011, "W");
    const LettraWindow& r = LettraWindows[w];
    EXPECT_STREQ(r.titleLeft, "AB");
    EXPECT_STREQ(r.titleRight, "W");
    EXPECT_EQ(r.titleBarColour, 0x01020304u);
    EXPECT_EQ(r.titleLeftColour, 0x0A0B0C0Du);
    EXPECT_EQ(r.titleRightColour, 0x0E0F1011u);
    EXPECT_EQ(r.titleSize, 2.0f);
    // The stored width includes 10 units of room after the text, 99.7 here. Displaying uses it as
    // the leftmost place for the right title.
    EXPECT_NEAR(r.titleLeftWidth, 2 * 255 * (0.0938f + 0.082f) + 10.0f, 0.1f);
    // A null text leaves its side; the width follows the new size.
    KovLettraSetWindowTitle(w, 0, -1.0f, 0, nullptr, 0, "I");
    EXPECT_STREQ(r.titleLeft, "AB");
    EXPECT_STREQ(r.titleRight, "I");
    EXPECT_NEAR(r.titleLeftWidth, 255 * (0.0273f + 0.0273f) + 10.0f, 0.1f);
    // At most 999 characters are kept.
    const std::string longTitle(2000, 'A');
    KovLettraSetWindowTitle(w, 0, 1.0f, 0, longTitle.c_str(), 0, longTitle.c_str());
    EXPECT_EQ(std::string(r.titleLeft), std::string(999, 'A'));
    EXPECT_EQ(std::string(r.titleRight), std::string(999, 'A'));
}

// Mode 0 fits both directions, 1 the width and 2 the height. An empty window still gets one line
// and a width of 14. Rows count up to the last one with text: after "AB\nW\n\n" the cursor is on
// the fourth row, but two lines are measured, giving 2 x 14.5 + 16 = 45.
TEST_F(WindowsTest, FittingMeasuresTheLinesAndCountsTheUsedOnes) {
    const int w = KovLettraCreateWindow(10, 4);
    KovLettraSetWindowFlags(w, 0x08);  // no title bar
    KovLettraFitWindow(w, 0);
    EXPECT_NEAR(LettraWindows[w].width, -2.0f + 16.0f, 1e-4);      // nothing written
    EXPECT_NEAR(LettraWindows[w].height, 0.5f * 29 + 16, 1e-4);    // cursor 0: one line
    KovLettraWindowPrintf(w, "AB\nW\n\n");
    KovLettraFitWindow(w, 1);
    EXPECT_NEAR(LettraWindows[w].width, 0.5f * 255 * (0.0938f + 0.082f) - 2 + 16, 0.1f);
    EXPECT_NEAR(LettraWindows[w].height, 0.5f * 29 + 16, 1e-4);    // mode 1 leaves the height
    KovLettraFitWindow(w, 2);
    EXPECT_NEAR(LettraWindows[w].height, 2 * 0.5f * 29 + 16, 1e-4);
    KovLettraSetWindow(w, 0xFFFFFFFF, 0xFFFFFFFF, -1.0f, 0, 0, 1, 1);
    KovLettraFitWindow(w, 2);
    EXPECT_NEAR(LettraWindows[w].height, 2 * 12 + 16, 1e-4);
    EXPECT_NEAR(LettraWindows[w].width, 6.4f, 1e-4);               // mode 2 leaves the width
    // With the title shown, both title texts and 12 more count.
    KovLettraSetWindowFlags(w, 0x04);
    KovLettraSetWindowTitle(w, 0xFFFFFFFF, 2.0f, 0, "WW", 0, "W");
    KovLettraFitWindow(w, 0);
    // Three "W" at size 2 take 191.25, and 12 + 14 makes 217.25. The titles are wider than the
    // text, so they decide the width.
    EXPECT_NEAR(LettraWindows[w].width, 3 * 2 * 255 * 0.125f + 12 - 2 + 16, 0.1f);
    // One row: always one line.
    const int one = KovLettraCreateWindow(10, 1);
    KovLettraWindowPrintf(one, "AB");
    KovLettraFitWindow(one, 2);
    EXPECT_NEAR(LettraWindows[one].height, 0.5f * 29 + 16, 1e-4);
}

TEST_F(WindowsTest, TheHelpWindowWrapsAtSpacesAndFitsItsText) {
    const int w = KovLettraCreateTextWindow(1, 1, 80, "ZIGGURAT DXT1 Texture Compression", kHelpText);
    ASSERT_EQ(w, 1);
    const LettraWindow& r = LettraWindows[w];
    EXPECT_EQ(r.stride, 81u);
    EXPECT_EQ(r.rows, 50u);
    EXPECT_NEAR(r.x, 6.4f, 1e-4);
    EXPECT_NEAR(r.y, 4.8f, 1e-4);
    // 0x40 is added to the 0x07 of a plain window, here and in the other text windows below.
    EXPECT_EQ(r.flags, 0x47u);
    EXPECT_EQ(r.windowColour, 0xE02030FFu);
    EXPECT_EQ(r.textColour, 0xFFFFFFFFu);
    EXPECT_EQ(r.titleBarColour, 0xE02020B0u);
    EXPECT_EQ(r.titleLeftColour, 0xFFFFFF30u);
    EXPECT_EQ(r.titleRightColour, 0xFFFFFF30u);
    EXPECT_EQ(r.titleSize, 0.6f);
    EXPECT_EQ(r.textSize, 0.5f);
    EXPECT_STREQ(r.titleLeft, "ZIGGURAT DXT1 Texture Compression");
    EXPECT_STREQ(r.titleRight, "\x01\x02\x03\x04");
    const std::vector<std::string> grid = Grid(w);
    // Worked by hand: 77 characters, then 78, then the rest.
    EXPECT_EQ(grid[0], "This demo shows DXT1 texture compression. Each texture on the maze walls is a");
    // The tabs count as two characters for wrapping, which makes 78, and " and" would pass 80.
    // They measure as 0, though, so they add nothing to the fitted width.
    EXPECT_EQ(grid[1], "1024x1024 MIPMapped DXT1 \t\ttexture. Use the keys to select the next direction,");
    EXPECT_EQ(grid[2], "and the mouse to look around");
    for (size_t i = 3; i < grid.size(); ++i) EXPECT_EQ(grid[i], "") << i;
    EXPECT_NEAR(r.height, 3 * 0.5f * 29 + 16, 1e-4);  // 59.5
    float widest = MeasureText(0.6f, r.titleLeft) + MeasureText(0.6f, r.titleRight) + 12;
    for (const std::string& line : grid) widest = std::max(widest, MeasureText(0.5f, line.c_str()));
    EXPECT_NEAR(r.width, widest + 14, 1e-3);
}

TEST_F(WindowsTest, TextWindowsWithoutTitleOrText) {
    // With neither title nor text there is nothing to show, so -1 comes back instead of a window
    // number.
    EXPECT_EQ(KovLettraCreateTextWindow(1, 1, 80, nullptr, nullptr), -1);
    const int plain = KovLettraCreateTextWindow(50, 50, 20, nullptr, "hello");
    EXPECT_EQ(LettraWindows[plain].rows, 1u);
    EXPECT_EQ(LettraWindows[plain].flags, 0x43u);  // title hidden
    // Without a title the body takes the colours that the help window gives its title bar.
    EXPECT_EQ(LettraWindows[plain].windowColour, 0xE02020B0u);
    EXPECT_EQ(LettraWindows[plain].textColour, 0xFFFFFF30u);
    const int titled = KovLettraCreateTextWindow(1, 1, 20, "Title", nullptr);
    EXPECT_EQ(LettraWindows[titled].flags, 0x45u);  // body hidden
    const int empty = KovLettraCreateTextWindow(1, 1, 20, "Title", "");
    EXPECT_EQ(LettraWindows[empty].flags, 0x47u);  // an empty text still shows a body
    // A "%" in the text is shown, not converted.
    const int percent = KovLettraCreateTextWindow(1, 1, 20, nullptr, "100% %s %n");
    EXPECT_EQ(Grid(percent)[0], "100% %s %n");
}

// No device is made here, so displaying must stop at the message before it reaches one.
TEST_F(WindowsTest, DisplayBeforeTheTexturesLogsItsLine) {
    const int w = KovLettraCreateWindow(10, 3);
    LogCapture log;
    KovLettraDisplayWindow(w);
    EXPECT_EQ(log.Text(),
              "KovLettraDisplayWindow : You must call KovLettraSetTextures() at least ONCE\n"
              "before using this function!!!\n");
}

class DisplayTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        MakeDevice();
        StartOverlay();
    }
    // A frame is a 4 x 4 net of vertices: nine cells, two triangles each, 54 indices. Vertices
    // come in groups of four per corner, which is why the outer corners are 0, 6, 11 and 14. A
    // failed ASSERT leaves this helper but not the test that called it.
    static void ExpectFrame(const RecordedDraw& d, float x, float y, float width, float height, D3DCOLOR colour) {
        ASSERT_EQ(d.vertices.size(), 16u);
        ASSERT_EQ(d.indices.size(), 54u);
        EXPECT_EQ(d.fvf, 0x1C4u);
        // Corners: vertex 0 top-left, 6 top-right, 14 bottom-left, 11 bottom-right.
        const LettraVertex& tl = d.vertices[0];
        const LettraVertex& br = d.vertices[11];
        EXPECT_NEAR(tl.x, x, 1e-3);
        EXPECT_NEAR(tl.y, y, 1e-3);
        EXPECT_NEAR(br.x, x + width, 1e-3);
        EXPECT_NEAR(br.y, y + height, 1e-3);
        EXPECT_NEAR(d.vertices[6].x, x + width, 1e-3);
        EXPECT_NEAR(d.vertices[14].y, y + height, 1e-3);
        EXPECT_EQ(tl.u, 0.0f);
        EXPECT_EQ(tl.v, 1.0f);
        EXPECT_EQ(br.u, 1.0f);
        EXPECT_EQ(br.v, 0.0f);
        // The inner corners sit 6 units in and sample texel edges 6 and 10.
        EXPECT_NEAR(d.vertices[3].x, x + 6, 1e-3);
        EXPECT_NEAR(d.vertices[3].y, y + 6, 1e-3);
        // The border shows 6 of the texture's 16 texels at 6 units, whatever the window's size;
        // the middle, from texel 6 to 10, is stretched to fill the rest.
        EXPECT_EQ(d.vertices[3].u, 6.0f / 16);
        EXPECT_EQ(d.vertices[3].v, 1.0f - 6.0f / 16);
        EXPECT_NEAR(d.vertices[8].x, x + width - 6, 1e-3);
        EXPECT_NEAR(d.vertices[8].y, y + height - 6, 1e-3);
        EXPECT_EQ(d.vertices[8].u, 10.0f / 16);
        for (const LettraVertex& v : d.vertices) EXPECT_EQ(v.diffuse, colour);
        // The eighteen triangles cover the box once: their areas add up.
        float area = 0;
        for (size_t t = 0; t < 54; t += 3) {
            const LettraVertex& a = d.vertices[d.indices[t]];
            const LettraVertex& b = d.vertices[d.indices[t + 1]];
            const LettraVertex& c = d.vertices[d.indices[t + 2]];
            // Half the cross product of two sides; the absolute value makes the winding
            // irrelevant.
            area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        }
        EXPECT_NEAR(area, width * height, 1e-2);
    }
};

TEST_F(DisplayTest, HelpWindowDrawsBarTitlesBodyAndLines) {
    const int w = KovLettraCreateTextWindow(1, 1, 80, "ZIGGURAT DXT1 Texture Compression", kHelpText);
    const LettraWindow& r = LettraWindows[w];
    KovLettraDisplayWindow(w);
    const auto& draws = recorder->draws;
    // Bar, left title, right title, body, three text lines.
    ASSERT_EQ(draws.size(), 7u);
    const float bar = 0.6f * 23.5f + 16;  // 30.1
    ExpectFrame(draws[0], 6.4f, 4.8f, r.width, bar, 0xE02020B0);
    EXPECT_EQ(draws[0].texture, Lettra.texture[1]);
    EXPECT_EQ(draws[0].alphaBlend, 1u);
    EXPECT_NEAR(draws[1].vertices[0].x, 6.4f + 6, 1e-3);
    EXPECT_NEAR(draws[1].vertices[0].y, 4.8f + 7, 1e-3);
    EXPECT_EQ(draws[1].vertices.size(), 4u * 30);  // 33 characters, 3 spaces
    EXPECT_EQ(draws[1].vertices[0].diffuse, 0xFFFFFF30u);
    // The right title ends 6 units before the right edge, but moves no further left than the room
    // taken by the left title, so the two do not overlap in a narrow window.
    const float right = std::max(r.width - MeasureText(0.6f, "\x01\x02\x03\x04") - 6, r.titleLeftWidth);
    EXPECT_NEAR(draws[2].vertices[0].x, 6.4f + right, 1e-3);
    EXPECT_EQ(draws[2].vertices.size(), 16u);
    // The body begins below the bar. The fitted height covers the body alone, so the whole window
    // is r.height + 30.1 high.
    ExpectFrame(draws[3], 6.4f, 4.8f + bar, r.width, r.height, 0xE02030FF);
    for (int line = 0; line < 3; ++line) {
        EXPECT_NEAR(draws[4 + line].vertices[0].x, 6.4f + 6, 1e-3);
        // Lines are 0.5 x 29 = 14.5 apart and begin at 4.8 + 30.1 + 6 = 40.9. The empty rows of
        // the 50 cause no draw.
        EXPECT_NEAR(draws[4 + line].vertices[0].y, 4.8f + bar + 6 + line * 14.5f, 1e-3);
        EXPECT_EQ(draws[4 + line].texture, Lettra.texture[0]);
        EXPECT_EQ(draws[4 + line].vertices[0].diffuse, 0xFFFFFFFFu);
    }
}

TEST_F(DisplayTest, FrameTextureAndBlendingFollowTheFlags) {
    struct Case { unsigned command; int slot; DWORD blend; };
    // The slot is 1, plus 1 for 0x80 and plus 2 for 0x10, and 0x10 also turns blending off. Hiding
    // the title with 0x08 makes the body frame the first draw.
    const Case cases[] = {{0x00, 1, 1}, {0x10, 3, 0}, {0x80, 2, 1}, {0x90, 4, 0}};
    for (const Case& c : cases) {
        const int w = KovLettraCreateWindow(4, 1);
        KovLettraSetWindowFlags(w, 0x08 | c.command);
        recorder->draws.clear();
        KovLettraDisplayWindow(w);
        ASSERT_FALSE(recorder->draws.empty());
        EXPECT_EQ(recorder->draws[0].texture, Lettra.texture[c.slot]) << std::hex << c.command;
        EXPECT_EQ(recorder->draws[0].alphaBlend, c.blend) << std::hex << c.command;
    }
}

// The top byte of a colour is its alpha. At 0 the frame is skipped, yet the title over it is still
// drawn. Flag 0x20 drops the body frame as well, which leaves two draws, both with the font
// texture.
TEST_F(DisplayTest, NoFramesOrAFullyTransparentColourLeavesOnlyTheText) {
    const int w = KovLettraCreateWindow(10, 2);
    KovLettraSetWindow(w, 0xFF8080FF, 0xFFFFFFFF, 0.5f, 0, 0, 50, 50);  // wide enough for "AB"
    KovLettraSetWindowTitle(w, 0x00FFFFFF, 1.0f, 0xFFFFFFFF, "A", 0xFFFFFFFF, "");
    KovLettraWindowPrintf(w, "AB");
    KovLettraDisplayWindow(w);
    // Bar colour alpha 0: no bar; the body frame, the title and the line.
    ASSERT_EQ(recorder->draws.size(), 3u);
    EXPECT_EQ(recorder->draws[0].vertices.size(), 4u);
    EXPECT_EQ(recorder->draws[1].vertices.size(), 16u);
    EXPECT_EQ(recorder->draws[2].vertices.size(), 8u);
    EXPECT_EQ(DrawWindowFrame(w, 0x00FFFFFF, 0, 0, 0, 10, 10), 0);
    recorder->draws.clear();
    KovLettraSetWindowFlags(w, 0x20);
    KovLettraDisplayWindow(w);
    ASSERT_EQ(recorder->draws.size(), 2u);
    for (const RecordedDraw& d : recorder->draws) EXPECT_EQ(d.texture, Lettra.texture[0]);
}

TEST_F(DisplayTest, WithoutAlwaysZCompareFramesAreOpaque) {
    // The textures are released while their device still exists. The new recorder wraps the same
    // device but hides one capability, so the overlay has to be started again to notice. Frames
    // then use slot 3 without blending, as with flag 0x10.
    KovLettraReleaseTextures();
    recorder->EndScene();
    recorder = std::make_unique<RecordingDevice>(
        device, [](D3DDEVICEDESC7& desc) { desc.dpcTriCaps.dwZCmpCaps &= ~D3DPCMPCAPS_ALWAYS; });
    ASSERT_EQ(recorder->BeginScene(), D3D_OK);
    StartOverlay();
    EXPECT_EQ(Lettra.blendCapable, 0);
    const int w = KovLettraCreateWindow(4, 1);
    KovLettraSetWindowFlags(w, 0x08);
    KovLettraDisplayWindow(w);
    ASSERT_FALSE(recorder->draws.empty());
    EXPECT_EQ(recorder->draws[0].texture, Lettra.texture[3]);
    EXPECT_EQ(recorder->draws[0].alphaBlend, 0u);
    DWORD blend = 0;
    recorder->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u);  // the device's own state is back
}

// Releasing the textures leaves the window table alone, so the old number remains valid. The five
// draws are the bar, two titles, the body and one line.
TEST_F(DisplayTest, WindowsSurviveARestartOfTheOverlay) {
    const int w = KovLettraCreateTextWindow(1, 1, 20, "T", "text");
    KovLettraReleaseTextures();
    StartOverlay();
    KovLettraDisplayWindow(w);
    EXPECT_EQ(recorder->draws.size(), 5u);
    EXPECT_EQ(Grid(w)[0], "text");
}

}  // namespace
}  // namespace overlaytest

// Drawing through canvas and memory DCs: rectangles, text, blits with
// colour conversion, object selection and colour tables.
#include <gtest/gtest.h>

#include <vector>

#include "platform/faults.h"
#include "platform/gdi.h"
#include "platform/gdi/bmp_reader.h"
#include "platform/gdi/canvas.h"
#include "tests/platform/gdi/bmp_builder.h"

namespace {

using zg::gdi::Canvas;

// A picture with a guard band around it, so writes outside show up.
struct TestCanvas {
    // The pitch is 4 bytes more than a row needs, 36 for 8 pixels at 32 bits, so code that takes
    // the width for the pitch puts its pixels in the wrong place. It is declared before `memory`,
    // whose initialiser uses it.
    int width, height, bpp, pitch;
    uint32_t r, g, b;
    std::vector<uint8_t> memory;
    static constexpr int kGuard = 64;
    // An untouched pixel reads as 0xA5A5A5A5 at 32 bits and 0xA5A5 at 16, which the tests use to
    // tell painted from unpainted.
    static constexpr uint8_t kFill = 0xA5;
    TestCanvas(int w, int h, int depth, uint32_t rm, uint32_t gm, uint32_t bm)
        : width(w), height(h), bpp(depth), pitch(w * depth / 8 + 4), r(rm), g(gm), b(bm),
          memory((size_t)pitch * h + 2 * kGuard, kFill) {}
    uint8_t* Pixels() { return memory.data() + kGuard; }
    // The Canvas points into this object's own memory, so the TestCanvas must outlive any DC made
    // from it.
    Canvas AsCanvas() { return Canvas{Pixels(), width, height, pitch, bpp, r, g, b}; }
    // Returns the raw stored value, low byte first, including bits outside the masks. The depth
    // must be a whole number of bytes; at 24 bits the top byte is 0.
    uint32_t At(int x, int y) {
        const uint8_t* p = Pixels() + (size_t)y * pitch + x * (bpp / 8);
        uint32_t v = 0;
        for (int i = 0; i < bpp / 8; ++i) v |= (uint32_t)p[i] << (8 * i);
        return v;
    }
    // Checks the 64 bytes before the first row and the 64 at the end of the buffer, not the spare
    // bytes between rows.
    bool GuardsIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (memory[i] != kFill || memory[memory.size() - 1 - i] != kFill) return false;
        return true;
    }
};

TestCanvas Canvas32(int w, int h) { return TestCanvas(w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF); }

// Declare it after its canvas: locals are destroyed in reverse order, so the DC goes before the
// memory it draws into.
struct DCHolder {
    HDC dc;
    explicit DCHolder(TestCanvas& c) : dc(zg::gdi::CreateCanvasDC(c.AsCanvas())) {}
    ~DCHolder() { zg::gdi::DestroyCanvasDC(dc); }
};

// In turn: no pixels, zero width, an unsupported depth of 8 bits, and a pitch of 4 bytes where two
// 32-bit pixels need 8.
TEST(GdiCanvas, RefusesUnusableCanvases) {
    uint32_t pixel = 0;
    EXPECT_EQ(zg::gdi::CreateCanvasDC(Canvas{nullptr, 4, 4, 16, 32, 0xFF0000, 0xFF00, 0xFF}), nullptr);
    EXPECT_EQ(zg::gdi::CreateCanvasDC(Canvas{&pixel, 0, 1, 4, 32, 0xFF0000, 0xFF00, 0xFF}), nullptr);
    EXPECT_EQ(zg::gdi::CreateCanvasDC(Canvas{&pixel, 1, 1, 4, 8, 0xE0, 0x1C, 0x3}), nullptr);
    EXPECT_EQ(zg::gdi::CreateCanvasDC(Canvas{&pixel, 2, 1, 4, 32, 0xFF0000, 0xFF00, 0xFF}), nullptr);
}

TEST(GdiDrawing, RectangleWithNullPenLeavesRightAndBottomEdge) {
    TestCanvas c = Canvas32(8, 8);
    DCHolder h(c);
    SelectObject(h.dc, GetStockObject(NULL_PEN));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(h.dc, red);
    // A fresh DC comes with the stock white brush selected.
    EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(Rectangle(h.dc, 1, 2, 5, 6));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The right and bottom coordinates are exclusive, and without a pen the fill stops one
            // pixel earlier still: 1, 2, 5, 6 paints x from 1 to 3 and y from 2 to 4. Painted
            // pixels have 0 in the unused top byte.
            bool inside = x >= 1 && x < 4 && y >= 2 && y < 5;
            EXPECT_EQ(c.At(x, y), inside ? 0x00FF0000u : 0xA5A5A5A5u) << x << "," << y;
        }
    // The DC has to let go of the brush before it is deleted.
    SelectObject(h.dc, old);
    EXPECT_TRUE(DeleteObject(red));
}

TEST(GdiDrawing, RectangleWithPenOutlinesTheWholeArea) {
    TestCanvas c = Canvas32(6, 6);
    DCHolder h(c);
    SelectObject(h.dc, GetStockObject(BLACK_BRUSH));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(h.dc, pen);
    ASSERT_TRUE(Rectangle(h.dc, 0, 0, 5, 4));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            uint32_t expected = 0xA5A5A5A5u;
            // With a pen the area is x from 0 to 4 and y from 0 to 3. The outline takes its
            // outermost pixels and the brush fills the rest.
            if (x < 5 && y < 4) expected = (x == 0 || x == 4 || y == 0 || y == 3) ? 0x0000FFu : 0u;
            EXPECT_EQ(c.At(x, y), expected) << x << "," << y;
        }
    SelectObject(h.dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiDrawing, DrawingIsClippedToThePicture) {
    TestCanvas c = Canvas32(5, 3);
    DCHolder h(c);
    SelectObject(h.dc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(Rectangle(h.dc, -100, -100, 100, 100));
    RECT r{-7, -7, 70, 70};
    EXPECT_TRUE(FillRect(h.dc, &r, (HBRUSH)GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(c.At(4, 2) & 0xFFFFFF, 0x808080u);
    // Starts left of and above the picture, so the first character falls outside entirely and the
    // second is cut in half at x = 0.
    EXPECT_TRUE(TextOutA(h.dc, -12, -5, "Clipped text", 12));
    EXPECT_TRUE(c.GuardsIntact());
}

TEST(GdiDrawing, FillRectFillsExactlyTheRectangle) {
    TestCanvas c(4, 4, 16, 0xF800, 0x07E0, 0x001F);
    DCHolder h(c);
    // FillRect draws no outline, so the whole half-open area is filled: x 1 and 2, y from 1 to 3.
    RECT r{1, 1, 3, 4};
    EXPECT_EQ(FillRect(h.dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH)), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(c.At(x, y), (x >= 1 && x < 3 && y >= 1) ? 0xFFFFu : 0xA5A5u);
}

TEST(GdiText, ExtentIsEightPixelsPerCharacterAndSixteenHigh) {
    TestCanvas c = Canvas32(1, 1);
    DCHolder h(c);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(h.dc, "Paused", 6, &size));
    EXPECT_EQ(size.cx, 48);
    EXPECT_EQ(size.cy, 16);
    // An empty string is measured successfully and has no width.
    ASSERT_TRUE(GetTextExtentPoint32A(h.dc, "", 0, &size));
    EXPECT_EQ(size.cx, 0);
}

// Counts pixels of one value in a cell of the canvas.
int Count(TestCanvas& c, int x0, int y0, int w, int h, uint32_t value) {
    // Compares the whole stored value, so at 32 bits the unused top byte must match as well.
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += c.At(x, y) == value;
    return n;
}

TEST(GdiText, TransparentTextLeavesTheBackgroundAlone) {
    TestCanvas c = Canvas32(16, 16);
    DCHolder h(c);
    SetBkMode(h.dc, TRANSPARENT);
    // The return value is the previous colour, so this also checks that a new DC draws text in
    // black.
    EXPECT_EQ(SetTextColor(h.dc, RGB(255, 255, 255)), 0u);
    ASSERT_TRUE(TextOutA(h.dc, 0, 0, "Ag", 2));
    int ink = Count(c, 0, 0, 16, 16, 0xFFFFFF);
    int untouched = Count(c, 0, 0, 16, 16, 0xA5A5A5A5u);
    EXPECT_GT(ink, 20);
    // The two counts add up to all 16 x 16 pixels, so no third value occurs: glyph edges are not
    // smoothed and no background is painted.
    EXPECT_EQ(ink + untouched, 256);
    // Each glyph stays inside its own cell and leaves its first column free.
    EXPECT_EQ(Count(c, 0, 0, 1, 16, 0xFFFFFF), 0);
    EXPECT_EQ(Count(c, 8, 0, 1, 16, 0xFFFFFF), 0);
}

TEST(GdiText, OpaqueTextPaintsTheCellBackground) {
    TestCanvas c = Canvas32(8, 16);
    DCHolder h(c);
    SetBkMode(h.dc, OPAQUE);
    SetBkColor(h.dc, RGB(0, 0, 128));
    SetTextColor(h.dc, RGB(255, 255, 0));
    ASSERT_TRUE(TextOutA(h.dc, 0, 0, "P", 1));
    int ink = Count(c, 0, 0, 8, 16, 0xFFFF00);
    EXPECT_GT(ink, 10);
    // Text and background together cover the full cell of 8 x 16 = 128 pixels, so nothing of the
    // old content shows through.
    EXPECT_EQ(ink + Count(c, 0, 0, 8, 16, 0x000080), 128);
}

TEST(GdiText, DistinctCharactersHaveDistinctGlyphs) {
    auto render = [](char ch) {
        TestCanvas c = Canvas32(8, 16);
        DCHolder h(c);
        SetBkColor(h.dc, 0);
        SetTextColor(h.dc, RGB(255, 255, 255));
        TextOutA(h.dc, 0, 0, &ch, 1);
        // Returns the whole buffer, guards and spare bytes included. These are the same for each
        // character, so a difference can only come from the glyph.
        return c.memory;
    };
    std::vector<std::vector<uint8_t>> seen;
    // Compares each of the 95 printable characters with all those before it; the space counts as a
    // glyph of its own.
    for (char ch = ' '; ch <= '~'; ++ch) {
        auto picture = render(ch);
        for (const auto& other : seen) EXPECT_NE(picture, other) << "glyph '" << ch << "' repeats another";
        seen.push_back(picture);
    }
}

struct BlitCase {
    const char* name;
    uint32_t srcRgb;  // 0x00RRGGBB written into a 32-bit source
    int bpp;
    uint32_t r, g, b;
    // The raw pixel value in the target's layout, not a colour.
    uint32_t expected;
};

class GdiBlitConversion : public ::testing::TestWithParam<BlitCase> {};

// Channels are cut to the target's width, not rounded. For to565, 0xFF8040 gives red 0xFF >> 3 =
// 31, green 0x80 >> 2 = 32 and blue 0x40 >> 3 = 8, which pack to 0xF800 + 0x0400 + 0x0008 =
// 0xFC08.
TEST_P(GdiBlitConversion, TruncatesIntoTheTargetFormat) {
    const BlitCase& k = GetParam();
    TestCanvas src = Canvas32(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = src.Pixels() + y * src.pitch + 4 * x;
            p[0] = (uint8_t)k.srcRgb;
            p[1] = (uint8_t)(k.srcRgb >> 8);
            p[2] = (uint8_t)(k.srcRgb >> 16);
            p[3] = 0xEE;  // whatever sits in the unused byte is not colour
        }
    TestCanvas dst(2, 2, k.bpp, k.r, k.g, k.b);
    DCHolder s(src), d(dst);
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 2, 2, s.dc, 0, 0, SRCCOPY));
    // The last pixel is the telling one: it is reached only if both pitches are honoured.
    EXPECT_EQ(dst.At(1, 1), k.expected);
}

// In the two ZeroAlpha cases the bits outside the three masks must come out as 0, whatever the
// source's fourth byte held.
INSTANTIATE_TEST_SUITE_P(
    Formats, GdiBlitConversion,
    ::testing::Values(BlitCase{"to565", 0xFF8040, 16, 0xF800, 0x07E0, 0x001F, 0xFC08},
                      BlitCase{"to555", 0xFF8040, 16, 0x7C00, 0x03E0, 0x001F, 0x7E08},
                      BlitCase{"to4444ZeroAlpha", 0xFFFFFF, 16, 0x0F00, 0x00F0, 0x000F, 0x0FFF},
                      BlitCase{"toARGBZeroAlpha", 0x123456, 32, 0xFF0000, 0xFF00, 0xFF, 0x00123456},
                      BlitCase{"toABGR", 0x123456, 32, 0xFF, 0xFF00, 0xFF0000, 0x00563412},
                      BlitCase{"to24", 0x123456, 24, 0xFF0000, 0xFF00, 0xFF, 0x123456}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GdiBlit, SixteenBitsExpandToFullIntensity) {
    TestCanvas src(1, 1, 16, 0xF800, 0x07E0, 0x001F);
    src.Pixels()[0] = 0xFF;
    src.Pixels()[1] = 0xFF;
    TestCanvas dst = Canvas32(1, 1);
    DCHolder s(src), d(dst);
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 1, 1, s.dc, 0, 0, SRCCOPY));
    // The full 5- and 6-bit values 31 and 63 must both become 255; a plain shift would stop at 248
    // and 252.
    EXPECT_EQ(dst.At(0, 0), 0x00FFFFFFu);
}

TEST(GdiBlit, ClipsAtBothPicturesAndRefusesUnknownOperations) {
    TestCanvas src = Canvas32(3, 3), dst = Canvas32(3, 3);
    DCHolder s(src), d(dst);
    // Nothing is left to copy after clipping: destination column 0 would need source column 3,
    // just past the 3-wide source. An empty overlap still counts as success.
    EXPECT_TRUE(BitBlt(d.dc, -2, 1, 10, 10, s.dc, 1, -1, SRCCOPY));
    EXPECT_TRUE(dst.GuardsIntact());
    EXPECT_FALSE(BitBlt(d.dc, 0, 0, 1, 1, s.dc, 0, 0, 0x00EE0086u));
    // A copy needs a source DC, while WHITENESS in the next call does not and accepts null.
    EXPECT_FALSE(BitBlt(d.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(d.dc, 0, 0, 1, 1, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(dst.At(0, 0), 0x00FFFFFFu);
}

TEST(GdiBlit, FailsWhenTheFaultHookSaysSo) {
    TestCanvas src = Canvas32(1, 1), dst = Canvas32(1, 1);
    DCHolder s(src), d(dst);
    // Arms a single failure: the first BitBlt uses it up, and the same call then succeeds.
    zg::FailCall("BitBlt");
    EXPECT_FALSE(BitBlt(d.dc, 0, 0, 1, 1, s.dc, 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(d.dc, 0, 0, 1, 1, s.dc, 0, 0, SRCCOPY));
}

TEST(GdiBlit, StretchDoublesEachPixel) {
    TestCanvas src = Canvas32(2, 1), dst = Canvas32(4, 2);
    reinterpret_cast<uint32_t*>(src.Pixels())[0] = 0x111111;
    reinterpret_cast<uint32_t*>(src.Pixels())[1] = 0x222222;
    DCHolder s(src), d(dst);
    // Each source pixel covers 2 x 2 target pixels, so target x 0 and 1 come from source x 0, and
    // both rows from the single source row.
    ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 4, 2, s.dc, 0, 0, 2, 1, SRCCOPY));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, y), x < 2 ? 0x111111u : 0x222222u);
}

// A bottom-up 8-bit DIB of 3 x 2 in a memory DC.
HBITMAP EightBitBitmap() {
    zg::test::BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bpp = 8;
    // Entries are stored blue, green, red, unused: entry 1 is red, 2 green and 3 blue.
    s.palette = {0, 0, 0, 0, /*1*/ 0, 0, 255, 0, /*2*/ 0, 255, 0, 0, /*3*/ 255, 0, 0, 0};
    s.colorsUsed = 4;
    s.pixels = {1, 2, 3, 0, /*top row:*/ 3, 3, 9, 0};  // index 9 lies past the table
    auto file = zg::test::BuildBmp(s);
    // The file buffer ends with this function, so the bitmap must hold its own pixels. The caller
    // owns the returned handle and deletes it.
    return zg::gdi::LoadBmpFromMemory(file.data(), file.size());
}

TEST(GdiMemoryDC, BlitFromABottomUpIndexedBitmap) {
    HBITMAP bitmap = EightBitBitmap();
    ASSERT_NE(bitmap, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    ASSERT_NE(mem, nullptr);
    // A new memory DC already has a bitmap selected. It is kept so that it can be put back before
    // ours is deleted.
    HGDIOBJ previous = SelectObject(mem, bitmap);
    ASSERT_NE(previous, nullptr);
    TestCanvas dst = Canvas32(3, 2);
    DCHolder d(dst);
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 3, 2, mem, 0, 0, SRCCOPY));
    // The picture's top row is the file's last row; index 9 reads as the last entry.
    EXPECT_EQ(dst.At(0, 0), 0x0000FFu);
    EXPECT_EQ(dst.At(2, 0), 0x0000FFu);
    EXPECT_EQ(dst.At(0, 1), 0xFF0000u);
    EXPECT_EQ(dst.At(1, 1), 0x00FF00u);

    RGBQUAD table[256];
    // The result is the number of entries copied, limited to what the table has from the start
    // index on: 4 of 256 here, 1 from index 2, none from index 4.
    EXPECT_EQ(GetDIBColorTable(mem, 0, 256, table), 4u);
    EXPECT_EQ(table[1].rgbRed, 255);
    EXPECT_EQ(GetDIBColorTable(mem, 2, 1, table), 1u);
    // Entries are written from the start of the array, so table entry 2 arrives in slot 0.
    EXPECT_EQ(table[0].rgbGreen, 255);
    EXPECT_EQ(GetDIBColorTable(mem, 4, 1, table), 0u);

    EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap cannot be deleted";
    // Putting the old bitmap back is what makes the deletion that failed a moment ago succeed.
    SelectObject(mem, previous);
    EXPECT_TRUE(DeleteDC(mem));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap)) << "a deleted handle is no longer valid";
}

TEST(GdiMemoryDC, BlitIntoABitmapAndSelectionRules) {
    HBITMAP bitmap = EightBitBitmap();
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    ASSERT_NE(SelectObject(a, bitmap), nullptr);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr) << "a bitmap lives in one DC at a time";
    // Drawing into an indexed bitmap picks the nearest table colour.
    RECT r{0, 0, 3, 1};
    // (10, 240, 5) is closest to entry 2, pure green, so blitting it back gives 0x00FF00 and not
    // the colour asked for.
    HBRUSH nearlyGreen = CreateSolidBrush(RGB(10, 240, 5));
    FillRect(a, &r, nearlyGreen);
    TestCanvas dst = Canvas32(3, 2);
    DCHolder d(dst);
    BitBlt(d.dc, 0, 0, 3, 2, a, 0, 0, SRCCOPY);
    // Row 0 in drawing coordinates is the top of the picture, although the bitmap stores it last.
    EXPECT_EQ(dst.At(1, 0), 0x00FF00u);
    EXPECT_EQ(dst.At(0, 1), 0xFF0000u) << "bottom row untouched";
    EXPECT_EQ(GetDIBColorTable(b, 0, 256, nullptr), 0u);
    RGBQUAD table[2];
    // The refused selection left this DC with its initial bitmap, which has no colour table to
    // report.
    EXPECT_EQ(GetDIBColorTable(b, 0, 2, table), 0u) << "no DIB section selected";
    DeleteDC(a);
    DeleteDC(b);
    DeleteObject(bitmap);
    DeleteObject(nearlyGreen);
}

TEST(GdiObjects, StockObjectsAndHandles) {
    EXPECT_EQ(GetStockObject(NULL_PEN), GetStockObject(NULL_PEN));
    EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetStockObject(999), nullptr);
    // Deleting a stock object reports success but has no effect, and the next line still gets the
    // brush.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    // The address of a local variable stands for a handle GDI never gave out; it has to be
    // rejected by lookup.
    int junk = 0;
    EXPECT_FALSE(DeleteObject(&junk));
    EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(&junk)));
}

TEST(GdiObjects, GetObjectDescribesADibSection) {
    HBITMAP bitmap = EightBitBitmap();
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), (int)sizeof(BITMAP));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    // Three one-byte pixels, padded to a multiple of 4.
    EXPECT_EQ(bm.bmWidthBytes, 4);
    EXPECT_EQ(bm.bmBitsPixel, 8);
    EXPECT_EQ(bm.bmPlanes, 1);
    ASSERT_NE(bm.bmBits, nullptr);
    // The picture is bottom-up, so the first stored byte belongs to the bottom row.
    EXPECT_EQ(static_cast<uint8_t*>(bm.bmBits)[0], 1) << "rows in the file's order";
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof ds, &ds), (int)sizeof(DIBSECTION));
    EXPECT_EQ(ds.dsBmih.biClrUsed, 4u);
    // A buffer too small for a BITMAP gets nothing and the result is 0, as for a deleted handle
    // below.
    EXPECT_EQ(GetObjectA(bitmap, 4, &bm), 0);
    DeleteObject(bitmap);
    EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), 0);
}

}  // namespace

// The generated font: the glyph-table entries the overlay relies on, which
// codes have glyphs, and that every glyph's ink sits in its own box of the
// coverage map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "overlay/font_data.h"

namespace {

constexpr int kMap = 256;

struct Entry {
    int code;
    float u, v, w;
};

// The fixed entries, as the overlay's text layout expects them.
TEST(FontData, FixedEntriesOfTheLargeFont) {
    const Entry entries[] = {
        {1, 0.5898f, 0.2969f, 0.0898f},   {33, 0.6523f, 1.0f, 0.0234f},   {48, 0.0039f, 0.8828f, 0.0664f},
        {49, 0.082f, 0.8828f, 0.0469f},   {65, 0.0039f, 0.5313f, 0.0938f}, {66, 0.1094f, 0.5313f, 0.082f},
        {67, 0.2031f, 0.5313f, 0.0859f},  {73, 0.7734f, 0.5313f, 0.0234f}, {87, 0.0938f, 0.2969f, 0.125f},
        {97, 0.0039f, 0.7656f, 0.0664f},  {109, 0.8047f, 0.7656f, 0.1055f},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(LargeFontGlyphs.u[e.code], e.u);
        EXPECT_EQ(LargeFontGlyphs.v[e.code], e.v);
        EXPECT_EQ(LargeFontGlyphs.w[e.code], e.w);
    }
}

TEST(FontData, FixedEntriesOfTheSmallFont) {
    const Entry entries[] = {
        {1, 0.8633f, 0.0469f, 0.0234f},   {33, 0.3867f, 0.1641f, 0.0195f},  {48, 0.543f, 0.1641f, 0.0273f},
        {49, 0.5703f, 0.1641f, 0.0234f},  {65, 0.0078f, 0.0469f, 0.0273f},  {66, 0.0391f, 0.0469f, 0.0273f},
        {67, 0.0703f, 0.0469f, 0.0273f},  {73, 0.2617f, 0.0469f, 0.0195f},  {87, 0.6953f, 0.0469f, 0.0313f},
        {97, 0.0078f, 0.1055f, 0.0273f},  {109, 0.3828f, 0.1055f, 0.0313f},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(SmallFontGlyphs.u[e.code], e.u);
        EXPECT_EQ(SmallFontGlyphs.v[e.code], e.v);
        EXPECT_EQ(SmallFontGlyphs.w[e.code], e.w);
    }
}

std::set<int> CodesWithGlyphs() {
    std::set<int> codes;
    auto range = [&](int a, int b) {
        for (int c = a; c <= b; ++c) codes.insert(c);
    };
    range(1, 4);
    range(33, 34);
    range(36, 59);
    range(61, 61);
    range(63, 90);
    range(92, 92);
    range(95, 95);
    range(97, 122);
    return codes;
}

// The row (upper edge V) each code belongs to.
float LargeRow(int c) {
    if ((c >= '0' && c <= '9') || c == '&' || c == '+' || c == '\\' || c == '_') return 0.8828f;
    if (c >= 'a' && c <= 'm') return 0.7656f;
    if (c >= 'n' && c <= 'z') return 0.6484f;
    if (c >= 'A' && c <= 'K') return 0.5313f;
    if (c >= 'L' && c <= 'U') return 0.4141f;
    if ((c >= 'V' && c <= 'Z') || c == '@' || (c >= 1 && c <= 4)) return 0.2969f;
    return 1.0f;
}

float SmallRow(int c) {
    if (c >= 'a' && c <= 'z') return 0.1055f;
    if ((c >= 'A' && c <= 'Z') || c == '@' || (c >= 1 && c <= 4)) return 0.0469f;
    return 0.1641f;
}

TEST(FontData, ExactlyTheEightySevenCodesHaveGlyphsInTheirRows) {
    std::set<int> codes = CodesWithGlyphs();
    ASSERT_EQ(codes.size(), 87u);
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        if (codes.count(c) != 0) {
            EXPECT_GT(LargeFontGlyphs.w[c], 0.0f);
            EXPECT_GT(SmallFontGlyphs.w[c], 0.0f);
            EXPECT_EQ(LargeFontGlyphs.v[c], LargeRow(c));
            EXPECT_EQ(SmallFontGlyphs.v[c], SmallRow(c));
        } else {
            EXPECT_EQ(LargeFontGlyphs.u[c], 0.0f);
            EXPECT_EQ(LargeFontGlyphs.v[c], 0.0f);
            EXPECT_EQ(LargeFontGlyphs.w[c], 0.0f);
            EXPECT_EQ(SmallFontGlyphs.u[c], 0.0f);
            EXPECT_EQ(SmallFontGlyphs.v[c], 0.0f);
            EXPECT_EQ(SmallFontGlyphs.w[c], 0.0f);
        }
    }
}

// A glyph's box in texels: columns [x0, x1), rows [y0, y1) counted from the
// bottom of the map. Large glyphs use the 29 rows under the upper edge T
// minus one (T-30 .. T-2), small ones the 12 rows under it.
struct Box {
    int font, code;
    int x0, x1, y0, y1;
};

int ToTexels(float t) { return static_cast<int>(std::lround(t * kMap)); }

std::vector<Box> Boxes() {
    std::vector<Box> boxes;
    for (int font = 0; font < 2; ++font) {
        const GlyphTable& t = font == 0 ? LargeFontGlyphs : SmallFontGlyphs;
        for (int c : CodesWithGlyphs()) {
            int top = ToTexels(t.v[c]);
            Box b{font, c, ToTexels(t.u[c]), ToTexels(t.u[c] + t.w[c]), 0, 0};
            if (font == 0) {
                b.y0 = top - 30;
                b.y1 = top - 1;
            } else {
                b.y0 = top - 12;
                b.y1 = top;
            }
            boxes.push_back(b);
        }
    }
    return boxes;
}

TEST(FontData, BoxesLieOnWholeTexelsInsideTheMap) {
    for (const Box& b : Boxes()) {
        SCOPED_TRACE(testing::Message() << "font " << b.font << " code " << b.code);
        const GlyphTable& t = b.font == 0 ? LargeFontGlyphs : SmallFontGlyphs;
        // Four decimals put an edge within 0.03 texels of a whole texel.
        EXPECT_NEAR(t.u[b.code] * kMap, b.x0, 0.03);
        EXPECT_NEAR((t.u[b.code] + t.w[b.code]) * kMap, b.x1, 0.03);
        EXPECT_NEAR(t.v[b.code] * kMap, std::round(t.v[b.code] * kMap), 0.03);
        EXPECT_GE(b.x0, 0);
        EXPECT_LT(b.x0, b.x1);
        EXPECT_LE(b.x1, kMap);
        EXPECT_GE(b.y0, 0);
        EXPECT_LE(b.y1, kMap);
        EXPECT_EQ(b.y1 - b.y0, b.font == 0 ? 29 : 12);
    }
}

TEST(FontData, BoxesOfARowDoNotOverlap) {
    std::vector<Box> boxes = Boxes();
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        return a.font != b.font ? a.font < b.font : a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    for (size_t i = 1; i < boxes.size(); ++i) {
        const Box& a = boxes[i - 1];
        const Box& b = boxes[i];
        if (a.font != b.font || a.y0 != b.y0) continue;
        EXPECT_LE(a.x1, b.x0) << "codes " << a.code << " and " << b.code;
    }
}

TEST(FontData, EveryGlyphHasItsOwnInkAndNothingElseIsInked) {
    // Only the upper four bits of a coverage byte reach the texture.
    auto inked = [](int x, int y) { return (fontAlphaMap[y * kMap + x] & 0xF0) != 0; };
    std::vector<int> owner(kMap * kMap, -1);
    std::vector<Box> boxes = Boxes();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        SCOPED_TRACE(testing::Message() << "font " << b.font << " code " << b.code);
        int ink = 0;
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                if (!inked(x, y)) continue;
                ++ink;
                EXPECT_EQ(owner[y * kMap + x], -1) << "ink at " << x << ", " << y << " belongs to two glyphs";
                owner[y * kMap + x] = static_cast<int>(i);
            }
        EXPECT_GT(ink, 0);
    }
    int stray = 0;
    for (int y = 0; y < kMap; ++y)
        for (int x = 0; x < kMap; ++x)
            if (owner[y * kMap + x] < 0 && inked(x, y)) ++stray;
    EXPECT_EQ(stray, 0) << "inked texels outside every glyph box";
}

TEST(FontData, SmallFontAtTheBottomLargeFontAtTheTop) {
    // The first stored row is the bottom of the image: the small font's
    // capitals start there, the large font's punctuation ends at the top.
    auto rowInk = [](int y) {
        int n = 0;
        for (int x = 0; x < kMap; ++x) n += (fontAlphaMap[y * kMap + x] & 0xF0) != 0;
        return n;
    };
    int bottom = 0, top = 0;
    for (int y = 0; y < 12; ++y) bottom += rowInk(y);
    for (int y = 226; y < 255; ++y) top += rowInk(y);
    EXPECT_GT(bottom, 0);
    EXPECT_GT(top, 0);
    EXPECT_EQ(rowInk(255), 0);
}

TEST(FontData, DigitsAreNoWiderThanZero) {
    // Every digit advances by the width of "0"; a wider one would run into
    // the next.
    constexpr int kZero = '0';
    for (const GlyphTable* t : {&LargeFontGlyphs, &SmallFontGlyphs})
        for (int c = '1'; c <= '9'; ++c) EXPECT_LE(t->w[c], t->w[kZero]) << static_cast<char>(c);
}

}  // namespace

// Glyph layout through a real device (the vertices the device is handed),
// measuring, clipping to a window, and the states around each string.
#include <string>

#include "overlay/text.h"
#include "tests/overlay/overlay_rig.h"

namespace overlaytest {
namespace {

// Each test prints a string, then reads the quads back from the draw that the recording device
// kept and compares positions, sizes and texture coordinates with values worked out from the font
// tables. Some tests go through KovLettraPrint, which sets and restores the overlay states itself;
// others call DrawGlyphs directly and bracket it with SetOverlayStates by hand. The last tests
// leave layout aside and check the render and texture stage states, their order and the scene
// texture's reference count.
constexpr float kTol = 0.02f;
// A whole large glyph spans 29 texel rows in V. The divisor is 255, as in the width sums below,
// although the map is 256 texels wide; 29 / 255 is about 0.1137.
constexpr float kGlyphHeightLarge = 29.0f / 255.0f;
// Taken off the table's upper edge V: for "C", 0.5313 less 0.0043 gives about 0.527.
constexpr float kInsetLarge = 0.004347826f;

class TextTest : public OverlayTest {
protected:
    // The base class must run first, as it releases the overlay and empties the window table.
    // StartOverlay comes last because it needs the recorder and clears its lists, so a test sees
    // just its own draws. At 640 x 480 one layout unit is one pixel.
    void SetUp() override {
        OverlayTest::SetUp();
        MakeDevice();
        StartOverlay();
    }
    // Returns a reference into recorder->draws, so it goes stale once that list is cleared or
    // grows. With no draw it fails the check and returns an empty record; assert the vertex count
    // before indexing, or the quad helpers read past the end.
    const RecordedDraw& OnlyDraw() {
        EXPECT_EQ(recorder->draws.size(), 1u);
        static RecordedDraw none;
        return recorder->draws.empty() ? none : recorder->draws.back();
    }
    // Quad q's top-left and bottom-right vertices.
    static const LettraVertex& TopLeft(const RecordedDraw& d, int q) { return d.vertices[4 * q]; }
    // A quad is four consecutive vertices, the first its top-left corner and the fourth its
    // bottom-right; quad 2 is vertices 8 to 11.
    static const LettraVertex& BottomRight(const RecordedDraw& d, int q) { return d.vertices[4 * q + 3]; }
    static float Width(const RecordedDraw& d, int q) { return BottomRight(d, q).x - TopLeft(d, q).x; }
};

TEST_F(TextTest, CongratulationsStartsWhereThePercentPositionSays) {
    // The position is in percent of the target: 2% of 640 is 12.8 and 45% of 480 is 216. The line
    // height is 27 x 1.8 = 48.6.
    KovLettraPrint(2, 45, 1.8f, 0xC0F01414, "CONGRATULATIONS !!!");
    const RecordedDraw& d = OnlyDraw();
    ASSERT_EQ(d.vertices.size(), 18u * 4);  // one quad per glyph, none for the space
    ASSERT_EQ(d.indices.size(), 18u * 6);
    EXPECT_EQ(d.fvf, 0x1C4u);
    EXPECT_EQ(d.texture, Lettra.texture[0]);
    const LettraVertex& c = TopLeft(d, 0);
    EXPECT_NEAR(c.x, 12.8f, kTol);
    EXPECT_NEAR(c.y, 216.0f, kTol);
    EXPECT_NEAR(Width(d, 0), 255 * 1.8f * 0.0859f, 0.05f);  // about 39.4
    EXPECT_NEAR(BottomRight(d, 0).y - c.y, 48.6f, kTol);
    // "C" comes from the large font: left edge U, upper edge V less the inset.
    EXPECT_NEAR(c.u, 0.2031f, 0.001f);
    EXPECT_NEAR(c.v, 0.5313f - kInsetLarge, 0.001f);
    EXPECT_NEAR(c.v - BottomRight(d, 0).v, kGlyphHeightLarge, 1e-5);
    EXPECT_NEAR(BottomRight(d, 0).u - c.u, 0.0859f, 0.001f);
    for (const LettraVertex& v : d.vertices) {
        EXPECT_EQ(v.diffuse, 0xC0F01414u);
        EXPECT_EQ(v.specular, 0u);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
    }
    // Each glyph starts where the one before ends; the space adds 10 x 1.8.
    for (int q = 1; q < 18; ++q) {
        // The 15 letters are quads 0 to 14, so quad 15 is the first "!" and the only one with the
        // space in front of it.
        const float gap = q == 15 ? 18.0f : 0.0f;
        EXPECT_NEAR(TopLeft(d, q).x, BottomRight(d, q - 1).x + gap, kTol) << q;
    }
    // The "!" glyphs: code 33's entry.
    EXPECT_NEAR(TopLeft(d, 15).u, 0.6523f, 0.001f);
    EXPECT_NEAR(Width(d, 15), 255 * 1.8f * 0.0234f, 0.05f);
    // Two triangles that share the diagonal from top-left (0) to bottom-right (3).
    const WORD quad[6] = {0, 1, 3, 3, 2, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.indices[i], quad[i]);
}

TEST_F(TextTest, DigitsAdvanceByTheWidthOfZeroButDrawAtTheirOwn) {
    KovLettraPrint(0, 0, 1.0f, 0xFFFFFFFF, "1010");
    const RecordedDraw& d = OnlyDraw();
    ASSERT_EQ(d.vertices.size(), 16u);
    // "0" is about 16.9 units wide and "1" about 12.0, so a "1" leaves some 5 units free before
    // the next digit, and numbers keep their width as their digits change.
    const float zero = 255 * 0.0664f, one = 255 * 0.0469f;
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(TopLeft(d, q).x, q * zero, 0.05f) << q;
    EXPECT_NEAR(Width(d, 0), one, 0.05f);
    EXPECT_NEAR(Width(d, 1), zero, 0.05f);
    EXPECT_NEAR(MeasureText(1.0f, "10"), 2 * 255 * 0.0664f, 0.05f);  // about 33.9
}

TEST_F(TextTest, SizeZeroUsesTheLargeGlyphsWithTheSmallLineAndSpace) {
    // At size 0 the width still comes from the large font, about 23.9 for "A", while the height
    // and line step are 12 and the space is 5. The second "A" therefore starts at 28.9.
    KovLettraPrint(0, 0, 0.0f, 0xFFFFFFFF, "A A\nA");
    const RecordedDraw& d = OnlyDraw();
    ASSERT_EQ(d.vertices.size(), 12u);
    EXPECT_NEAR(Width(d, 0), 255 * 0.0938f, 0.05f);
    EXPECT_NEAR(BottomRight(d, 0).y - TopLeft(d, 0).y, 12.0f, kTol);
    EXPECT_NEAR(TopLeft(d, 1).x, 255 * 0.0938f + 5.0f, 0.05f);
    EXPECT_NEAR(TopLeft(d, 2).x, 0.0f, kTol);
    EXPECT_NEAR(TopLeft(d, 2).y, 12.0f, kTol);
    EXPECT_NEAR(TopLeft(d, 0).u, 0.0039f, 0.001f);
    // All 29 rows of the large glyph are sampled, squeezed into 12 units of height.
    EXPECT_NEAR(TopLeft(d, 0).v - BottomRight(d, 0).v, kGlyphHeightLarge, 1e-5);
}

TEST_F(TextTest, NegativeSizeDrawsFromTheSmallFont) {
    // 10% of 640 x 480 is the point (64, 48).
    KovLettraPrint(10, 10, -1.0f, 0xFFFFFFFF, "AB");
    const RecordedDraw& d = OnlyDraw();
    ASSERT_EQ(d.vertices.size(), 8u);
    EXPECT_NEAR(TopLeft(d, 0).x, 64.0f, kTol);
    EXPECT_NEAR(TopLeft(d, 0).y, 48.0f, kTol);
    EXPECT_NEAR(Width(d, 0), 255 * 0.0273f, 0.05f);
    EXPECT_NEAR(BottomRight(d, 0).y - TopLeft(d, 0).y, 12.0f, kTol);
    EXPECT_NEAR(TopLeft(d, 1).x, 64.0f + 255 * 0.0273f, 0.05f);
    EXPECT_NEAR(TopLeft(d, 0).u, 0.0078f, 0.001f);
    EXPECT_NEAR(TopLeft(d, 0).v, 0.0469f - 0.0001f, 0.001f);
    EXPECT_NEAR(TopLeft(d, 0).v - BottomRight(d, 0).v, 12.0f / 255.0f, 1e-5);
    EXPECT_NEAR(TopLeft(d, 1).u, 0.0391f, 0.001f);
}

TEST_F(TextTest, LineFeedAtTheStartMovesTheFirstGlyphOneLineDown) {
    KovLettraPrint(0, 0, 1.0f, 0xFFFFFFFF, "\nA");
    const RecordedDraw& d = OnlyDraw();
    ASSERT_EQ(d.vertices.size(), 4u);
    // 27 units is the large font's line step at size 1; the feed itself adds no quad.
    EXPECT_NEAR(TopLeft(d, 0).x, 0.0f, kTol);
    EXPECT_NEAR(TopLeft(d, 0).y, 27.0f, kTol);
}

TEST_F(TextTest, ScalesToTheTargetSize) {
    // Starts the overlay a second time, now told of a larger target; the device's surface stays
    // 640 x 480. Positions and glyph sizes both grow by 1024 / 640 = 1.6, so the height becomes
    // 48.6 x 1.6 = 77.76.
    StartOverlay(1024, 768);
    KovLettraPrint(2, 45, 1.8f, 0xC0F01414, "C");
    const RecordedDraw& d = OnlyDraw();
    ASSERT_EQ(d.vertices.size(), 4u);
    EXPECT_NEAR(TopLeft(d, 0).x, 12.8f * 1.6f, kTol);
    EXPECT_NEAR(TopLeft(d, 0).y, 216.0f * 1.6f, kTol);
    EXPECT_NEAR(Width(d, 0), 255 * 1.8f * 1.6f * 0.0859f, 0.1f);
    EXPECT_NEAR(BottomRight(d, 0).y - TopLeft(d, 0).y, 48.6f * 1.6f, 0.05f);
}

TEST_F(TextTest, AStringDrawsAtMostFiveThousandQuads) {
    const std::string text(6000, 'A');
    SetOverlayStates(OVERLAY_STATES_SAVE_AND_SET);
    // Window 0 does not clip: the last quad is expected near x = 34,800, far beyond the target.
    // The wide tolerance there allows for rounding added up over 4,999 advances.
    DrawGlyphs(0, 0.0f, 0.0f, 0.0f, -1.0f, 0xFFFFFFFF, text.c_str());
    SetOverlayStates(OVERLAY_STATES_RESTORE);
    const RecordedDraw& d = OnlyDraw();
    EXPECT_EQ(d.vertices.size(), 20000u);
    EXPECT_EQ(d.indices.size(), 30000u);
    // The last quad is the 5,000th "A".
    EXPECT_NEAR(TopLeft(d, 4999).x, 4999 * 255 * 0.0273f, 5.0f);
    // Spaces and line feeds count among the 5,000 characters.
    recorder->draws.clear();
    // The 4,990 spaces leave room for 10 of the 100 letters, hence 40 vertices.
    const std::string spaced = std::string(4990, ' ') + std::string(100, 'A');
    DrawGlyphs(0, 0.0f, 0.0f, 0.0f, -1.0f, 0xFFFFFFFF, spaced.c_str());
    EXPECT_EQ(OnlyDraw().vertices.size(), 40u);
    // KovLettraPrint formats into 5,000 characters: 4,999 and the NUL.
    recorder->draws.clear();
    // The print buffer cuts the text before the quad limit does, so one quad fewer is drawn than
    // by DrawGlyphs.
    KovLettraPrint(0, 0, -1.0f, 0xFFFFFFFF, "%s", text.c_str());
    EXPECT_EQ(OnlyDraw().vertices.size(), 4999u * 4);
}

TEST_F(TextTest, CodesWithoutGlyphsMakeEmptyQuadsAndTakeNoRoom) {
    // The literal is split before "B" because a hex escape takes every hex digit that follows, and
    // B is one. The bytes 0xC9 and 0xFF are negative where char is signed, yet must find their
    // empty table entries. Unlike a space, such a code still gets a quad, of zero width.
    KovLettraPrint(0, 0, 1.0f, 0xFFFFFFFF, "A\t\xC9\xFF" "B");
    const RecordedDraw& d = OnlyDraw();
    ASSERT_EQ(d.vertices.size(), 20u);
    for (int q = 1; q <= 3; ++q) EXPECT_EQ(Width(d, q), 0.0f) << q;
    EXPECT_NEAR(TopLeft(d, 4).x, 255 * 0.0938f, 0.05f);
    EXPECT_EQ(MeasureText(1.0f, "\xC9\xFF\t"), 0.0f);
}

TEST_F(TextTest, MeasureTextCases) {
    struct Case { float size; const char* text; float width; };
    // Digits count as wide as "0", so "99" and "10" measure the same. A space adds 10 times the
    // size in the large font and 5 in the small one. A negative size only picks the small font: -3
    // does not scale. Size 0 measures 0 even though it draws glyphs with a width.
    const Case cases[] = {
        {1.0f, "10", 2 * 255 * 0.0664f},
        {1.0f, "0", 255 * 0.0664f},
        {1.0f, "99", 2 * 255 * 0.0664f},
        {2.0f, "A", 2 * 255 * 0.0938f},
        {2.0f, "A B", 2 * 255 * (0.0938f + 0.082f) + 20.0f},
        {0.5f, "am", 0.5f * 255 * (0.0664f + 0.1055f)},
        {-1.0f, "AB", 255 * (0.0273f + 0.0273f)},
        {-1.0f, "A B", 255 * (0.0273f + 0.0273f) + 5.0f},
        {-3.0f, "10", 2 * 255 * 0.0273f},
        {0.0f, "AB 10", 0.0f},
        {1.0f, "", 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(MeasureText(c.size, c.text), c.width, 0.1f) << c.size << " " << c.text;
}

TEST_F(TextTest, WindowClipsAtItsRightEdgeSixUnitsIn) {
    const int w = KovLettraCreateWindow(10, 3);
    // x 0, 100 units wide, tall enough for two lines.
    KovLettraSetWindow(w, 0xFFFFFFFF, 0xFFFFFFFF, 1.0f, 0, 0, 100 / 6.4f, 100 / 4.8f);
    SetOverlayStates(OVERLAY_STATES_SAVE_AND_SET);
    // The right edge is 100 - 6 = 94. The third "W" would run from 63.75 to 95.625, so it is cut,
    // and its U span shrinks in the same proportion instead of squeezing the letter. The last two
    // on the line are dropped, and the line feed resumes at x = 0.
    DrawGlyphs(w, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFF, "WWWWW\nWWWWW");
    SetOverlayStates(OVERLAY_STATES_RESTORE);
    const RecordedDraw& d = OnlyDraw();
    // Each "W" is 255 x 0.125 = 31.875 wide: two whole, the third cut at 94.
    ASSERT_EQ(d.vertices.size(), 6u * 4);
    EXPECT_NEAR(BottomRight(d, 1).x, 63.75f, 0.05f);
    EXPECT_NEAR(BottomRight(d, 2).x, 94.0f, kTol);
    EXPECT_NEAR(BottomRight(d, 2).u - TopLeft(d, 2).u, 0.125f * (94.0f - 63.75f) / 31.875f, 0.001f);
    EXPECT_NEAR(TopLeft(d, 3).x, 0.0f, kTol);
    EXPECT_NEAR(TopLeft(d, 3).y, 27.0f, kTol);
    EXPECT_NEAR(BottomRight(d, 5).x, 94.0f, kTol);
}

TEST_F(TextTest, WindowClipsAtItsBottomEdgePlusTheTitleAllowance) {
    const int w = KovLettraCreateWindow(10, 3);
    // y 0, 24 units high: the bottom edge is 24 + 9 = 33, and 25 more with
    // the title bar shown at size 1.
    KovLettraSetWindow(w, 0xFFFFFFFF, 0xFFFFFFFF, 1.0f, 0, 0, 100, 5);
    // With flag 0x08 the edge is expected at 33, and with 0x04 further down at 33 + 25 = 58.
    KovLettraSetWindowFlags(w, 0x08);
    SetOverlayStates(OVERLAY_STATES_SAVE_AND_SET);
    DrawGlyphs(w, 0.0f, 0.0f, 20.0f, 1.0f, 0xFFFFFFFF, "A\nA");
    const RecordedDraw& d = OnlyDraw();
    ASSERT_EQ(d.vertices.size(), 4u);  // the second line starts at 47, below the edge
    EXPECT_NEAR(BottomRight(d, 0).y, 33.0f, kTol);
    // The glyph runs from 20 to 47, so 13 of its 27 units remain above 33. A cut glyph's V span is
    // worked out from 28 rows, not the 29 of a whole one.
    EXPECT_NEAR(TopLeft(d, 0).v - BottomRight(d, 0).v, (28.0f / 255.0f) * 13.0f / 27.0f, 1e-4);
    // This invalidates d, so the second draw is read through a new reference.
    recorder->draws.clear();
    KovLettraSetWindowFlags(w, 0x04);
    DrawGlyphs(w, 0.0f, 0.0f, 20.0f, 1.0f, 0xFFFFFFFF, "A\nA");
    SetOverlayStates(OVERLAY_STATES_RESTORE);
    const RecordedDraw& e = OnlyDraw();
    // Now the second line, starting at 47, lies above the edge at 58 and is cut there.
    ASSERT_EQ(e.vertices.size(), 8u);
    EXPECT_NEAR(BottomRight(e, 1).y, 58.0f, kTol);
}

TEST_F(TextTest, WindowsNotInUseOrOutOfRangeDrawNothing) {
    SetOverlayStates(OVERLAY_STATES_SAVE_AND_SET);
    // The test creates no window, so the numbers inside the table are free slots; the rest must be
    // turned away before the table is indexed.
    for (int window : {7, 499, 500, -1, 100000}) DrawGlyphs(window, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFF, "A");
    SetOverlayStates(OVERLAY_STATES_RESTORE);
    EXPECT_TRUE(recorder->draws.empty());
}

TEST_F(TextTest, EmptyStringSetsTheFontTextureButDrawsNothing) {
    // Clearing the stage first shows that DrawGlyphs itself binds the font, and gives the restore
    // a null texture to put back.
    recorder->SetTexture(0, nullptr);
    SetOverlayStates(OVERLAY_STATES_SAVE_AND_SET);
    DrawGlyphs(0, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFF, "   \n");
    EXPECT_EQ(recorder->stageTexture, Lettra.texture[0]);
    SetOverlayStates(OVERLAY_STATES_RESTORE);
    EXPECT_TRUE(recorder->draws.empty());
    EXPECT_EQ(recorder->stageTexture, nullptr);
}

// Values no state has by default, to see them kept or restored.
struct StateValue { bool stage; DWORD stageNumber; DWORD state; DWORD before; DWORD overlay; };
// In each row the two values differ, so a state the overlay fails to set, or fails to put back,
// shows up. The rows are not in the order of the calls.
const StateValue kStates[] = {
    {false, 0, D3DRENDERSTATE_FOGENABLE, 1, 0},
    {false, 0, D3DRENDERSTATE_ZENABLE, 0, 1},
    {false, 0, D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER, D3DCMP_ALWAYS},
    {false, 0, D3DRENDERSTATE_SPECULARENABLE, 1, 0},
    {false, 0, D3DRENDERSTATE_ALPHABLENDENABLE, 0, 1},
    {false, 0, D3DRENDERSTATE_SRCBLEND, D3DBLEND_DESTCOLOR, D3DBLEND_SRCALPHA},
    {false, 0, D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCALPHA},
    {false, 0, D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT, D3DSHADE_GOURAUD},
    {true, 0, D3DTSS_TEXCOORDINDEX, 1, 0},
    {true, 0, D3DTSS_COLOROP, D3DTOP_ADD, D3DTOP_MODULATE},
    {true, 1, D3DTSS_COLOROP, D3DTOP_SELECTARG2, D3DTOP_DISABLE},
    {true, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2, D3DTOP_MODULATE},
    {true, 1, D3DTSS_ALPHAOP, D3DTOP_ADD, D3DTOP_DISABLE},
    {true, 0, D3DTSS_COLORARG1, D3DTA_SPECULAR, D3DTA_TEXTURE},
    {true, 0, D3DTSS_COLORARG2, D3DTA_TFACTOR, D3DTA_DIFFUSE},
    {true, 0, D3DTSS_ALPHAARG1, D3DTA_CURRENT, D3DTA_TEXTURE},
    {true, 0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR, D3DTA_DIFFUSE},
    {true, 0, D3DTSS_MAGFILTER, D3DTFG_POINT, D3DTFG_LINEAR},
    {true, 0, D3DTSS_MINFILTER, D3DTFN_POINT, D3DTFN_LINEAR},
};

DWORD Read(IDirect3DDevice7* device, const StateValue& s) {
    // A start value that no row of kStates holds, so a getter that writes nothing cannot pass as a
    // match.
    DWORD value = 0xDEADBEEF;
    if (s.stage) device->GetTextureStageState(s.stageNumber, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), &value);
    else device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), &value);
    return value;
}

// Run through the recorder, this also fills its list of changes; clear that list before checking
// an order.
void SetBefore(IDirect3DDevice7* device) {
    for (const StateValue& s : kStates) {
        if (s.stage) device->SetTextureStageState(s.stageNumber, static_cast<D3DTEXTURESTAGESTATETYPE>(s.state), s.before);
        else device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.state), s.before);
    }
}

TEST_F(TextTest, OverlayStatesAreSetInOrderAndEveryOneIsRestored) {
    IDirectDrawSurface7* scene = Make(8, 8, Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF), DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(scene, nullptr);
    recorder->SetTexture(0, scene);
    SetBefore(recorder.get());
    scene->AddRef();
    // Release returns the count that is left, so the AddRef and Release pair reads it without
    // changing it. It is taken after SetTexture, so a reference held by the device is included.
    const ULONG references = scene->Release();
    recorder->changes.clear();

    SetOverlayStates(OVERLAY_STATES_SAVE_AND_SET);
    for (const StateValue& s : kStates) EXPECT_EQ(Read(recorder.get(), s), s.overlay) << s.state;
    // The strings are those RecordingDevice writes: "tss 1 4" is stage 1, state 4. The 19 entries
    // match the rows of kStates, and no texture is among them, since DrawGlyphs binds the font.
    const std::vector<std::string> setOrder = {
        "rs 7", "rs 23", "tss 0 11", "tss 1 1", "tss 1 4", "tss 0 1", "tss 0 4", "tss 0 2", "tss 0 3",
        "tss 0 5", "tss 0 6", "tss 0 17", "tss 0 16", "rs 28", "rs 29", "rs 27", "rs 19", "rs 20", "rs 9"};
    EXPECT_EQ(recorder->changes, setOrder);
    recorder->changes.clear();

    SetOverlayStates(OVERLAY_STATES_RESTORE);
    // The same 19 states in another order, plus the texture of stage 0, which the overlay's
    // drawing replaces.
    const std::vector<std::string> restoreOrder = {
        "rs 7", "rs 23", "rs 28", "rs 29", "rs 27", "rs 19", "rs 20", "rs 9", "texture 0",
        "tss 0 11", "tss 0 1", "tss 1 1", "tss 0 4", "tss 1 4", "tss 0 2", "tss 0 3", "tss 0 5", "tss 0 6",
        "tss 0 17", "tss 0 16"};
    EXPECT_EQ(recorder->changes, restoreOrder);
    for (const StateValue& s : kStates) EXPECT_EQ(Read(recorder.get(), s), s.before) << s.state;
    EXPECT_EQ(recorder->stageTexture, scene);
    scene->AddRef();
    EXPECT_EQ(scene->Release(), references);  // no reference gained or lost
    recorder->SetTexture(0, nullptr);
    // Once the stage is unbound, the test's own reference must be the last one.
    EXPECT_EQ(scene->Release(), 0u);
}

TEST_F(TextTest, PrintAndDisplayWrapTheirDrawingInTheOverlayStates) {
    SetBefore(recorder.get());
    KovLettraPrint(0, 0, 1.0f, 0xFFFFFFFF, "A");
    ASSERT_EQ(recorder->draws.size(), 1u);
    // SetBefore turned blending off, so a 1 recorded at the moment of the draw shows that it
    // happened between the save and the restore.
    EXPECT_EQ(recorder->draws[0].alphaBlend, 1u);
    for (const StateValue& s : kStates) EXPECT_EQ(Read(recorder.get(), s), s.before) << s.state;
}

TEST_F(TextTest, BeforeTheTexturesAStringDrawsNothingAndChangesNoState) {
    KovLettraReleaseTextures();
    SetBefore(recorder.get());
    recorder->changes.clear();
    KovLettraPrint(2, 45, 1.8f, 0xC0F01414, "CONGRATULATIONS !!!");
    EXPECT_TRUE(recorder->draws.empty());
    for (const StateValue& s : kStates) EXPECT_EQ(Read(recorder.get(), s), s.before) << s.state;
    // Started but not ready (a failed start): bracketed, nothing drawn.
    zg::FailCall("IDirectDraw7::CreateSurface", 1);
    // Called directly because StartOverlay asserts success. The injected failure is cleared right
    // after, so that it cannot reach later calls.
    EXPECT_EQ(KovLettraSetTextures(recorder.get(), dd, 640, 480), 0);
    zg::ClearFailures();
    KovLettraPrint(2, 45, 1.8f, 0xC0F01414, "CONGRATULATIONS !!!");
    EXPECT_TRUE(recorder->draws.empty());
    // The values from SetBefore must have outlived the failed start as well as the print.
    for (const StateValue& s : kStates) EXPECT_EQ(Read(recorder.get(), s), s.before) << s.state;
}

}  // namespace
}  // namespace overlaytest

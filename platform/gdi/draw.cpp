// Filled rectangles and text in the built-in 8 x 16 font.
#include <algorithm>

#include "platform/faults.h"
#include "platform/gdi/gdi_internal.h"

namespace zg::gdi {
namespace {

// Fills [left, right) x [top, bottom) of the DC's picture, in DC coordinates.
void FillArea(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
    PixelTarget t = dc->Target();
    if (t.Empty()) return;
    // The origin is added before clipping, so the limits are target pixels. With an origin of 5,
    // left -10 and right 20 become 0 and 25 on a wide enough picture.
    int x0 = std::max(left + dc->originX, 0), x1 = std::min(right + dc->originX, t.width);
    int y0 = std::max(top + dc->originY, 0), y1 = std::min(bottom + dc->originY, t.height);
    // A reversed rectangle also ends here, so FillRect draws nothing for one; Rectangle swaps its
    // edges beforehand.
    if (x0 >= x1 || y0 >= y1) return;
    PixelCodec codec(t);
    uint32_t value = codec.Encode(ColorRefToRgb(colour));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) PixelCodec::Write(t, x, y, value);
}

// The kind is tested before the cast, so a handle to another kind of object gives null.
const Brush* BrushOf(HGDIOBJ handle) {
    Object* o = Lookup(handle);
    return o && o->kind == ObjectKind::Brush ? static_cast<Brush*>(o) : nullptr;
}

const Pen* PenOf(HGDIOBJ handle) {
    Object* o = Lookup(handle);
    return o && o->kind == ObjectKind::Pen ? static_cast<Pen*>(o) : nullptr;
}

}  // namespace
}  // namespace zg::gdi

using namespace zg::gdi;

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (zg::ShouldFail("Rectangle")) return FALSE;
    if (!IsLiveDC(dc)) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const Pen* pen = PenOf(dc->pen);
    const Brush* brush = BrushOf(dc->brush);
    bool outlined = pen && !pen->invisible;
    // Without a pen the figure loses its right and bottom edge.
    if (!outlined) {
        --right;
        --bottom;
    }
    // The fill goes first so that the outline is drawn over its edge.
    if (brush && !brush->hollow) FillArea(dc, left, top, right, bottom, brush->colour);
    if (outlined) {
        // The pen is capped at half of each side, rounded up, so an edge stays inside the figure.
        // A pen of 5 on a 10 x 4 figure gives min(5, 5, 2), which is 2.
        int w = std::min({pen->width, (right - left + 1) / 2, (bottom - top + 1) / 2});
        w = std::max(w, 1);
        FillArea(dc, left, top, right, top + w, pen->colour);
        FillArea(dc, left, bottom - w, right, bottom, pen->colour);
        FillArea(dc, left, top, left + w, bottom, pen->colour);
        FillArea(dc, right - w, top, right, bottom, pen->colour);
    }
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH handle) {
    if (!IsLiveDC(dc) || !rect) return 0;
    const Brush* brush = BrushOf(handle);
    if (!brush) return 0;
    // A hollow brush draws nothing but still counts as success.
    if (!brush->hollow) FillArea(dc, rect->left, rect->top, rect->right, rect->bottom, brush->colour);
    return 1;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    if (zg::ShouldFail("TextOutA")) return FALSE;
    // Null text is accepted with length 0. The length alone ends the text; no terminator is looked
    // for.
    if (!IsLiveDC(dc) || (!text && length > 0) || length < 0) return FALSE;
    PixelTarget t = dc->Target();
    if (t.Empty()) return TRUE;
    PixelCodec codec(t);
    // Both colours are encoded once, before the loops, and written as raw values.
    uint32_t ink = codec.Encode(ColorRefToRgb(dc->textColour));
    uint32_t paper = codec.Encode(ColorRefToRgb(dc->bkColour));
    bool opaque = dc->bkMode == OPAQUE;
    for (int i = 0; i < length; ++i) {
        // The cast keeps characters from 0x80 up from turning negative where char is signed.
        const uint8_t* rows = GlyphRows((unsigned char)text[i]);
        int cellX = x + dc->originX + i * kGlyphWidth;
        for (int r = 0; r < kGlyphHeight; ++r) {
            int py = y + dc->originY + r;
            // Rows and columns are clipped one by one, so a glyph cut by the edge still shows its
            // inner part.
            if (py < 0 || py >= t.height) continue;
            for (int c = 0; c < kGlyphWidth; ++c) {
                int px = cellX + c;
                if (px < 0 || px >= t.width) continue;
                // The mask moves right from the top bit: a row of 0xC0 sets columns 0 and 1.
                bool set = rows[r] & (0x80 >> c);
                if (set)
                    PixelCodec::Write(t, px, py, ink);
                else if (opaque)
                    PixelCodec::Write(t, px, py, paper);
            }
        }
    }
    return TRUE;
}

// The text itself is not read, as each cell has the same size: 5 characters measure 40 x 16.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    if (!IsLiveDC(dc) || !size || length < 0 || (!text && length > 0)) return FALSE;
    size->cx = kGlyphWidth * length;
    size->cy = kGlyphHeight;
    return TRUE;
}

// Device contexts: memory DCs holding a bitmap, canvas DCs over pixels that
// another part of the platform owns, and their drawing modes.
#include <algorithm>
#include <set>

#include "platform/faults.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/gdi_internal.h"

namespace zg::gdi {
namespace {

// Creates, tracks and frees device contexts. A handle is a plain pointer, so NewDC enters each one
// in a set, and the public calls look it up there before touching it, which turns a null or
// unknown handle into an ordinary failure. A DC counts itself on the pen, brush, font and bitmap
// it holds, and FreeDC takes those counts back before the memory goes. Target presents a selected
// bitmap or borrowed pixels in one form for the drawing code.
std::set<HDC>& LiveDCs() {
    static std::set<HDC> live;
    return live;
}

// A new memory DC holds a 1 x 1 monochrome bitmap until another is selected.
Bitmap* DefaultBitmap() {
    static Bitmap* bitmap = [] {
        auto b = MakeBitmap(1, 1, 1, false);
        b->colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        b->stock = true;
        // Taken before the move empties b; the object keeps its address.
        Bitmap* raw = b.get();
        Register(std::move(b));
        return raw;
    }();
    return bitmap;
}

void Unselect(HGDIOBJ handle) {
    if (Object* o = Lookup(handle)) --o->selections;
}

}  // namespace

HDC NewDC(HDC__::Type type) {
    HDC dc = new HDC__;
    dc->type = type;
    LiveDCs().insert(dc);
    // Default objects, as a fresh DC has them.
    auto hold = [](HGDIOBJ handle) {
        // The stock objects must be registered by now, as the result of Lookup is used directly.
        ++Lookup(handle)->selections;
        return handle;
    };
    dc->pen = hold(GetStockObject(BLACK_PEN));
    dc->brush = hold(GetStockObject(WHITE_BRUSH));
    dc->font = hold(GetStockObject(SYSTEM_FONT));
    if (type == HDC__::Type::Memory) {
        dc->bitmap = DefaultBitmap();
        // Counted like a selected bitmap, so FreeDC can take one off whichever bitmap the DC holds
        // at the end.
        ++dc->bitmap->selections;
    }
    return dc;
}

// Only the pointer's value is compared, so an old handle is tested without reading freed memory.
bool IsLiveDC(HDC dc) { return dc && LiveDCs().count(dc) != 0; }

// Needs a live DC. The selected bitmap must still exist too, as its count is lowered through the
// pointer.
void FreeDC(HDC dc) {
    Unselect(dc->pen);
    Unselect(dc->brush);
    Unselect(dc->font);
    if (dc->bitmap) --dc->bitmap->selections;
    LiveDCs().erase(dc);
    delete dc;
}

// COLORREF has red in its low byte, while the codec wants it in bits 16 to 23: 0x0000FF becomes
// 0xFF0000.
uint32_t ColorRefToRgb(COLORREF colour) {
    return (uint32_t)GetRValue(colour) << 16 | (uint32_t)GetGValue(colour) << 8 | GetBValue(colour);
}

HDC CreateCanvasDC(const Canvas& canvas) {
    if (!canvas.pixels || canvas.width <= 0 || canvas.height <= 0) return nullptr;
    if (canvas.bpp != 16 && canvas.bpp != 24 && canvas.bpp != 32) return nullptr;
    // Rows may be longer than their pixels need but not shorter: 100 pixels at 16 bits need a
    // pitch of at least 200.
    if (canvas.pitch < canvas.width * (canvas.bpp / 8)) return nullptr;
    HDC dc = NewDC(HDC__::Type::Canvas);
    PixelTarget& t = dc->canvas;
    t.pixels = static_cast<uint8_t*>(canvas.pixels);
    t.width = canvas.width;
    t.height = canvas.height;
    t.pitch = canvas.pitch;
    t.bpp = canvas.bpp;
    t.masks[0] = canvas.rMask;
    t.masks[1] = canvas.gMask;
    t.masks[2] = canvas.bMask;
    return dc;
}

void DestroyCanvasDC(HDC dc) {
    if (IsLiveDC(dc) && dc->type == HDC__::Type::Canvas) FreeDC(dc);
}

}  // namespace zg::gdi

using namespace zg::gdi;

// Built anew on each call, so it follows the current selection. It borrows the bitmap's pixels and
// colours, and must not outlive them.
zg::gdi::PixelTarget HDC__::Target() const {
    if (type != Type::Memory) return canvas;
    PixelTarget t;
    if (!bitmap) return t;
    t.pixels = const_cast<uint8_t*>(bitmap->bits.data());
    t.width = bitmap->width;
    t.height = bitmap->height;
    t.pitch = bitmap->pitch;
    t.bpp = bitmap->bpp;
    t.bottomUp = !bitmap->topDown;
    std::copy(bitmap->masks, bitmap->masks + 3, t.masks);
    t.colours = bitmap->colours.data();
    t.colourCount = (int)bitmap->colours.size();
    return t;
}

HDC CreateCompatibleDC(HDC dc) {
    if (zg::ShouldFail("CreateCompatibleDC")) return nullptr;
    // Null is allowed. A given DC is only checked; nothing is taken over from it.
    if (dc && !IsLiveDC(dc)) return nullptr;
    return NewDC(HDC__::Type::Memory);
}

BOOL DeleteDC(HDC dc) {
    // Window and canvas DCs belong to ReleaseDC and to their owner.
    if (!IsLiveDC(dc) || dc->type != HDC__::Type::Memory) return FALSE;
    FreeDC(dc);
    return TRUE;
}

int SetBkMode(HDC dc, int mode) {
    if (!IsLiveDC(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    // No stored colour can equal this, as the setters keep only the low 24 bits.
    constexpr COLORREF kInvalid = 0xFFFFFFFFu;
    if (!IsLiveDC(dc)) return kInvalid;
    COLORREF previous = dc->bkColour;
    dc->bkColour = colour & 0xFFFFFF;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    constexpr COLORREF kInvalid = 0xFFFFFFFFu;
    if (!IsLiveDC(dc)) return kInvalid;
    COLORREF previous = dc->textColour;
    dc->textColour = colour & 0xFFFFFF;
    return previous;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours) {
    if (zg::ShouldFail("GetDIBColorTable")) return 0;
    if (!IsLiveDC(dc) || !colours || dc->type != HDC__::Type::Memory || !dc->bitmap) return 0;
    const std::vector<RGBQUAD>& table = dc->bitmap->colours;
    // The default monochrome bitmap is no DIB section: it has no table to give.
    if (dc->bitmap->stock || start >= table.size()) return 0;
    // start is below the table's size here, so the subtraction cannot wrap. Asking for 10 entries
    // from 250 in a table of 256 copies 6.
    UINT n = std::min<UINT>(count, (UINT)table.size() - start);
    std::copy(table.begin() + start, table.begin() + start + n, colours);
    return n;
}

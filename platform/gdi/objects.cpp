// GDI drawing objects: stock objects, brushes, pens, DIB sections, their
// handles, selection into device contexts and deletion.
#include <cstring>
#include <limits>
#include <map>

#include "platform/faults.h"
#include "platform/gdi/gdi_internal.h"

namespace zg::gdi {
namespace {

// The table owns the registered objects and is keyed by their own addresses, so a handle is just
// the object's pointer. Removing an entry destroys the object.
std::map<Object*, std::unique_ptr<Object>>& LiveObjects() {
    static std::map<Object*, std::unique_ptr<Object>> live;
    return live;
}

// The object comes back unregistered and without its stock flag; GetStockObject adds both. An
// index not listed gives null.
std::unique_ptr<Object> MakeStock(int index) {
    auto brush = [](COLORREF c, bool hollow) {
        auto b = std::make_unique<Brush>();
        b->colour = c;
        b->hollow = hollow;
        return std::unique_ptr<Object>(std::move(b));
    };
    auto pen = [](COLORREF c, bool invisible) {
        auto p = std::make_unique<Pen>();
        p->colour = c;
        p->invisible = invisible;
        return std::unique_ptr<Object>(std::move(p));
    };
    switch (index) {
        case WHITE_BRUSH: return brush(RGB(255, 255, 255), false);
        case LTGRAY_BRUSH: return brush(RGB(192, 192, 192), false);
        case GRAY_BRUSH: return brush(RGB(128, 128, 128), false);
        case DKGRAY_BRUSH: return brush(RGB(64, 64, 64), false);
        case BLACK_BRUSH: return brush(RGB(0, 0, 0), false);
        case NULL_BRUSH: return brush(0, true);
        case WHITE_PEN: return pen(RGB(255, 255, 255), false);
        case BLACK_PEN: return pen(RGB(0, 0, 0), false);
        case NULL_PEN: return pen(0, true);
        case SYSTEM_FONT: return std::make_unique<Font>();
        default: return nullptr;
    }
}

}  // namespace

HGDIOBJ Register(std::unique_ptr<Object> object) {
    if (!object) return nullptr;
    // The address is taken before the move, because the unique_ptr is empty afterwards.
    Object* raw = object.get();
    LiveObjects()[raw] = std::move(object);
    return raw;
}

// The handle is compared as a key and not dereferenced, so null or an address that is not in the
// table gives null instead of a bad read.
Object* Lookup(HGDIOBJ handle) {
    auto& live = LiveObjects();
    auto it = live.find(static_cast<Object*>(handle));
    return it == live.end() ? nullptr : it->second.get();
}

void DefaultMasks(int bpp, uint32_t masks[3]) {
    if (bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bpp == 24 || bpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    } else {
        // Pixels of 1, 4 and 8 bits are indices into a colour table and have no channels to mask.
        masks[0] = masks[1] = masks[2] = 0;
    }
}

std::unique_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool topDown) {
    if (width <= 0 || height <= 0) return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes. The 64-bit arithmetic keeps a huge width from overflowing before the
    // limits below are tested.
    int64_t pitch = ((int64_t)width * bpp + 31) / 32 * 4;
    int64_t bytes = pitch * height;
    if (pitch > std::numeric_limits<int>::max() || bytes > (int64_t{1} << 30)) return nullptr;
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bpp = bpp;
    bitmap->pitch = (int)pitch;
    bitmap->topDown = topDown;
    DefaultMasks(bpp, bitmap->masks);
    bitmap->bits.assign((size_t)bytes, 0);
    return bitmap;
}

}  // namespace zg::gdi

using namespace zg::gdi;

// Each index is made once and gives the same handle from then on. The cached handles stay valid
// because DeleteObject leaves stock objects in the table. An unknown index is not cached and gives
// null.
HGDIOBJ GetStockObject(int index) {
    static std::map<int, HGDIOBJ> stock;
    auto it = stock.find(index);
    if (it != stock.end()) return it->second;
    std::unique_ptr<Object> object = MakeStock(index);
    if (!object) return nullptr;
    object->stock = true;
    HGDIOBJ handle = Register(std::move(object));
    stock[index] = handle;
    return handle;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    if (zg::ShouldFail("CreateSolidBrush")) return nullptr;
    auto brush = std::make_unique<Brush>();
    brush->colour = colour & 0xFFFFFF;
    return Register(std::move(brush));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    if (zg::ShouldFail("CreatePen")) return nullptr;
    if (style < PS_SOLID || style > 6) return nullptr;
    auto pen = std::make_unique<Pen>();
    pen->style = style;
    // A width of 0 or less draws as one pixel.
    pen->width = width < 1 ? 1 : width;
    pen->colour = colour & 0xFFFFFF;
    pen->invisible = style == PS_NULL;
    return Register(std::move(pen));
}

BOOL DeleteObject(HGDIOBJ handle) {
    Object* object = Lookup(handle);
    if (!object) return FALSE;
    // Reports success but keeps the object, since GetStockObject will hand out the same handle
    // again.
    if (object->stock) return TRUE;
    // Deleting an object that a DC still uses would leave the DC dangling.
    if (object->selections > 0) return FALSE;
    LiveObjects().erase(object);
    return TRUE;
}

// The result is the number of bytes written, and the buffer size picks the structure: room for a
// DIBSECTION gets all of it, room for a BITMAP alone gets that part, less gets 0. A null buffer
// asks for the size needed.
int GetObjectA(HGDIOBJ handle, int size, LPVOID out) {
    Object* object = Lookup(handle);
    if (!object) return 0;
    if (object->kind != ObjectKind::Bitmap) return 0;
    const Bitmap& b = *static_cast<Bitmap*>(object);
    if (!out) return (int)sizeof(DIBSECTION);
    if (size < (int)sizeof(BITMAP)) return 0;

    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = b.width;
    bm.bmHeight = b.height;
    bm.bmWidthBytes = b.pitch;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = (WORD)b.bpp;
    // Points into the bitmap's own storage, so it is valid only while the bitmap lives.
    bm.bmBits = const_cast<uint8_t*>(b.bits.data());
    if (size < (int)sizeof(DIBSECTION)) {
        std::memcpy(out, &bm, sizeof bm);
        return (int)sizeof(BITMAP);
    }
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    ds.dsBmih.biWidth = b.width;
    // The sign carries the row order: a top-down picture 480 rows high reports -480.
    ds.dsBmih.biHeight = b.topDown ? -b.height : b.height;
    ds.dsBmih.biPlanes = 1;
    ds.dsBmih.biBitCount = (WORD)b.bpp;
    ds.dsBmih.biCompression = b.compression;
    ds.dsBmih.biSizeImage = (DWORD)b.bits.size();
    ds.dsBmih.biClrUsed = (DWORD)b.colours.size();
    if (b.compression == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = b.masks[i];
    std::memcpy(out, &ds, sizeof ds);
    return (int)sizeof(DIBSECTION);
}

// Returns the object that was selected before, which the caller passes back later to restore it.
// The selection counts must stay in step with the slots, because DeleteObject relies on them.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    if (zg::ShouldFail("SelectObject")) return nullptr;
    if (!IsLiveDC(dc)) return nullptr;
    Object* object = Lookup(handle);
    if (!object) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (object->kind) {
        case ObjectKind::Brush: slot = &dc->brush; break;
        case ObjectKind::Pen: slot = &dc->pen; break;
        case ObjectKind::Font: slot = &dc->font; break;
        case ObjectKind::Bitmap: {
            // Bitmaps go into memory DCs only, and into one DC at a time.
            if (dc->type != HDC__::Type::Memory) return nullptr;
            auto* bitmap = static_cast<Bitmap*>(object);
            // Must come before the next test, which would refuse the bitmap for being selected,
            // although it is this very DC that holds it.
            if (bitmap == dc->bitmap) return handle;
            if (bitmap->selections > 0 && !bitmap->stock) return nullptr;
            HGDIOBJ previous = dc->bitmap;
            if (dc->bitmap) --dc->bitmap->selections;
            dc->bitmap = bitmap;
            ++bitmap->selections;
            return previous;
        }
    }
    HGDIOBJ previous = *slot;
    // The old object is released before the new one is counted, so selecting the same pen again
    // goes from 1 to 0 and back to 1.
    if (Object* old = Lookup(previous)) --old->selections;
    *slot = handle;
    ++object->selections;
    return previous;
}

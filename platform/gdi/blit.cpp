// BitBlt and StretchBlt: copies between device contexts of any depth, each
// pixel converted through its colour (no dithering, alpha written as 0).
#include <algorithm>
#include <cstdlib>

#include "platform/faults.h"
#include "platform/gdi/gdi_internal.h"

namespace zg::gdi {
namespace {

bool FillWithConstant(HDC dst, int x, int y, int cx, int cy, uint32_t rgb) {
    PixelTarget t = dst->Target();
    if (t.Empty()) return true;
    PixelCodec codec(t);
    uint32_t value = codec.Encode(rgb);
    int x0 = std::max(x + dst->originX, 0), x1 = std::min(x + cx + dst->originX, t.width);
    int y0 = std::max(y + dst->originY, 0), y1 = std::min(y + cy + dst->originY, t.height);
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) PixelCodec::Write(t, px, py, value);
    return true;
}

// Copies a destination rectangle of |cx| x |cy| pixels from a source
// rectangle of |sw| x |sh| pixels, nearest pixel, mirrored on negative sizes.
// Pixels whose source or destination falls outside its picture are skipped.
void Copy(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int sw, int sh) {
    PixelTarget d = dst->Target();
    PixelTarget s = src->Target();
    if (d.Empty() || s.Empty()) return;
    PixelCodec dc(d), sc(s);
    bool sameLayout = dc.SameLayoutAs(sc);
    uint32_t keep = dc.ChannelBits();
    bool flipX = (cx < 0) != (sw < 0), flipY = (cy < 0) != (sh < 0);
    int w = std::abs(cx), h = std::abs(cy), aw = std::abs(sw), ah = std::abs(sh);
    if (cx < 0) x -= w;
    if (cy < 0) y -= h;
    if (sw < 0) sx -= aw;
    if (sh < 0) sy -= ah;
    for (int j = 0; j < h; ++j) {
        int dy = y + j + dst->originY;
        if (dy < 0 || dy >= d.height) continue;
        int jj = flipY ? h - 1 - j : j;
        int srcY = sy + (int)((int64_t)jj * ah / h) + src->originY;
        if (srcY < 0 || srcY >= s.height) continue;
        for (int i = 0; i < w; ++i) {
            int dx = x + i + dst->originX;
            if (dx < 0 || dx >= d.width) continue;
            int ii = flipX ? w - 1 - i : i;
            int srcX = sx + (int)((int64_t)ii * aw / w) + src->originX;
            if (srcX < 0 || srcX >= s.width) continue;
            uint32_t v = sc.Read(s, srcX, srcY);
            PixelCodec::Write(d, dx, dy, sameLayout ? v & keep : dc.Encode(sc.Decode(v)));
        }
    }
}

bool Blit(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    if (!IsLiveDC(dst)) return false;
    switch (rop) {
        case BLACKNESS: return FillWithConstant(dst, x, y, cx, cy, 0x000000);
        case WHITENESS: return FillWithConstant(dst, x, y, cx, cy, 0xFFFFFF);
        case SRCCOPY:
            if (!IsLiveDC(src)) return false;
            if (cx == 0 || cy == 0 || sw == 0 || sh == 0) return true;
            Copy(dst, x, y, cx, cy, src, sx, sy, sw, sh);
            return true;
        default: return false;  // no other raster operation is needed
    }
}

}  // namespace
}  // namespace zg::gdi

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
    if (zg::ShouldFail("BitBlt")) return FALSE;
    if (cx < 0 || cy < 0) return FALSE;
    return zg::gdi::Blit(dst, x, y, cx, cy, src, x1, y1, cx, cy, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                DWORD rop) {
    if (zg::ShouldFail("StretchBlt")) return FALSE;
    return zg::gdi::Blit(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, rop) ? TRUE : FALSE;
}

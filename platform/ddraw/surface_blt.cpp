// Blt: colour and depth fills, copies with point-sampled stretching, pixel
// format conversion through RGBA8, DXT compression and decompression.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ddraw/clipper_palette.h"
#include "platform/ddraw/pending_rendering.h"
#include "platform/ddraw/surface.h"
#include "platform/faults.h"

namespace zg::ddraw {
namespace {

// Rectangles are half-open: right and bottom lie one past the last pixel. Equal or reversed edges
// therefore both count as empty.
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Does not check the order of the edges, so a reversed rectangle can pass; callers pair this with
// Empty.
bool Inside(const RECT& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// Equal layouts let CopyFrom move raw bytes with no conversion. DXT formats have no channel masks
// to compare, so their block type decides instead.
bool SameLayout(const FormatInfo& a, const FormatInfo& b) {
    if (a.kind != b.kind || a.bitsPerPixel != b.bitsPerPixel || a.fourCC != b.fourCC) return false;
    if (a.kind == FormatKind::Dxt) return a.dxt == b.dxt;
    return std::equal(a.masks, a.masks + 4, b.masks);
}

// True when one pixel can be addressed and copied alone as whole bytes. DXT and YUV are excluded
// whatever their bit count, since their pixels are not stored independently.
bool ByteSized(const FormatInfo& info) {
    return info.bitsPerPixel % 8 == 0 && info.kind != FormatKind::Dxt && info.kind != FormatKind::Yuv;
}

// Source texel index for destination texel d of a span (point sampling).
int Sample(int d, int destStart, int destSize, int sourceStart, int sourceSize) {
    // Widening to 64 bits keeps the product from overflowing. Division rounds down, so a d inside
    // the destination span stays inside the source span: stretching source 0..2 over destination
    // 10..14, d = 13 gives 3 * 2 / 4 = 1. destSize must not be zero.
    return sourceStart + static_cast<int>(static_cast<int64_t>(d - destStart) * sourceSize / destSize);
}

// The left and top edges must start a 4x4 block; the right and bottom may cut one only at the
// surface's own edge. In a level 10 wide, 8..10 passes but 0..6 fails, because the second block
// also holds pixels 6 and 7.
bool BlockAligned(const RECT& r, int width, int height) {
    return r.left % 4 == 0 && r.top % 4 == 0 && (r.right % 4 == 0 || r.right == width) &&
           (r.bottom % 4 == 0 || r.bottom == height);
}

void Premultiply(uint8_t* rgba, int count) {
    for (int i = 0; i < count; ++i) {
        uint8_t* p = rgba + 4 * i;
        // Adding 127 rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        // Alpha 255 leaves the colour unchanged, and alpha itself is not modified.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
    }
}

// The source's texels as RGBA8, one row at a time (a DXT level is decoded
// whole the first time).
class SourceReader {
public:
    // Holds only references to the surface, its bits and the palette, so all three must outlive
    // the reader. The bits are passed in separately because a blit within one surface reads from a
    // snapshot.
    SourceReader(const Surface& source, const uint8_t* bits, const PALETTEENTRY* palette)
        : source_(source), bits_(bits), palette_(palette) {}

    // Returns a pointer whose first texel is x0, not column 0. For formats other than DXT, the
    // next call overwrites the same buffer, so use each row before asking for another.
    const uint8_t* Row(int y, int x0, int count) {
        const FormatInfo& info = source_.Info();
        if (info.kind == FormatKind::Dxt) {
            // An empty buffer marks the level as not yet decoded. Stretched blits can ask for the
            // same row repeatedly, and the decoding cost is still paid once.
            if (decoded_.empty()) {
                decoded_.resize(static_cast<size_t>(source_.Width()) * source_.Height() * 4);
                dxt::DecodeImage(info.dxt, bits_, source_.Width(), source_.Height(), decoded_.data(),
                                 static_cast<size_t>(source_.Width()) * 4);
            }
            return decoded_.data() + (static_cast<size_t>(y) * source_.Width() + x0) * 4;
        }
        row_.resize(static_cast<size_t>(count) * 4);
        DecodeRow(info, bits_ + static_cast<size_t>(y) * source_.Pitch(), x0, count, palette_, row_.data());
        return row_.data();
    }

private:
    const Surface& source_;
    const uint8_t* bits_;
    const PALETTEENTRY* palette_;
    std::vector<uint8_t> decoded_;
    std::vector<uint8_t> row_;
};

}  // namespace

// Produces two rectangles: dest sets the scale of the blit, clip limits what is written. They stay
// separate so that hiding part of dest does not change which source texel lands on each remaining
// pixel.
HRESULT Surface::DestinationRects(LPRECT requested, RECT* dest, RECT* clip) {
    *dest = requested ? *requested : RECT{0, 0, shape_.width, shape_.height};
    if (Empty(*dest)) return DDERR_INVALIDRECT;
    RECT bounds{0, 0, shape_.width, shape_.height};
    if (clipper_) {
        // A clipper's destination is in screen coordinates, limited to what
        // its window shows.
        RECT visible;
        // With a clipper, dest may reach beyond the surface. The clip can then come out empty
        // while the call still succeeds, so Blt checks for that itself.
        if (!clipper_->VisibleRect(&visible)) return DDERR_NOCLIPLIST;
        *clip = Intersect(Intersect(bounds, visible), *dest);
        return DD_OK;
    }
    // Without a clipper nothing is trimmed: a destination that sticks out by one pixel is refused.
    if (!Inside(*dest, shape_.width, shape_.height)) return DDERR_INVALIDRECT;
    *clip = *dest;
    return DD_OK;
}

HRESULT Surface::ColourFill(const RECT& area, DWORD value) {
    const FormatInfo& info = shape_.info;
    if (!ByteSized(info)) return DDERR_UNSUPPORTED;
    int bytes = info.bitsPerPixel / 8;
    uint8_t pixel[4];
    // The value is stored low byte first and only the first `bytes` of it are used, so 0xF800 on a
    // 16-bit surface writes 00 F8 for each pixel.
    for (int i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>(value >> (8 * i));
    for (LONG y = area.top; y < area.bottom; ++y) {
        uint8_t* p = Bits() + static_cast<size_t>(y) * pitch_ + static_cast<size_t>(area.left) * bytes;
        for (LONG x = area.left; x < area.right; ++x, p += bytes) std::memcpy(p, pixel, bytes);
    }
    return DD_OK;
}

HRESULT Surface::Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) {
    if (ShouldFail("IDirectDrawSurface7::Blt")) return DDERR_GENERIC;
    if (HRESULT hr = CheckUsable(); FAILED(hr)) return hr;
    // Both sides may be a device's target, Z buffer or texture.
    FlushPendingRendering();
    RECT dest, clip;
    if (HRESULT hr = DestinationRects(destRect, &dest, &clip); FAILED(hr)) return hr;

    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (!fx) return DDERR_INVALIDPARAMS;
        bool depth = (flags & DDBLT_DEPTHFILL) != 0;
        // Depth fills need a depth surface and colour fills need any other kind. If both flags are
        // set, the fill is treated as a depth fill.
        if (depth != (shape_.info.kind == FormatKind::Depth)) return DDERR_INVALIDPARAMS;
        // A fill that is clipped away entirely succeeds, but only after its arguments have been
        // checked, and it leaves shared memory shared.
        if (Empty(clip)) return DD_OK;
        // Must come before ColourFill fetches Bits(), or the fill could write into a block that
        // another surface still reads.
        if (!Unshare()) return DDERR_OUTOFMEMORY;
        HRESULT hr = ColourFill(clip, depth ? fx->dwFillDepth : fx->dwFillColor);
        ContentChanged();
        if (SUCCEEDED(hr)) Present();
        return hr;
    }

    Surface* src = From(source);
    if (!src) return DDERR_INVALIDPARAMS;
    // When source and destination are the same surface, CheckUsable above has already covered it.
    if (src != this) {
        if (src->LostNow()) return DDERR_SURFACELOST;
        if (src->Busy()) return DDERR_SURFACEBUSY;
    }
    RECT from = sourceRect ? *sourceRect : RECT{0, 0, src->shape_.width, src->shape_.height};
    // The source rectangle is never clipped. A bad one is an error even when the destination is
    // completely hidden, because this test precedes the empty-clip exit.
    if (Empty(from) || !Inside(from, src->shape_.width, src->shape_.height)) return DDERR_INVALIDRECT;
    if (Empty(clip)) return DD_OK;
    // A block shared with another surface (the source among them) is copied
    // before it is written; the source keeps reading the old one.
    if (!Unshare()) return DDERR_OUTOFMEMORY;
    HRESULT hr = CopyFrom(*src, from, dest, clip);
    // Called whatever the copy returned, whereas Present follows only a successful one.
    ContentChanged();
    if (SUCCEEDED(hr)) Present();
    return hr;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags) {
    (void)flags;
    if (clipper_) return DDERR_UNSUPPORTED;  // BltFast never clips
    Surface* src = From(source);
    if (!src) return DDERR_INVALIDPARAMS;
    RECT from = sourceRect ? *sourceRect : RECT{0, 0, src->shape_.width, src->shape_.height};
    // The destination takes its size from the source rectangle, so BltFast never stretches: source
    // columns 5..25 placed at x = 10 cover 10..30. An x too large for LONG turns negative and
    // fails the bounds check in Blt.
    RECT dest{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + (from.right - from.left),
              static_cast<LONG>(y) + (from.bottom - from.top)};
    return Blt(&dest, source, &from, DDBLT_WAIT, nullptr);
}

// Copies src's `from` rectangle onto `dest` (stretching by point sampling),
// writing only the pixels inside `clip`.
HRESULT Surface::CopyFrom(Surface& src, const RECT& from, const RECT& dest, const RECT& clip) {
    // Tries three routes, cheapest first: raw pixels for equal layouts, whole compressed blocks,
    // then conversion through RGBA8. Callers guarantee that dest and from are not empty, that clip
    // lies within both dest and this surface, and that Unshare has already run.
    const FormatInfo& si = src.shape_.info;
    const FormatInfo& di = shape_.info;
    int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    int sw = from.right - from.left, sh = from.bottom - from.top;

    // A blit within one surface reads a snapshot, so overlaps stay correct.
    std::vector<uint8_t> snapshot;
    const uint8_t* srcBits = src.ReadBits();
    if (&src == this) {
        snapshot.assign(ReadBits(), ReadBits() + Bytes());
        srcBits = snapshot.data();
    }

    if (SameLayout(si, di) && ByteSized(di)) {
        int bytes = di.bitsPerPixel / 8;
        for (LONG y = clip.top; y < clip.bottom; ++y) {
            // The row is chosen relative to dest.top, not clip.top, so clipping the top away does
            // not shift the picture.
            int sy = Sample(y, dest.top, dh, from.top, sh);
            const uint8_t* in = srcBits + static_cast<size_t>(sy) * src.pitch_;
            uint8_t* out = Bits() + static_cast<size_t>(y) * pitch_;
            // Equal widths make the source columns contiguous, so one copy serves the whole row
            // even if the height is stretched. With dest.left 10, clip.left 12 and from.left 40,
            // it starts at source column 42.
            if (sw == dw) {
                int sx = Sample(clip.left, dest.left, dw, from.left, sw);
                std::memcpy(out + static_cast<size_t>(clip.left) * bytes, in + static_cast<size_t>(sx) * bytes,
                            static_cast<size_t>(clip.right - clip.left) * bytes);
                continue;
            }
            for (LONG x = clip.left; x < clip.right; ++x) {
                int sx = Sample(x, dest.left, dw, from.left, sw);
                std::memcpy(out + static_cast<size_t>(x) * bytes, in + static_cast<size_t>(sx) * bytes, bytes);
            }
        }
        return DD_OK;
    }

    bool destDxt = di.kind == FormatKind::Dxt;
    // Blocks can be moved unchanged only without scaling or clipping and with both rectangles on
    // block boundaries. Anything else goes through decoding and recompression, which loses
    // quality.
    if (SameLayout(si, di) && destDxt && sw == dw && sh == dh && BlockAligned(from, src.shape_.width, src.shape_.height) &&
        BlockAligned(clip, shape_.width, shape_.height) && clip.left == dest.left && clip.top == dest.top &&
        clip.right == dest.right && clip.bottom == dest.bottom) {
        size_t blockBytes = dxt::BlockBytes(di.dxt);
        // Partial blocks at the edge are stored whole, so a width of 10 takes (10 + 3) / 4 = 3
        // blocks. For DXT, pitch_ spans one row of blocks, hence the division of top by 4 below.
        size_t rowBytes = static_cast<size_t>((dw + 3) / 4) * blockBytes;
        for (int by = 0; by < (dh + 3) / 4; ++by) {
            const uint8_t* in = srcBits + static_cast<size_t>(from.top / 4 + by) * src.pitch_ +
                                static_cast<size_t>(from.left / 4) * blockBytes;
            uint8_t* out =
                Bits() + static_cast<size_t>(dest.top / 4 + by) * pitch_ + static_cast<size_t>(dest.left / 4) * blockBytes;
            std::memcpy(out, in, rowBytes);
        }
        return DD_OK;
    }

    // DXT has its own codec rather than the row functions, so it is let through separately here
    // and for the destination.
    if (!CanDecode(si) && si.kind != FormatKind::Dxt) return DDERR_UNSUPPORTED;
    if (!CanEncode(di) && !destDxt) return DDERR_UNSUPPORTED;
    // Premultiplied colour cannot be turned back into straight colour.
    if (si.premultiplied && di.hasAlpha && !di.premultiplied) return DDERR_INVALIDPARAMS;
    bool premultiply = di.premultiplied && si.hasAlpha && !si.premultiplied;
    // Encoding writes whole blocks, so a clip edge inside a block would overwrite neighbouring
    // pixels that must be kept.
    if (destDxt && !BlockAligned(clip, shape_.width, shape_.height)) return DDERR_INVALIDRECT;

    SourceReader reader(src, srcBits, src.PaletteEntries());
    int cw = clip.right - clip.left, ch = clip.bottom - clip.top;
    std::vector<uint8_t> span(static_cast<size_t>(cw) * 4);
    std::vector<uint8_t> image;
    // A compressed destination needs all its rows before encoding, so they are gathered here.
    // Other formats encode each row at once and reuse the single span.
    if (destDxt) image.resize(static_cast<size_t>(cw) * ch * 4);
    for (LONG y = clip.top; y < clip.bottom; ++y) {
        int sy = Sample(y, dest.top, dh, from.top, sh);
        const uint8_t* row = reader.Row(sy, from.left, sw);
        uint8_t* out = destDxt ? image.data() + static_cast<size_t>(y - clip.top) * cw * 4 : span.data();
        for (LONG x = clip.left; x < clip.right; ++x) {
            // Row already starts at from.left, so the absolute source column is made relative to
            // it again.
            int sx = Sample(x, dest.left, dw, from.left, sw) - from.left;
            std::memcpy(out + static_cast<size_t>(x - clip.left) * 4, row + static_cast<size_t>(sx) * 4, 4);
        }
        // Has to precede encoding, while alpha and colour are still at full RGBA8 precision.
        if (premultiply) Premultiply(out, cw);
        if (!destDxt) EncodeRow(di, out, clip.left, cw, Bits() + static_cast<size_t>(y) * pitch_);
    }
    if (!destDxt) return DD_OK;

    // The encoded image covers only the clip, so its first block belongs at clip.left / 4,
    // clip.top / 4 and its rows are packed at rowBytes rather than pitch_.
    std::vector<uint8_t> blocks(dxt::LevelBytes(di.dxt, cw, ch));
    dxt::EncodeOptions options;
    options.alpha = si.hasAlpha;
    dxt::EncodeImage(di.dxt, image.data(), cw, ch, static_cast<size_t>(cw) * 4, blocks.data(), options);
    size_t blockBytes = dxt::BlockBytes(di.dxt);
    size_t rowBytes = static_cast<size_t>((cw + 3) / 4) * blockBytes;
    for (int by = 0; by < (ch + 3) / 4; ++by) {
        uint8_t* out =
            Bits() + static_cast<size_t>(clip.top / 4 + by) * pitch_ + static_cast<size_t>(clip.left / 4) * blockBytes;
        std::memcpy(out, blocks.data() + static_cast<size_t>(by) * rowBytes, rowBytes);
    }
    return DD_OK;
}

}  // namespace zg::ddraw

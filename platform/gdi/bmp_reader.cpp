// BMP file reader: core, info, V4 and V5 headers; 1, 4, 8, 16, 24 and 32
// bits; BI_RGB, BI_RLE4, BI_RLE8, BI_BITFIELDS and BI_ALPHABITFIELDS;
// bottom-up and top-down. Every offset and size read from the file is checked
// against the file's length before it is used.
#include "platform/gdi/bmp_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zg::gdi {
namespace {

// Turns a BMP file held in memory into a Bitmap, or into a sentence saying why it was refused.
// ReadHeaders checks the headers and fills a Layout; DecodeBmp then makes the bitmap, reads the
// colour table and either copies the pixel rows whole or expands run-length data through DecodeRle
// and PackIndices. The palette and row copies do no range checks of their own, so ReadHeaders has
// to succeed before them. For 8 bits or fewer, ClampIndices runs last, when both pixels and
// colours are in place. An empty error string means success.
constexpr size_t kFileHeaderSize = 14;

// A view of the file's bytes, which the caller keeps alive. Only Has checks bounds: U16, U32 and
// At take any offset, so the range must have been proved first.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Comparing with size_ - offset avoids forming offset + length, which could wrap. In a
    // 100-byte file, offset 90 passes with length 10 and fails with 11.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    uint16_t U16(size_t at) const { return (uint16_t)(data_[at] | data_[at + 1] << 8); }
    uint32_t U32(size_t at) const {
        return (uint32_t)data_[at] | (uint32_t)data_[at + 1] << 8 | (uint32_t)data_[at + 2] << 16 |
               (uint32_t)data_[at + 3] << 24;
    }
    const uint8_t* At(size_t at) const { return data_ + at; }
    size_t Size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

// What the headers say, gathered before any pixel is read.
struct Layout {
    uint32_t headerSize = 0;
    bool core = false;
    int width = 0;
    int height = 0;  // positive
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = BI_RGB;
    // Used only to end run-length data early; 0 means not stated.
    uint32_t sizeImage = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[3] = {0, 0, 0};
    size_t paletteOffset = 0;
    // Stays 0 above 8 bits per pixel.
    int paletteCount = 0;
    int paletteEntrySize = 4;
    size_t pixelOffset = 0;
    int64_t stride = 0;
};

// Headers of 12 bytes have the core layout; the others share the field positions of the 40-byte
// one, and those shorter than 40 leave compression and colour count at their defaults.
bool KnownHeaderSize(uint32_t size) {
    return size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
           size == 124;
}

// Also limits bpp to six values, which the shifts by bpp further on rely on.
bool ValidPair(int bpp, uint32_t compression) {
    switch (compression) {
        case BI_RGB: return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
        case BI_RLE8: return bpp == 8;
        case BI_RLE4: return bpp == 4;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS: return bpp == 16 || bpp == 32;
        default: return false;
    }
}

// Masks must each be one run of bits, inside the pixel, and not overlap.
bool ValidMasks(const uint32_t masks[3], int bpp) {
    uint32_t all = 0;
    // The shift is done in 64 bits because bpp may be 32, which would be undefined on a 32-bit
    // value.
    uint64_t limit = (uint64_t{1} << bpp) - 1;
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        uint32_t m = masks[i];
        // A channel may be missing as long as another has bits. Skipping it here also keeps the
        // shift below from being by 32.
        if (m == 0) continue;
        any = true;
        if (m > limit || (all & m)) return false;
        // With its lowest bit moved to bit 0, a single run is one less than a power of two and
        // shares no bit with its successor: 0x07E0 becomes 0x3F, and 0x3F & 0x40 is 0. A mask of
        // 0x0500 becomes 5, and 5 & 6 is 4, so it is refused.
        uint32_t shifted = m >> std::countr_zero(m);
        if ((shifted & (shifted + 1)) != 0) return false;
        all |= m;
    }
    return any;
}

std::string ReadHeaders(const Reader& in, Layout& l) {
    // The 4 extra bytes are the header's own size field, read below before the rest of the header
    // is known to be present.
    if (!in.Has(0, kFileHeaderSize + 4)) return "file too short for its headers";
    if (in.U16(0) != 0x4D42) return "not a BMP file (no \"BM\")";
    uint32_t offBits = in.U32(10);
    l.headerSize = in.U32(14);
    if (!KnownHeaderSize(l.headerSize)) return "unknown header size " + std::to_string(l.headerSize);
    if (!in.Has(kFileHeaderSize, l.headerSize)) return "file too short for its headers";

    const size_t h = kFileHeaderSize;
    int64_t width, height;
    int planes;
    if (l.headerSize == 12) {
        l.core = true;
        width = in.U16(h + 4);
        height = in.U16(h + 6);
        planes = in.U16(h + 8);
        l.bpp = in.U16(h + 10);
        l.paletteEntrySize = 3;
    } else {
        // Read as signed, since a negative height marks a top-down picture.
        width = (int32_t)in.U32(h + 4);
        height = (int32_t)in.U32(h + 8);
        planes = in.U16(h + 12);
        l.bpp = in.U16(h + 14);
        if (l.headerSize >= 40) {
            l.compression = in.U32(h + 16);
            l.sizeImage = in.U32(h + 20);
            l.colorsUsed = in.U32(h + 32);
        }
    }
    if (width <= 0) return "width not above 0";
    if (height == 0) return "height of 0";
    if (planes != 1) return "planes not 1";
    if (!ValidPair(l.bpp, l.compression)) return "bit count and compression do not go together";
    l.topDown = height < 0;
    if (l.topDown && l.compression != BI_RGB && l.compression != BI_BITFIELDS &&
        l.compression != BI_ALPHABITFIELDS)
        return "a compressed picture cannot be top-down";
    // Negating in 64 bits holds even for -2147483648, which has no positive 32-bit counterpart.
    height = height < 0 ? -height : height;
    if (width > kMaxBmpSide || height > kMaxBmpSide) return "picture too large";
    l.width = (int)width;
    l.height = (int)height;
    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, which round up to 4 words, or
    // 16 bytes.
    l.stride = ((int64_t)width * l.bpp + 31) / 32 * 4;
    if (l.stride * height > kMaxBmpPixelBytes) return "picture too large";

    // Channel masks: in the header from 52 bytes on, else after it.
    size_t afterHeader = h + l.headerSize;
    if (l.compression == BI_BITFIELDS || l.compression == BI_ALPHABITFIELDS) {
        // One position serves both cases: the masks are either fields of a longer header or follow
        // directly after a 40-byte one.
        size_t at = h + 40;
        if (l.headerSize == 40) {
            // The fourth mask, for alpha, is only stepped over so that the colour table and pixel
            // offset are judged from the right place; its value is not kept.
            size_t count = l.compression == BI_ALPHABITFIELDS ? 4 : 3;
            if (!in.Has(afterHeader, 4 * count)) return "channel masks outside the file";
            afterHeader += 4 * count;
        } else if (l.headerSize < 52) {
            return "bit fields without masks";
        }
        for (int i = 0; i < 3; ++i) l.masks[i] = in.U32(at + 4 * i);
        if (!ValidMasks(l.masks, l.bpp)) return "invalid channel masks";
    } else {
        DefaultMasks(l.bpp, l.masks);
    }

    // Colour table: biClrUsed entries, or all 2^bpp of them.
    l.paletteOffset = afterHeader;
    if (l.bpp <= 8) {
        uint32_t full = 1u << l.bpp;
        if (l.colorsUsed > full) return "colour table larger than the bit count allows";
        uint32_t count = l.colorsUsed ? l.colorsUsed : full;
        // Old core files may store fewer entries than 2^bpp: the gap before
        // the pixels tells.
        if (l.core && offBits > l.paletteOffset)
            count = std::min<uint32_t>(count, (uint32_t)((offBits - l.paletteOffset) / 3));
        // Happens when a core file leaves a gap of 1 or 2 bytes, too small for one entry.
        // ClampIndices needs at least one colour to clamp to.
        if (count == 0) return "empty colour table";
        l.paletteCount = (int)count;
        if (!in.Has(l.paletteOffset, (uint64_t)count * l.paletteEntrySize)) return "colour table outside the file";
    }

    if (offBits < afterHeader) return "pixel offset inside the headers";
    // DecodeRle counts on this too: its end - p would wrap if the pixels began past the end.
    if (offBits >= in.Size()) return "pixel offset outside the file";
    l.pixelOffset = offBits;
    // Run-length data has no length known beforehand, so DecodeRle checks it while reading.
    if (l.compression != BI_RLE4 && l.compression != BI_RLE8 &&
        !in.Has(l.pixelOffset, (uint64_t)l.stride * l.height))
        return "pixel rows outside the file";
    return {};
}

// Entries are stored blue, green, red. The fourth byte, where there is one, is dropped and written
// as 0.
void ReadPalette(const Reader& in, const Layout& l, Bitmap& b) {
    b.colours.resize(l.paletteCount);
    for (int i = 0; i < l.paletteCount; ++i) {
        const uint8_t* e = in.At(l.paletteOffset + (size_t)i * l.paletteEntrySize);
        b.colours[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
}

// Run-length decoding into one index per pixel, rows in file order.
std::string DecodeRle(const Reader& in, const Layout& l, std::vector<uint8_t>& indices) {
    const bool four = l.compression == BI_RLE4;
    size_t p = l.pixelOffset;
    size_t end = in.Size();
    // The stated size can only shorten the data, never extend it past the file.
    if (l.sizeImage != 0 && l.sizeImage < end - p) end = p + l.sizeImage;
    const uint8_t* d = in.At(0);
    indices.assign((size_t)l.width * l.height, 0);  // skipped pixels stay index 0
    int x = 0, y = 0;
    // A run past the row's end is cut there: ImageMagick, for one, writes
    // each row's padding bytes as a run. Pixels below the last row are an error.
    auto put = [&](int count, auto pixel) -> bool {
        // Callers keep x at or below the width, so the count kept is never negative; at the row's
        // end it is 0 until a code moves x back.
        if (y >= l.height) return false;
        uint8_t* row = indices.data() + (size_t)y * l.width;
        int kept = std::min(count, l.width - x);
        for (int i = 0; i < kept; ++i) row[x + i] = pixel(i);
        x += kept;
        return true;
    };
    for (;;) {
        // Data may stop without an end-of-picture code, but only once every row has been ended.
        if (end - p < 2) return y >= l.height ? std::string() : "run-length data ends early";
        int n = d[p], c = d[p + 1];
        p += 2;
        if (n > 0) {
            // A 4-bit run alternates the two halves of c, high half first: n = 5 with c = 0x3A
            // gives 3, 10, 3, 10, 3.
            auto pixel = [&](int i) -> uint8_t { return four ? (uint8_t)((i & 1) ? c & 0x0F : c >> 4) : (uint8_t)c; };
            if (!put(n, pixel)) return "run below the picture";
            continue;
        }
        if (c == 0) {  // end of line
            x = 0;
            ++y;
        } else if (c == 1) {  // end of picture
            // May come before the last row; the pixels not reached keep index 0.
            return {};
        } else if (c == 2) {  // move right and up
            if (end - p < 2) return "run-length data ends early";
            x += d[p];
            y += d[p + 1];  // both stay small: they are checked at once
            p += 2;
            // Equality is allowed, as a move may land just past the last column or row; put then
            // stores nothing or reports the error.
            if (x > l.width || y > l.height) return "move beyond the picture";
        } else {  // c literal indices, padded to 16 bits
            size_t bytes = four ? (size_t)(c + 1) / 2 : (size_t)c;
            if (end - p < bytes) return "literal run beyond the data";
            const uint8_t* lit = d + p;
            auto pixel = [&](int i) -> uint8_t {
                return four ? (uint8_t)((i & 1) ? lit[i / 2] & 0x0F : lit[i / 2] >> 4) : lit[i];
            };
            if (!put(c, pixel)) return "literal run below the picture";
            // Five 4-bit literals take 3 bytes and one of padding. The minimum accepts data that
            // ends without that last padding byte.
            p += std::min(bytes + (bytes & 1), end - p);
        }
    }
}

// Stores decoded indices in the bitmap's packing (4 or 8 bits per pixel).
void PackIndices(const std::vector<uint8_t>& indices, Bitmap& b) {
    for (int y = 0; y < b.height; ++y) {
        const uint8_t* src = indices.data() + (size_t)y * b.width;
        uint8_t* row = b.bits.data() + (size_t)y * b.pitch;
        for (int x = 0; x < b.width; ++x) {
            // At 4 bits the left pixel goes in the high half, so indices 3 and 10 make 0x3A. The
            // halves are merged with OR, which needs the row to start out zeroed.
            if (b.bpp == 8)
                row[x] = src[x];
            else
                row[x / 2] |= (uint8_t)((x & 1) ? src[x] : src[x] << 4);
        }
    }
}

// An index past the colour table reads as the table's last colour.
void ClampIndices(Bitmap& b) {
    const int last = (int)b.colours.size() - 1;
    const int full = 1 << b.bpp;
    // With a full table no index can be out of range, so the scan is skipped: 16 colours at 4 bits
    // give last = 15 and full - 1 = 15.
    if (last >= full - 1) return;
    // Describes the bitmap's own storage, so the writes below change its pixels in place.
    PixelTarget t;
    t.pixels = b.bits.data();
    t.width = b.width;
    t.height = b.height;
    t.pitch = b.pitch;
    t.bpp = b.bpp;
    t.colours = b.colours.data();
    t.colourCount = (int)b.colours.size();
    PixelCodec codec(t);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if ((int)codec.Read(t, x, y) > last) PixelCodec::Write(t, x, y, (uint32_t)last);
}

}  // namespace

BmpDecodeResult DecodeBmp(const uint8_t* data, size_t size) {
    BmpDecodeResult result;
    if (!data) {
        result.error = "no data";
        return result;
    }
    Reader in(data, size);
    Layout l;
    result.error = ReadHeaders(in, l);
    if (!result.error.empty()) return result;

    // Held locally until the end, so a failure in the run-length data discards it and the result
    // carries only the error.
    auto bitmap = MakeBitmap(l.width, l.height, l.bpp, l.topDown);
    if (!bitmap) {
        result.error = "picture too large";
        return result;
    }
    std::copy(l.masks, l.masks + 3, bitmap->masks);
    // Both bit-field kinds are recorded as BI_BITFIELDS, since no alpha mask was kept; run-length
    // pictures become BI_RGB because their pixels are stored expanded.
    bool customMasks = l.compression == BI_BITFIELDS || l.compression == BI_ALPHABITFIELDS;
    bitmap->compression = customMasks ? BI_BITFIELDS : BI_RGB;
    if (l.bpp <= 8) ReadPalette(in, l, *bitmap);

    if (l.compression == BI_RLE4 || l.compression == BI_RLE8) {
        std::vector<uint8_t> indices;
        result.error = DecodeRle(in, l, indices);
        if (!result.error.empty()) return result;
        PackIndices(indices, *bitmap);
    } else {
        // ReadHeaders proved that stride * height bytes are present, so the bitmap's rows must use
        // the same padding as Layout::stride.
        std::memcpy(bitmap->bits.data(), in.At(l.pixelOffset), bitmap->bits.size());
    }
    if (l.bpp <= 8) ClampIndices(*bitmap);
    result.bitmap = std::move(bitmap);
    return result;
}

// Returns null for a refused file and drops the reason; WhyBmpRefused gives it. On success the
// bitmap is handed over to Register.
HBITMAP LoadBmpFromMemory(const void* data, size_t size) {
    BmpDecodeResult result = DecodeBmp(static_cast<const uint8_t*>(data), size);
    if (!result.bitmap) return nullptr;
    return Register(std::move(result.bitmap));
}

}  // namespace zg::gdi

// Runs the whole decode and throws the picture away, registering nothing. The text is empty when
// the file decodes.
std::string zg::WhyBmpRefused(const void* data, size_t size) {
    return gdi::DecodeBmp(static_cast<const uint8_t*>(data), size).error;
}

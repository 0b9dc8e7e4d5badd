// Pixel values of every depth GDI draws into or reads from: indexed 1/4/8
// bits through a colour table, and 16/24/32 bits through channel masks.
#include <bit>
#include <climits>

#include "platform/gdi/gdi_internal.h"

namespace zg::gdi {
namespace {

// Widens a channel to 8 bits by repeating its bit pattern, so full intensity stays full: with 5
// bits, 31 gives 248 | 7 = 255, and 22 gives 176 | 5 = 181. Channels wider than 8 bits keep their
// top 8.
uint32_t Expand(uint32_t v, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
    uint32_t top = v << (8 - bits);
    uint32_t result = top;
    for (int k = bits; k < 8; k += bits) result |= top >> k;
    return result & 0xFF;
}

// Cuts an 8-bit channel down by dropping low bits, which undoes Expand: 181 >> 3 is 22 again.
// Wider channels get zeros below.
uint32_t Narrow(uint32_t c, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return c << (bits - 8);
    return c >> (8 - bits);
}

}  // namespace

// Turns each mask into a shift and a width: 0x03E0 gives shift 5 and 5 bits. The width is a count
// of set bits, so a mask has to be one unbroken run.
PixelCodec::PixelCodec(const PixelTarget& target)
    : bpp_(target.bpp), colours_(target.colours), colourCount_(target.colourCount) {
    for (int i = 0; i < 3; ++i) {
        uint32_t m = target.masks[i];
        // A zero mask would count 32 trailing zeros, and shifting a 32-bit value by 32 is
        // undefined.
        channels_[i].shift = m ? std::countr_zero(m) : 0;
        channels_[i].bits = std::popcount(m);
        channelBits_ |= m;
    }
}

// Takes 0xRRGGBB. Indexed depths search the table for the smallest squared distance; the lower
// index wins a tie, and an empty table gives 0. The last answer is cached even though the method
// is const, so one codec must not encode on two threads at once.
uint32_t PixelCodec::Encode(uint32_t rgb) const {
    if (bpp_ <= 8) {
        if (rgb == lastRgb_) return lastIndex_;
        int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < colourCount_; ++i) {
            int dr = colours_[i].rgbRed - r, dg = colours_[i].rgbGreen - g, db = colours_[i].rgbBlue - b;
            int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        lastRgb_ = rgb;
        lastIndex_ = (uint32_t)best;
        return lastIndex_;
    }
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t c = rgb >> (16 - 8 * i) & 0xFF;
        value |= Narrow(c, channels_[i].bits) << channels_[i].shift;
    }
    return value;
}

uint32_t PixelCodec::Decode(uint32_t value) const {
    if (bpp_ <= 8) {
        // An index beyond the table reads as black.
        if ((int)value >= colourCount_) return 0;
        const RGBQUAD& q = colours_[value];
        return (uint32_t)q.rgbRed << 16 | (uint32_t)q.rgbGreen << 8 | q.rgbBlue;
    }
    uint32_t rgb = 0;
    for (int i = 0; i < 3; ++i) {
        const Channel& ch = channels_[i];
        // A 32-bit channel needs its own case, as 1u << 32 is undefined; 0 - 1 gives the full
        // mask.
        uint32_t v = ch.bits ? (value >> ch.shift) & ((ch.bits >= 32 ? 0 : (1u << ch.bits)) - 1) : 0;
        rgb |= Expand(v, ch.bits) << (16 - 8 * i);
    }
    return rgb;
}

// Returns the raw value, for Decode to interpret. The leftmost pixel sits in the highest bits of a
// byte: at 1 bit, x = 10 is byte 1 shifted right by 5. Coordinates are not checked here.
uint32_t PixelCodec::Read(const PixelTarget& t, int x, int y) const {
    const uint8_t* row = t.Row(y);
    switch (t.bpp) {
        case 1: return row[x >> 3] >> (7 - (x & 7)) & 1;
        case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        case 8: return row[x];
        case 16: return (uint32_t)row[2 * x] | (uint32_t)row[2 * x + 1] << 8;
        case 24: return (uint32_t)row[3 * x] | (uint32_t)row[3 * x + 1] << 8 | (uint32_t)row[3 * x + 2] << 16;
        case 32:
            return (uint32_t)row[4 * x] | (uint32_t)row[4 * x + 1] << 8 | (uint32_t)row[4 * x + 2] << 16 |
                   (uint32_t)row[4 * x + 3] << 24;
        default: return 0;
    }
}

// The counterpart of Read. Depths below 8 bits rewrite just their own bits, so pixels sharing the
// byte survive.
void PixelCodec::Write(const PixelTarget& t, int x, int y, uint32_t v) {
    uint8_t* row = t.Row(y);
    switch (t.bpp) {
        case 1: {
            uint8_t bit = (uint8_t)(0x80 >> (x & 7));
            row[x >> 3] = (uint8_t)((row[x >> 3] & ~bit) | ((v & 1) ? bit : 0));
            break;
        }
        case 4:
            if (x & 1)
                row[x >> 1] = (uint8_t)((row[x >> 1] & 0xF0) | (v & 0x0F));
            else
                row[x >> 1] = (uint8_t)((row[x >> 1] & 0x0F) | (v & 0x0F) << 4);
            break;
        case 8: row[x] = (uint8_t)v; break;
        case 16:
            row[2 * x] = (uint8_t)v;
            row[2 * x + 1] = (uint8_t)(v >> 8);
            break;
        case 24:
            row[3 * x] = (uint8_t)v;
            row[3 * x + 1] = (uint8_t)(v >> 8);
            row[3 * x + 2] = (uint8_t)(v >> 16);
            break;
        case 32:
            row[4 * x] = (uint8_t)v;
            row[4 * x + 1] = (uint8_t)(v >> 8);
            row[4 * x + 2] = (uint8_t)(v >> 16);
            row[4 * x + 3] = (uint8_t)(v >> 24);
            break;
        default: break;
    }
}

// True when raw values can be copied without decoding. Indexed depths are refused, because equal
// indices may mean different colours in two tables.
bool PixelCodec::SameLayoutAs(const PixelCodec& o) const {
    if (bpp_ != o.bpp_ || bpp_ <= 8) return false;
    for (int i = 0; i < 3; ++i)
        if (channels_[i].shift != o.channels_[i].shift || channels_[i].bits != o.channels_[i].bits)
            return false;
    return true;
}

}  // namespace zg::gdi

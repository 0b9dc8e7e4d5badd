// TGA files: colour-mapped, true-colour and grey pictures, plain or
// run-length encoded, 8 to 32 bits a texel, in any of the four row and
// column orders. Every byte is checked to lie inside the file before it is
// read.
#include <cstring>

#include "platform/picture/picture.h"

namespace zg::picture {
namespace {

constexpr size_t kHeaderBytes = 18;

struct TgaHeader {
    int idLength, mapType, imageType;
    int mapFirst, mapLength, mapEntryBits;
    int width, height, depth, descriptor;
};

// Little-endian: the bytes 0x40 0x01 give 64 | 1 << 8 = 320. The shift binds tighter than the or.
int U16(const uint8_t* p) { return p[0] | p[1] << 8; }

// Needs kHeaderBytes readable bytes, which DecodeTga checks beforehand. Bytes 8 to 11 are passed
// over.
TgaHeader ReadHeader(const uint8_t* p) {
    return TgaHeader{p[0], p[1], p[2], U16(p + 3), U16(p + 5), p[7], U16(p + 12), U16(p + 14), p[16], p[17]};
}

// Repeats the top bits at the bottom so that the full range is reached: 31 becomes 248 | 7 = 255
// and 16 becomes 128 | 4 = 132. A shift alone would stop at 248.
uint8_t Expand5(int v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// One stored value (a texel or a colour-map entry) of `bits` bits to RGBA.
void ToRgba(const uint8_t* p, int bits, bool grey, bool useAlpha, uint8_t rgba[4]) {
    if (grey) {
        rgba[0] = rgba[1] = rgba[2] = p[0];
        rgba[3] = bits == 16 && useAlpha ? p[1] : 255;
        return;
    }
    switch (bits) {
    case 15:
    case 16: {
        const int v = U16(p);
        rgba[0] = Expand5((v >> 10) & 31);
        rgba[1] = Expand5((v >> 5) & 31);
        rgba[2] = Expand5(v & 31);
        rgba[3] = bits == 16 && useAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
        return;
    }
    default:  // 24 and 32: blue, green, red (, alpha)
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = bits == 32 && useAlpha ? p[3] : 255;
        return;
    }
}

// Reads texels in the order the file stores them, plain or run-length
// encoded, each handed over as its stored bytes.
class TexelStream {
public:
    TexelStream(const uint8_t* data, size_t size, size_t at, int bytes, bool rle)
        : data_(data), size_(size), at_(at), bytes_(bytes), rle_(rle) {}
    // The next texel's bytes, or null when the file ends too early.
    const uint8_t* Next() {
        if (!rle_) return Take();
        if (left_ == 0) {
            if (at_ >= size_) return nullptr;
            const uint8_t packet = data_[at_++];
            // The low seven bits hold the count less one and the top bit marks a run: 0x83 is one
            // stored texel used four times, 0x03 is four separate texels.
            left_ = (packet & 0x7F) + 1;
            repeat_ = (packet & 0x80) != 0;
            if (repeat_ && (current_ = Take()) == nullptr) return nullptr;
        }
        // left_ and repeat_ outlast the call, so a packet may run over the end of a row.
        --left_;
        return repeat_ ? current_ : Take();
    }

private:
    const uint8_t* Take() {
        // Testing at_ first keeps the unsigned subtraction from wrapping.
        if (at_ > size_ || size_ - at_ < static_cast<size_t>(bytes_)) return nullptr;
        const uint8_t* p = data_ + at_;
        at_ += static_cast<size_t>(bytes_);
        return p;
    }
    const uint8_t* data_;
    size_t size_, at_;
    int bytes_;
    bool rle_;
    int left_ = 0;
    bool repeat_ = false;
    // Points into the caller's data, not to a copy, so that data has to outlive the stream.
    const uint8_t* current_ = nullptr;
};

bool Refuse(std::string* why, const std::string& reason) {
    *why = reason;
    return false;
}

}  // namespace

bool DecodeTga(const uint8_t* data, size_t size, Picture* out, std::string* why) {
    if (size < kHeaderBytes) return Refuse(why, "truncated TGA: no whole header");
    const TgaHeader h = ReadHeader(data);
    // Type 10 gives kind 2, true colour, with rle set.
    const int kind = h.imageType & ~8;  // 8 marks run-length encoding
    const bool rle = (h.imageType & 8) != 0;
    if (h.imageType == 0) return Refuse(why, "the TGA file holds no picture");
    if (kind < 1 || kind > 3 || h.imageType > 11) return Refuse(why, "unsupported kind of TGA: type " + std::to_string(h.imageType));
    if (!SizeAcceptable(static_cast<uint64_t>(h.width), static_cast<uint64_t>(h.height), why)) return false;
    const bool mapped = kind == 1, grey = kind == 3;
    const bool depthOk = mapped ? (h.depth == 8 || h.depth == 16)
                         : grey ? (h.depth == 8 || h.depth == 16)
                                : (h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32);
    if (!depthOk) return Refuse(why, "unsupported TGA depth: " + std::to_string(h.depth) + " bits");
    if (mapped && (h.mapType != 1 || h.mapLength == 0 ||
                   (h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 && h.mapEntryBits != 32)))
        return Refuse(why, "malformed TGA colour map");
    // With zero alpha bits declared, alpha stored in the texels is ignored and comes out as 255;
    // otherwise a 32-bit file with an unused, zero fourth byte would turn out fully transparent.
    const int alphaBits = h.descriptor & 15;
    size_t at = kHeaderBytes + static_cast<size_t>(h.idLength);
    const uint8_t* map = nullptr;
    const int mapEntryBytes = (h.mapEntryBits + 7) / 8;
    // A colour map can be present in a true-colour or grey file too; it still has to be stepped
    // over to reach the texels.
    if (h.mapType == 1) {
        const size_t mapBytes = static_cast<size_t>(h.mapLength) * static_cast<size_t>(mapEntryBytes);
        if (at > size || size - at < mapBytes) return Refuse(why, "truncated TGA: the colour map is cut short");
        map = data + at;
        at += mapBytes;
    }
    // Keeps size - at below from wrapping, and catches an id field that runs past the end when
    // there is no map.
    if (at > size) return Refuse(why, "truncated TGA: no texels");
    // The texels must fit the bytes left (a run packet stands for at most
    // 128 texels) before room is made for them.
    const uint64_t texels = static_cast<uint64_t>(h.width) * static_cast<uint64_t>(h.height);
    const uint64_t texelBytes = static_cast<uint64_t>((h.depth + 7) / 8);
    // Rounded up to whole packets: 300 run-length texels of 24 bits need at least (300 + 127) /
    // 128 = 3 packets of 1 + 3 bytes, 12 in all, against 900 bytes when plain. It is only a lower
    // bound, so a run-length file that passes can still end early, which the loop catches.
    const uint64_t leastBytes = rle ? (texels + 127) / 128 * (1 + texelBytes) : texels * texelBytes;
    if (size - at < leastBytes) return Refuse(why, "truncated TGA: the texels end early");

    out->width = h.width;
    out->height = h.height;
    out->rgba.assign(static_cast<size_t>(h.width) * h.height * 4, 0);
    TexelStream stream(data, size, at, (h.depth + 7) / 8, rle);
    const bool topFirst = (h.descriptor & 0x20) != 0, rightFirst = (h.descriptor & 0x10) != 0;
    for (int row = 0; row < h.height; ++row) {
        // Without the flag the first stored row is the bottom one: with a height of 4, row 0 goes
        // to y 3.
        const int y = topFirst ? row : h.height - 1 - row;
        for (int column = 0; column < h.width; ++column) {
            const int x = rightFirst ? h.width - 1 - column : column;
            const uint8_t* stored = stream.Next();
            if (stored == nullptr) {
                out->rgba.clear();
                return Refuse(why, "truncated TGA: the texels end early");
            }
            uint8_t* texel = &out->rgba[(static_cast<size_t>(y) * h.width + x) * 4];
            if (mapped) {
                // Stored numbers count from mapFirst: with mapFirst 16, a stored 18 is entry 2 of
                // the map. The map pointer is set here, since a mapped picture was refused above
                // unless mapType is 1.
                const int index = (h.depth == 8 ? stored[0] : U16(stored)) - h.mapFirst;
                if (index < 0 || index >= h.mapLength) {
                    out->rgba.clear();
                    return Refuse(why, "malformed TGA: a texel names no colour-map entry");
                }
                ToRgba(map + static_cast<size_t>(index) * mapEntryBytes, h.mapEntryBits, false, alphaBits > 0, texel);
            } else {
                ToRgba(stored, h.depth, grey, alphaBits > 0, texel);
            }
        }
    }
    NoteAlpha(out);
    return true;
}

}  // namespace zg::picture

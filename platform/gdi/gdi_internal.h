// Internal object model of the GDI stand-in: drawing objects, DIB sections,
// device contexts and the pixel access they share. Only platform/ includes it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi.h"

namespace zg::gdi {

enum class ObjectKind { Bitmap, Brush, Pen, Font };

struct Object {
    explicit Object(ObjectKind k) : kind(k) {}
    virtual ~Object() = default;
    ObjectKind kind;
    bool stock = false;
    int selections = 0;  // how many DCs hold it selected
};

struct Brush : Object {
    Brush() : Object(ObjectKind::Brush) {}
    COLORREF colour = 0;
    bool hollow = false;  // NULL_BRUSH
};

struct Pen : Object {
    Pen() : Object(ObjectKind::Pen) {}
    COLORREF colour = 0;
    int width = 1;
    int style = 0;
    bool invisible = false;  // NULL_PEN or PS_NULL
};

struct Font : Object {
    Font() : Object(ObjectKind::Font) {}
};

// A device-independent bitmap: the only kind of bitmap this platform makes.
// Rows are kept in the order of the picture they came from: bottom-up
// (first row in memory = bottom of the picture) unless topDown is set.
struct Bitmap : Object {
    Bitmap() : Object(ObjectKind::Bitmap) {}
    int width = 0;
    int height = 0;   // always positive
    int bpp = 0;      // 1, 4, 8, 16, 24 or 32
    int pitch = 0;    // bytes per row, a multiple of 4
    bool topDown = false;
    DWORD compression = BI_RGB;  // BI_RGB or BI_BITFIELDS (RLE is decoded)
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue for 16 and 32 bits
    std::vector<RGBQUAD> colours;   // colour table of 1, 4 and 8 bits
    std::vector<uint8_t> bits;
};

// Creates a bitmap object with zeroed pixels and the default masks of its
// depth; null for impossible sizes.
std::unique_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool topDown);
// Registers an object so that its handle is valid; returns the handle.
HGDIOBJ Register(std::unique_ptr<Object> object);
// The live object behind a handle, or null for anything else.
Object* Lookup(HGDIOBJ handle);

// Default channel masks for a depth (555 for 16 bits, 888 for 24/32).
void DefaultMasks(int bpp, uint32_t masks[3]);

// A rectangle of pixels that GDI reads or writes, row 0 at the top.
struct PixelTarget {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0, bpp = 0;
    bool bottomUp = false;
    uint32_t masks[3] = {0, 0, 0};
    const RGBQUAD* colours = nullptr;
    int colourCount = 0;

    uint8_t* Row(int y) const { return pixels + (size_t)(bottomUp ? height - 1 - y : y) * pitch; }
    bool Empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// Converts between 0x00RRGGBB colours and the pixel values of a target.
// Channels narrower than 8 bits truncate on the way in and repeat their top
// bits on the way out (31 of 5 bits reads as 255).
class PixelCodec {
public:
    explicit PixelCodec(const PixelTarget& target);
    uint32_t Encode(uint32_t rgb) const;
    uint32_t Decode(uint32_t value) const;
    uint32_t Read(const PixelTarget& target, int x, int y) const;  // raw value
    static void Write(const PixelTarget& target, int x, int y, uint32_t value);
    bool SameLayoutAs(const PixelCodec& other) const;
    // The bits the three channels use; GDI writes every other bit as 0.
    uint32_t ChannelBits() const { return channelBits_; }

private:
    struct Channel { int shift = 0, bits = 0; };
    int bpp_;
    Channel channels_[3];
    const RGBQUAD* colours_;
    int colourCount_;
    uint32_t channelBits_ = 0;
    mutable uint32_t lastRgb_ = 0xFFFFFFFFu, lastIndex_ = 0;
};

uint32_t ColorRefToRgb(COLORREF colour);

}  // namespace zg::gdi

// A device context: where drawing goes and the objects and modes it uses.
struct HDC__ {
    enum class Type { Memory, Canvas, Window, Screen };
    Type type = Type::Memory;
    // Canvas and Window: the pixels drawn into (a window's client picture).
    zg::gdi::PixelTarget canvas;
    // Memory: the selected bitmap (the default one when nothing else is).
    zg::gdi::Bitmap* bitmap = nullptr;
    // Window: the window and whether the origin is its outer corner.
    HWND window = nullptr;
    bool wholeWindow = false;
    // Drawing origin in target pixels (non-zero for window DCs on the frame).
    int originX = 0, originY = 0;

    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    int bkMode = OPAQUE;
    COLORREF bkColour = 0xFFFFFF;
    COLORREF textColour = 0;

    zg::gdi::PixelTarget Target() const;
};

namespace zg::gdi {

// Makes a DC with default objects; registers it as a live handle.
HDC NewDC(HDC__::Type type);
bool IsLiveDC(HDC dc);
// Releases a DC's selections and frees it.
void FreeDC(HDC dc);

// The built-in fixed font: 8 x 16 cells.
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
// Row bits of a glyph (bit 7 = leftmost pixel); unknown characters get a box.
const uint8_t* GlyphRows(unsigned char c);

}  // namespace zg::gdi

// Picture files other programs write: PNG and JPEG (through libpng and
// libjpeg-turbo), TGA (a reader of our own) and BMP (the GDI stand-in's
// reader), decoded to 8-bit RGBA; and PNG files written from RGB texels.
// Every reader refuses a malformed, truncated, empty or absurdly large file
// with a one-line reason and never reads past the bytes it is given.
// Grey, 16-bit, palette and alpha pictures are converted, not refused.
// Nothing here keeps state: the readers may run on many threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zg::picture {

// A picture as 8-bit R, G, B, A per texel, rows top first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool hasAlpha = false;  // some texel is not fully opaque
};

enum class Kind { Unknown, Png, Jpeg, Tga, Bmp, Dds };

// Larger pictures are refused: a side beyond this, or more texels than
// kMaxTexels (a 256 MiB RGBA buffer).
constexpr int kMaxSide = 16384;
constexpr uint64_t kMaxTexels = uint64_t{1} << 26;

// The kind of a file from its first bytes; TGA, which has no signature, from
// a name ending in ".tga" (any case).
Kind KindOf(const uint8_t* data, size_t size, const std::string& name);
// "PNG", "JPEG", "TGA", "BMP", "DDS" or "unknown".
const char* KindName(Kind kind);

// Each decoder: true with *out filled, or false with *why set to one line
// (no newline) saying what is wrong.
bool DecodePng(const uint8_t* data, size_t size, Picture* out, std::string* why);
bool DecodeJpeg(const uint8_t* data, size_t size, Picture* out, std::string* why);
bool DecodeTga(const uint8_t* data, size_t size, Picture* out, std::string* why);
bool DecodeBmp(const uint8_t* data, size_t size, Picture* out, std::string* why);
// PNG, JPEG, TGA or BMP by KindOf; a DDS or unknown file is refused here.
bool DecodePicture(const uint8_t* data, size_t size, const std::string& name, Picture* out, std::string* why);

// Whether a width and height are within the limits above; *why says why not.
bool SizeAcceptable(uint64_t width, uint64_t height, std::string* why);
// Sets hasAlpha from the texels.
void NoteAlpha(Picture* picture);

// A PNG file (8-bit RGB) of 0x00RRGGBB texels, rows top first.
bool EncodePngRgb(int width, int height, const std::vector<uint32_t>& rgb, std::vector<uint8_t>* file,
                  std::string* why);

}  // namespace zg::picture

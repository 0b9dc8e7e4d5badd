// Telling picture files apart, the size limits every reader applies, and BMP
// files through the GDI stand-in's reader.
#include "platform/picture/picture.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/gdi/bmp_reader.h"

namespace zg::picture {

bool SizeAcceptable(uint64_t width, uint64_t height, std::string* why) {
    if (width == 0 || height == 0) {
        *why = "the picture is empty (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    // The sides are tested first so that the product cannot overflow: past those tests it is at
    // most 2^28. The texel limit can still refuse such a picture: one 16384 wide may be at most
    // 4096 high, since 2^14 * 2^12 = 2^26.
    if (width > static_cast<uint64_t>(kMaxSide) || height > static_cast<uint64_t>(kMaxSide) ||
        width * height > kMaxTexels) {
        *why = "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    return true;
}

void NoteAlpha(Picture* picture) {
    picture->hasAlpha = false;
    // Alpha is every fourth byte from index 3. The first one below 255 settles the answer; an
    // empty buffer counts as opaque.
    for (size_t i = 3; i < picture->rgba.size(); i += 4)
        if (picture->rgba[i] != 255) {
            picture->hasAlpha = true;
            return;
        }
}

Kind KindOf(const uint8_t* data, size_t size, const std::string& name) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Content outranks the name, so a PNG named as a .tga file is still read as PNG. Each length
    // test stands before the bytes it guards.
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return Kind::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Kind::Jpeg;
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return Kind::Dds;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return Kind::Bmp;
    if (name.size() >= 4) {
        std::string extension = name.substr(name.size() - 4);
        // The parameter is unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a non-ASCII plain char can have.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".tga") return Kind::Tga;
    }
    return Kind::Unknown;
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Png: return "PNG";
    case Kind::Jpeg: return "JPEG";
    case Kind::Tga: return "TGA";
    case Kind::Bmp: return "BMP";
    case Kind::Dds: return "DDS";
    case Kind::Unknown: break;
    }
    return "unknown";
}

bool DecodeBmp(const uint8_t* data, size_t size, Picture* out, std::string* why) {
    gdi::BmpDecodeResult decoded = gdi::DecodeBmp(data, size);
    if (!decoded.bitmap) {
        *why = decoded.error.empty() ? "not a BMP file this reader knows" : decoded.error;
        return false;
    }
    const gdi::Bitmap& bitmap = *decoded.bitmap;
    // A negative side turns into a huge unsigned number in the cast and is refused as too large.
    // The buffer size and the loops below rely on this check.
    if (!SizeAcceptable(static_cast<uint64_t>(bitmap.width), static_cast<uint64_t>(bitmap.height), why)) return false;
    gdi::PixelTarget target;
    // The target borrows the bitmap's pixels and colours, so decoded has to stay alive until the
    // loops are done. The cast drops const to fit the field; this function stores nothing through
    // it.
    target.pixels = const_cast<uint8_t*>(bitmap.bits.data());
    target.width = bitmap.width;
    target.height = bitmap.height;
    target.pitch = bitmap.pitch;
    target.bpp = bitmap.bpp;
    target.bottomUp = !bitmap.topDown;
    std::copy(bitmap.masks, bitmap.masks + 3, target.masks);
    target.colours = bitmap.colours.data();
    target.colourCount = static_cast<int>(bitmap.colours.size());
    const gdi::PixelCodec codec(target);
    out->width = bitmap.width;
    out->height = bitmap.height;
    // Filling with 255 sets the alpha of every texel; the loop writes only the other three bytes.
    out->rgba.assign(static_cast<size_t>(bitmap.width) * bitmap.height * 4, 255);
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            // The result is taken apart as 0x00RRGGBB, so 0x00FF8000 gives the bytes 255, 128, 0.
            const uint32_t rgb = codec.Decode(codec.Read(target, x, y));
            uint8_t* texel = &out->rgba[(static_cast<size_t>(y) * bitmap.width + x) * 4];
            texel[0] = static_cast<uint8_t>(rgb >> 16);
            texel[1] = static_cast<uint8_t>(rgb >> 8);
            texel[2] = static_cast<uint8_t>(rgb);
        }
    out->hasAlpha = false;
    return true;
}

bool DecodePicture(const uint8_t* data, size_t size, const std::string& name, Picture* out, std::string* why) {
    if (size == 0) {
        *why = "the file is empty";
        return false;
    }
    switch (KindOf(data, size, name)) {
    case Kind::Png: return DecodePng(data, size, out, why);
    case Kind::Jpeg: return DecodeJpeg(data, size, out, why);
    case Kind::Tga: return DecodeTga(data, size, out, why);
    case Kind::Bmp: return DecodeBmp(data, size, out, why);
    case Kind::Dds: *why = "a DDS file is not read here"; return false;
    case Kind::Unknown: break;
    }
    *why = "not a PNG, JPEG, TGA, BMP or DDS file";
    return false;
}

}  // namespace zg::picture

// BMP files as the program, its tools, benchmarks and tests write them: the
// 14-byte file header, the 40-byte info header (BI_RGB, no colour table) and
// uncompressed 24-bit (blue, green, red) or 32-bit (blue, green, red, alpha)
// texels, each row padded to a multiple of 4 bytes. The writer is
// header-only, so that the build-time texture generator, which links none of
// the platform, writes its bitmaps with it too. Last, the verdict of the
// platform's BMP reader (platform/gdi) on a file, for those who must say why
// a picture could not be had.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/whole_file.h"

namespace zg::bmp {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;

struct Layout {
    uint32_t width = 0, height = 0;
    int bitsPerTexel = 24;        // 24 or 32
    bool topDown = false;         // rows stored top first (negative height), else bottom first
    uint32_t pixelsPerMetre = 0;  // the resolution the header states; 0 states none
};

// Bytes of one stored row, padding included.
inline size_t RowBytes(uint32_t width, int bitsPerTexel) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerTexel) + 31) / 32 * 4;
}

inline size_t PixelBytes(const Layout& layout) { return RowBytes(layout.width, layout.bitsPerTexel) * layout.height; }

namespace detail {
inline void Put(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace detail

// The file header followed by the info header.
inline std::array<uint8_t, kHeaderBytes> Headers(const Layout& layout) {
    std::array<uint8_t, kHeaderBytes> h{};
    const uint32_t pixelBytes = static_cast<uint32_t>(PixelBytes(layout));
    // A negative height stores the rows top first.
    const uint32_t height =
        layout.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(layout.height)) : layout.height;
    uint8_t* info = h.data() + kFileHeaderBytes;
    h[0] = 'B';
    h[1] = 'M';
    detail::Put(h.data() + 2, static_cast<uint32_t>(kHeaderBytes) + pixelBytes, 4);
    detail::Put(h.data() + 10, static_cast<uint32_t>(kHeaderBytes), 4);
    detail::Put(info + 0, static_cast<uint32_t>(kInfoHeaderBytes), 4);
    detail::Put(info + 4, layout.width, 4);
    detail::Put(info + 8, height, 4);
    detail::Put(info + 12, 1, 2);  // planes
    detail::Put(info + 14, static_cast<uint32_t>(layout.bitsPerTexel), 2);
    detail::Put(info + 16, 0, 4);  // BI_RGB
    detail::Put(info + 20, pixelBytes, 4);
    detail::Put(info + 24, layout.pixelsPerMetre, 4);
    detail::Put(info + 28, layout.pixelsPerMetre, 4);
    return h;
}

// The whole file of width x height texels 0xAARRGGBB, rows top first; the
// alpha byte is stored only at 32 bits.
inline std::vector<uint8_t> Encode(const Layout& layout, const uint32_t* texels) {
    std::vector<uint8_t> file(kHeaderBytes + PixelBytes(layout), 0);
    const std::array<uint8_t, kHeaderBytes> headers = Headers(layout);
    std::memcpy(file.data(), headers.data(), kHeaderBytes);
    const size_t stride = RowBytes(layout.width, layout.bitsPerTexel);
    const size_t texelBytes = static_cast<size_t>(layout.bitsPerTexel) / 8;
    for (uint32_t y = 0; y < layout.height; ++y) {
        const uint32_t stored = layout.topDown ? y : layout.height - 1 - y;
        uint8_t* row = file.data() + kHeaderBytes + stride * stored;
        const uint32_t* source = texels + static_cast<size_t>(y) * layout.width;
        for (uint32_t x = 0; x < layout.width; ++x)
            detail::Put(row + texelBytes * x, source[x], static_cast<int>(texelBytes));
    }
    return file;
}

inline std::vector<uint8_t> Encode(const Layout& layout, const std::vector<uint32_t>& texels) {
    return Encode(layout, texels.data());
}

// The file written whole or not at all (zg::WriteWholeFile); false with
// *error set on failure.
inline bool WriteFile(const std::string& path, const Layout& layout, const std::vector<uint32_t>& texels,
                      std::string* error) {
    if (texels.size() != static_cast<size_t>(layout.width) * layout.height) {
        if (error) *error = "cannot write '" + path + "': the texels do not match the picture's size";
        return false;
    }
    const std::vector<uint8_t> file = Encode(layout, texels);
    return WriteWholeFile(path, file.data(), file.size(), error);
}

}  // namespace zg::bmp

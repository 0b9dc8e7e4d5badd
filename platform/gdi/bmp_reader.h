// Reads a whole BMP file held in memory into a DIB section of the file's own
// depth. Every variant other tools write is accepted; a malformed file is
// refused with a reason, never read beyond its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bmp_file.h"
#include "platform/gdi/gdi_internal.h"

namespace zg::gdi {

struct BmpDecodeResult {
    std::unique_ptr<Bitmap> bitmap;  // null when the file was refused
    std::string error;               // why it was refused
};

BmpDecodeResult DecodeBmp(const uint8_t* data, size_t size);

// Decodes and registers the bitmap: a handle for DeleteObject, or null.
HBITMAP LoadBmpFromMemory(const void* data, size_t size);

// Limits of what the reader accepts.
constexpr int kMaxBmpSide = 1 << 15;
constexpr int64_t kMaxBmpBytes = static_cast<int64_t>(zg::bmp::kMaxReaderBytes);

}  // namespace zg::gdi

// What the BMP reader behind LoadImageA makes of a file held in memory, for
// callers that say why a picture could not be loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zg {

// The most pixel bytes the reader takes (rows padded to 4 bytes).
constexpr int64_t kMaxBmpPixelBytes = int64_t{1} << 28;

// The reader's reason for refusing the bytes (truncated, a pixel offset past
// the end, zero planes, ...); an empty text when it reads them.
std::string WhyBmpRefused(const void* data, size_t size);

}  // namespace zg

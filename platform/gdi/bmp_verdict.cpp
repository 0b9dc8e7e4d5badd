// The BMP reader's verdict on a file, for the public zg::bmp::ReaderRefusal.
#include "platform/bmp_file.h"
#include "platform/gdi/bmp_reader.h"

namespace zg::bmp {

std::string ReaderRefusal(const uint8_t* data, size_t size) {
    const gdi::BmpDecodeResult decoded = gdi::DecodeBmp(data, size);
    if (decoded.bitmap) return "";
    return decoded.error.empty() ? "not a BMP this reader takes" : decoded.error;
}

}  // namespace zg::bmp

// The TGA reader: any bytes either become a picture of
// the size it states or are refused with a one-line reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zg::picture::Picture picture;
    std::string why;
    if (zg::picture::DecodeTga(data, size, &picture, &why)) {
        if (picture.width <= 0 || picture.height <= 0 ||
            picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4)
            std::abort();
    } else if (why.empty() || why.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}

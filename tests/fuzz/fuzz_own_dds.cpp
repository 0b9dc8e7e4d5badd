// The own wall textures' reading of DDS files: any bytes either are a ready
// DXT1 wall texture, or become a picture of the size they state, or are
// refused with a one-line reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "demo/picture_texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IsWallTextureFile(data, size);
    zg::picture::Picture picture;
    std::string why;
    if (ReadAnyPicture(data, size, "fuzz.dds", &picture, &why)) {
        if (picture.width <= 0 || picture.height <= 0 ||
            picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4)
            std::abort();
    } else if (why.empty() || why.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}

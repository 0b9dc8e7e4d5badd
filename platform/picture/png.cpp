// PNG files through libpng's simplified interface, which converts grey,
// palette, 16-bit and alpha pictures to 8-bit RGBA itself.
#include <png.h>

#include <cstring>

#include "platform/picture/picture.h"

namespace zg::picture {

bool DecodePng(const uint8_t* data, size_t size, Picture* out, std::string* why) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        *why = std::string("unreadable PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    if (!SizeAcceptable(image.width, image.height, why)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // A 16-bit file that says nothing of its gamma holds sRGB values like
    // every other picture, not linear ones as libpng would otherwise assume.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
        *why = std::string("corrupt or truncated PNG: ") + image.message;
        png_image_free(&image);
        out->rgba.clear();
        return false;
    }
    png_image_free(&image);
    NoteAlpha(out);
    return true;
}

bool EncodePngRgb(int width, int height, const std::vector<uint32_t>& rgb, std::vector<uint8_t>* file,
                  std::string* why) {
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height) {
        *why = "no picture to write";
        return false;
    }
    std::vector<uint8_t> texels(rgb.size() * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        texels[3 * i + 0] = static_cast<uint8_t>(rgb[i] >> 16);
        texels[3 * i + 1] = static_cast<uint8_t>(rgb[i] >> 8);
        texels[3 * i + 2] = static_cast<uint8_t>(rgb[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t bytes = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, texels.data(), 0, nullptr)) {
        *why = std::string("cannot encode PNG: ") + image.message;
        return false;
    }
    file->assign(bytes, 0);
    if (!png_image_write_to_memory(&image, file->data(), &bytes, 0, texels.data(), 0, nullptr)) {
        *why = std::string("cannot encode PNG: ") + image.message;
        return false;
    }
    file->resize(bytes);
    return true;
}

}  // namespace zg::picture

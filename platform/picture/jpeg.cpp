// JPEG files through libjpeg-turbo: baseline and progressive, colour and
// grey. Every error and every warning of the library ends the read: a
// truncated or corrupt file is refused, not shown with grey filling in.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/picture/picture.h"

namespace zg::picture {
namespace {

struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void Fail(j_common_ptr info) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

// Level -1 is a warning (corrupt data the library would paper over); the
// higher levels are trace messages, which are dropped.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0) Fail(info);
}

// Runs the decompression; a library error jumps back here. Kept apart from
// any object with a destructor, so the jump skips none.
bool Decompress(jpeg_decompress_struct* info, ErrorTrap* trap, const uint8_t* data, size_t size, Picture* out,
                std::string* why) {
    if (setjmp(trap->jump)) {
        *why = std::string("corrupt or truncated JPEG: ") + trap->message;
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        *why = "unsupported kind: CMYK JPEG";
        return false;
    }
    if (!SizeAcceptable(info->image_width, info->image_height, why)) return false;
    info->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(info);
    out->width = static_cast<int>(info->output_width);
    out->height = static_cast<int>(info->output_height);
    out->rgba.resize(static_cast<size_t>(out->width) * out->height * 4);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = &out->rgba[static_cast<size_t>(info->output_scanline) * out->width * 4];
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Picture* out, std::string* why) {
    jpeg_decompress_struct info{};
    ErrorTrap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = Fail;
    trap.manager.emit_message = OnMessage;
    const bool ok = Decompress(&info, &trap, data, size, out, why);
    jpeg_destroy_decompress(&info);
    if (!ok) out->rgba.clear();
    out->hasAlpha = false;
    return ok;
}

}  // namespace zg::picture

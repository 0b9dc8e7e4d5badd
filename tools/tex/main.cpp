// ziggurat-tex: the command-line face of the texture toolkit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/tex/tex_commands.h"

namespace {

const char kUsage[] =
    "Usage: ziggurat-tex COMMAND ARGUMENTS\n"
    "\n"
    "Looks at and makes DDS textures with the program's texture toolkit, on the\n"
    "headless platform with the software Direct3D device.\n"
    "\n"
    "Commands:\n"
    "  info FILE.dds                  prints the header, pixel format, levels and faces\n"
    "  decode FILE.dds OUT.bmp [LEVEL]\n"
    "                                 writes one mipmap level (0 = the largest, the\n"
    "                                 default) of the first face as a 24-bit BMP\n"
    "  convert IN.bmp OUT.dds [OPTIONS]\n"
    "                                 makes a texture of a BMP with the toolkit's BMP\n"
    "                                 reader and writes every level of it:\n"
    "      --format F                 565 (default), 555, 1555, 4444, 8888, x888, 0888,\n"
    "                                 dxt1, dxt3, dxt5, pal4, pal8, l4, a4l4, l8, a8l8,\n"
    "                                 yuy2, uyvy, dudv88, dudvl556, dudvl888\n"
    "      --mip none|2x2|4x4|fourier[:ORDER]\n"
    "                                 mipmap levels (ORDER: 0, 2, ... 14; default 0)\n"
    "      --dither                   dithers 16-bit RGB formats\n"
    "      --key RRGGBB               texels of this colour become transparent\n"
    "      --alpha ALPHA.bmp          the red channel of this BMP is the alpha\n"
    "      --fixed-palette            the fixed palette instead of a computed one\n"
    "      --size WxH                 resizes to powers of two up to 2048\n"
    "  --help                         shows this text\n"
    "\n"
    "Exit codes: 0 success, 1 bad arguments or a malformed file, 2 a failure of\n"
    "the toolkit or the platform.\n";

struct Command {
    const char* name;
    int (*run)(const Arguments&);
};

const Command kCommands[] = {
    {"info", RunInfo},
    {"decode", RunDecode},
    {"convert", RunConvert},
};

}  // namespace

int ToolError(const std::string& message, int code) {
    std::fprintf(stderr, "ziggurat-tex: %s\n", message.c_str());
    return code;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    setenv("ZIGGURAT_BACKEND", "headless", 1);
    Arguments args(argv + 2, argv + argc);
    for (const Command& c : kCommands)
        if (command == c.name) return c.run(args);
    ToolError("unknown command '" + command + "' (see ziggurat-tex --help)");
    return 1;
}

// ziggurat-tex: looks at the images the program carries, and looks at,
// makes and compares DDS textures with the program's texture toolkit, on the
// headless platform with the software Direct3D device.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/tex/tex_commands.h"

namespace {

// Picks a subcommand by the first word of the command line and hands it the remaining words.
// Arguments are copied into strings, looked up in a fixed table, and the chosen function's return
// value becomes the exit code of the process. Reports of failure from the subcommands go through
// ToolError, which prints and gives back the code to return. The headless backend is selected
// before a subcommand runs, so the device it creates finds the setting in place.
const char kUsage[] =
    "usage: ziggurat-tex COMMAND ...\n"
    "\n"
    "  resources          list the images the program carries: name, type, size, picture\n"
    "  extract NAME OUT   write the image NAME (any case; the icon is #101) to the file OUT\n"
    "                     (as stored; its top level as a PNG when OUT ends in .png)\n"
    "  info FILE.dds      print the header, pixel format, levels and faces of a DDS file\n"
    "  info PICTURE       print the kind, size and alpha of a PNG, JPEG or TGA picture\n"
    "  decode FILE.dds OUT.bmp [LEVEL]\n"
    "                     write one mipmap level (0, the largest, by default) of the first\n"
    "                     face as a 24-bit BMP (a PNG when OUT ends in .png), read by the\n"
    "                     toolkit and the blitter\n"
    "  convert IN.bmp OUT.dds [OPTIONS]\n"
    "                     make a texture of a BMP (or a PNG, JPEG or TGA picture) with the\n"
    "                     toolkit's BMP reader and write every level of it, rows top first:\n"
    "      --format F     565 (default), 555, 1555, 4444, 8888, x888, 0888, dxt1, dxt3,\n"
    "                     dxt5, pal4, pal8, l4, a4l4, l8, a8l8, yuy2, uyvy, dudv88,\n"
    "                     dudvl556, dudvl888 (palettised files carry their palette\n"
    "                     between the header and the first level)\n"
    "      --mip none|2x2|4x4|fourier[:ORDER]\n"
    "                     mipmap levels; ORDER is the Fourier filter order 0, 2, ... 14\n"
    "      --dither       dither 16-bit RGB formats\n"
    "      --key RRGGBB   texels of this colour become transparent\n"
    "      --alpha A.bmp  the red channel of this BMP (or PNG, JPEG, TGA) is the alpha\n"
    "      --fixed-palette  use the fixed palette instead of computing one\n"
    "      --size WxH     resize to powers of two up to 2048\n"
    "  compare A B [OPTIONS]\n"
    "                     how far two pictures of the same size are apart: PSNR of R, G, B\n"
    "                     and of RGB, mean squared error, the worst texel and where it is;\n"
    "                     A and B are DDS files (read as decode reads them), BMPs (read\n"
    "                     as convert reads them) or PNG, JPEG or TGA pictures\n"
    "      --level N      compare level N of both (0, the largest, by default)\n"
    "      --encode       put B through the DXT1 encoder and decoder first\n"
    "      --heat OUT.bmp write a heat map of the differences (a PNG when OUT ends in\n"
    "                     .png): black where equal,\n"
    "                     full red for 16 levels or more in some channel\n"
    "  --help             this text\n"
    "\n"
    "Exit code 0 on success, 1 when an image or file is missing or malformed or the\n"
    "toolkit fails, 2 for a command line that makes no sense.\n";

// Ties the word typed by the user to its function; run returns the exit code that main passes on
// unchanged.
struct Command {
    const char* name;
    int (*run)(const Arguments&);
};

// A new subcommand needs a row here and its text in kUsage, since neither is made from the other.
const Command kCommands[] = {
    {"resources", RunResources}, {"extract", RunExtract}, {"info", RunInfo},
    {"decode", RunDecode},       {"convert", RunConvert}, {"compare", RunCompare},
};

}  // namespace

// Returning the code lets a caller print and leave in one statement. The message is an argument of
// the format, so percent signs in a file name print as they are.
int ToolError(const std::string& message, int code) {
    std::fprintf(stderr, "ziggurat-tex: %s\n", message.c_str());
    return code;
}

int main(int argc, char** argv) {
    // Help counts only as the sole argument. Requested help goes to standard output with code 0,
    // unlike the same text after a wrong command.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The final 1 replaces a value already in the environment, so the user's own setting cannot
    // select another backend.
    setenv("ZIGGURAT_BACKEND", "headless", 1);
    if (argc >= 2) {
        // With argc 2 both pointers are equal and the list is empty, which leaves complaints about
        // absent words to the subcommand.
        const Arguments args(argv + 2, argv + argc);
        for (const Command& c : kCommands)
            if (std::strcmp(argv[1], c.name) == 0) return c.run(args);
    }
    // Reached without a command or with an unknown one; names match exactly, case included.
    std::fputs(kUsage, stderr);
    return 2;
}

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

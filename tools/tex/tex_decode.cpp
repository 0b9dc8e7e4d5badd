// ziggurat-tex decode FILE.dds OUT.bmp [LEVEL]: reads the image (RGB and DXT
// images with the toolkit's DDS reader, the other formats the tool writes
// into a surface of their own format) and writes one level of its first face
// as a 24-bit BMP (or a PNG file, when OUT ends in ".png"), converted by the
// platform's blitter.
#include <cstdio>
#include <string>

#include "tools/tex/tex_commands.h"

int RunDecode(const Arguments& args) {
    if (args.size() < 2 || args.size() > 3) return ToolError("usage: ziggurat-tex decode FILE.dds OUT.bmp [LEVEL]", 2);
    const std::string& in = args[0];
    const std::string& out = args[1];
    int level = 0;
    if (args.size() == 3) {
        size_t used = 0;
        try {
            level = std::stoi(args[2], &used);
        } catch (...) {
            used = 0;
        }
        if (used != args[2].size() || level < 0) return ToolError("LEVEL must be a number from 0: '" + args[2] + "'", 2);
    }
    ToolDevice tool;
    if (!tool.Ready()) return ToolError("the software Direct3D device could not be created");
    Texels image;
    std::string error;
    if (!LoadDdsTexels(tool, in, level, &image, &error)) return ToolError(error);
    if (!WritePicture(out, image.width, image.height, image.rgb, &error)) return ToolError(error);
    std::printf("%s: level %d, %d x %d, written to %s\n", in.c_str(), level, image.width, image.height, out.c_str());
    return 0;
}

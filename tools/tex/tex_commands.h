// ziggurat-tex: looks at the images the program carries, and looks at and
// makes textures with the program's texture toolkit, on the headless
// platform with the software device. Each subcommand takes the words after
// its name and returns the exit code: 0 success, 1 a missing or malformed
// input or a failure of the toolkit, 2 a command line that makes no sense.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d.h"
#include "platform/ddraw.h"

using Arguments = std::vector<std::string>;

int RunResources(const Arguments& args);
int RunExtract(const Arguments& args);
int RunInfo(const Arguments& args);
int RunDecode(const Arguments& args);
int RunConvert(const Arguments& args);
int RunCompare(const Arguments& args);

// DirectDraw and the software Direct3D device on the headless platform.
class ToolDevice {
public:
    ToolDevice();
    ~ToolDevice();
    ToolDevice(const ToolDevice&) = delete;
    ToolDevice& operator=(const ToolDevice&) = delete;
    bool Ready() const { return device != nullptr; }

    IDirectDraw7* directDraw = nullptr;
    IDirect3D7* direct3D = nullptr;
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = nullptr;
};

// Prints "ziggurat-tex: MESSAGE" on standard error and returns the exit code.
int ToolError(const std::string& message, int code = 1);

// Writes a picture of 0x00RRGGBB texels (rows top first) as a 24-bit BMP,
// whole or not at all; *error (when given) says why it was not written.
bool WriteBmp24(const std::string& path, int width, int height, const std::vector<unsigned>& rgb,
                std::string* error = nullptr);

// A picture as 0x00RRGGBB texels, rows top first.
struct Texels {
    int width = 0, height = 0;
    std::vector<unsigned> rgb;
};

// One level of the first face of a DDS file, as the decode command reads it.
// False with *error set (one line) when the file is missing, malformed or
// has no such level.
bool LoadDdsTexels(const ToolDevice& tool, const std::string& path, int level, Texels* image, std::string* error);
// A BMP read with the toolkit's BMP reader at its own size, as the convert
// command reads it; it has level 0 only.
bool LoadBmpTexels(const ToolDevice& tool, const std::string& path, int level, Texels* image, std::string* error);
// PNG, JPEG and TGA files (tex_picture.cpp).
namespace zg::picture { struct Picture; }
// Whether the file is a PNG, JPEG or TGA picture.
bool IsPictureFile(const std::string& path);
bool ReadPicture(const std::string& path, zg::picture::Picture* picture, std::string* error);
// A PNG, JPEG or TGA file as texels (level 0 only).
bool LoadPictureTexels(const std::string& path, int level, Texels* image, std::string* error);
// For the toolkit's BMP reader: a PNG, JPEG or TGA file written to a
// temporary 24-bit BMP, whose path is returned (and kept in *temporary for
// the caller to remove); any other file's own path. Empty with *error when
// the picture cannot be read.
std::string PictureAsBmp(const std::string& path, std::string* temporary, std::string* error);
// info of a PNG, JPEG or TGA file: its kind, size and whether it has alpha.
int PictureInfo(const std::string& path);
// Whether an output name asks for PNG (it ends in ".png", any case).
bool WritesPng(const std::string& path);
// A PNG file when the name ends in ".png", else a 24-bit BMP.
bool WritePicture(const std::string& path, int width, int height, const std::vector<unsigned>& rgb,
                  std::string* error);

// A DDS file or a BMP, told apart by its first bytes.
bool LoadImageTexels(const ToolDevice& tool, const std::string& path, int level, Texels* image, std::string* error);

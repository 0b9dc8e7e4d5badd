// A picture file made into a wall texture as the program carries them: the
// picture scaled to 1024 x 1024 in linear light, its mipmap chain made as the
// texture generator makes the carried textures' chains, and every level
// compressed with our DXT1 encoder into a DDS file. A DDS file that already
// is such a texture is taken as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture/picture.h"
#include "materials/field.h"

constexpr int OWN_TEXTURE_SIZE = 1024;
constexpr int OWN_TEXTURE_LEVELS = 11;

// What the encoding depends on besides the file: a change of any of it must
// give cached textures new names.
extern const char* const OWN_TEXTURE_SETTINGS;

// The top level of a DDS file as a picture: DXT1 to DXT5 decoded, RGB and
// luminance texels unpacked by their masks. False with *why for anything
// else, or for a file the reader would refuse.
bool DecodeDdsPicture(const uint8_t* data, size_t size, zg::picture::Picture* out, std::string* why);

// Whether the bytes are a DDS file of a 1024 x 1024 DXT1 texture with its
// 11 levels, whole: such a file is used as it is.
bool IsWallTextureFile(const uint8_t* data, size_t size);

// Any picture file the folder may hold (PNG, JPEG, TGA, BMP, DDS) as a
// picture. False with *why (one line, no newline).
bool ReadAnyPicture(const uint8_t* data, size_t size, const std::string& name, zg::picture::Picture* out,
                    std::string* why);

// The picture over black (texels with alpha let black through, in linear
// light), scaled to size x size with a Lanczos filter (three lobes, widened
// when shrinking) in linear light; sRGB values.
materials::Image ScaleToSquare(const zg::picture::Picture& picture, int size);

// The wall texture of a picture file: a DDS file of 1024 x 1024 DXT1 with 11
// levels. False with *why when the file is no picture this program reads.
bool MakeWallTextureFile(const uint8_t* data, size_t size, const std::string& name, std::vector<uint8_t>* dds,
                         std::string* why);

// The uncompressed levels the wall texture of a picture file is made of, as
// 8-bit RGBA, largest (1024 x 1024) first, for the comparison view. For a
// file used as it is, its own decoded levels.
bool MakeWallTextureSource(const uint8_t* data, size_t size, const std::string& name,
                           std::vector<std::vector<uint8_t>>* levels, std::string* why);

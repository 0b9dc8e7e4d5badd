// Mipmaps and the file formats the generator writes: DXT1 and 32-bit DDS
// images, 24- and 32-bit BMP files.
#pragma once

#include <cstdint>
#include <vector>

#include "materials/field.h"

namespace materials {

using Bytes = std::vector<uint8_t>;

// The picture and its smaller levels down to 1 x 1 (the picture is square
// and a power of two): each level is the one above reduced 2:1 with a
// windowed-sinc filter in linear light, wrapping around the edges so that
// tiling pictures keep tiling.
std::vector<Image> MipChain(const Image& top);

// The same chain from and to 8-bit R, G, B, A texels (alpha 255 in the
// smaller levels): the top level (n x n, n a power of two) and its smaller
// levels, each as MipChain and ToRgba8 would give it.
std::vector<Bytes> MipChainRgba8(Bytes top, int n);

// sRGB values to 8-bit R, G, B, A (alpha 255) texels, rows from the top.
Bytes ToRgba8(const Image& image);

// A DDS file of the whole chain compressed to DXT1 (flags 0xA1007, linear
// size of the top level, caps COMPLEX | TEXTURE | MIPMAP).
Bytes DdsDxt1(const std::vector<Image>& levels);
// The same DDS file from 8-bit RGBA levels, the top one size x size.
Bytes DdsDxt1Rgba8(const std::vector<Bytes>& levels, int size);
// A DDS file of the chain at 32 bits per texel, A8R8G8B8 with alpha 255
// (flags 0x2100F, pitch of the top level).
Bytes DdsArgb(const std::vector<Image>& levels);

// A 24-bit BMP file (bottom-up rows, 14-byte file header, 40-byte header).
Bytes Bmp24(const Image& image);
// A 32-bit BMP file with the given alpha (0..1 per texel) in the fourth byte.
Bytes Bmp32(const Image& image, const std::vector<float>& alpha);

}  // namespace materials

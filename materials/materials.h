// The 68 wall materials: procedural, seamlessly tiling pictures.
#pragma once

#include "materials/field.h"

namespace materials {

constexpr int kWallTextureCount = 68;

// Wall texture `index` (0..67) as an n x n picture (n a power of two).
Image MakeWallTexture(int index, int n);
// A short name of the material (for previews and logs).
const char* WallTextureName(int index);

}  // namespace materials

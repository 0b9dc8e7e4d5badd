// The demo's textures: 68 DXT1 wall textures (or 512 x 512 RGB copies of
// them), the sky, the path bars, the cubes and the direction arrow, loaded
// through the texture toolkit at each InitView, and which wall shows which.
#pragma once

#include <string>

#include "platform/d3d.h"
#include "platform/ddraw.h"

constexpr int WALL_TEXTURE_COUNT = 68;

extern IDirectDrawSurface7* BackgroundTexture;
extern IDirectDrawSurface7* PathTexture;
extern IDirectDrawSurface7* GeneratorTexture;  // the cubes' texture (GENERATOR.BMP)
extern IDirectDrawSurface7* ArrowTexture;
extern IDirectDrawSurface7* WallTextures[WALL_TEXTURE_COUNT];
extern int NumWallTextures;

// The carried file of wall texture n: "TEX<n>.DDS".
std::string WallTextureFileName(int n);

// Loads the scene's four textures and as many wall textures as it can, in
// order. 1 when the four and at least one wall texture loaded; else 0, with
// whatever did load left for ReleaseTextures.
int LoadTextures(IDirectDraw7* directDraw, IDirect3DDevice7* device);
// Gives every textured wall (layout byte 2) a wall texture, reusing the
// loaded ones in turn.
void AssignWallTextures();
// True for the HAL and T&L HAL devices, whose textures are uploaded from
// system memory.
bool IsHardwareDevice(IDirect3DDevice7* device);
// Releases every texture held here.
void ReleaseTextures();

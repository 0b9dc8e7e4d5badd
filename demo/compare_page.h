// The comparison view's information page (F1, F2 with COMPARE): the view D
// chose; the file, material and error figures of the wall at the centre of
// the view; the bytes of a wall texture as DXT1 and as 32-bit ARGB with
// mipmaps, and of all of them; the video memory in use.
#pragma once

#include <string>

#include "demo/wall_sources.h"
#include "platform/ddraw.h"

// The page's text. centreTexture is -1 (and centreFigures null) when no
// textured wall is at the centre; without a DirectDraw object the video
// memory line is left out.
std::string ComparePageText(const char* viewName, int centreTexture, const WallFigures* centreFigures,
                            IDirectDraw7* directDraw);

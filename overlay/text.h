// Text drawing inside the overlay: strings laid out as one textured quad per
// glyph from the font texture, drawn with one indexed call per string.
#pragma once

#include "platform/d3d.h"

// Lays out and draws one string at x, y (overlay frame, 640 x 480 units),
// clipped to a text window unless window is 0 (the screen).
void DrawGlyphs(int window, float z, float x, float y, float size, D3DCOLOR colour, const char* text);

// Width of a string in overlay-frame units.
float MeasureText(float size, const char* text);

// Mode 0 saves the device's states and sets the overlay's; mode 1 puts the
// saved ones back. Calls do not nest.
void SetOverlayStates(int mode);

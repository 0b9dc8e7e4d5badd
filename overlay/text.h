// Text drawing inside the overlay: strings laid out as one textured quad per
// glyph from the font texture, drawn with one indexed call per string.
#pragma once

#include "platform/d3d.h"

// Lays out and draws one string at x, y (overlay frame, 640 x 480 units),
// clipped to a text window unless window is 0 (the screen).
void DrawGlyphs(int window, float z, float x, float y, float size, D3DCOLOR colour, const char* text);

// Width of a string in overlay-frame units.
float MeasureText(float size, const char* text);

// The modes of SetOverlayStates, which brackets every drawing of the overlay.
constexpr int OVERLAY_STATES_SAVE_AND_SET = 0;  // save the device's states, set the overlay's
constexpr int OVERLAY_STATES_RESTORE = 1;       // put the saved states back
// Any other mode does nothing. There is one set of saved states: calls do
// not nest.
void SetOverlayStates(int mode);

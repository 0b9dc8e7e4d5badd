// The on-screen text overlay: 2D text and framed text windows drawn over the
// scene with the Direct3D device, from five small textures it builds itself.
// This is the overlay's public interface, as the demo calls it.
#pragma once

#include "platform/d3d.h"
#include "platform/ddraw.h"

// ---- Overlay textures --------------------------------------------------------
// Keeps the device, builds the five overlay textures and the vertex memory.
// 1 ready, 0 failed. May be called again after each rebuild of the device.
int KovLettraSetTextures(IDirect3DDevice7* device, IDirectDraw7* directDraw, unsigned width,
                         unsigned height);
void KovLettraReleaseTextures();

// ---- Text drawing ------------------------------------------------------------
// Draws a printf-formatted string at x, y (percent of the screen). size > 0
// scales the large font, 0 is the large font with the small line height, < 0
// the small font.
void KovLettraPrint(float x, float y, float size, D3DCOLOR colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// ---- Text windows ------------------------------------------------------------
#define KOVLETTRA_MAX_WINDOWS 500

int KovLettraCreateWindow(unsigned columns, unsigned rows);
void KovLettraDeleteWindow(int window);
void KovLettraDeleteAllWindows();
void KovLettraSetWindowFlags(int window, unsigned flags);
void KovLettraSetWindow(int window, D3DCOLOR windowColour, D3DCOLOR textColour, float textSize, float x,
                        float y, float width, float height);
void KovLettraSetWindowTitle(int window, D3DCOLOR titleBarColour, float titleSize, D3DCOLOR leftColour,
                             const char* left, D3DCOLOR rightColour, const char* right);
void KovLettraWindowPrintf(int window, const char* format, ...) __attribute__((format(printf, 2, 3)));
void KovLettraFitWindow(int window, int mode);
void KovLettraDisplayWindow(int window);
int KovLettraCreateTextWindow(float x, float y, unsigned columns, const char* title, const char* text);

// The maze demo's settings and state shared by its units: what the keys
// switch, the overlay windows, and the render target's size.
#pragma once

#include "platform/d3d.h"
#include "platform/win32.h"

// Layers and behaviour switched by keys (1 on, 0 off).
extern int ShowBackground;     // B
extern int ShowTexturedWalls;  // T
extern int ShowGenerators;     // G: the glowing cubes at the cell centres
extern int ShowClearWalls;     // C: the glass walls (not the shell's clear of the picture)
extern int ShowPath;           // R
extern int UseMouse;           // M; cleared when a mouse read fails
extern int OutsideView;        // E
// Space toggles, Enter clears: the ride stands still while frames go on being
// drawn. Not the shell's Shell.paused, which stops the drawing itself.
extern int Paused;
extern int ShowInfoWindow;     // F3
extern int InfoWindowIndex;    // F1, F2: 0 or 1 (2 with COMPARE)
extern int UseRGBTextures;     // command-line word RGBTEXTURES

extern HICON ProgramIcon;
// The overlay text windows: 0 shows the title bar only, 1 the help text, 2
// (with COMPARE only) the comparison figures.
extern int InfoWindows[3];

// Size of the render target given to the last InitView.
extern DWORD ViewWidth;
extern DWORD ViewHeight;

// What RenderScene does once the frame's input has moved the viewer: the
// comparison view's sources, then the drawing. bench_scene rides its route
// with input of its own and then renders through this.
int RenderSceneAfterInput(IDirect3DDevice7* device);

// The icon resource of the program.
#define ZIGGURAT_ICON_ID 101

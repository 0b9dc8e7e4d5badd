// Text windows inside the overlay: the window table and the frame drawing
// that the text layout clips against.
#pragma once

#include "overlay/lettra.h"
#include "platform/d3d.h"

// Window flags.
#define LETTRA_WINDOW_IN_USE 0x01
#define LETTRA_WINDOW_BODY 0x02
#define LETTRA_WINDOW_TITLE 0x04
#define LETTRA_WINDOW_OPAQUE 0x10
#define LETTRA_WINDOW_NO_FRAMES 0x20
#define LETTRA_WINDOW_FIT 0x40
#define LETTRA_WINDOW_PLAIN 0x80

// Title buffers hold at most this many characters and their NUL.
#define LETTRA_TITLE_BYTES 1000

struct LettraWindow {
    unsigned flags;
    char* text;               // rows lines of stride bytes, each NUL-terminated
    unsigned stride;          // columns + 1
    unsigned rows;
    unsigned cursor;          // where the next character goes in text
    float titleSize;
    float titleLeftWidth;     // width of the left title + 10
    D3DCOLOR titleLeftColour;
    D3DCOLOR titleRightColour;
    D3DCOLOR titleBarColour;
    char* titleLeft;
    char* titleRight;
    float textSize;
    D3DCOLOR textColour;
    D3DCOLOR windowColour;
    float x, y;               // top-left corner, overlay frame
    float width, height;      // body size, overlay frame
};

extern LettraWindow LettraWindows[KOVLETTRA_MAX_WINDOWS];
// The number the next created window takes.
extern int LettraNextWindow;

// Draws a nine-slice frame of the window's frame texture over the box.
// 1 drawn, 0 not (overlay not ready or colour fully transparent).
int DrawWindowFrame(int window, D3DCOLOR colour, float z, float x, float y, float width, float height);

// The overlay's shared state: the device it draws with, the five textures it
// builds (the font and four window frames), the vertex memory every string is
// written into and the index list over its quads. Internal to the overlay;
// the tests reach it through this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/d3d.h"
#include "platform/ddraw.h"

// Texture slots: 0 the font, 1 to 4 the frames.
#define LETTRA_TEXTURE_SLOTS 5
#define LETTRA_SLOT_FONT 0
#define LETTRA_SLOT_FRAME 1          // bevelled, translucent centre
#define LETTRA_SLOT_PLAIN 2          // plain, translucent
#define LETTRA_SLOT_FRAME_OPAQUE 3   // bevelled, opaque centre
#define LETTRA_SLOT_PLAIN_OPAQUE 4   // plain, opaque

// One string yields at most this many glyph quads.
#define LETTRA_MAX_QUADS 5000
#define LETTRA_VERTEX_BYTES 640000   // 20,000 vertices of 32 bytes
#define LETTRA_QUAD_INDICES 30000

// The pre-transformed vertex the overlay draws with (XYZRHW, diffuse,
// specular, one texture set: 32 bytes).
#define LETTRA_FVF (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1)
struct LettraVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};
static_assert(sizeof(LettraVertex) == 32, "the overlay's vertices are 32 bytes");

struct LettraState {
    IDirect3DDevice7* device;
    IDirectDraw7* directDraw;
    int hardware;        // HAL or T&L HAL device: managed textures
    float scaleX;        // render-target width / 640
    float scaleY;        // render-target height / 480
    int ready;           // textures built: drawing may happen
    int released;        // no textures held
    int blendCapable;    // the device can compare z with ALWAYS: translucent frames
    IDirectDrawSurface7* systemCopy[LETTRA_TEXTURE_SLOTS];
    IDirectDrawSurface7* texture[LETTRA_TEXTURE_SLOTS];
    unsigned char* vertexMemory;
    uint16_t quadIndices[LETTRA_QUAD_INDICES];
};

extern LettraState Lettra;

// The overlay's own small texture format: a 16-byte header ("HXQZ", the bytes
// that follow the length field, a format word, width and height) and then
// width x height 16-bit pixels whose top four bits are the transparency
// (15 - alpha), the rest red, green and blue, four bits each.
#define HXQZ_HEADER_BYTES 16
#define HXQZ_FRAME_SIZE 16
#define HXQZ_RECORD_BYTES (HXQZ_HEADER_BYTES + HXQZ_FRAME_SIZE * HXQZ_FRAME_SIZE * 2)
using HxqzRecord = std::array<unsigned char, HXQZ_RECORD_BYTES>;

// The four frame textures as stored, for slots 1, 2, 3 and 4.
extern const HxqzRecord LettraFrameRecords[4];

// Fills one slot from an HXQZ record (kind 0) or a one-byte coverage map
// (kind 1) of size x size texels. 1 done, 0 failed (the line is logged).
int UpLoad4444(int slot, const void* data, unsigned size, int kind);

// Writes one diagnostic line (already formatted) to the debugger output.
void LettraLog(const char* text);

// Scene rendering: the device set-up of each InitView and the drawing passes
// of each frame (sky, textured walls, cubes, glass walls back to front, path
// bars, direction arrows, goal message).
#pragma once

#include "platform/d3d.h"
#include "demo/vecmath.h"

// Flexible vertex format 0x1C4: screen position, reciprocal w, diffuse and
// specular colours, one texture coordinate pair.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr unsigned SCREEN_VERTEX_FVF = 0x1C4;

extern struct MazeVertex* SphereVertices;
extern int SphereVertexCount;
extern float AmbientPhase;
extern float PathScroll;
extern D3DMATERIAL7 WallMaterial;
// The order in which the glass pass draws the six faces of a cell, by where
// the eye is on each axis (see SideCode).
extern const int FaceOrder[27][6];

// The horizontal field of view (radians), and the vertical one that keeps
// the target of the last InitView undistorted.
constexpr float FIELD_OF_VIEW_X = 1.0471967f;
float FieldOfViewY();

// Material, light, projection and the default states.
void SetupDeviceState(IDirect3DDevice7* device);
// The drawing passes of one frame, between BeginScene and EndScene.
void DrawScene(IDirect3DDevice7* device);
// The five cell indices along one axis, farthest from the coordinate first.
void AxisDrawOrder(float coordinate, int order[5]);
// 0 when the coordinate lies beyond the cell's far (+) side, 2 beyond its near
// (-) side, 1 within it; cellIndex 0 to 4.
int SideCode(float coordinate, int cellIndex);
// The four vertices of the arrow quad for code 8, 2, 4 or 6 on a target
// viewWidth pixels wide. 0 for any other code.
int ArrowVertices(int code, float viewWidth, ScreenVertex out[4]);
void DrawArrow(IDirect3DDevice7* device, int code, IDirectDrawSurface7* texture);
void CreateSphere(int rings, int segments, float radius, struct MazeVertex** vertices, int* count);
void FreeSphere(struct MazeVertex** vertices);

// The passes of a frame, for measuring them: when ScenePassHook is set,
// DrawScene calls it as each pass ends (the benchmark finishes the pass's
// rendering there and times it). Null in the program.
enum ScenePass {
    PASS_BACKGROUND, PASS_TEXTURED_WALLS, PASS_CUBES, PASS_GLASS_WALLS, PASS_PATH,
    PASS_ARROWS, PASS_GOAL, PASS_INFO_WINDOW, PASS_COUNT
};
extern void (*ScenePassHook)(ScenePass pass);

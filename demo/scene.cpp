// The scene's passes, in the order they draw each frame, each setting the
// render and texture-stage states it needs.
#include "demo/scene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "demo/compare.h"
#include "demo/maze.h"
#include "demo/app.h"
#include "demo/navigation.h"
#include "demo/texture_set.h"
#include "overlay/lettra.h"
#include "platform/win32.h"

// Draws one frame of the maze through Direct3D 7 and sets up the device states that hold between
// frames. SetupDeviceState comes first; DrawScene then sets the camera, works out a cell order for
// the eye, clears each wall's drawnThisFrame and runs the passes. Opaque passes precede the
// blended ones, which mix with what is already on the target. The textured pass marks the walls it
// draws and the glass pass skips marked walls, so drawnThisFrame links the two. The sky pass needs
// SphereVertices and SphereVertexCount filled beforehand, in the strip layout CreateSphere makes.
MazeVertex* SphereVertices = nullptr;
int SphereVertexCount = 0;
// Angle in radians behind the cubes' pulsing blue; it moves on only in frames that draw the cubes.
float AmbientPhase = 0.0f;
// Shift of the path texture along v, in texture repeats; DrawPath keeps it from 0 to 1.
float PathScroll = 0.0f;
D3DMATERIAL7 WallMaterial;
void (*ScenePassHook)(ScenePass pass) = nullptr;

// Rows by s = 9 sx + 3 sy + sz; faces 0 -z, 1 +x, 2 +z, 3 -x, 4 +y, 5 -y.
const int FaceOrder[27][6] = {
    {5, 0, 3, 4, 2, 1}, {5, 3, 0, 1, 4, 2}, {5, 3, 2, 4, 1, 0},
    {0, 3, 5, 4, 2, 1}, {3, 2, 0, 5, 4, 1}, {2, 3, 4, 5, 0, 1},
    {4, 0, 3, 5, 2, 1}, {4, 3, 2, 0, 5, 1}, {4, 3, 2, 5, 1, 0},
    {0, 5, 1, 3, 2, 4}, {2, 0, 5, 3, 1, 4}, {2, 5, 1, 3, 4, 0},
    {0, 5, 4, 3, 1, 2}, {5, 4, 3, 2, 1, 0}, {2, 5, 4, 3, 1, 0},
    {0, 4, 1, 3, 2, 5}, {4, 2, 0, 3, 1, 5}, {4, 2, 1, 3, 0, 5},
    {5, 1, 0, 4, 3, 2}, {5, 1, 0, 2, 4, 3}, {5, 1, 2, 4, 3, 0},
    {0, 1, 4, 5, 2, 3}, {1, 5, 4, 2, 0, 3}, {1, 2, 4, 5, 0, 3},
    {4, 1, 0, 5, 3, 2}, {4, 1, 0, 2, 3, 5}, {4, 1, 2, 5, 3, 0},
};

namespace {

D3DCOLORVALUE Colour(float r, float g, float b, float a) {
    D3DCOLORVALUE c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

void PassDone(ScenePass pass) {
    if (ScenePassHook) ScenePassHook(pass);
}

// Stage 0 shows the texture as it is, with no alpha.
void SetTextureOnlyStage(IDirect3DDevice7* device) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Centres the sphere on the eye, so moving the camera never brings the sky nearer.
HRESULT DrawBackground(IDirect3DDevice7* device, const Vec3& eye) {
    Matrix4 world;
    MatrixIdentity(&world);
    MatrixTranslate(&world, eye.x, eye.y, eye.z);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    SetTextureOnlyStage(device);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetTexture(0, BackgroundTexture);
    const HRESULT result = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, MAZE_VERTEX_FVF, SphereVertices,
                                                 SphereVertexCount, D3DDP_WAIT);
    if (result != D3D_OK) OutputDebugStringA("DrawPrimitive() failed\n");
    // The passes that follow use world coordinates, so the eye's translation must not stay in the
    // world matrix.
    MatrixIdentity(&world);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    return result;
}

// Draws the walls that have a texture and marks them for the glass pass. With this pass switched
// off they stay unmarked, and DrawCellGlass draws them as glass if its cells reach them.
HRESULT DrawTexturedPlanes(IDirect3DDevice7* device, WallPlane* planes) {
    HRESULT errors = D3D_OK;
    for (int p = 0; p < 6; ++p)
        for (WallRecord& wall : planes[p].walls) {
            if (wall.textureIndex == -1 || wall.vertexBuffer == nullptr) continue;
            device->SetTexture(0, CompareWallTexture(wall.textureIndex));
            // D3D_OK is 0, so the combined value stays 0 only if every call succeeded; otherwise
            // it tells that something failed, not which error it was.
            errors |= device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, wall.vertexBuffer, 0, 4, D3DDP_WAIT);
            wall.drawnThisFrame = 1;
        }
    return errors;
}

HRESULT DrawTexturedWalls(IDirect3DDevice7* device) {
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    SetTextureOnlyStage(device);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    return DrawTexturedPlanes(device, XWalls) | DrawTexturedPlanes(device, YWalls) |
           DrawTexturedPlanes(device, ZWalls);
}

// With light 0 off, the cubes are lit by the ambient colour alone, which the texture is multiplied
// by. That makes the whole cube pulse evenly.
HRESULT DrawCubes(IDirect3DDevice7* device) {
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    device->LightEnable(0, FALSE);
    // Red and green full, blue pulsing between 165 and 255.
    const DWORD blue = static_cast<DWORD>(static_cast<int>(std::sin(AmbientPhase) * 45.0f + 210.0f));
    // Blue is the low byte: at phase 0 it is 210 (0xD2), giving 0x00FFFFD2. The range 165 to 255
    // fits the byte, so nothing spills into green.
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, blue | 0x00FFFF00u);
    // A step per drawn frame, not per second: one pulse takes 2 pi / 0.15, about 42 frames.
    AmbientPhase += 0.15f;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetTexture(0, GeneratorTexture);
    HRESULT errors = D3D_OK;
    for (CellRecord& cell : Cells)
        errors |= device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, MAZE_VERTEX_FVF, cell.cubeVertices, 12,
                                               const_cast<WORD*>(CubeIndices), 36, D3DDP_WAIT);
    return errors;
}

// Draws the faces of cell (i, j, k) not drawn yet this frame, in the order
// that suits where the eye is.
HRESULT DrawCellGlass(IDirect3DDevice7* device, const Vec3& eye, int i, int j, int k) {
    // Three base-3 digits pick the row. An eye beyond the + side on x, within the cell on y and
    // beyond the - side on z gives 9 * 0 + 3 * 1 + 2 = 5.
    const int s = 9 * SideCode(eye.x, i) + 3 * SideCode(eye.y, j) + SideCode(eye.z, k);
    HRESULT errors = D3D_OK;
    for (int face : FaceOrder[s]) {
        WallRecord* wall = Cells[25 * i + 5 * j + k].faces[face];
        // Neighbouring cells can point to the same wall. The flag lets the cell visited first draw
        // it; a second blend would make the glass look denser.
        if (wall == nullptr || wall->drawnThisFrame || wall->vertexBuffer == nullptr) continue;
        errors |= device->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, wall->vertexBuffer, 0, wall->vertexCount,
                                          D3DDP_WAIT);
        wall->drawnThisFrame = 1;
    }
    return errors;
}

// Blends the glass back to front: cells in the nested axis orders, then faces within each cell by
// FaceOrder. Colour and alpha both come from lighting, the alpha being the 0.5 of WallMaterial's
// diffuse colour.
HRESULT DrawGlassWalls(IDirect3DDevice7* device, const Vec3& eye, const int orders[3][5]) {
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x78787885u);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Glass must not enter the depth buffer, or it could hide blended things drawn later behind
    // it. It is switched on again below because the opaque passes of the next frame rely on it.
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetTexture(0, nullptr);
    HRESULT errors = D3D_OK;
    for (int i : orders[0])
        for (int j : orders[1])
            for (int k : orders[2]) errors |= DrawCellGlass(device, eye, i, j, k);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    return errors;
}

// Adds the path texture to the picture with ONE/ONE blending, so black texels leave no trace and
// the order of the bars does not matter.
HRESULT DrawPath(IDirect3DDevice7* device) {
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    SetTextureOnlyStage(device);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    Matrix4 scroll;
    MatrixIdentity(&scroll);
    // Two-component coordinates enter the texture matrix as (u, v, 1), so the third row does the
    // translation, not the fourth.
    scroll._32 = PathScroll;  // shifts v
    device->SetTransform(D3DTRANSFORMSTATE_TEXTURE0, &scroll);
    PathScroll += 0.005f;
    // A shift of 1 is a whole repeat, so with wrapping coordinates the jump back to 0 does not
    // show. One cycle takes about 200 frames.
    if (PathScroll > 1.0f) PathScroll = 0.0f;
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    device->SetTexture(0, PathTexture);
    const HRESULT result = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, PATH_VERTEX_FVF, PathVertices,
                                                        PATH_VERTEX_COUNT, PathIndices, PATH_INDEX_COUNT,
                                                        D3DDP_WAIT);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    // Left on, the scroll matrix would also move the textures of later draws on stage 0.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    return result;
}

// PrepareCandidates has to run before the candidates are read. An arrowCode of 0 or less means no
// arrow for that candidate.
void DrawArrows(IDirect3DDevice7* device) {
    PrepareCandidates();
    if (Navigation.NumCandidates <= 2) return;  // not a junction
    for (int n = 0; n < Navigation.NumCandidates; ++n)
        if (Navigation.Candidates[n].arrowCode > 0) DrawArrow(device, Navigation.Candidates[n].arrowCode, ArrowTexture);
}

}  // namespace

// Scales the horizontal angle by height / width: 640 x 480 gives 1.0472 * 0.75 = 0.785 radians. A
// width of 0 returns the horizontal angle instead of dividing by zero.
float FieldOfViewY() {
    return ViewWidth == 0 ? FIELD_OF_VIEW_X
                          : static_cast<float>(ViewHeight) * FIELD_OF_VIEW_X / static_cast<float>(ViewWidth);
}

void SetupDeviceState(IDirect3DDevice7* device) {
    std::memset(&WallMaterial, 0, sizeof WallMaterial);
    // The alpha of 0.5 is what makes the glass half transparent; the white ambient passes the
    // ambient render state through unchanged, which the cubes' pulse depends on.
    WallMaterial.diffuse = Colour(1.0f, 1.0f, 1.0f, 0.5f);
    WallMaterial.ambient = Colour(1.0f, 1.0f, 1.0f, 0.0f);
    device->SetMaterial(&WallMaterial);

    D3DLIGHT7 light;
    std::memset(&light, 0, sizeof light);
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = Colour(0.5f, 0.5f, 0.5f, 1.0f);
    light.dcvAmbient = Colour(0.0f, 0.0f, 0.0f, 1.0f);
    light.dvDirection.x = 0.0f;
    light.dvDirection.y = -1.0f;
    light.dvDirection.z = 1.0f;
    device->SetLight(0, &light);
    // The light is only defined here. DrawGlassWalls switches it on and DrawCubes off again, each
    // for its own pass.
    device->LightEnable(0, FALSE);

    Matrix4 projection;
    // Reads ViewWidth and ViewHeight through FieldOfViewY, so both must be set for the new target
    // before this runs.
    MatrixPerspective(&projection, 2.0f, 10000.0f, FIELD_OF_VIEW_X, FieldOfViewY());
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);

    device->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    // The sky sphere is seen from inside and walls can be seen from either side, so no winding may
    // be culled.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
}

void DrawScene(IDirect3DDevice7* device) {
    Matrix4 view, world;
    MatrixLookAt(&view, &Navigation.CameraEye, &Navigation.LookAtPoint, &Navigation.CameraUp, 0.0f);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    MatrixIdentity(&world);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);

    const Vec3 eye = Navigation.CameraEye;
    int orders[3][5];
    AxisDrawOrder(eye.x, orders[0]);
    AxisDrawOrder(eye.y, orders[1]);
    AxisDrawOrder(eye.z, orders[2]);
    // Must precede the passes: a flag left from the last frame would keep its wall out of the
    // glass pass.
    for (WallPlane* planes : {XWalls, YWalls, ZWalls})
        for (int p = 0; p < 6; ++p)
            for (WallRecord& wall : planes[p].walls) wall.drawnThisFrame = 0;

    device->BeginScene();
    HRESULT errors = D3D_OK;
    if (ShowBackground) errors |= DrawBackground(device, eye);
    // PassDone runs even when its pass is switched off, so a hook gets the same eight calls in the
    // same order every frame.
    PassDone(PASS_BACKGROUND);
    if (ShowTexturedWalls) errors |= DrawTexturedWalls(device);
    PassDone(PASS_TEXTURED_WALLS);
    if (ShowGenerators) errors |= DrawCubes(device);
    PassDone(PASS_CUBES);
    if (ShowClearWalls) errors |= DrawGlassWalls(device, eye, orders);
    PassDone(PASS_GLASS_WALLS);
    if (ShowPath) errors |= DrawPath(device);
    PassDone(PASS_PATH);
    if (Navigation.NeedDirection) DrawArrows(device);
    PassDone(PASS_ARROWS);
    if (Navigation.GoalReached) {
        KovLettraPrint(2.0f, 45.0f, 1.8f, 0xC0F01414u, "CONGRATULATIONS !!!");
        RunGoalTimer();
    }
    PassDone(PASS_GOAL);
    CompareDrawViewName();
    if (errors != D3D_OK)
        OutputDebugStringA("WARNING! At least one primitive failed to render in the last frame.\n");
    if (ShowInfoWindow) KovLettraDisplayWindow(InfoWindows[InfoWindowIndex]);
    PassDone(PASS_INFO_WINDOW);
    device->EndScene();
    EndNavigationFrame();
}

// Lists the cells below the eye's cell going up, those above it going down, and the eye's own cell
// last. Cells on opposite sides of the eye cannot cover each other, so only the order within each
// side matters.
void AxisDrawOrder(float coordinate, int order[5]) {
    // Cells are 200 wide and span -500 to 500. A coordinate of 150 gives 650 * 0.005 = 3.25, so
    // cell 3 and the order 0, 1, 2, 4, 3. Outside the maze the nearest end cell is used.
    float a = (coordinate + 500.0f) * 0.005f;
    if (a <= 0.0f)
        a = 0.1f;
    else if (a >= 5.0f)
        a = 4.9f;
    const int c = static_cast<int>(a);
    int n = 0;
    for (int i = 0; i < c; ++i) order[n++] = i;
    for (int i = 4; i > c; --i) order[n++] = i;
    order[n] = c;
}

// Cell centres lie at -400, -200, 0, 200 and 400. For coordinate 150, cell 0 gives 0, cell 3 (100
// to 300) gives 1 and cell 4 gives 2. A coordinate exactly on a border counts as within.
int SideCode(float coordinate, int cellIndex) {
    const float centre = static_cast<float>((cellIndex - 2) * 200);
    if (coordinate > centre + 100.0f) return 0;
    if (coordinate < centre - 100.0f) return 2;
    return 1;
}

// The arrows form a cross around (viewWidth - 152, 152), each 128-pixel quad centred 96 pixels
// from it. At width 640 the centre is x = 488 and the code 6 arrow runs from 520 to 648, reaching
// 8 pixels past the edge as the code 8 arrow does at the top.
int ArrowVertices(int code, float viewWidth, ScreenVertex out[4]) {
    const float b = viewWidth - 152.0f;
    float left, top;
    switch (code) {
    case 8: left = b - 64.0f; top = -8.0f; break;
    case 2: left = b - 64.0f; top = 184.0f; break;
    case 4: left = b - 160.0f; top = 88.0f; break;
    case 6: left = b + 32.0f; top = 88.0f; break;
    default: return 0;
    }
    // The one image points up; the texture coordinates turn it.
    constexpr float a = 0.00390625f, e = 1.00390625f;
    // Rows follow the strip's corners: bottom left, top left, bottom right, top right. The image's
    // top edge has v = a; in the row for 4 it falls on the two left corners, so the arrow points
    // left. The offset of 1/256 is half a pixel of the quad, as Direct3D 7 has pixel centres at
    // whole coordinates.
    static const float kUV[4][4][2] = {
        {{a, e}, {a, a}, {e, e}, {e, a}},  // 8
        {{a, a}, {a, e}, {e, a}, {e, e}},  // 2
        {{a, a}, {e, a}, {a, e}, {e, e}},  // 4
        {{e, e}, {a, e}, {e, a}, {a, a}},  // 6
    };
    const int row = code == 8 ? 0 : code == 2 ? 1 : code == 4 ? 2 : 3;
    const float xs[4] = {left, left, left + 128.0f, left + 128.0f};
    const float ys[4] = {top + 128.0f, top, top + 128.0f, top};
    // Equal rhw in all corners means no perspective in the texture, and the black specular colour
    // adds nothing to it.
    for (int n = 0; n < 4; ++n)
        out[n] = ScreenVertex{xs[n], ys[n], 0.001f, 0.009f, 0xFFFFFFFFu, 0xFF000000u, kUV[row][n][0],
                              kUV[row][n][1]};
    return 1;
}

void DrawArrow(IDirect3DDevice7* device, int code, IDirectDrawSurface7* texture) {
    ScreenVertex vertices[4];
    if (!ArrowVertices(code, static_cast<float>(ViewWidth), vertices)) return;
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The arrows lie over the scene whatever the depth buffer holds. The depth test, blending and
    // magnification filter are put back afterwards, since the world passes do not set all of them.
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, SCREEN_VERTEX_FVF, vertices, 4, D3DDP_WAIT);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
}

// Builds one triangle strip for the whole sphere. Bad parameters or a failed allocation leave
// *vertices and *count untouched; on success the caller owns the array and gives it to FreeSphere.
void CreateSphere(int rings, int segments, float radius, MazeVertex** vertices, int* count) {
    if (rings < 3 || segments < 4 || vertices == nullptr || count == nullptr) {
        OutputDebugStringA("CreateSphere : Bad parameters\n");
        return;
    }
    // Each ring has a pair of vertices per column, and the column at angle 0 is repeated at the
    // full turn so that u can run on to -8 there. With 3 rings and 4 segments that is 3 * 5 * 2 =
    // 30.
    const int total = rings * (segments + 1) * 2;
    MazeVertex* out = static_cast<MazeVertex*>(std::malloc(sizeof(MazeVertex) * total));
    if (out == nullptr) return;
    const float dPhi = 3.14159f / static_cast<float>(rings);
    const float dTheta = 6.28318f / static_cast<float>(segments);
    auto point = [&](float phi, float theta, float u, float v) {
        const float x = radius * std::sin(phi) * std::sin(theta);
        const float y = radius * std::cos(phi);
        const float z = radius * std::sin(phi) * std::cos(theta);
        return MazeVertex{x, y, z, x, y, z, u, v};
    };
    int n = 0;
    // A ring ends at the point where the next one starts, so the triangles joining them have
    // practically no area and the strip needs no break.
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i <= segments; ++i) {
            const float theta = static_cast<float>(i) * dTheta;
            const float u = -8.0f * static_cast<float>(i) / static_cast<float>(segments);
            out[n++] = point(static_cast<float>(r) * dPhi, theta, u,
                             8.0f * static_cast<float>(r) / static_cast<float>(rings));
            out[n++] = point(static_cast<float>(r + 1) * dPhi, theta, u,
                             8.0f * static_cast<float>(r + 1) / static_cast<float>(rings));
        }
    *vertices = out;
    *count = total;
}

// Must match the malloc in CreateSphere. Clearing the pointer makes a second call do nothing.
void FreeSphere(MazeVertex** vertices) {
    if (vertices == nullptr) return;
    std::free(*vertices);
    *vertices = nullptr;
}

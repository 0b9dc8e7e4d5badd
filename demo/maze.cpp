#include "demo/maze.h"

#include <cstdio>
#include <cstring>

#include "demo/vecmath.h"
#include "platform/d3d.h"
#include "platform/win32.h"

// clang-format off
// Planes perpendicular to z; one line per plane, five columns of rows 0 to 4.
const unsigned char ZWallLayout[6][25] = {
    {0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 1, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0},
    {2, 1, 2, 1, 1,  1, 1, 2, 2, 1,  1, 2, 0, 2, 1,  1, 1, 2, 1, 2,  1, 2, 1, 1, 1},
    {0, 2, 1, 2, 1,  1, 2, 1, 0, 2,  2, 1, 0, 1, 0,  0, 2, 0, 0, 1,  2, 0, 2, 1, 0},
    {1, 0, 0, 1, 2,  2, 1, 0, 0, 1,  1, 0, 1, 0, 1,  0, 1, 0, 0, 0,  0, 0, 0, 2, 1},
    {0, 1, 1, 0, 1,  1, 0, 1, 1, 0,  0, 1, 2, 1, 0,  2, 0, 1, 1, 1,  1, 1, 1, 1, 2},
    {0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0},
};
// Planes perpendicular to y; one line per plane, five columns of rows 0 to 4.
const unsigned char YWallLayout[6][25] = {
    {0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0},
    {1, 2, 1, 1, 0,  1, 0, 1, 2, 1,  1, 1, 2, 0, 1,  1, 1, 0, 0, 1,  1, 1, 1, 1, 2},
    {1, 1, 1, 2, 1,  2, 1, 1, 0, 1,  2, 0, 0, 1, 1,  0, 1, 1, 1, 2,  2, 1, 1, 0, 0},
    {1, 0, 2, 0, 1,  0, 2, 0, 0, 1,  1, 2, 0, 1, 1,  1, 0, 1, 2, 1,  0, 2, 1, 2, 1},
    {2, 1, 0, 1, 2,  1, 1, 1, 1, 0,  0, 0, 0, 2, 2,  1, 1, 2, 0, 1,  1, 0, 1, 0, 1},
    {0, 0, 1, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0},
};
// Planes perpendicular to x; one line per plane, five columns of rows 0 to 4.
const unsigned char XWallLayout[6][25] = {
    {0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0},
    {1, 1, 0, 1, 2,  1, 0, 2, 1, 1,  1, 1, 2, 1, 1,  0, 2, 1, 0, 0,  2, 0, 1, 0, 1},
    {1, 1, 1, 2, 1,  1, 2, 0, 0, 0,  1, 0, 1, 0, 1,  1, 0, 0, 2, 1,  0, 2, 1, 1, 1},
    {1, 1, 2, 1, 0,  1, 1, 1, 0, 2,  1, 1, 2, 2, 1,  2, 0, 1, 1, 1,  1, 0, 1, 2, 2},
    {1, 2, 1, 0, 1,  1, 1, 0, 1, 1,  1, 1, 0, 0, 1,  0, 0, 2, 0, 2,  1, 1, 2, 1, 1},
    {0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0},
};
// clang-format on

WallPlane XWalls[6];
WallPlane YWalls[6];
WallPlane ZWalls[6];
CellRecord Cells[125];
PathVertex PathVertices[PATH_VERTEX_COUNT];
uint16_t PathIndices[PATH_INDEX_COUNT];

// Two triangles per face: -z, -x, +z, +x, +y, -y.
const uint16_t CubeIndices[36] = {0, 1, 2, 0, 2, 11, 4, 5, 1, 4, 1, 0, 7, 9, 8, 7, 8, 4,
                                  3, 2, 6, 3, 6, 10, 1, 8, 6, 1, 6, 2, 4, 0, 3, 4, 3, 7};

namespace {

constexpr int kAxisX = 0, kAxisY = 1, kAxisZ = 2;

// How a plane of each orientation lies in the world: its in-plane row and
// column axes with their signs, and the axis it is perpendicular to.
struct PlaneFrame {
    int rowAxis;
    float rowSign;
    int columnAxis;
    float columnSign;
    int planeAxis;
};
constexpr PlaneFrame kPlaneFrames[3] = {
    {kAxisZ, -1.0f, kAxisY, +1.0f, kAxisX},  // orientation 0: planes perpendicular to x
    {kAxisX, +1.0f, kAxisZ, -1.0f, kAxisY},  // orientation 1: planes perpendicular to y
    {kAxisX, +1.0f, kAxisY, +1.0f, kAxisZ},  // orientation 2: planes perpendicular to z
};

// The inner octagon and outer square of a passage frame as one closed strip,
// offsets (p, q) from the slot's corner.
constexpr float kFrameOffsets[18][2] = {
    {33.333332f, 66.666664f}, {0.0f, 100.0f},        {33.333332f, 133.33333f},
    {0.0f, 200.0f},           {66.666664f, 166.66667f}, {100.0f, 200.0f},
    {133.33333f, 166.66667f}, {200.0f, 200.0f},      {166.66667f, 133.33333f},
    {200.0f, 100.0f},         {166.66667f, 66.666664f}, {200.0f, 0.0f},
    {133.33333f, 33.333332f}, {100.0f, 0.0f},        {66.666664f, 33.333332f},
    {0.0f, 0.0f},             {33.333332f, 66.666664f}, {0.0f, 100.0f},
};

// Texture coordinates keep half a texel of a 1024 texture away from the edges.
constexpr float kEdge = 0.0009765625f;

void SetAxis(float* xyz, int axis, float value) { xyz[axis] = value; }

// A wall vertex at unsigned in-plane coordinates (P, Q) of a plane at L.
MazeVertex PlaneVertex(const PlaneFrame& frame, float planeCoordinate, float P, float Q, float u,
                       float v) {
    float position[3], normal[3];
    SetAxis(position, frame.rowAxis, P * frame.rowSign);
    SetAxis(position, frame.columnAxis, Q * frame.columnSign);
    SetAxis(position, frame.planeAxis, planeCoordinate);
    // In-plane normals that fan out from the maze's middle shade the glass
    // walls smoothly under the directional light.
    SetAxis(normal, frame.rowAxis, ((P + 500.0f) / 600.0f - 1.0f) * frame.rowSign);
    SetAxis(normal, frame.columnAxis, ((Q + 500.0f) / 600.0f - 1.0f) * frame.columnSign);
    SetAxis(normal, frame.planeAxis, 0.0f);
    Vec3 n{normal[0], normal[1], normal[2]};
    VecNormalize(&n);
    return MazeVertex{position[0], position[1], position[2], n.x, n.y, n.z, u, v};
}

// Cube corners as offsets from the cell centre, with normals and texture
// coordinates.
struct CubeCorner {
    float dx, dy, dz, nx, ny, nz, u, v;
};
constexpr CubeCorner kCubeCorners[12] = {
    {-5, -5, -5, -1, -1, -1, 0, 0}, {-5, +5, -5, -1, 1, -1, 0, 1}, {+5, +5, -5, 1, 1, -1, 1, 1},
    {+5, -5, -5, 1, -1, -1, 0, 1},  {-5, -5, +5, -1, -1, 1, 1, 0}, {-5, +5, +5, -1, 1, 1, 1, 1},
    {+5, +5, +5, 1, 1, 1, 1, 0},    {+5, -5, +5, -1, 1, -1, 1, 1}, {-5, +5, +5, -1, 1, 1, 0, 0},
    {+5, +5, +5, 1, 1, 1, 0, 1},    {+5, -5, +5, -1, 1, -1, 0, 0}, {+5, -5, -5, 1, -1, -1, 1, 0},
};

// The two quads of a path bar cross along the bar.
constexpr uint16_t kBarIndices[12] = {0, 2, 6, 6, 4, 0, 1, 3, 7, 7, 5, 1};

float CellCentre(int index) { return static_cast<float>((index - 2) * 200); }

// Appends one bar of 8 vertices and 12 indices along the given axis, from
// nearEnd to farEnd on that axis, through the given centre on the two cross
// axes.
void AppendBar(int axis, float nearEnd, float farEnd, const float centre[3], int* vertexCount,
               int* indexCount) {
    static constexpr int kCrossAxes[3][2] = {{kAxisZ, kAxisY}, {kAxisX, kAxisZ}, {kAxisX, kAxisY}};
    // Around each end: -4 on the first cross axis, +4 on the second, +4 on the
    // first, -4 on the second.
    static constexpr float kAround[4][2] = {{-4, 0}, {0, 4}, {4, 0}, {0, -4}};
    const int first = kCrossAxes[axis][0], second = kCrossAxes[axis][1];
    const int base = *vertexCount;
    for (int end = 0; end < 2; ++end) {
        for (int corner = 0; corner < 4; ++corner) {
            float position[3] = {centre[0], centre[1], centre[2]};
            position[axis] = end == 0 ? nearEnd : farEnd;
            position[first] += kAround[corner][0];
            position[second] += kAround[corner][1];
            PathVertices[base + 4 * end + corner] =
                PathVertex{position[0], position[1], position[2], corner < 2 ? 0.0f : 1.0f,
                           end == 0 ? 0.0f : 1.0f};
        }
    }
    for (int n = 0; n < 12; ++n)
        PathIndices[*indexCount + n] = static_cast<uint16_t>(base + kBarIndices[n]);
    *vertexCount += 8;
    *indexCount += 12;
}

void BuildCubes() {
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                MazeVertex* out = Cells[25 * i + 5 * j + k].cubeVertices;
                for (int n = 0; n < 12; ++n) {
                    const CubeCorner& c = kCubeCorners[n];
                    out[n] = MazeVertex{CellCentre(i) + c.dx, CellCentre(j) + c.dy,
                                        CellCentre(k) + c.dz, c.nx, c.ny, c.nz, c.u, c.v};
                }
            }
}

void BuildPath() {
    // The faces a bar can leave a cell by, and the axis it runs along.
    static constexpr int kBarFaces[3][2] = {{1, kAxisX}, {4, kAxisY}, {2, kAxisZ}};
    int vertexCount = 0, indexCount = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                const float centre[3] = {CellCentre(i), CellCentre(j), CellCentre(k)};
                for (const auto& bar : kBarFaces) {
                    const WallRecord* wall = Cells[25 * i + 5 * j + k].faces[bar[0]];
                    if (wall == nullptr || wall->isPassage != 1) continue;
                    if (vertexCount + 8 > PATH_VERTEX_COUNT - 8) continue;  // keep room for the entrance
                    const int axis = bar[1];
                    AppendBar(axis, centre[axis] + 5.0f, centre[axis] + 195.0f, centre,
                              &vertexCount, &indexCount);
                }
            }
    // The bar that leads up to the entrance from in front of the maze.
    const float entrance[3] = {0.0f, 0.0f, 0.0f};
    AppendBar(kAxisZ, -2395.0f, -405.0f, entrance, &vertexCount, &indexCount);

    char line[96];
    std::snprintf(line, sizeof line, "Number of vertices = %d\nNumber of Indices = %d\n",
                  vertexCount, indexCount);
    OutputDebugStringA(line);
}

}  // namespace

namespace {

// Makes and fills the vertex buffer of one wall; false (with its line on the
// debugger output) when that fails, leaving the wall without a buffer.
bool CreateWallBuffer(IDirect3D7* direct3D, WallRecord* wall, int orientation, int p, int row,
                      int column) {
    MazeVertex vertices[18];
    const int count = WallVertices(orientation, p, row, column, wall->isPassage, vertices);
    D3DVERTEXBUFFERDESC desc{};
    desc.dwSize = sizeof(D3DVERTEXBUFFERDESC);
    desc.dwCaps = D3DVBCAPS_SYSTEMMEMORY;
    desc.dwFVF = MAZE_VERTEX_FVF;
    desc.dwNumVertices = static_cast<DWORD>(count);
    wall->vertexCount = static_cast<uint32_t>(count);
    if (direct3D == nullptr || FAILED(direct3D->CreateVertexBuffer(&desc, &wall->vertexBuffer, 0)) ||
        wall->vertexBuffer == nullptr) {
        wall->vertexBuffer = nullptr;
        OutputDebugStringA("CreateVertexBuffer() failed\n");
        return false;
    }
    void* data = nullptr;
    if (FAILED(wall->vertexBuffer->Lock(DDLOCK_WRITEONLY, &data, nullptr)) || data == nullptr) {
        OutputDebugStringA("Failed to lock vertex1 buffer\n");
        wall->vertexBuffer->Release();
        wall->vertexBuffer = nullptr;
        return false;
    }
    std::memcpy(data, vertices, sizeof(MazeVertex) * static_cast<size_t>(count));
    if (FAILED(wall->vertexBuffer->Unlock())) {
        OutputDebugStringA("Failed to unlock vertex buffer\n");
        wall->vertexBuffer->Release();
        wall->vertexBuffer = nullptr;
        return false;
    }
    return true;
}

}  // namespace

int CreateWallBuffers(IDirect3D7* direct3D, const unsigned char* layout, WallPlane* plane,
                      int orientation, int p) {
    ReleaseWallBuffers(plane);  // a plane is never left holding buffers of an earlier build
    SetWallPlaneLayout(layout, plane);
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 5; ++column)
            if (!CreateWallBuffer(direct3D, &plane->walls[5 * row + column], orientation, p, row, column))
                return 0;
    return 1;
}

void ReleaseWallBuffers(WallPlane* plane) {
    for (WallRecord& wall : plane->walls) {
        if (wall.vertexBuffer == nullptr) continue;
        wall.vertexBuffer->Release();
        wall.vertexBuffer = nullptr;
    }
}

void SetWallPlaneLayout(const unsigned char* layout, WallPlane* plane) {
    for (int n = 0; n < 25; ++n) {
        WallRecord& wall = plane->walls[5 * (n % 5) + n / 5];
        wall.isPassage = layout[n] == WALL_PASSAGE ? 1 : 0;
        wall.textureIndex = -1;
    }
}

int WallVertices(int orientation, int p, int row, int column, int isPassage, MazeVertex* out) {
    if (orientation < 0 || orientation > 2 || p < 0 || p > 5 || row < 0 || row > 4 ||
        column < 0 || column > 4)
        return 0;
    const PlaneFrame& frame = kPlaneFrames[orientation];
    const float L = static_cast<float>(p * 200 - 500);
    const float m = static_cast<float>(row * 200 - 500);
    const float u = static_cast<float>(column * 200 - 500);
    if (isPassage) {
        for (int n = 0; n < 18; ++n)
            out[n] = PlaneVertex(frame, L, m + kFrameOffsets[n][0], u + kFrameOffsets[n][1],
                                 0.0f, 0.0f);
        return 18;
    }
    out[0] = PlaneVertex(frame, L, m, u, kEdge, 1.0f - kEdge);
    out[1] = PlaneVertex(frame, L, m, u + 200.0f, kEdge, kEdge);
    out[2] = PlaneVertex(frame, L, m + 200.0f, u, 1.0f - kEdge, 1.0f - kEdge);
    out[3] = PlaneVertex(frame, L, m + 200.0f, u + 200.0f, 1.0f - kEdge, kEdge);
    return 4;
}

WallRecord* CellFaceWall(int i, int j, int k, int face) {
    if (i < 0 || i > 4 || j < 0 || j > 4 || k < 0 || k > 4) return nullptr;
    switch (face) {
        case 0: return &ZWalls[k].walls[5 * i + j];
        case 1: return &XWalls[i + 1].walls[5 * (4 - k) + j];
        case 2: return &ZWalls[k + 1].walls[5 * i + j];
        case 3: return &XWalls[i].walls[5 * (4 - k) + j];
        case 4: return &YWalls[j + 1].walls[5 * i + (4 - k)];
        case 5: return &YWalls[j].walls[5 * i + (4 - k)];
        default: return nullptr;
    }
}

void LinkCellFaces() {
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                for (int face = 0; face < 6; ++face)
                    Cells[25 * i + 5 * j + k].faces[face] = CellFaceWall(i, j, k, face);
}

void BuildMazeGeometry() {
    BuildCubes();
    BuildPath();
    // The entrance keeps its open frame but is never offered as a way out.
    ZWalls[0].walls[5 * 2 + 2].isPassage = 0;
}

void BuildMaze(IDirect3D7* direct3D) {
    // A plane that fails keeps the rest of its walls without buffers; drawing
    // skips those, so the results need no checking here.
    for (int p = 0; p < 6; ++p) {
        CreateWallBuffers(direct3D, ZWallLayout[p], &ZWalls[p], ORIENT_Z, p);
        CreateWallBuffers(direct3D, YWallLayout[p], &YWalls[p], ORIENT_Y, p);
        CreateWallBuffers(direct3D, XWallLayout[p], &XWalls[p], ORIENT_X, p);
    }
    LinkCellFaces();
    BuildMazeGeometry();
}

void ReleaseMaze() {
    for (int p = 0; p < 6; ++p) {
        ReleaseWallBuffers(&ZWalls[p]);
        ReleaseWallBuffers(&YWalls[p]);
        ReleaseWallBuffers(&XWalls[p]);
    }
}

// The maze: a fixed 5 x 5 x 5 cube of cells whose walls come from three
// compiled-in layout tables, the wall records with their vertex buffers, the
// link from each cell to its six walls, and the static cube and path geometry.
//
// World units: the maze spans -500 to +500 on each axis; cell (i, j, k) has its
// centre at ((i - 2) * 200, (j - 2) * 200, (k - 2) * 200). Faces of a cell:
// 0 -z, 1 +x, 2 +z, 3 -x, 4 +y, 5 -y.
#pragma once

#include <cstdint>

struct IDirect3D7;
struct IDirect3DVertexBuffer7;

// Layout bytes: 0 solid wall, 1 passage, 2 solid wall with a texture. Byte n of
// a plane is the slot with column n / 5 and row n % 5.
enum WallValue { WALL_SOLID = 0, WALL_PASSAGE = 1, WALL_TEXTURED = 2 };
extern const unsigned char ZWallLayout[6][25];
extern const unsigned char YWallLayout[6][25];
extern const unsigned char XWallLayout[6][25];

// Orientation of a wall plane: the axis it is perpendicular to.
enum { ORIENT_X = 0, ORIENT_Y = 1, ORIENT_Z = 2 };

struct WallRecord {
    uint8_t isPassage;
    IDirect3DVertexBuffer7* vertexBuffer;
    uint32_t vertexCount;  // 18 for a passage frame, 4 for a solid wall
    int32_t drawnThisFrame;
    int32_t textureIndex;  // into the wall textures, -1 for none
};

// 25 records, record (row, column) at 5 * row + column.
struct WallPlane {
    WallRecord walls[25];
};
extern WallPlane XWalls[6];
extern WallPlane YWalls[6];
extern WallPlane ZWalls[6];

// Flexible vertex format 0x112: position, normal, one texture coordinate pair.
struct MazeVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// Flexible vertex format 0x102: position and one texture coordinate pair.
struct PathVertex {
    float x, y, z;
    float u, v;
};
constexpr unsigned MAZE_VERTEX_FVF = 0x112;
constexpr unsigned PATH_VERTEX_FVF = 0x102;

struct CellRecord {
    WallRecord* faces[6];
    MazeVertex cubeVertices[12];
};
// Cell (i, j, k) at 25 * i + 5 * j + k.
extern CellRecord Cells[125];

constexpr int PATH_VERTEX_COUNT = 1248;
constexpr int PATH_INDEX_COUNT = 1872;
extern const uint16_t CubeIndices[36];
extern PathVertex PathVertices[PATH_VERTEX_COUNT];
extern uint16_t PathIndices[PATH_INDEX_COUNT];

// Sets the plane's records from its 25 layout bytes and gives every slot its
// vertex buffer. 1 on success; 0 (with a debugger line) when a buffer cannot
// be made or filled, leaving the rest of the plane without buffers.
int CreateWallBuffers(IDirect3D7* direct3D, const unsigned char* layout, WallPlane* plane,
                      int orientation, int p);
// Points every cell's faces at its six wall records.
void LinkCellFaces();
// Fills the cubes, the path bars and clears the entrance's passage flag.
void BuildMazeGeometry();
// Releases the plane's 25 vertex buffers.
void ReleaseWallBuffers(WallPlane* plane);

// What InitView and FreeView do with the maze: the buffers of all 18 planes
// (planes 0 to 5, each of ZWalls, YWalls, XWalls in turn), the cell links and
// the static geometry; and the release of all 18 planes' buffers.
void BuildMaze(IDirect3D7* direct3D);
void ReleaseMaze();

// The parts of CreateWallBuffers that need no device.
// Writes the plane's passage flags from its layout and clears its texture indices.
void SetWallPlaneLayout(const unsigned char* layout, WallPlane* plane);
// The vertices of slot (row, column) of plane p: 18 for a passage frame, 4 for
// a solid wall. out must hold 18. Returns the count written, 0 for a slot or
// orientation out of range.
int WallVertices(int orientation, int p, int row, int column, int isPassage, MazeVertex* out);
// The wall record of a cell's face, or null out of range.
WallRecord* CellFaceWall(int i, int j, int k, int face);

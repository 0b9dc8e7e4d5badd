/*
 * Checks a maze of 5 x 5 x 5 cells from its layout tables to the vertices drawn for it. The
 * fixture loads the layouts into global wall records, links the cells' faces to those records and
 * builds the path bars and cubes, in that order; tests that only read the tables or pass slots to
 * WallVertices do without it. Expected positions are worked out from cell indices, so an error in
 * the linking, the transposed tables or the signed axes shows up as a wall in the wrong place.
 */
#include "demo/maze.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Both arrays are indexed by orientation, and SlotOf hands that index on to WallVertices, so their
// order has to match the values of ORIENT_X, ORIENT_Y and ORIENT_Z.
const unsigned char (*const kLayouts[3])[25] = {XWallLayout, YWallLayout, ZWallLayout};
WallPlane* const kPlanes[3] = {XWalls, YWalls, ZWalls};

// Where a wall record lives: orientation, plane, row and column.
struct WallSlot {
    int orientation, p, row, column;
};

// Turns a record's index within its orientation back into a slot. The planes follow each other
// with 25 records each, 150 in all, and rows come before columns: n = 62 is plane 2, row 2, column
// 2. A pointer that fits nowhere fails the test but still yields a slot, so the caller can go on.
WallSlot SlotOf(const WallRecord* wall) {
    for (int orientation = 0; orientation < 3; ++orientation) {
        const WallRecord* first = &kPlanes[orientation][0].walls[0];
        const long n = wall - first;
        if (n >= 0 && n < 150)
            return {orientation, static_cast<int>(n / 25), static_cast<int>(n % 25 / 5),
                    static_cast<int>(n % 5)};
    }
    ADD_FAILURE() << "pointer outside the wall arrays";
    return {0, 0, 0, 0};
}

// Cells are 200 wide and the middle one lies at the origin: indices 0, 2 and 4 give -400, 0 and
// 400, so the maze reaches from -500 to 500.
float Centre(int index) { return static_cast<float>((index - 2) * 200); }

class MazeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int orientation = 0; orientation < 3; ++orientation)
            for (int p = 0; p < 6; ++p) SetWallPlaneLayout(kLayouts[orientation][p], &kPlanes[orientation][p]);
        LinkCellFaces();
        BuildMazeGeometry();
    }
    // The indices i, j and k run along x, y and z, with k fastest: cell (2, 4, 4) is number 74.
    static const CellRecord& Cell(int i, int j, int k) { return Cells[25 * i + 5 * j + k]; }
};

TEST(MazeLayout, CountsTexturedWallsAndPassages) {
    int textured = 0, passages = 0, outerPassages = 0;
    for (const auto* layout : kLayouts)
        for (int p = 0; p < 6; ++p)
            for (int n = 0; n < 25; ++n) {
                const unsigned char value = layout[p][n];
                ASSERT_LE(value, 2);
                if (value == WALL_TEXTURED) {
                    ++textured;
                    EXPECT_TRUE(p >= 1 && p <= 4) << "textured wall on the outside";
                }
                if (value == WALL_PASSAGE) {
                    ++passages;
                    if (p == 0 || p == 5) ++outerPassages;
                }
            }
    // Of the 450 slots, 63 are textured and 156 are passages. Without the two outer ones, 154
    // passages lie between cells, a number the path bars below depend on.
    EXPECT_EQ(textured, 63);
    EXPECT_EQ(passages, 156);
    EXPECT_EQ(outerPassages, 2);
    EXPECT_EQ(ZWallLayout[0][5 * 2 + 2], WALL_PASSAGE);  // entrance: column 2, row 2
    EXPECT_EQ(YWallLayout[5][5 * 0 + 2], WALL_PASSAGE);  // exit: column 0, row 2
}

TEST_F(MazeTest, LayoutBytesAreTransposedIntoRecords) {
    // Byte n is column n / 5 and row n % 5; record (row, column) is at 5 * row + column.
    for (int orientation = 0; orientation < 3; ++orientation)
        for (int p = 0; p < 6; ++p)
            for (int n = 0; n < 25; ++n) {
                const WallRecord& wall = kPlanes[orientation][p].walls[5 * (n % 5) + n / 5];
                // The entrance is the one slot where record and table differ: the table marks a
                // passage, the record says closed. Byte 12 is column 2, row 2, so it stays at 12
                // when transposed, while byte 2 moves to record 10.
                const bool entrance = orientation == ORIENT_Z && p == 0 && n == 12;
                EXPECT_EQ(wall.isPassage, entrance ? 0 : kLayouts[orientation][p][n] == WALL_PASSAGE);
                // Walls marked as textured also hold -1 here, because the fixture hands out no
                // textures.
                EXPECT_EQ(wall.textureIndex, -1);
            }
}

// Face 1 of a cell is face 3 of its +x neighbour, face 4 is face 5 of the +y one and face 2 is
// face 0 of the +z one. With one record for both, a passage is open or closed alike from either
// side.
TEST_F(MazeTest, NeighboursShareTheirWallRecord) {
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                if (i < 4) {
                    EXPECT_EQ(Cell(i, j, k).faces[1], Cell(i + 1, j, k).faces[3]);
                }
                if (j < 4) {
                    EXPECT_EQ(Cell(i, j, k).faces[4], Cell(i, j + 1, k).faces[5]);
                }
                if (k < 4) {
                    EXPECT_EQ(Cell(i, j, k).faces[2], Cell(i, j, k + 1).faces[0]);
                }
            }
    // Every record belongs to one cell on the boundary and to two inside.
    std::map<const WallRecord*, int> uses;
    for (const CellRecord& cell : Cells)
        for (const WallRecord* wall : cell.faces) ++uses[wall];
    // The 125 cells have 750 faces: 150 boundary records used once and 300 inner ones used twice,
    // 450 in all.
    EXPECT_EQ(uses.size(), 450u);
    for (const auto& [wall, count] : uses) {
        const WallSlot slot = SlotOf(wall);
        EXPECT_EQ(count, slot.p == 0 || slot.p == 5 ? 1 : 2);
    }
}

TEST_F(MazeTest, EveryFaceWallCoversThatFaceOfTheCell) {
    // Face directions: 0 -z, 1 +x, 2 +z, 3 -x, 4 +y, 5 -y.
    static constexpr int kAxis[6] = {2, 0, 2, 0, 1, 1};
    static constexpr float kSide[6] = {-1, 1, 1, -1, 1, -1};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k)
                for (int face = 0; face < 6; ++face) {
                    const WallSlot slot = SlotOf(Cell(i, j, k).faces[face]);
                    MazeVertex v[18];
                    // The last argument is 0 even for passages, which asks for the plain four
                    // corners of the slot instead of the frame.
                    const int count = WallVertices(slot.orientation, slot.p, slot.row, slot.column, 0, v);
                    ASSERT_EQ(count, 4);
                    const float centre[3] = {Centre(i), Centre(j), Centre(k)};
                    for (int n = 0; n < count; ++n) {
                        const float position[3] = {v[n].x, v[n].y, v[n].z};
                        for (int axis = 0; axis < 3; ++axis) {
                            const float offset = position[axis] - centre[axis];
                            if (axis == kAxis[face]) {
                                EXPECT_EQ(offset, 100.0f * kSide[face]) << i << j << k << " face " << face;
                            } else {
                                EXPECT_EQ(std::fabs(offset), 100.0f) << i << j << k << " face " << face;
                            }
                        }
                    }
                }
}

TEST(MazeWalls, SolidWallCornersAndTextureCoordinates) {
    MazeVertex v[18];
    ASSERT_EQ(WallVertices(ORIENT_Z, 1, 0, 0, 0, v), 4);
    // Texture coordinates stay 1/1024 inside the edges, and v runs against y: the lower corners
    // have v = 1 - e. The corners come in triangle-strip order, the left pair before the right
    // one.
    const float e = 1.0f / 1024.0f;
    const MazeVertex expected[4] = {
        {-500, -500, -300, 0, 0, 0, e, 1 - e},
        {-500, -300, -300, 0, 0, 0, e, e},
        {-300, -500, -300, 0, 0, 0, 1 - e, 1 - e},
        {-300, -300, -300, 0, 0, 0, 1 - e, e},
    };
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(v[n].x, expected[n].x);
        EXPECT_EQ(v[n].y, expected[n].y);
        EXPECT_EQ(v[n].z, expected[n].z);
        EXPECT_EQ(v[n].u, expected[n].u);
        EXPECT_EQ(v[n].v, expected[n].v);
        EXPECT_EQ(v[n].nz, 0.0f);  // normals lie in the wall's plane
        EXPECT_NEAR(std::hypot(v[n].nx, v[n].ny), 1.0f, 1e-6f);
    }
    // Corner (-500, -500): ((0 / 600) - 1) on both in-plane axes.
    EXPECT_NEAR(v[0].nx, -0.70710677f, 1e-6f);
    EXPECT_NEAR(v[0].ny, -0.70710677f, 1e-6f);
}

TEST(MazeWalls, SignedAxesOfTheOtherOrientations) {
    MazeVertex v[18];
    // Planes perpendicular to y: row along +x, column along -z.
    ASSERT_EQ(WallVertices(ORIENT_Y, 5, 2, 0, 0, v), 4);
    // Row 2 starts at x = -500 + 2 * 200 = -100, while column 0 starts at z = 500 and runs down to
    // 300. A sign lost on the z axis would mirror the maze.
    EXPECT_EQ(v[0].x, -100.0f);
    EXPECT_EQ(v[0].y, 500.0f);
    EXPECT_EQ(v[0].z, 500.0f);
    EXPECT_EQ(v[3].x, 100.0f);
    EXPECT_EQ(v[3].z, 300.0f);
    EXPECT_EQ(v[3].ny, 0.0f);
    // Planes perpendicular to x: row along -z, column along +y.
    ASSERT_EQ(WallVertices(ORIENT_X, 0, 4, 1, 0, v), 4);
    EXPECT_EQ(v[0].x, -500.0f);
    EXPECT_EQ(v[0].z, -300.0f);
    EXPECT_EQ(v[0].y, -300.0f);
    EXPECT_EQ(v[3].z, -500.0f);
    EXPECT_EQ(v[3].y, -100.0f);
    EXPECT_EQ(v[3].nx, 0.0f);
}

TEST(MazeWalls, PassageFrameIsAClosedRingInsideItsSlot) {
    MazeVertex v[18];
    ASSERT_EQ(WallVertices(ORIENT_Z, 0, 2, 2, 1, v), 18);
    for (int n = 0; n < 18; ++n) {
        EXPECT_EQ(v[n].z, -500.0f);
        EXPECT_GE(v[n].x, -100.0f);
        EXPECT_LE(v[n].x, 100.0f);
        EXPECT_GE(v[n].y, -100.0f);
        EXPECT_LE(v[n].y, 100.0f);
        EXPECT_EQ(v[n].u, 0.0f);
        EXPECT_EQ(v[n].v, 0.0f);
    }
    // The strip closes on its first pair.
    EXPECT_EQ(v[16].x, v[0].x);
    EXPECT_EQ(v[16].y, v[0].y);
    EXPECT_EQ(v[17].x, v[1].x);
    EXPECT_EQ(v[17].y, v[1].y);
    // Vertex 1 is at the middle of the slot's edge: in-plane offset (0, 100).
    EXPECT_EQ(v[1].x, -100.0f);
    EXPECT_EQ(v[1].y, 0.0f);
    // The maze's middle (P = Q = 100) has no normal direction: it stays zero.
    ASSERT_EQ(WallVertices(ORIENT_Z, 3, 2, 2, 1, v), 18);
    EXPECT_EQ(v[13].x, 0.0f);
    EXPECT_EQ(v[13].y, -100.0f);
    ASSERT_EQ(WallVertices(ORIENT_Z, 3, 3, 3, 0, v), 4);
    // This corner is 600 from the -500 edge on both axes, so both components are 600 / 600 - 1 =
    // 0. A vector of length zero cannot be normalised, and the zeros are kept.
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[0].y, 100.0f);
    EXPECT_EQ(v[0].nx, 0.0f);
    EXPECT_EQ(v[0].ny, 0.0f);
    EXPECT_EQ(v[0].nz, 0.0f);
}

// Each call puts one index just outside its range. The result is a count of 0 or a null pointer,
// which callers can test before they use the vertices or the wall.
TEST(MazeWalls, OutOfRangeSlotsGiveNoVertices) {
    MazeVertex v[18];
    EXPECT_EQ(WallVertices(3, 0, 0, 0, 0, v), 0);
    EXPECT_EQ(WallVertices(0, 6, 0, 0, 0, v), 0);
    EXPECT_EQ(WallVertices(0, 0, 5, 0, 0, v), 0);
    EXPECT_EQ(WallVertices(0, 0, 0, -1, 0, v), 0);
    EXPECT_EQ(CellFaceWall(5, 0, 0, 0), nullptr);
    EXPECT_EQ(CellFaceWall(0, 0, 0, 6), nullptr);
}

TEST_F(MazeTest, EntranceIsClosedForNavigationAndExitIsOpen) {
    EXPECT_EQ(Cell(2, 2, 0).faces[0], &ZWalls[0].walls[5 * 2 + 2]);
    EXPECT_EQ(Cell(2, 2, 0).faces[0]->isPassage, 0);
    // Columns of y planes run along -z, so k = 4 is column 0; the row is i = 2.
    EXPECT_EQ(Cell(2, 4, 4).faces[4], &YWalls[5].walls[5 * 2 + 0]);
    EXPECT_EQ(Cell(2, 4, 4).faces[4]->isPassage, 1);
    // No other boundary wall is open.
    for (const CellRecord& cell : Cells)
        for (const WallRecord* wall : cell.faces) {
            const WallSlot slot = SlotOf(wall);
            if ((slot.p == 0 || slot.p == 5) && wall != Cell(2, 4, 4).faces[4]) {
                EXPECT_EQ(wall->isPassage, 0);
            }
        }
}

TEST_F(MazeTest, PathBarsJoinConnectedCellsAndEndWithTheEntranceBar) {
    // One bar per open +x, +y or +z face, cells in order, then the entrance bar.
    int bar = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                // Looking at the positive faces alone meets each shared passage once; with all six
                // faces it would give two bars. The list is indexed by axis: x is face 1, y is
                // face 4 and z is face 2.
                static constexpr int kFaces[3] = {1, 4, 2};
                for (int axis : {0, 1, 2}) {
                    if (Cell(i, j, k).faces[kFaces[axis]]->isPassage != 1) continue;
                    const PathVertex* v = &PathVertices[8 * bar];
                    const float centre[3] = {Centre(i), Centre(j), Centre(k)};
                    for (int n = 0; n < 8; ++n) {
                        const float position[3] = {v[n].x, v[n].y, v[n].z};
                        // Cubes reach 5 from a cell's centre and centres are 200 apart, so a bar
                        // from 5 to 195 just fills the gap between two cubes.
                        EXPECT_EQ(position[axis], centre[axis] + (n < 4 ? 5.0f : 195.0f));
                        float off = 0.0f;
                        for (int a = 0; a < 3; ++a)
                            if (a != axis) off += std::fabs(position[a] - centre[a]);
                        EXPECT_EQ(off, 4.0f);
                        EXPECT_EQ(v[n].u, (n % 4) < 2 ? 0.0f : 1.0f);
                        EXPECT_EQ(v[n].v, n < 4 ? 0.0f : 1.0f);
                    }
                    for (int n = 0; n < 12; ++n) {
                        // Indices count from the start of PathVertices, not from the bar, so each
                        // bar's indices must stay within its own eight vertices.
                        EXPECT_GE(PathIndices[12 * bar + n], 8 * bar);
                        EXPECT_LT(PathIndices[12 * bar + n], 8 * bar + 8);
                    }
                    ++bar;
                }
            }
    // The 154 inner passages and the exit. The entrance opens towards -z and its record is closed,
    // so its bar comes separately and makes 156 bars: 1248 vertices and 1872 indices.
    EXPECT_EQ(bar, 155);
    const PathVertex* entrance = &PathVertices[8 * bar];
    EXPECT_EQ(8 * (bar + 1), PATH_VERTEX_COUNT);
    EXPECT_EQ(12 * (bar + 1), PATH_INDEX_COUNT);
    const float around[4][2] = {{-4, 0}, {0, 4}, {4, 0}, {0, -4}};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(entrance[n].x, around[n % 4][0]);
        EXPECT_EQ(entrance[n].y, around[n % 4][1]);
        EXPECT_EQ(entrance[n].z, n < 4 ? -2395.0f : -405.0f);
    }
    // Vertices 0 and 2 lie opposite each other, as do 1 and 3. The four triangles therefore form
    // two long rectangles crossing on the bar's axis, not a closed tube.
    const uint16_t expected[12] = {0, 2, 6, 6, 4, 0, 1, 3, 7, 7, 5, 1};
    for (int n = 0; n < 12; ++n) EXPECT_EQ(PathIndices[12 * bar + n], 8 * bar + expected[n]);
}

TEST_F(MazeTest, ExitBarRisesAboveTheMaze) {
    // The bar of cell (2, 4, 4) through its top: the last bar before the entrance
    // bar that runs along y at x = 0, z = 400.
    bool found = false;
    for (int bar = 0; bar < 155; ++bar) {
        const PathVertex* v = &PathVertices[8 * bar];
        // The top cell's centre is at y = 400, so the bar runs from 405 to 595 and passes the
        // maze's top at 500.
        if (v[0].y == 405.0f && v[4].y == 595.0f && v[0].x == -4.0f && v[0].z == 400.0f) found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(MazeTest, CubesSitAtTheCellCentres) {
    const CellRecord& cell = Cell(1, 3, 4);
    // Cell (1, 3, 4) has its centre at (-200, 200, 400). Vertices 0 and 6 are opposite corners, 5
    // below and 5 above it on each axis.
    EXPECT_EQ(cell.cubeVertices[0].x, -205.0f);
    EXPECT_EQ(cell.cubeVertices[0].y, 195.0f);
    EXPECT_EQ(cell.cubeVertices[0].z, 395.0f);
    EXPECT_EQ(cell.cubeVertices[6].x, -195.0f);
    EXPECT_EQ(cell.cubeVertices[6].y, 205.0f);
    EXPECT_EQ(cell.cubeVertices[6].z, 405.0f);
    for (uint16_t index : CubeIndices) EXPECT_LT(index, 12);
}

}  // namespace

// The wall vertex buffers made through the platform's Direct3D.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "demo/maze.h"
#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/faults.h"
#include "platform/runtime.h"
#include "platform/win32.h"

namespace {

// The index is also the orientation passed to WallVertices, so the order must follow the ORIENT_
// values.
WallPlane* const kPlanes[3] = {XWalls, YWalls, ZWalls};

// Gives each test a freshly started platform with its own DirectDraw and Direct3D objects. The
// wall planes are globals that outlive a test, so their buffers must be released before the next
// one.
class WallBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZIGGURAT_BACKEND", "headless", 1);
        unsetenv("ZIGGURAT_INPUT");
        ASSERT_TRUE(zg::PlatformStart());
        void* object = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
        directDraw = static_cast<IDirectDraw7*>(object);
        // QueryInterface hands out a reference of its own, so both pointers need a Release.
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, &object), DD_OK);
        direct3D = static_cast<IDirect3D7*>(object);
    }
    void TearDown() override {
        // Buffers go before the Direct3D object that made them, and the platform stops last.
        // Clearing the failures keeps one that was armed but never reached out of the next test.
        ReleaseMaze();
        zg::ClearFailures();
        // TearDown also runs when SetUp stops at a failed assertion, so either pointer may still
        // be null.
        if (direct3D) direct3D->Release();
        if (directDraw) directDraw->Release();
        zg::PlatformStop();
    }

    IDirectDraw7* directDraw = nullptr;
    IDirect3D7* direct3D = nullptr;
};

TEST_F(WallBufferTest, EveryWallGetsABufferWithItsVertices) {
    BuildMaze(direct3D);
    for (int orientation = 0; orientation < 3; ++orientation)
        for (int p = 0; p < 6; ++p)
            for (int row = 0; row < 5; ++row)
                for (int column = 0; column < 5; ++column) {
                    SCOPED_TRACE(testing::Message() << orientation << " " << p << " " << row << " " << column);
                    WallRecord& wall = kPlanes[orientation][p].walls[5 * row + column];
                    ASSERT_NE(wall.vertexBuffer, nullptr);
                    // The middle wall of the first z plane, number 5 * 2 + 2 = 12, is built as a
                    // frame whatever its isPassage says. A frame takes 18 vertices, a plain wall
                    // 4.
                    const bool entrance = orientation == ORIENT_Z && p == 0 && row == 2 && column == 2;
                    const bool frame = wall.isPassage || entrance;
                    EXPECT_EQ(wall.vertexCount, frame ? 18u : 4u);
                    D3DVERTEXBUFFERDESC desc{};
                    desc.dwSize = sizeof desc;
                    ASSERT_EQ(wall.vertexBuffer->GetVertexBufferDesc(&desc), D3D_OK);
                    EXPECT_EQ(desc.dwFVF, MAZE_VERTEX_FVF);
                    EXPECT_EQ(desc.dwNumVertices, wall.vertexCount);
                    EXPECT_NE(desc.dwCaps & D3DVBCAPS_SYSTEMMEMORY, 0u);
                    // Room for the larger of the two shapes.
                    MazeVertex expected[18];
                    ASSERT_EQ(WallVertices(orientation, p, row, column, frame, expected),
                              static_cast<int>(wall.vertexCount));
                    void* data = nullptr;
                    ASSERT_EQ(wall.vertexBuffer->Lock(DDLOCK_READONLY, &data, nullptr), D3D_OK);
                    EXPECT_EQ(std::memcmp(data, expected, sizeof(MazeVertex) * wall.vertexCount), 0);
                    wall.vertexBuffer->Unlock();
                }
    ReleaseMaze();
    for (WallPlane* planes : kPlanes)
        for (int p = 0; p < 6; ++p)
            for (const WallRecord& wall : planes[p].walls) EXPECT_EQ(wall.vertexBuffer, nullptr);
}

TEST_F(WallBufferTest, FailedBufferLeavesTheRestOfThePlaneWithout) {
    // Each wall makes one call of each kind, so when call number nth fails, wall nth - 1 is the
    // first without a buffer. With Unlock and 7, walls 0 to 5 keep theirs; wall 6 must end up null
    // although its buffer had already been created and locked.
    const struct {
        const char* call;
        int nth;
        int firstMissing;
    } cases[] = {
        {"IDirect3D7::CreateVertexBuffer", 3, 2},
        {"IDirect3DVertexBuffer7::Lock", 1, 0},
        {"IDirect3DVertexBuffer7::Unlock", 7, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        zg::FailCall(c.call, c.nth);
        EXPECT_EQ(CreateWallBuffers(direct3D, ZWallLayout[1], &ZWalls[1], ORIENT_Z, 1), 0);
        for (int n = 0; n < 25; ++n) {
            if (n < c.firstMissing) {
                EXPECT_NE(ZWalls[1].walls[n].vertexBuffer, nullptr) << n;
            } else {
                EXPECT_EQ(ZWalls[1].walls[n].vertexBuffer, nullptr) << n;
            }
        }
        // Made again, the plane is whole; its old buffers are given back first.
        EXPECT_EQ(CreateWallBuffers(direct3D, ZWallLayout[1], &ZWalls[1], ORIENT_Z, 1), 1);
        for (const WallRecord& wall : ZWalls[1].walls) EXPECT_NE(wall.vertexBuffer, nullptr);
        // Empties the plane so that the next case starts without buffers.
        ReleaseWallBuffers(&ZWalls[1]);
    }
}

TEST_F(WallBufferTest, WithoutDirect3DNoBuffersButTheMazeIsLinked) {
    BuildMaze(nullptr);
    // A null buffer is a valid state for a wall, but a null face is not: the links must be
    // complete even when nothing can be drawn.
    for (const CellRecord& cell : Cells)
        for (const WallRecord* wall : cell.faces) {
            ASSERT_NE(wall, nullptr);
            EXPECT_EQ(wall->vertexBuffer, nullptr);
        }
    // Cell 74, counting 25 cells to a layer and 5 to a row. Its face 4 must be marked as a passage
    // without any Direct3D.
    EXPECT_EQ(Cells[25 * 2 + 5 * 4 + 4].faces[4]->isPassage, 1);
}

}  // namespace

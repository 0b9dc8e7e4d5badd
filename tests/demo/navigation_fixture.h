// A maze with its layout and links (no device needed), the navigation state
// at its program-start values, and a frame clock the test advances itself.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>

#include "demo/maze.h"
#include "demo/navigation.h"
#include "platform/win32.h"

namespace navtest {

inline LONGLONG counter = 0;
inline LONGLONG frequency = 10000000;
inline DWORD milliseconds = 0;

inline BOOL QueryFrequency(LARGE_INTEGER* f) {
    f->QuadPart = frequency;
    return frequency != 0;
}
inline BOOL QueryCounter(LARGE_INTEGER* c) {
    c->QuadPart = counter;
    return TRUE;
}
inline DWORD Milliseconds() { return milliseconds; }

inline void BuildMaze() {
    const unsigned char (*layouts[3])[25] = {XWallLayout, YWallLayout, ZWallLayout};
    WallPlane* planes[3] = {XWalls, YWalls, ZWalls};
    for (int orientation = 0; orientation < 3; ++orientation)
        for (int p = 0; p < 6; ++p) SetWallPlaneLayout(layouts[orientation][p], &planes[orientation][p]);
    LinkCellFaces();
    BuildMazeGeometry();
}

inline bool Same(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline Vec3 FaceVector(int face) {
    static const Vec3 kFaces[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    return kFaces[face];
}

inline int KeyOfArrowCode(int code) {
    switch (code) {
        case 8: return VK_UP;
        case 2: return VK_DOWN;
        case 4: return VK_LEFT;
        case 6: return VK_RIGHT;
        default: return 0;
    }
}

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMaze();
        ResetNavigation();
        counter = 0x12345678;
        frequency = 10000000;
        milliseconds = 1000;
        static const FrameClock clock{QueryFrequency, QueryCounter, Milliseconds};
        SetFrameClock(&clock);
    }
    void TearDown() override { SetFrameClock(nullptr); }

    // One frame of navigation as RenderScene runs it: the update, the
    // candidates before the arrows, the goal timer, the end of the frame.
    void Frame(float ms, std::initializer_list<int> keys = {}, int dx = 0, int dy = 0, int paused = 0,
               int outsideView = 0) {
        counter += static_cast<LONGLONG>(ms * 10000.0f);
        std::array<BYTE, 256> state{};
        for (int key : keys) state[key] = 0x80;
        UpdateViewer(state.data(), dx, dy, paused, outsideView);
        PrepareCandidates();
        RunGoalTimer();
        EndNavigationFrame();
    }

    // Runs frames of the given length until the condition holds; false when
    // it did not within maxFrames.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, float ms = 16.0f) {
        for (int n = 0; n < maxFrames; ++n) {
            if (done()) return true;
            Frame(ms);
        }
        return done();
    }

    static bool InCell(int i, int j, int k) {
        return Navigation.CurrentCell[0] == i && Navigation.CurrentCell[1] == j && Navigation.CurrentCell[2] == k;
    }
};

}  // namespace navtest

// Long runs of the navigation with a fixed frame time: the rails, the walls
// and the turns hold for thousands of frames, and a route found through the
// maze's passages leads out through the exit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <queue>
#include <vector>

#include "tests/demo/navigation_fixture.h"

namespace {

using navtest::FaceVector;
using navtest::NavigationTest;
using navtest::Same;

struct Cell {
    int i, j, k;
    bool operator==(const Cell& o) const { return i == o.i && j == o.j && k == o.k; }
    bool operator<(const Cell& o) const { return std::tie(i, j, k) < std::tie(o.i, o.j, o.k); }
};

Cell CellOfPosition(const Vec3& p) {
    return Cell{static_cast<int>((p.x + 500.0f) * 0.005f), static_cast<int>((p.y + 500.0f) * 0.005f),
                static_cast<int>(std::floor((p.z + 500.0f) * 0.005f))};
}

bool Inside(const Cell& c) { return c.i >= 0 && c.i < 5 && c.j >= 0 && c.j < 5 && c.k >= 0 && c.k < 5; }

bool IsUnitAxis(const Vec3& v) {
    const int ones = (std::fabs(v.x) == 1.0f) + (std::fabs(v.y) == 1.0f) + (std::fabs(v.z) == 1.0f);
    const int zeros = (v.x == 0.0f) + (v.y == 0.0f) + (v.z == 0.0f);
    return ones == 1 && zeros == 2;
}

// The face of cell a that leads to the adjacent cell b, or -1.
int FaceBetween(const Cell& a, const Cell& b) {
    for (int face = 0; face < 6; ++face) {
        const Vec3 v = FaceVector(face);
        if (a.i + static_cast<int>(v.x) == b.i && a.j + static_cast<int>(v.y) == b.j &&
            a.k + static_cast<int>(v.z) == b.k)
            return face;
    }
    return -1;
}

// Whether moving from cell a to cell b goes through an open wall.
bool PassageBetween(const Cell& a, const Cell& b) {
    const int face = FaceBetween(a, b);
    if (face < 0) return false;
    if (Inside(a)) return Cells[25 * a.i + 5 * a.j + a.k].faces[face]->isPassage == 1;
    if (Inside(b)) {
        // Coming in from outside: only through the entrance.
        return b == Cell{2, 2, 0} && face == 2;
    }
    return true;  // in front of or above the maze
}

// A deterministic generator for the arrow keys of the simulation.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

TEST_F(NavigationTest, SimulationKeepsToTheRailsAndThroughPassages) {
    Random random{12345};
    const int kArrowKeys[4] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};
    int turnsEnded = 0, cellsEntered = 0, goals = 0;
    Cell previous = CellOfPosition(Navigation.ViewerPosition);
    bool wasTurning = false;
    for (int frame = 0; frame < 40000; ++frame) {
        // Now and then hold an arrow key for a while.
        const uint32_t roll = random.Next() % 200;
        if (roll < 4)
            Frame(20.0f, {kArrowKeys[roll]});
        else
            Frame(20.0f);
        SCOPED_TRACE(frame);

        const Cell now = CellOfPosition(Navigation.ViewerPosition);
        if (!(now == previous)) {
            const bool restarted = Same(Navigation.ViewerPosition, Vec3{0, 0, -2000}) || previous == Cell{2, 5, 4};
            if (restarted) ++goals;
            if (!restarted) {
                ++cellsEntered;
                ASSERT_TRUE(PassageBetween(previous, now))
                    << "from (" << previous.i << "," << previous.j << "," << previous.k << ") to (" << now.i
                    << "," << now.j << "," << now.k << ")";
            }
            previous = now;
        }
        if (!Navigation.Turning) {
            ASSERT_TRUE(IsUnitAxis(Navigation.ViewerDirection));
            ASSERT_TRUE(IsUnitAxis(Navigation.ViewerUp));
            // On the rail: the coordinates across the travel axis are those of
            // the cell centres (x = y = 0 in front of the maze).
            const Vec3& at = Navigation.ViewerPosition;
            const Vec3& along = Navigation.ViewerDirection;
            const float position[3] = {at.x, at.y, at.z};
            const float direction[3] = {along.x, along.y, along.z};
            for (int axis = 0; axis < 3; ++axis)
                if (direction[axis] == 0.0f) {
                    ASSERT_EQ(std::fmod(position[axis], 200.0f), 0.0f) << "axis " << axis;
                }
        }
        if (wasTurning && !Navigation.Turning) {
            ++turnsEnded;
            ASSERT_TRUE(Same(Navigation.ViewerDirection, Navigation.TargetDirection));
            ASSERT_EQ(VecDot(&Navigation.ViewerDirection, &Navigation.ViewerUp), 0.0f);
        }
        wasTurning = Navigation.Turning != 0;
        ASSERT_GE(Navigation.Pitch, -89.9f);
        ASSERT_LE(Navigation.Pitch, 89.9f);
    }
    EXPECT_GT(cellsEntered, 100);
    EXPECT_GT(turnsEnded, 20);
    RecordProperty("goals", goals);
}

// The cells from the entrance cell to the exit cell through open walls,
// shortest first.
std::vector<Cell> FindRoute() {
    const Cell start{2, 2, 0}, exit{2, 4, 4};
    std::map<Cell, Cell> cameFrom;
    std::queue<Cell> open;
    open.push(start);
    cameFrom[start] = start;
    while (!open.empty()) {
        const Cell c = open.front();
        open.pop();
        if (c == exit) break;
        for (int face = 0; face < 6; ++face) {
            const Vec3 v = FaceVector(face);
            const Cell next{c.i + static_cast<int>(v.x), c.j + static_cast<int>(v.y), c.k + static_cast<int>(v.z)};
            if (!Inside(next) || cameFrom.count(next)) continue;
            if (Cells[25 * c.i + 5 * c.j + c.k].faces[face]->isPassage != 1) continue;
            cameFrom[next] = c;
            open.push(next);
        }
    }
    std::vector<Cell> route;
    if (!cameFrom.count(exit)) return route;
    for (Cell c = exit; !(c == start); c = cameFrom[c]) route.insert(route.begin(), c);
    route.insert(route.begin(), start);
    return route;
}

TEST_F(NavigationTest, ScriptedRouteLeavesThroughTheExitAndStartsAgain) {
    const std::vector<Cell> route = FindRoute();
    ASSERT_GE(route.size(), 2u) << "the exit is reachable from the entrance";
    // Where each route cell leads: the next cell, and the exit above the last.
    std::map<Cell, int> wayOut;
    for (size_t n = 0; n + 1 < route.size(); ++n) wayOut[route[n]] = FaceBetween(route[n], route[n + 1]);
    wayOut[route.back()] = 4;

    size_t keysHeld = 0;
    int frame = 0;
    for (; frame < 30000 && !Navigation.GoalReached; ++frame) {
        // Before a junction on the route, hold the arrow key of the way on.
        int key = 0;
        const Cell here{Navigation.CurrentCell[0], Navigation.CurrentCell[1], Navigation.CurrentCell[2]};
        if (Navigation.NeedDirection && Navigation.CandidatesValid && wayOut.count(here)) {
            bool offered = false;
            for (int n = 0; n < Navigation.NumCandidates; ++n)
                if (Navigation.Candidates[n].face == wayOut[here]) {
                    key = navtest::KeyOfArrowCode(Navigation.Candidates[n].arrowCode);
                    offered = true;
                }
            ASSERT_TRUE(offered) << "the way on is among the candidates";
        }
        if (key != 0) {
            ++keysHeld;
            Frame(16.0f, {key});
        } else {
            Frame(16.0f);
        }
        const Cell now{Navigation.CurrentCell[0], Navigation.CurrentCell[1], Navigation.CurrentCell[2]};
        if (Inside(now)) {
            ASSERT_TRUE(wayOut.count(now)) << "left the route at (" << now.i << "," << now.j << "," << now.k << ")";
        }
    }
    ASSERT_EQ(Navigation.GoalReached, 1);
    EXPECT_GT(keysHeld, 0u);
    EXPECT_TRUE(Same(Navigation.ViewerDirection, Vec3{0, 1, 0}));

    // The message stays for 5 s of frame time, then the approach starts again.
    float shown = Navigation.GoalTimer;  // the goal frame counts already
    while (Navigation.GoalReached && shown < 6000.0f) {
        Frame(16.0f);
        shown += Navigation.FrameDeltaMs;
    }
    EXPECT_GT(shown, 5000.0f);
    EXPECT_LE(shown, 5016.0f);
    EXPECT_TRUE(Same(Navigation.ViewerPosition, Vec3{0, 0, -2000}));
    ASSERT_TRUE(RunUntil([] { return InCell(2, 2, 0) && Navigation.CandidatesValid; }, 3000));
    EXPECT_EQ(Navigation.NumCandidates, 5);
    EXPECT_TRUE(Same(Navigation.ViewerDirection, Vec3{0, 0, 1}));
}

}  // namespace

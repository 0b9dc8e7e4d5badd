// The maze as the camera sees it: the view cone's test of the textured walls
// and the ray through the centre of the view.
#include "demo/maze_view.h"

#include <algorithm>
#include <cmath>

#include "demo/maze.h"

namespace {

// The dot products of (point - eye) with forward, right and up give a point's depth and its
// sideways and upward offsets, which the cone test compares.
struct ViewBasis {
    Vec3 eye, forward, right, up;
};

Vec3 Minus(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// The given up need not be perpendicular to the view direction, as the second cross product
// rebuilds it. It must not be parallel to it, though, because the first cross product would then
// be zero and leave no right axis. The final up needs no normalizing, being the product of two
// perpendicular unit vectors.
ViewBasis BasisOf(const Vec3& eye, const Vec3& at, const Vec3& up) {
    ViewBasis b;
    b.eye = eye;
    b.forward = Minus(at, eye);
    VecNormalize(&b.forward);
    VecCross(&b.right, &up, &b.forward);
    VecNormalize(&b.right);
    VecCross(&b.up, &b.forward, &b.right);
    return b;
}

struct WallCorners {
    const WallRecord* wall;
    Vec3 corner[4];
};

// Every textured wall with its four corners.
std::vector<WallCorners> TexturedWalls() {
    std::vector<WallCorners> walls;
    WallPlane* const planes[3] = {XWalls, YWalls, ZWalls};
    const int orientations[3] = {ORIENT_X, ORIENT_Y, ORIENT_Z};
    for (int o = 0; o < 3; ++o)
        for (int p = 0; p < 6; ++p)
            for (int q = 0; q < 25; ++q) {
                const WallRecord& wall = planes[o][p].walls[q];
                // SetWallPlaneLayout resets each index to -1, so a wall counts here only once a
                // texture has been assigned to it.
                if (wall.textureIndex < 0) continue;
                MazeVertex v[18];
                // Records lie at 5 * row + column, so q = 13 is row 2, column 3. Passing 0 for
                // isPassage asks for the plain four-corner quad.
                if (WallVertices(orientations[o], p, q / 5, q % 5, 0, v) != 4) continue;
                WallCorners w{&wall, {}};
                for (int n = 0; n < 4; ++n) w.corner[n] = Vec3{v[n].x, v[n].y, v[n].z};
                walls.push_back(w);
            }
    return walls;
}

// Whether any of the quad can be inside the view cone: false only when all
// four corners lie beyond one of its five planes.
bool QuadMayBeInView(const ViewBasis& b, const Vec3 corner[4], float tanX, float tanY) {
    // One bit per plane: near, right, left, top, bottom. The AND keeps a bit only if every corner
    // is outside that plane. With tanX = 1 and depth 100, a corner at x = 150 sets bit 2 but one
    // at x = 50 does not, so the quad stays. Multiplying by z rather than dividing keeps the tests
    // valid for corners behind the eye. A quad past a corner of the cone may still pass.
    unsigned common = 0x1F;
    for (int n = 0; n < 4; ++n) {
        const Vec3 d = Minus(corner[n], b.eye);
        const float z = VecDot(&d, &b.forward), x = VecDot(&d, &b.right), y = VecDot(&d, &b.up);
        const unsigned outside = (z < 1.0f ? 1u : 0u) | (x > z * tanX ? 2u : 0u) | (-x > z * tanX ? 4u : 0u) |
                                 (y > z * tanY ? 8u : 0u) | (-y > z * tanY ? 16u : 0u);
        common &= outside;
    }
    return common == 0;
}

// Distance along the ray to where it meets the flat, axis-aligned quad, or a
// negative value when it misses.
float RayMeetsQuad(const ViewBasis& b, const Vec3 corner[4]) {
    const float lo[3] = {std::min({corner[0].x, corner[1].x, corner[2].x, corner[3].x}),
                         std::min({corner[0].y, corner[1].y, corner[2].y, corner[3].y}),
                         std::min({corner[0].z, corner[1].z, corner[2].z, corner[3].z})};
    const float hi[3] = {std::max({corner[0].x, corner[1].x, corner[2].x, corner[3].x}),
                         std::max({corner[0].y, corner[1].y, corner[2].y, corner[3].y}),
                         std::max({corner[0].z, corner[1].z, corner[2].z, corner[3].z})};
    const float eye[3] = {b.eye.x, b.eye.y, b.eye.z};
    const float dir[3] = {b.forward.x, b.forward.y, b.forward.z};
    // The wall's plane is perpendicular to the axis with the smallest extent: a wall at x = 100
    // spans 0 by 200 by 200, so flat is 0.
    int flat = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] < hi[flat] - lo[flat]) flat = a;
    // A ray almost parallel to the wall counts as a miss, which also keeps the division below away
    // from zero.
    if (std::fabs(dir[flat]) < 1e-6f) return -1.0f;
    // As forward has unit length, t is a distance in world units: from x = 0 with dir x = 0.5, a
    // wall at x = 100 gives t = 200.
    const float t = (lo[flat] - eye[flat]) / dir[flat];
    if (t <= 0.0f) return -1.0f;
    for (int a = 0; a < 3; ++a) {
        if (a == flat) continue;
        const float at = eye[a] + t * dir[a];
        if (at < lo[a] || at > hi[a]) return -1.0f;
    }
    return t;
}

}  // namespace

std::vector<ViewedWall> TexturedWallsInView(const Vec3& eye, const Vec3& at, const Vec3& up, float fovX,
                                            float fovY) {
    const ViewBasis b = BasisOf(eye, at, up);
    // The side planes lie half the field of view either side of forward, so a 90 degree field
    // gives a tangent of 1.
    const float tanX = std::tan(fovX * 0.5f), tanY = std::tan(fovY * 0.5f);
    std::vector<ViewedWall> seen;
    for (const WallCorners& w : TexturedWalls()) {
        if (!QuadMayBeInView(b, w.corner, tanX, tanY)) continue;
        Vec3 centre{0, 0, 0};
        for (const Vec3& c : w.corner) centre = Vec3{centre.x + c.x / 4, centre.y + c.y / 4, centre.z + c.z / 4};
        const Vec3 d = Minus(centre, eye);
        seen.push_back(ViewedWall{w.wall, std::sqrt(VecDot(&d, &d))});
    }
    std::sort(seen.begin(), seen.end(), [](const ViewedWall& a, const ViewedWall& b) { return a.distance < b.distance; });
    return seen;
}

const WallRecord* WallAtViewCentre(const Vec3& eye, const Vec3& at) {
    // RayMeetsQuad reads only the eye and forward, so this choice of up does not affect the
    // result.
    const Vec3 up{0, 1, 0};
    const ViewBasis b = BasisOf(eye, at, up);
    const WallRecord* nearest = nullptr;
    float nearestT = 0.0f;
    for (const WallCorners& w : TexturedWalls()) {
        const float t = RayMeetsQuad(b, w.corner);
        // A miss comes back negative and is dropped here. On equal distances the wall found first
        // stays.
        if (t > 0.0f && (nearest == nullptr || t < nearestT)) {
            nearest = w.wall;
            nearestT = t;
        }
    }
    return nearest;
}

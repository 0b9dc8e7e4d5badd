// Queries of the maze as the camera sees it, for the comparison view: which
// textured walls may be in view, and which one is at the centre of the view.
#pragma once

#include <vector>

#include "demo/vecmath.h"

struct WallRecord;
struct ViewedWall {
    const WallRecord* wall;
    float distance;  // eye to the wall's centre
};
// The textured walls that may be inside the view cone (fields of view in
// radians), nearest first. Walls hidden behind others count as in view.
std::vector<ViewedWall> TexturedWallsInView(const Vec3& eye, const Vec3& at, const Vec3& up, float fovX,
                                            float fovY);
// The textured wall that the ray from the eye through the centre of the view
// meets first (glass walls let it through), or null.
const WallRecord* WallAtViewCentre(const Vec3& eye, const Vec3& at);

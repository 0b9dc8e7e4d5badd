// Lit quads under rotated, scaled and moved world and view matrices, drawn
// by either renderer (both have the same drawing functions). The expected
// colour comes from the diffuse lighting equation in world space: the
// world-space normal is found from the cross product of two tangents carried
// through the world matrix as vectors, which needs no matrix inverse, and the
// dot product with the light is the same in camera space when the view is a
// rotation and a shift.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/raster/raster_test_util.h"

namespace zg::raster::test {

struct Axis3 {
  double x, y, z;
};

inline Axis3 Cross(const Axis3& a, const Axis3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(const Axis3& a, const Axis3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Row vector v times the upper 3×3 of m.
inline Axis3 TimesUpper3(const Axis3& v, const Matrix& m) {
  Axis3 r{};
  double* out[3] = {&r.x, &r.y, &r.z};
  for (int c = 0; c < 3; ++c) *out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c];
  return r;
}

// Rotation by a degrees about axis 0 (x), 1 (y) or 2 (z), for row vectors.
inline Matrix Rotation(int axis, double degrees) {
  Matrix m = Matrix::Identity();
  double a = degrees * 3.14159265358979323846 / 180;
  int i = (axis + 1) % 3, j = (axis + 2) % 3;
  m.m[i][i] = static_cast<float>(std::cos(a));
  m.m[i][j] = static_cast<float>(std::sin(a));
  m.m[j][i] = static_cast<float>(-std::sin(a));
  m.m[j][j] = static_cast<float>(std::cos(a));
  return m;
}

inline Matrix Scaling(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  return m;
}

inline Matrix Shift(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

struct NormalCase {
  std::string name;
  Matrix world, view;
  Axis3 normal;  // as stored in the vertices
  Axis3 travel;  // where the light travels, in world space
  bool normalize;
};

// The world-space normal of n: n·(W⁻¹)ᵀ. For a unit n with tangents t1, t2
// (t1 × t2 = n), (t1·W) × (t2·W) = det(W)·n·(W⁻¹)ᵀ, and a longer n scales
// the result by its length.
inline Axis3 WorldNormal(const Axis3& n, const Matrix& world) {
  double len = std::sqrt(Dot(n, n));
  Axis3 u{n.x / len, n.y / len, n.z / len};
  Axis3 helper = std::fabs(u.x) < 0.9 ? Axis3{1, 0, 0} : Axis3{0, 1, 0};
  Axis3 t1 = Cross(helper, u);
  double l1 = std::sqrt(Dot(t1, t1));
  t1 = {t1.x / l1, t1.y / l1, t1.z / l1};
  Axis3 t2 = Cross(u, t1);  // t1 × t2 = u
  Axis3 c = Cross(TimesUpper3(t1, world), TimesUpper3(t2, world));
  Axis3 ex = TimesUpper3({1, 0, 0}, world), ey = TimesUpper3({0, 1, 0}, world), ez = TimesUpper3({0, 0, 1}, world);
  double det = Dot(Cross(ex, ey), ez);
  return {c.x * len / det, c.y * len / det, c.z * len / det};
}

// 8-bit green of a white light on a green diffuse material.
inline double ExpectedGreen(const NormalCase& c) {
  Axis3 n = WorldNormal(c.normal, c.world);
  if (c.normalize) {
    double len = std::sqrt(Dot(n, n));
    n = {n.x / len, n.y / len, n.z / len};
  }
  double tl = std::sqrt(Dot(c.travel, c.travel));
  Axis3 toLight{-c.travel.x / tl, -c.travel.y / tl, -c.travel.z / tl};
  return std::floor(std::clamp(Dot(n, toLight), 0.0, 1.0) * 255 + 0.5);
}

// A 4 × 4 target; the quad spans ±4 in x and y around the origin, so any
// rotation up to 60 degrees still covers the middle pixels, and the
// projection squeezes z into the visible range so none of it is clipped.
inline State NormalCaseState(const NormalCase& c) {
  State s;
  s.cull = Cull::None;
  s.zEnable = false;
  s.viewport = {0, 0, 4, 4, 0, 1};
  s.stages[0].colorOp = TexOp::SelectArg1;
  s.stages[0].colorArg1 = arg::kDiffuse;
  s.stages[0].alphaOp = TexOp::SelectArg1;
  s.stages[0].alphaArg1 = arg::kDiffuse;
  s.ambient = 0;
  s.colorVertex = false;
  s.material.diffuse = {0, 1, 0, 1};
  s.lights[0].enabled = true;
  s.lights[0].diffuse = {1, 1, 1, 1};
  s.lights[0].direction[0] = static_cast<float>(c.travel.x);
  s.lights[0].direction[1] = static_cast<float>(c.travel.y);
  s.lights[0].direction[2] = static_cast<float>(c.travel.z);
  s.normalizeNormals = c.normalize;
  s.world = c.world;
  s.view = c.view;
  s.projection = Scaling(1, 1, 0.01f);
  s.projection.m[3][2] = 0.5f;
  return s;
}

inline std::vector<NormalCase> NormalCases() {
  std::vector<NormalCase> cases;
  const Matrix id = Matrix::Identity();
  const Axis3 back{0, 0, -1};
  const Axis3 slanted{0.3, -0.5, -0.8};
  // The rotated world of the fault report: normal (0, 0, -1), world a
  // rotation about y then a shift in z, light along (-1, 0, 1)/√2.
  for (double degrees : {0.0, 30.0, 60.0, -45.0})
    cases.push_back({"rotation about y " + std::to_string(static_cast<int>(degrees)),
                     Multiply(Rotation(1, degrees), Shift(0, 0, 2)), id, back, {-1, 0, 1}, false});
  for (int axis = 0; axis < 3; ++axis)
    for (double degrees : {35.0, -50.0})
      for (bool normalize : {false, true})
        cases.push_back({"world rotation about axis " + std::to_string(axis) + " by " +
                             std::to_string(static_cast<int>(degrees)) + (normalize ? ", normalised" : ""),
                         Rotation(axis, degrees), id, slanted, {0.2, -0.6, 1}, normalize});
  for (bool normalize : {false, true}) {
    cases.push_back({std::string("non-uniform scale") + (normalize ? ", normalised" : ""),
                     Scaling(2, 0.5f, 1), id, slanted, {0.4, -0.3, 1}, normalize});
    cases.push_back({std::string("scale then rotation") + (normalize ? ", normalised" : ""),
                     Multiply(Scaling(0.8f, 1.25f, 1.1f), Rotation(2, 40)), id, slanted, {-0.5, 0.2, 1},
                     normalize});
    cases.push_back({std::string("rotated view, identity world") + (normalize ? ", normalised" : ""), id,
                     Multiply(Multiply(Rotation(1, 40), Rotation(0, -25)), Shift(0.3f, -0.2f, 1)), slanted,
                     {0.6, -0.4, 1}, normalize});
    cases.push_back({std::string("rotated world and view") + (normalize ? ", normalised" : ""),
                     Multiply(Rotation(0, 30), Scaling(1, 1.5f, 1)), Multiply(Rotation(2, -35), Rotation(1, 20)),
                     {0, 0.4, -0.6}, {0.1, -0.7, 1}, normalize});
  }
  return cases;
}

// Draws the case's quad and returns the green channel of a middle pixel.
template <class R>
uint32_t DrawNormalCase(R& renderer, const NormalCase& c) {
  Surface surf(4, 4);
  renderer.SetTarget(surf.target, nullptr);
  renderer.Clear(0, 0, 4, 4, kClearTarget, 0xFFFF0000u, 1, 0);
  State s = NormalCaseState(c);
  const float n[3] = {static_cast<float>(c.normal.x), static_cast<float>(c.normal.y), static_cast<float>(c.normal.z)};
  std::vector<LitVertex> v;
  const float corners[4][2] = {{-4, 4}, {4, 4}, {-4, -4}, {4, -4}};
  for (const auto& xy : corners) v.push_back({xy[0], xy[1], 0, n[0], n[1], n[2], 0, 0});
  renderer.Draw(s, Primitive::TriangleStrip, Layout(kFvfLit), v.data(), 4);
  renderer.Flush();
  // Red is 0 wherever the quad drew (the clear left 255 there); 1000 marks
  // a pixel the quad missed.
  uint32_t p = surf.Pixel(1, 2);
  return ((p >> 16) & 255) == 0 ? (p >> 8) & 255 : 1000;
}

}  // namespace zg::raster::test

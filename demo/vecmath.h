// The demo's 3-D arithmetic: points and directions as row vectors, 4 x 4
// matrices in the layout Direct3D takes (row-major, translation in row 4,
// left-handed, y up), so a matrix goes to SetTransform unchanged.
#pragma once

#include "platform/d3d.h"

// Three floats in the layout of D3DVECTOR.
struct Vec3 {
    float x, y, z;
};

// Element _rc is row r, column c (from 1); stored at 4(r - 1) + (c - 1).
typedef D3DMATRIX Matrix4;

void MatrixIdentity(Matrix4* m);
// out = a . b (a applied first); out may be a or b.
void MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b);
void MatrixTranslate(Matrix4* m, float x, float y, float z);
// m = m . Rx(angleX) . Ry(angleY) . Rz(angleZ), angles in radians.
void MatrixRotateXYZ(Matrix4* m, float angleX, float angleY, float angleZ);
// Rotation about a unit axis.
void MatrixAxisRotation(Matrix4* m, const Vec3* axis, float angle);
// Left-handed view matrix; up may be null for (0, 1, 0).
void MatrixLookAt(Matrix4* m, const Vec3* eye, const Vec3* at, const Vec3* up, float roll);
void MatrixPerspective(Matrix4* m, float nearPlane, float farPlane, float fieldOfViewX,
                       float fieldOfViewY);
float VecDot(const Vec3* a, const Vec3* b);
// out = a x b; out may be a or b.
void VecCross(Vec3* out, const Vec3* a, const Vec3* b);
void VecNormalize(Vec3* v);
// out[i] = in[i] . m (w taken as 1, nothing divided); in and out must not overlap.
void TransformPoints(const Matrix4* m, int count, const Vec3* in, Vec3* out);

/*
 * Computes matrices and vectors for points written as rows, so whatever is multiplied on at the
 * right takes effect later. MatrixRotateXYZ and MatrixTranslate add to what the matrix already
 * holds, so a fresh transform starts from MatrixIdentity and the order of calls matters; the other
 * builders overwrite their matrix. MatrixLookAt draws on the vector helpers for its axes and on
 * MatrixRotateXYZ for its roll. Nothing is kept between calls.
 */
#include "demo/vecmath.h"

#include <cmath>
#include <cstring>

#include "platform/raster/matrix.h"

// MatrixMultiply copies raw bytes to and from the platform's matrix, which works only without
// padding.
static_assert(sizeof(Matrix4) == 16 * sizeof(float), "Matrix4 must be 16 packed floats");
static_assert(sizeof(Vec3) == sizeof(D3DVECTOR), "Vec3 must have the layout of D3DVECTOR");

void MatrixIdentity(Matrix4* m) {
    *m = Matrix4{};
    m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

void MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b) {
    // The platform's one matrix product; out may be a or b, as both are
    // copied first.
    zg::raster::Matrix x, y;
    std::memcpy(x.m, a, sizeof x.m);
    std::memcpy(y.m, b, sizeof y.m);
    const zg::raster::Matrix product = zg::raster::Multiply(x, y);
    std::memcpy(out, product.m, sizeof *out);
}

void MatrixTranslate(Matrix4* m, float x, float y, float z) {
    // This equals multiplying by a translation on the right only while column 4 is (0, 0, 0, 1),
    // which no longer holds after MatrixPerspective.
    m->_41 += x;
    m->_42 += y;
    m->_43 += z;
}

void MatrixRotateXYZ(Matrix4* m, float angleX, float angleY, float angleZ) {
    Matrix4 r;
    float c = std::cos(angleX), s = std::sin(angleX);
    MatrixIdentity(&r);
    r._22 = c;
    r._23 = s;
    r._32 = -s;
    r._33 = c;
    MatrixMultiply(m, m, &r);

    c = std::cos(angleY);
    s = std::sin(angleY);
    // Without this reset the elements of the turn about X would stay in r.
    MatrixIdentity(&r);
    r._11 = c;
    r._13 = -s;
    r._31 = s;
    r._33 = c;
    MatrixMultiply(m, m, &r);

    c = std::cos(angleZ);
    s = std::sin(angleZ);
    MatrixIdentity(&r);
    r._11 = c;
    r._12 = s;
    r._21 = -s;
    r._22 = c;
    MatrixMultiply(m, m, &r);
}

// A positive angle turns the opposite way to MatrixRotateXYZ: about (0, 0, 1), _12 is -s here and
// +s there.
void MatrixAxisRotation(Matrix4* m, const Vec3* axis, float angle) {
    const float x = axis->x, y = axis->y, z = axis->z;
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    MatrixIdentity(m);
    m->_11 = t * x * x + c;
    m->_12 = t * x * y - s * z;
    m->_13 = t * x * z + s * y;
    m->_21 = t * x * y + s * z;
    m->_22 = t * y * y + c;
    m->_23 = t * y * z - s * x;
    m->_31 = t * x * z - s * y;
    m->_32 = t * y * z + s * x;
    m->_33 = t * z * z + c;
}

void MatrixLookAt(Matrix4* m, const Vec3* eye, const Vec3* at, const Vec3* up, float roll) {
    const Vec3 defaultUp{0.0f, 1.0f, 0.0f};
    if (up == nullptr) up = &defaultUp;
    MatrixIdentity(m);

    Vec3 forward{at->x - eye->x, at->y - eye->y, at->z - eye->z};
    VecNormalize(&forward);
    Vec3 right;
    VecCross(&right, up, &forward);
    // Looking straight along up gives a zero cross product. With forward (0, -1, 0) and the
    // default up, right becomes (0, 0, 1) and viewUp (-1, 0, 0).
    if (right.x == 0.0f && right.y == 0.0f && right.z == 0.0f) right = Vec3{0.0f, 0.0f, 1.0f};
    Vec3 viewUp;
    VecCross(&viewUp, &forward, &right);
    VecNormalize(&right);
    VecNormalize(&viewUp);

    m->_11 = right.x;
    m->_21 = right.y;
    m->_31 = right.z;
    m->_12 = viewUp.x;
    m->_22 = viewUp.y;
    m->_32 = viewUp.z;
    m->_13 = forward.x;
    m->_23 = forward.y;
    m->_33 = forward.z;
    // The eye must land on the origin, so its position along each view axis is subtracted.
    m->_41 = -VecDot(&right, eye);
    m->_42 = -VecDot(&viewUp, eye);
    m->_43 = -VecDot(&forward, eye);

    if (roll != 0.0f) {
        Matrix4 rotation;
        MatrixIdentity(&rotation);
        MatrixRotateXYZ(&rotation, 0.0f, 0.0f, -roll);
        MatrixMultiply(m, m, &rotation);
    }
}

void MatrixPerspective(Matrix4* m, float nearPlane, float farPlane, float fieldOfViewX,
                       float fieldOfViewY) {
    // Depth comes out as 0 at the near plane and 1 at the far one, after division by w, which _34
    // makes equal to z. With planes 1 and 101, q is 1.01: z = 101 gives 1.01 * 101 - 1.01 = 101,
    // and 101 / 101 = 1. The planes must differ.
    const float q = farPlane / (farPlane - nearPlane);
    *m = Matrix4{};
    m->_11 = 1.0f / std::tan(fieldOfViewX / 2.0f);
    m->_22 = 1.0f / std::tan(fieldOfViewY / 2.0f);
    m->_33 = q;
    m->_34 = 1.0f;
    m->_43 = -q * nearPlane;
}

float VecDot(const Vec3* a, const Vec3* b) { return a->z * b->z + a->y * b->y + a->x * b->x; }

void VecCross(Vec3* out, const Vec3* a, const Vec3* b) {
    // All three results are formed before any is stored, so out may be a or b.
    const Vec3 result{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                      a->x * b->y - a->y * b->x};
    *out = result;
}

void VecNormalize(Vec3* v) {
    const float lengthSquared = v->x * v->x + v->y * v->y + v->z * v->z;
    // A zero vector has no direction and stays as it is, which avoids dividing by zero.
    if (lengthSquared == 0.0f) return;
    const float scale = 1.0f / std::sqrt(lengthSquared);
    v->x *= scale;
    v->y *= scale;
    v->z *= scale;
}

void TransformPoints(const Matrix4* m, int count, const Vec3* in, Vec3* out) {
    for (int i = 0; i < count; ++i) {
        const float x = in[i].x, y = in[i].y, z = in[i].z;
        out[i].x = m->_11 * x + m->_21 * y + m->_31 * z + m->_41;
        out[i].y = m->_12 * x + m->_22 * y + m->_32 * z + m->_42;
        out[i].z = m->_13 * x + m->_23 * y + m->_33 * z + m->_43;
    }
}

/*
 * Checks the matrix and vector routines against results worked out by hand. A test usually fills a
 * matrix through Identity or the lopsided Sample, runs one routine, then compares single elements
 * or sends a point through Transform and looks where it lands. Points are row vectors: the left
 * matrix of a product acts first and a translation sits in row four. Because Transform goes
 * through TransformPoints, an error there also shows in the product, rotation and look-at tests.
 */
#include "demo/vecmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The nearest float to half of pi. Its cosine is about -4e-8 rather than 0, so turned points are
// compared with a tolerance.
constexpr float kQuarterTurn = 1.5707964f;

Matrix4 Identity() {
    Matrix4 m;
    MatrixIdentity(&m);
    return m;
}

// A matrix with no symmetry, so a wrong index or a transposition shows.
Matrix4 Sample(float base) {
    float e[16];
    // With base 1, element 1 is 1 + 1 - 0.5 = 1.5, while its mirror, element 4, is 1 + 2 - 2 = 1.
    // The bases used here make every element a multiple of one half, so sums and products of them
    // are exact in a float.
    for (int i = 0; i < 16; ++i) e[i] = base + static_cast<float>(i * i % 7) - 0.5f * static_cast<float>(i);
    Matrix4 m;
    std::memcpy(&m, e, sizeof m);
    return m;
}

// Relies on Matrix4 being sixteen floats stored row by row. Indices count from 0 but the member
// names from 1, so row 3, column 1 reads e[13], which is _42.
float At(const Matrix4& m, int row, int column) {
    float e[16];
    std::memcpy(e, &m, sizeof e);
    return e[4 * row + column];
}

// A tolerance of 0 asks for equal values but still accepts -0 for 0, which memcmp would not.
void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(At(a, r, c), At(b, r, c), tolerance) << "element _" << r + 1 << c + 1;
}

void ExpectVecNear(const Vec3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

Vec3 Transform(const Matrix4& m, Vec3 v) {
    Vec3 out;
    TransformPoints(&m, 1, &v, &out);
    return out;
}

TEST(VecMath, IdentityHasOnesOnTheDiagonalOnly) {
    // Starting from a filled matrix shows that the zeros are written too, not just the diagonal.
    Matrix4 m = Sample(3.0f);
    MatrixIdentity(&m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(At(m, r, c), r == c ? 1.0f : 0.0f);
}

TEST(VecMath, MultiplySumsRowsOfATimesColumnsOfB) {
    const Matrix4 a = Sample(1.0f), b = Sample(-2.0f);
    Matrix4 out;
    MatrixMultiply(&out, &a, &b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float expected = 0.0f;
            // Sample(1) and Sample(-2) do not commute, so a product taken in the wrong order fails
            // here.
            for (int k = 0; k < 4; ++k) expected += At(a, r, k) * At(b, k, c);
            EXPECT_FLOAT_EQ(At(out, r, c), expected);
        }
}

TEST(VecMath, MultiplyIntoEitherOperandGivesTheSameResult) {
    const Matrix4 a = Sample(1.0f), b = Sample(-2.0f);
    Matrix4 separate;
    MatrixMultiply(&separate, &a, &b);

    // The output is also the left operand. Storing an element before the rest of its row has been
    // read would spoil the later sums, so the routine has to work from saved values.
    Matrix4 intoA = a;
    MatrixMultiply(&intoA, &intoA, &b);
    EXPECT_EQ(std::memcmp(&intoA, &separate, sizeof separate), 0);

    // Here it is the columns of the right operand that must survive until they have been read.
    Matrix4 intoB = b;
    MatrixMultiply(&intoB, &a, &intoB);
    EXPECT_EQ(std::memcmp(&intoB, &separate, sizeof separate), 0);

    Matrix4 square = a, squareSeparate;
    MatrixMultiply(&squareSeparate, &a, &a);
    MatrixMultiply(&square, &square, &square);
    EXPECT_EQ(std::memcmp(&square, &squareSeparate, sizeof square), 0);
}

TEST(VecMath, ProductAppliesTheLeftMatrixFirst) {
    // The origin moves to (10, 0, 0) and is then turned to (0, 10, 0). In the other order the turn
    // would leave the origin in place and the result would be (10, 0, 0).
    Matrix4 translate = Identity(), rotate = Identity(), both;
    MatrixTranslate(&translate, 10.0f, 0.0f, 0.0f);
    MatrixRotateXYZ(&rotate, 0.0f, 0.0f, kQuarterTurn);  // x goes to y
    MatrixMultiply(&both, &translate, &rotate);
    ExpectVecNear(Transform(both, {0.0f, 0.0f, 0.0f}), 0.0f, 10.0f, 0.0f);
}

TEST(VecMath, TranslateAddsToRowFourOnly) {
    Matrix4 m = Sample(2.0f);
    const Matrix4 before = m;
    MatrixTranslate(&m, 1.0f, -2.0f, 3.5f);
    EXPECT_FLOAT_EQ(m._41, before._41 + 1.0f);
    EXPECT_FLOAT_EQ(m._42, before._42 - 2.0f);
    EXPECT_FLOAT_EQ(m._43, before._43 + 3.5f);
    // Putting the three changed elements back lets one byte comparison cover the other thirteen.
    m._41 = before._41;
    m._42 = before._42;
    m._43 = before._43;
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);

    Matrix4 t = Identity();
    MatrixTranslate(&t, 5.0f, 6.0f, 7.0f);
    ExpectVecNear(Transform(t, {1.0f, 1.0f, 1.0f}), 6.0f, 7.0f, 8.0f);
}

// One turn and where it must take a point. Angles are in radians, and the name labels a failure.
struct RotationCase {
    const char* name;
    float ax, ay, az;
    Vec3 in;
    Vec3 expected;
};

TEST(VecMath, RotateXYZTurnsEachAxisTheStatedWay) {
    // Quarter turns carry one axis onto another, so a wrong sign or order lands somewhere clearly
    // different. In "x then y", turning about y first would leave (0, 1, 0) alone and end at (0,
    // 0, 1) instead of (1, 0, 0).
    const RotationCase cases[] = {
        {"x: y to z", kQuarterTurn, 0, 0, {0, 1, 0}, {0, 0, 1}},
        {"x: z to -y", kQuarterTurn, 0, 0, {0, 0, 1}, {0, -1, 0}},
        {"y: z to x", 0, kQuarterTurn, 0, {0, 0, 1}, {1, 0, 0}},
        {"y: x to -z", 0, kQuarterTurn, 0, {1, 0, 0}, {0, 0, -1}},
        {"z: x to y", 0, 0, kQuarterTurn, {1, 0, 0}, {0, 1, 0}},
        {"z: y to -x", 0, 0, kQuarterTurn, {0, 1, 0}, {-1, 0, 0}},
        // x is applied before y: y -> z (about x) -> x (about y).
        {"x then y", kQuarterTurn, kQuarterTurn, 0, {0, 1, 0}, {1, 0, 0}},
        // y is applied before z: z -> x (about y) -> y (about z).
        {"y then z", 0, kQuarterTurn, kQuarterTurn, {0, 0, 1}, {0, 1, 0}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4 m = Identity();
        MatrixRotateXYZ(&m, c.ax, c.ay, c.az);
        ExpectVecNear(Transform(m, c.in), c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST(VecMath, RotateXYZMultipliesOntoTheGivenMatrix) {
    Matrix4 m = Sample(1.5f);
    const Matrix4 before = m;
    // Zero angles make each turn an identity, so the old contents must come through; a routine
    // that started afresh would lose them.
    MatrixRotateXYZ(&m, 0.0f, 0.0f, 0.0f);
    ExpectMatrixNear(m, before, 1e-6f);

    Matrix4 translated = Identity();
    MatrixTranslate(&translated, 0.0f, 0.0f, 5.0f);
    MatrixRotateXYZ(&translated, 0.0f, kQuarterTurn, 0.0f);
    // The translation is rotated too: (0, 0, 5) turns to (5, 0, 0).
    ExpectVecNear(Transform(translated, {0.0f, 0.0f, 0.0f}), 5.0f, 0.0f, 0.0f);
}

TEST(VecMath, AxisRotationAboutYTurnsZToMinusX) {
    // The opposite sense to MatrixRotateXYZ, where the same angle about y takes z to +x. Swapping
    // one routine for the other means negating the angle.
    const Vec3 axis{0.0f, 1.0f, 0.0f};
    Matrix4 m;
    MatrixAxisRotation(&m, &axis, kQuarterTurn);
    ExpectVecNear(Transform(m, {0.0f, 0.0f, 1.0f}), -1.0f, 0.0f, 0.0f);
    ExpectVecNear(Transform(m, {1.0f, 0.0f, 0.0f}), 0.0f, 0.0f, 1.0f);
    ExpectVecNear(Transform(m, {0.0f, 1.0f, 0.0f}), 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(m._14, 0.0f);
    EXPECT_EQ(m._41, 0.0f);
    EXPECT_EQ(m._44, 1.0f);
}

TEST(VecMath, AxisRotationAboutADiagonalCyclesTheAxes) {
    const float third = 1.0f / std::sqrt(3.0f);
    const Vec3 axis{third, third, third};
    Matrix4 m;
    // The cosine is -0.5 and the sine 0.866. Diagonal elements become -0.5 + 1.5 / 3 = 0 and the
    // others 1.5 / 3 plus or minus 0.866 * 0.577, that is 1 or 0: a pure exchange of axes.
    MatrixAxisRotation(&m, &axis, 2.0943952f);  // 120 degrees
    // Row vectors with this matrix: x -> z -> y -> x.
    ExpectVecNear(Transform(m, {1, 0, 0}), 0, 0, 1);
    ExpectVecNear(Transform(m, {0, 0, 1}), 0, 1, 0);
    ExpectVecNear(Transform(m, {0, 1, 0}), 1, 0, 0);
}

TEST(VecMath, LookAtAlongZFromTheOriginIsTheIdentity) {
    const Vec3 eye{0, 0, 0}, at{0, 0, 1}, up{0, 1, 0};
    // The old contents must not leak into the view matrix, which is set and not multiplied on.
    Matrix4 m = Sample(9.0f);
    MatrixLookAt(&m, &eye, &at, &up, 0.0f);
    ExpectMatrixNear(m, Identity(), 0.0f);
    Matrix4 withNullUp;
    MatrixLookAt(&withNullUp, &eye, &at, nullptr, 0.0f);
    ExpectMatrixNear(withNullUp, Identity(), 0.0f);
}

TEST(VecMath, LookAtPutsTheEyeAtTheOriginAndTheTargetOnPlusZ) {
    const Vec3 eye{100, 50, -30}, at{-20, 80, 40}, up{0, 1, 0};
    Matrix4 m;
    MatrixLookAt(&m, &eye, &at, &up, 0.0f);
    ExpectVecNear(Transform(m, eye), 0, 0, 0, 1e-3f);
    // The target lies (-120, 30, 70) from the eye, about 142.1 away, and a view matrix keeps
    // distances.
    const float distance = std::sqrt(120.0f * 120.0f + 30.0f * 30.0f + 70.0f * 70.0f);
    ExpectVecNear(Transform(m, at), 0, 0, distance, 1e-3f);
    // Left-handed: a point to the viewer's right has positive x.
    const Vec3 eyeZ{0, 0, 0}, atZ{0, 0, 1};
    MatrixLookAt(&m, &eyeZ, &atZ, &up, 0.0f);
    EXPECT_GT(Transform(m, {5, 0, 10}).x, 0.0f);
}

TEST(VecMath, LookAtStraightUpFallsBackToRightAlongZ) {
    // The view direction is parallel to up, so their cross product is zero and gives no right
    // vector; a fixed one has to stand in.
    const Vec3 eye{0, 0, 0}, at{0, 10, 0}, up{0, 1, 0};
    Matrix4 m;
    MatrixLookAt(&m, &eye, &at, &up, 0.0f);
    // Right (column 1) is (0, 0, 1); up (column 2) is F x R = (1, 0, 0); forward is +y.
    EXPECT_EQ(m._11, 0.0f);
    EXPECT_EQ(m._21, 0.0f);
    EXPECT_EQ(m._31, 1.0f);
    EXPECT_EQ(m._12, 1.0f);
    EXPECT_EQ(m._22, 0.0f);
    EXPECT_EQ(m._32, 0.0f);
    EXPECT_EQ(m._13, 0.0f);
    EXPECT_EQ(m._23, 1.0f);
    EXPECT_EQ(m._33, 0.0f);
    for (float v : {m._11, m._12, m._13, m._21, m._22, m._23, m._31, m._32, m._33})
        EXPECT_FALSE(std::isnan(v));
}

TEST(VecMath, LookAtRollTurnsTheViewAboutItsForwardAxis) {
    const Vec3 eye{0, 0, 0}, at{0, 0, 1};
    Matrix4 m;
    MatrixLookAt(&m, &eye, &at, nullptr, kQuarterTurn);
    // Rotated by -roll about z: a point to the right ends below.
    ExpectVecNear(Transform(m, {1, 0, 0}), 0, -1, 0);
}

TEST(VecMath, PerspectiveOfTheDemo) {
    Matrix4 m = Sample(4.0f);
    // Three quarters of the horizontal angle, about 0.7854 or 45 degrees, which makes _22 about
    // 2.414.
    const float fovY = 480.0f * 1.0471967f / 640.0f;
    MatrixPerspective(&m, 2.0f, 10000.0f, 1.0471967f, fovY);
    EXPECT_NEAR(m._11, 1.7320508f, 1e-5f);
    EXPECT_NEAR(m._22, 1.0f / std::tan(fovY / 2.0f), 1e-5f);
    // _33 is 10000 / 9998 and _43 is -2 times that. Depth 2 then maps to 0, and depth 10000 to
    // 10000 / 10000 = 1 after the division by w, which _34 copies from z.
    EXPECT_NEAR(m._33, 1.0002f, 1e-6f);
    EXPECT_NEAR(m._43, -2.0004f, 1e-6f);
    EXPECT_EQ(m._34, 1.0f);
    EXPECT_EQ(m._44, 0.0f);
    for (float v : {m._12, m._13, m._14, m._21, m._23, m._24, m._31, m._32, m._41, m._42})
        EXPECT_EQ(v, 0.0f);
}

TEST(VecMath, DotAndCross) {
    const Vec3 a{1, 2, 3}, b{-4, 5, 0.5f};
    EXPECT_FLOAT_EQ(VecDot(&a, &b), -4.0f + 10.0f + 1.5f);
    const Vec3 x{1, 0, 0}, y{0, 1, 0};
    Vec3 z;
    VecCross(&z, &x, &y);
    ExpectVecNear(z, 0, 0, 1, 0.0f);
}

TEST(VecMath, CrossIntoEitherOperandGivesTheSameResult) {
    const Vec3 a{1, 2, 3}, b{-4, 5, 0.5f};
    Vec3 separate;
    VecCross(&separate, &a, &b);
    ExpectVecNear(separate, 2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4, 0.0f);
    Vec3 intoA = a;
    // If x were stored first, y would be computed as 3 * -4 - (-14) * 0.5 = -5 instead of -12.5.
    VecCross(&intoA, &intoA, &b);
    ExpectVecNear(intoA, separate.x, separate.y, separate.z, 0.0f);
    Vec3 intoB = b;
    VecCross(&intoB, &a, &intoB);
    ExpectVecNear(intoB, separate.x, separate.y, separate.z, 0.0f);
}

TEST(VecMath, NormalizeScalesToUnitLengthAndLeavesZeroAlone) {
    // A zero vector has no direction, and dividing by its length would give NaN.
    Vec3 zero{0, 0, 0};
    VecNormalize(&zero);
    ExpectVecNear(zero, 0, 0, 0, 0.0f);
    Vec3 v{0, 3, 4};
    VecNormalize(&v);
    ExpectVecNear(v, 0.0f, 0.6f, 0.8f, 1e-7f);
    // The square, 1e-40, is below the normal float range, so the length may be inexact or zero;
    // only the absence of NaN is required.
    Vec3 tiny{1e-20f, 0, 0};
    VecNormalize(&tiny);
    EXPECT_FALSE(std::isnan(tiny.x));
}

TEST(VecMath, TransformPointsUsesRowFourAndIgnoresColumnFour) {
    Matrix4 m = Identity();
    m._14 = m._24 = m._34 = m._44 = 7.0f;  // never divides by w
    MatrixTranslate(&m, 1, 2, 3);
    const Vec3 in[2] = {{1, 1, 1}, {-1, 0, 2}};
    // The nines mark entries that have not been written; the third lies beyond the count passed
    // below.
    Vec3 out[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    TransformPoints(&m, 2, in, out);
    ExpectVecNear(out[0], 2, 3, 4, 0.0f);
    ExpectVecNear(out[1], 0, 2, 5, 0.0f);
    ExpectVecNear(out[2], 9, 9, 9, 0.0f);  // only count entries written
    TransformPoints(&m, 0, in, out);
    TransformPoints(&m, -3, in, out);
    ExpectVecNear(out[0], 2, 3, 4, 0.0f);
}

}  // namespace

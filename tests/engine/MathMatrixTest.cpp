/*
 * Checks the building, inversion, indexing and point transforms of 4x4 matrices. Expected values
 * come from separate vector and quaternion arithmetic, from identities such as a matrix times its
 * inverse, or from small numbers worked by hand. Results that pass through rounding are compared
 * with a tolerance by the two helpers, while copied values are compared exactly.
 */
#include "engine/math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace engine {
namespace {

// The tolerance is absolute and applies to each component, so callers with larger coordinates pass
// a wider one.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNearIdentity(const Matrix4x4& m, float tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, tolerance) << r << "," << c;
        }
    }
}

TEST(MathMatrix, TrsScalesThenRotatesThenTranslates) {
    const Vector3 t(1.0f, -2.0f, 5.0f);
    const Quaternion r = Quaternion::Euler(20.0f, 70.0f, -15.0f);
    const Vector3 s(2.0f, 0.5f, 3.0f);
    const Matrix4x4 m = Matrix4x4::TRS(t, r, s);
    const Vector3 p(0.7f, 1.1f, -0.4f);
    ExpectNear(m.MultiplyPoint3x4(p), t + r * Vector3::Scale(s, p));
    ExpectNear(m.MultiplyPoint(p), t + r * Vector3::Scale(s, p));
    // A direction is scaled and rotated but not moved, so t is absent here.
    ExpectNear(m.MultiplyVector(p), r * Vector3::Scale(s, p));
    const Vector4 h = m * Vector4(p, 1.0f);
    ExpectNear(Vector3(h), t + r * Vector3::Scale(s, p));
    EXPECT_EQ(h.w, 1.0f);
    // The rightmost factor acts first, which puts the scale before the rotation and the
    // translation last.
    ExpectNear((Matrix4x4::Translate(t) * Matrix4x4::Rotate(r) * Matrix4x4::Scale(s)).MultiplyPoint(p),
               m.MultiplyPoint(p));
}

TEST(MathMatrix, InverseAndTranspose) {
    struct Case {
        Vector3 t;
        Vector3 euler;
        Vector3 s;
    };
    const Case cases[] = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}},
                          {{3.0f, -1.0f, 2.0f}, {10.0f, 20.0f, 30.0f}, {1.0f, 1.0f, 1.0f}},
                          {{-5.0f, 4.0f, 0.5f}, {-45.0f, 190.0f, 5.0f}, {2.0f, 0.25f, 4.0f}},
                          {{100.0f, 0.0f, -50.0f}, {89.0f, 0.0f, 0.0f}, {0.1f, 10.0f, 1.0f}}};
    for (const Case& c : cases) {
        const Matrix4x4 m = Matrix4x4::TRS(c.t, Quaternion::Euler(c.euler), c.s);
        const Matrix4x4 inv = m.Inverse();
        ExpectNearIdentity(m * inv, 1e-4f);
        ExpectNearIdentity(inv * m, 1e-4f);
        const Vector3 p(1.5f, -0.5f, 2.0f);
        ExpectNear(inv.MultiplyPoint(m.MultiplyPoint(p)), p, 1e-4f);

        const Matrix4x4 tr = m.Transpose();
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 4; ++col) {
                // Exact, since transposing only moves values.
                EXPECT_EQ(tr(r, col), m(col, r));
            }
        }
        EXPECT_EQ(tr.Transpose(), m);
        // A rotation has determinant 1 and a translation does not change it, which leaves the
        // product of the scales: 2 * 0.25 * 4 = 2 for the third case. The tolerance grows with
        // that product.
        EXPECT_NEAR(m.Determinant(), c.s.x * c.s.y * c.s.z, 1e-4f * c.s.x * c.s.y * c.s.z);
    }
    // A general (non-affine) matrix.
    Matrix4x4 g;
    // The bottom row is not 0, 0, 0, 1, so an inverse that assumed an affine matrix would fail.
    // The determinant is -1, so an inverse exists.
    const float values[4][4] = {{2, 0, 1, 3}, {1, 1, 0, 2}, {0, 3, 1, 1}, {1, 0, 2, 1}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            g(r, c) = values[r][c];
        }
    }
    ExpectNearIdentity(g * g.Inverse(), 1e-5f);
    // Singular: the zero matrix, not NaNs.
    EXPECT_EQ(Matrix4x4::Scale(Vector3(1.0f, 0.0f, 1.0f)).Inverse(), Matrix4x4::Zero());
}

TEST(MathMatrix, RowsColumnsAndCheckedIndex) {
    Matrix4x4 m = Matrix4x4::Identity();
    // Column 3 holds the translation. Its y is the cell at row 1, column 3, which is also the w of
    // row 1.
    m.SetColumn(3, Vector4(1.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_EQ(m.GetColumn(3).y, 2.0f);
    EXPECT_EQ(m.GetRow(1).w, 2.0f);
    ExpectNear(m.MultiplyPoint3x4(Vector3::Zero()), Vector3(1.0f, 2.0f, 3.0f));
    ExpectNear(m.MultiplyVector(Vector3::One()), Vector3::One());
    // Valid indices are 0 to 3; one check goes past the top and the next below zero.
    EXPECT_THROW(m(4, 0), std::out_of_range);
    EXPECT_THROW(m.GetRow(-1), std::out_of_range);
}

TEST(MathMatrix, MultiplyPointDividesByW) {
    Matrix4x4 m = Matrix4x4::Identity();
    // The last cell makes w equal to 2, so MultiplyPoint halves (2, 4, 6) to (1, 2, 3).
    // MultiplyPoint3x4 ignores the bottom row and leaves the point as it was.
    m(3, 3) = 2.0f;
    ExpectNear(m.MultiplyPoint(Vector3(2.0f, 4.0f, 6.0f)), Vector3(1.0f, 2.0f, 3.0f));
    ExpectNear(m.MultiplyPoint3x4(Vector3(2.0f, 4.0f, 6.0f)), Vector3(2.0f, 4.0f, 6.0f));
}

}  // namespace
}  // namespace engine

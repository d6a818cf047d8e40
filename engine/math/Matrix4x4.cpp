/*
 * The matrix operations that are not inline: inversion, determinant, transpose, checked element
 * access and comparison. Inverse and Determinant both start from the same twelve 2x2 minors, so
 * they agree on when a matrix is singular. Row and column arguments pass through CheckIndex before
 * storage is touched.
 */
#include "engine/math/Matrix4x4.h"

#include <stdexcept>
#include <string>

namespace engine {

namespace {

// Returns the index it checked, so the call can sit directly inside a subscript.
int CheckIndex(int i) {
    if (i < 0 || i > 3) {
        throw std::out_of_range("Matrix4x4: index " + std::to_string(i) + " out of range");
    }
    return i;
}

}  // namespace

Matrix4x4 Matrix4x4::Transpose(const Matrix4x4& a) {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r.m[row][col] = a.m[col][row];
        }
    }
    return r;
}

namespace {

// The 2x2 sub-determinants of rows 0-1 (s) and rows 2-3 (c), the basis of the
// cofactor expansion shared by Inverse and Determinant.
struct Minors {
    // Numbers 0 to 5 stand for the column pairs 01, 02, 03, 12, 13 and 23, in both sets.
    float s0, s1, s2, s3, s4, s5;
    float c0, c1, c2, c3, c4, c5;

    explicit Minors(const float (&a)[4][4]) {
        s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
        s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
        s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
        s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
        s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
        s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
        c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
        c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
        c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
        c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
        c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
        c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    }

    // Each minor of the top rows is multiplied by the bottom minor of the two remaining columns,
    // so the numbers in a product add up to 5. For a diagonal of 2, 3, 4, 5, s0 is 6, c5 is 20 and
    // the rest vanish, giving 120.
    float Determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

}  // namespace

float Matrix4x4::Determinant() const { return Minors(m).Determinant(); }

Matrix4x4 Matrix4x4::Inverse(const Matrix4x4& a) {
    const Minors k(a.m);
    const float det = k.Determinant();
    // Only an exact zero counts as singular; a tiny determinant goes on and yields very large
    // entries.
    if (det == 0.0f) {
        return Zero();
    }
    const float inv = 1.0f / det;
    const auto& e = a.m;
    Matrix4x4 r;
    // Each entry is a signed cofactor of the transposed position, divided by the determinant. The
    // first two result columns use the c minors and the last two the s minors. With the diagonal
    // 2, 3, 4, 5 this entry is 3 * 20 / 120 = 0.5, the reciprocal of 2.
    r.m[0][0] = (e[1][1] * k.c5 - e[1][2] * k.c4 + e[1][3] * k.c3) * inv;
    r.m[0][1] = (-e[0][1] * k.c5 + e[0][2] * k.c4 - e[0][3] * k.c3) * inv;
    r.m[0][2] = (e[3][1] * k.s5 - e[3][2] * k.s4 + e[3][3] * k.s3) * inv;
    r.m[0][3] = (-e[2][1] * k.s5 + e[2][2] * k.s4 - e[2][3] * k.s3) * inv;
    r.m[1][0] = (-e[1][0] * k.c5 + e[1][2] * k.c2 - e[1][3] * k.c1) * inv;
    r.m[1][1] = (e[0][0] * k.c5 - e[0][2] * k.c2 + e[0][3] * k.c1) * inv;
    r.m[1][2] = (-e[3][0] * k.s5 + e[3][2] * k.s2 - e[3][3] * k.s1) * inv;
    r.m[1][3] = (e[2][0] * k.s5 - e[2][2] * k.s2 + e[2][3] * k.s1) * inv;
    r.m[2][0] = (e[1][0] * k.c4 - e[1][1] * k.c2 + e[1][3] * k.c0) * inv;
    r.m[2][1] = (-e[0][0] * k.c4 + e[0][1] * k.c2 - e[0][3] * k.c0) * inv;
    r.m[2][2] = (e[3][0] * k.s4 - e[3][1] * k.s2 + e[3][3] * k.s0) * inv;
    r.m[2][3] = (-e[2][0] * k.s4 + e[2][1] * k.s2 - e[2][3] * k.s0) * inv;
    r.m[3][0] = (-e[1][0] * k.c3 + e[1][1] * k.c1 - e[1][2] * k.c0) * inv;
    r.m[3][1] = (e[0][0] * k.c3 - e[0][1] * k.c1 + e[0][2] * k.c0) * inv;
    r.m[3][2] = (-e[3][0] * k.s3 + e[3][1] * k.s1 - e[3][2] * k.s0) * inv;
    r.m[3][3] = (e[2][0] * k.s3 - e[2][1] * k.s1 + e[2][2] * k.s0) * inv;
    return r;
}

// Throws std::out_of_range outside 0..3, unlike direct access to m.
float& Matrix4x4::operator()(int row, int col) { return m[CheckIndex(row)][CheckIndex(col)]; }
float Matrix4x4::operator()(int row, int col) const { return m[CheckIndex(row)][CheckIndex(col)]; }

Vector4 Matrix4x4::GetColumn(int col) const {
    CheckIndex(col);
    // For a matrix built by TRS, column 3 holds the translation with w = 1.
    return {m[0][col], m[1][col], m[2][col], m[3][col]};
}

Vector4 Matrix4x4::GetRow(int row) const {
    CheckIndex(row);
    return {m[row][0], m[row][1], m[row][2], m[row][3]};
}

void Matrix4x4::SetColumn(int col, Vector4 v) {
    // Checked before the first write, so a bad index leaves the matrix unchanged.
    CheckIndex(col);
    m[0][col] = v.x;
    m[1][col] = v.y;
    m[2][col] = v.z;
    m[3][col] = v.w;
}

void Matrix4x4::SetRow(int row, Vector4 v) {
    CheckIndex(row);
    m[row][0] = v.x;
    m[row][1] = v.y;
    m[row][2] = v.z;
    m[row][3] = v.w;
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Exact comparison: a matrix times its inverse may differ from Identity() by rounding,
            // and a NaN element makes a matrix unequal to itself.
            if (a.m[row][col] != b.m[row][col]) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace engine

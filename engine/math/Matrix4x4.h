#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

// A 4x4 matrix acting on column vectors: M * (x, y, z, 1) transforms a point.
// m[row][col].
struct Matrix4x4 {
    float m[4][4] = {};

    static Matrix4x4 Zero() { return {}; }
    static Matrix4x4 Identity();
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    // Scale first, then rotation, then translation.
    static Matrix4x4 TRS(Vector3 translation, Quaternion rotation, Vector3 scale);
    static Matrix4x4 Transpose(const Matrix4x4& a);
    // The zero matrix when a is singular (determinant exactly 0).
    static Matrix4x4 Inverse(const Matrix4x4& a);

    float& operator()(int row, int col);
    float operator()(int row, int col) const;

    Matrix4x4 Transpose() const { return Transpose(*this); }
    Matrix4x4 Inverse() const { return Inverse(*this); }
    float Determinant() const;

    Vector4 GetColumn(int col) const;
    Vector4 GetRow(int row) const;
    void SetColumn(int col, Vector4 v);
    void SetRow(int row, Vector4 v);

    // Full projective transform of a point (divides by w).
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine transform of a point: the bottom row is ignored.
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    // Upper 3x3 only: no translation.
    Vector3 MultiplyVector(Vector3 v) const;
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& a, Vector4 v);
bool operator==(const Matrix4x4& a, const Matrix4x4& b);
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }

}  // namespace engine

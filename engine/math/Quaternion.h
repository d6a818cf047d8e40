#pragma once

#include <array>

#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"

namespace engine {

// A rotation as a unit quaternion (x, y, z vector part, w scalar part).
// Positive angles turn clockwise when looking along the axis: a positive
// rotation about +y turns +z toward +x, about +x turns +z toward -y.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // angle in degrees about axis (normalised here).
    static Quaternion AngleAxis(float angle, Vector3 axis);
    // Euler angles in degrees, applied z first, then x, then y: qy * qx * qz.
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 angles) { return Euler(angles.x, angles.y, angles.z); }
    // +z onto forward and +y toward upwards. Identity for a zero forward; when
    // forward is parallel to upwards, the shortest turn of +z onto forward.
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards = Vector3::Up());
    // The shortest rotation that turns from onto to.
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    // The conjugate: the inverse of a unit quaternion.
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Angle in degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b);
    // Unit length; a (nearly) zero quaternion gives the identity.
    static Quaternion Normalize(Quaternion q);
    // Normalised linear interpolation along the shorter arc (q and -q are the
    // same rotation); t clamped to [0, 1].
    static Quaternion Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);

    Quaternion Normalized() const { return Normalize(*this); }
    void Normalize() { *this = Normalize(*this); }

    // Degrees, each in [0, 360), such that Euler(EulerAngles()) is this rotation.
    // Normalises first, so non-unit quaternions are accepted.
    Vector3 EulerAngles() const;
    // angle in degrees, in [0, 360], and the unit axis; a rotation by (nearly)
    // nothing gives its angle about +x.
    void ToAngleAxis(float& angle, Vector3& axis) const;
};

// The 3x3 rotation matrix of a unit quaternion, r[row][column], acting on column
// vectors; the one place this formula stands, for q * v and for Matrix4x4::TRS.
std::array<std::array<float, 3>, 3> RotationMatrix(Quaternion q);

// Hamilton product: a * b applies b first, then a.
Quaternion operator*(Quaternion a, Quaternion b);
// Rotates v by q (q v q^-1); q must be unit.
Vector3 operator*(Quaternion q, Vector3 v);

}  // namespace engine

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
    KILN_HOT_INLINE static Quaternion AngleAxis(float angle, Vector3 axis);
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
    KILN_HOT_INLINE static Quaternion Normalize(Quaternion q);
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
// Inline, like the other small operations below, because the physics step
// calls them in its innermost loops.
KILN_HOT_INLINE inline std::array<std::array<float, 3>, 3> RotationMatrix(Quaternion q) {
    const float x2 = q.x * 2.0f;
    const float y2 = q.y * 2.0f;
    const float z2 = q.z * 2.0f;
    const float xx = q.x * x2;
    const float yy = q.y * y2;
    const float zz = q.z * z2;
    const float xy = q.x * y2;
    const float xz = q.x * z2;
    const float yz = q.y * z2;
    const float wx = q.w * x2;
    const float wy = q.w * y2;
    const float wz = q.w * z2;
    return {{{1.0f - (yy + zz), xy - wz, xz + wy},
             {xy + wz, 1.0f - (xx + zz), yz - wx},
             {xz - wy, yz + wx, 1.0f - (xx + yy)}}};
}

// Hamilton product: a * b applies b first, then a.
KILN_HOT_INLINE inline Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v by q (q v q^-1); q must be unit.
KILN_HOT_INLINE inline Vector3 operator*(Quaternion q, Vector3 v) {
    const auto r = RotationMatrix(q);
    return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z,
            r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
            r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
}

namespace detail {
struct SineCosine {
    float Sine;
    float Cosine;
};
// Out of line and out of link-time inlining and cloning (noipa): a sine or
// cosine of a constant angle must not be folded at compile time, which may
// round differently from the run-time library and change the results' bits.
SineCosine SinCos(float radians);
}  // namespace detail

KILN_HOT_INLINE inline Quaternion Quaternion::AngleAxis(float angle, Vector3 axis) {
    const Vector3 n = axis.Normalized();
    const detail::SineCosine half = detail::SinCos(angle * Mathf::Deg2Rad * 0.5f);
    return {n.x * half.Sine, n.y * half.Sine, n.z * half.Sine, half.Cosine};
}

KILN_HOT_INLINE inline Quaternion Quaternion::Normalize(Quaternion q) {
    const float m = Mathf::Sqrt(Dot(q, q));
    if (m < Mathf::Epsilon) {
        return Identity();
    }
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

}  // namespace engine

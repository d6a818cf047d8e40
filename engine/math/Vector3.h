/*
 * Gives three floats passed by value with the arithmetic, products and projections that the
 * quaternion code builds on. Normalized returns either a unit vector or exactly zero, and callers
 * use that zero to detect a missing direction. The projection helpers chain: ProjectOnPlane
 * subtracts what Project returns. Equality is approximate, so it suits geometric tests rather than
 * exact identity.
 */
#pragma once

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"

namespace engine {

// Declared by name only, which keeps the table's definition out of each file that includes this
// header.
class FieldTable;

// Left-handed: x right, y up, z forward.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Explicit in both directions, so a z of 0 is never added, nor a z dropped, by a silent
    // conversion.
    constexpr explicit Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}
    constexpr explicit operator Vector2() const { return {x, y}; }

    static constexpr Vector3 Zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 One() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 Up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 Down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 Left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 Right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 Forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 Back() { return {0.0f, 0.0f, -1.0f}; }

    KILN_HOT_INLINE float SqrMagnitude() const { return x * x + y * y + z * z; }
    KILN_HOT_INLINE float Magnitude() const { return Mathf::Sqrt(x * x + y * y + z * z); }
    // Vectors of magnitude 1e-5 or less normalise to zero.
    KILN_HOT_INLINE Vector3 Normalized() const {
        const float m = Magnitude();
        return m > 0.00001f ? Vector3(x / m, y / m, z / m) : Zero();
    }
    void Normalize() { *this = Normalized(); }

    float& operator[](int i);
    float operator[](int i) const;

    // The static form returns a unit copy, while the member without arguments overwrites its own
    // vector.
    static Vector3 Normalize(Vector3 v) { return v.Normalized(); }
    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The standard component formula, so Cross(Up, Forward) = Right in this frame.
    static Vector3 Cross(Vector3 a, Vector3 b) {
        // Swapping a and b flips the sign. Parallel or zero inputs give zero, up to rounding,
        // which is how LookRotation finds that it has no sideways axis.
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z).Magnitude(); }
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Min(Vector3 a, Vector3 b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static Vector3 Max(Vector3 a, Vector3 b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
    // With t = 1 the result can differ from b by rounding, because b is rebuilt from a plus the
    // difference.
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    static Vector3 ClampMagnitude(Vector3 v, float maxLength);
    // Zero when onNormal is (nearly) zero.
    static Vector3 Project(Vector3 v, Vector3 onNormal);
    static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal);
    static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal);
    // Unsigned angle in degrees, 0 when either vector is (nearly) zero.
    static float Angle(Vector3 from, Vector3 to);
    // Angle with the sign of Dot(axis, Cross(from, to)); a zero dot counts as positive.
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
};

constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
constexpr Vector3 operator*(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
constexpr Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
inline Vector3& operator+=(Vector3& a, Vector3 b) { return a = a + b; }
inline Vector3& operator-=(Vector3& a, Vector3 b) { return a = a - b; }
inline Vector3& operator*=(Vector3& a, float d) { return a = a * d; }
inline Vector3& operator/=(Vector3& a, float d) { return a = a / d; }
// Equal when the squared distance is below 1e-10.
inline bool operator==(Vector3 a, Vector3 b) { return (a - b).SqrMagnitude() < 1e-10f; }
// Approximate equality does not chain: at x = 0, 0.000008 and 0.000016 each neighbour is equal,
// yet the two ends differ. Do not use it for ordering or lookup keys.
inline bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }

// Inline: the physics step calls these in its inner loops.
inline Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    const Vector3 toTarget = target - current;
    const float sqrDistance = toTarget.SqrMagnitude();
    // Comparing squares saves the root when the step reaches the target, and returning target
    // itself avoids rounding or overshoot. The zero test stands apart because a negative step
    // skips the second test and would otherwise divide by zero.
    if (sqrDistance == 0.0f || (maxDistanceDelta >= 0.0f && sqrDistance <= maxDistanceDelta * maxDistanceDelta)) {
        return target;
    }
    const float distance = Mathf::Sqrt(sqrDistance);
    // From the origin toward (3, 4, 0) with a step of 2, the distance is 5 and the result (1.2,
    // 1.6, 0). A negative step moves away from the target.
    return current + toTarget / distance * maxDistanceDelta;
}

inline Vector3 Vector3::ClampMagnitude(Vector3 v, float maxLength) {
    const float sqrMagnitude = v.SqrMagnitude();
    // The strict comparison lets a zero vector through unchanged, so the division below never sees
    // a zero length. With maxLength 2.5, (3, 4, 0) becomes (1.5, 2, 0).
    if (sqrMagnitude > maxLength * maxLength) {
        const float magnitude = Mathf::Sqrt(sqrMagnitude);
        return v / magnitude * maxLength;
    }
    return v;
}

inline Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
    const float sqrMagnitude = Dot(onNormal, onNormal);
    if (sqrMagnitude < Mathf::Epsilon) {
        return Zero();
    }
    // Dividing by the squared length means onNormal need not be unit. Projecting (3, 4, 0) onto
    // (2, 0, 0) gives 6 / 4 = 1.5 times onNormal, so (3, 0, 0).
    return onNormal * (Dot(v, onNormal) / sqrMagnitude);
}

// A nearly zero planeNormal leaves v unchanged, since Project then returns zero.
inline Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 planeNormal) { return v - Project(v, planeNormal); }

// inNormal must be unit, as nothing here divides by its length. Its sign does not matter because
// it enters twice: (1, -1, 0) off (0, 1, 0) gives (1, 1, 0) either way.
inline Vector3 Vector3::Reflect(Vector3 inDirection, Vector3 inNormal) {
    return -2.0f * Dot(inNormal, inDirection) * inNormal + inDirection;
}

// Its fields x, y, z, so that files can set vectors (engine/fields/VectorRecords.cpp).
const FieldTable& KilnValueFieldTable(Vector3*);

}  // namespace engine

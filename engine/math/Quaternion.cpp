/*
 * Builds rotations from angles, directions and blends, and reads angles back out of them.
 * LookRotation makes an orthonormal basis and hands it to FromBasis, or falls back to
 * FromToRotation when its two directions give no sideways axis. Builders end in AngleAxis or
 * Normalize, or return the identity, while the two readers normalise a copy first, so rounding
 * drift in the stored values does not reach the trigonometry.
 */
#include "engine/math/Quaternion.h"

namespace engine {

[[gnu::noipa]] detail::SineCosine detail::SinCos(float radians) { return {Mathf::Sin(radians), Mathf::Cos(radians)}; }

Quaternion Quaternion::Euler(float x, float y, float z) {
    return AngleAxis(y, Vector3::Up()) * AngleAxis(x, Vector3::Right()) * AngleAxis(z, Vector3::Forward());
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // Abs treats q and -q as the same rotation, and Min keeps rounding from pushing the dot past
    // 1, where Acos gives NaN. A quarter turn against the identity has dot 0.7071, so Acos gives
    // 45 degrees, doubled to 90.
    const float dot = Mathf::Min(Mathf::Abs(Dot(a, b)), 1.0f);
    // Acos is steep near 1, so rounding noise would show as a small angle; turns below about 0.16
    // degrees read as 0.
    return dot > 0.999999f ? 0.0f : Mathf::Acos(dot) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    if (Dot(a, b) < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    const float s = 1.0f - t;
    return Normalize({a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t});
}

namespace {

// The quaternion of an orthonormal basis given by its columns (right, up, forward).
Quaternion FromBasis(Vector3 right, Vector3 up, Vector3 forward) {
    const float m00 = right.x, m01 = up.x, m02 = forward.x;
    const float m10 = right.y, m11 = up.y, m12 = forward.y;
    const float m20 = right.z, m21 = up.z, m22 = forward.z;
    // For a rotation the trace is 4w² - 1. Each branch takes its root from a large component, so s
    // is four times that component and the divisions stay away from zero. Half a turn about y has
    // diagonal (-1, 1, -1): the third branch gets s = 4 and q = (0, 1, 0, 0).
    const float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.0f) {
        const float s = Mathf::Sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = Mathf::Sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = Mathf::Sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = Mathf::Sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}

}  // namespace

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
    const Vector3 f = from.Normalized();
    const Vector3 t = to.Normalized();
    if (f == Vector3::Zero() || t == Vector3::Zero()) {
        return Identity();
    }
    const float dot = Vector3::Dot(f, t);
    if (dot < -0.999999f) {
        // Opposite: half a turn about any axis perpendicular to from.
        Vector3 axis = Vector3::Cross(Vector3::Right(), f);
        // A from along x makes the first cross product vanish; up is then perpendicular to it.
        if (axis.SqrMagnitude() < 0.000001f) {
            axis = Vector3::Cross(Vector3::Up(), f);
        }
        return AngleAxis(180.0f, axis);
    }
    const Vector3 c = Vector3::Cross(f, t);
    // These four values are the wanted quaternion times 2cos(half angle), which Normalize removes.
    // Right to up gives (0, 0, 1, 1), a quarter turn about z. Near opposite directions all four
    // vanish, hence the branch above.
    return Normalize({c.x, c.y, c.z, 1.0f + dot});
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
    const Vector3 f = forward.Normalized();
    if (f == Vector3::Zero()) {
        return Identity();
    }
    const Vector3 right = Vector3::Cross(upwards, f).Normalized();
    // A zero upwards ends here too, not just a parallel one.
    if (right == Vector3::Zero()) {
        return FromToRotation(Vector3::Forward(), f);
    }
    const Vector3 up = Vector3::Cross(f, right);
    return FromBasis(right, up, f);
}

namespace {

// Degrees wrapped into [0, 360); a tiny negative angle must not round up to 360.
float WrapDegrees(float radians) {
    float degrees = radians * Mathf::Rad2Deg;
    if (degrees < 0.0f) {
        degrees += 360.0f;
    }
    if (degrees >= 360.0f) {
        degrees -= 360.0f;
    }
    return degrees;
}

}  // namespace

Vector3 Quaternion::EulerAngles() const {
    const Quaternion q = Normalize(*this);
    // The rotation matrix elements that q = qy * qx * qz determines; m12 = -sin(x).
    const float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    const float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    const float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    const float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    const float m12 = 2.0f * (q.y * q.z - q.w * q.x);
    const float m20 = 2.0f * (q.x * q.z - q.w * q.y);
    const float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);

    const float cosX = Mathf::Sqrt(m10 * m10 + m11 * m11);
    const float ex = Mathf::Atan2(-m12, cosX);
    float ey;
    float ez;
    // m02 and m22 share the factor cos(x), as do m10 and m11, and it cancels in Atan2 unless it is
    // near zero.
    if (cosX > 0.00001f) {
        ey = Mathf::Atan2(m02, m22);
        ez = Mathf::Atan2(m10, m11);
    } else {
        // Looking straight up or down: y and z turn about the same axis, so all goes to y.
        ey = Mathf::Atan2(-m20, m00);
        ez = 0.0f;
    }
    return {WrapDegrees(ex), WrapDegrees(ey), WrapDegrees(ez)};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
    const Quaternion q = Normalize(*this);
    // Rounding may leave w just outside [-1, 1], which would make both Acos and the root below
    // NaN.
    const float w = Mathf::Clamp(q.w, -1.0f, 1.0f);
    angle = 2.0f * Mathf::Acos(w) * Mathf::Rad2Deg;
    const float s = Mathf::Sqrt(1.0f - w * w);
    if (s < 0.00001f) {
        axis = Vector3::Right();
        return;
    }
    axis = Vector3(q.x / s, q.y / s, q.z / s);
}

}  // namespace engine

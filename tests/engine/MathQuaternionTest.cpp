/*
 * Pins the conventions of the quaternion type: how angles in degrees, an axis with an angle, or a
 * look direction become a rotation, and how rotations combine, blend and convert back. Many checks
 * turn a known vector and compare where it lands; others compare two quaternions with the sign
 * ignored. Forward is +z, up is +y and right is +x throughout. Degenerate input, such as a zero
 * direction or a zero quaternion, must give a usable rotation.
 */
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same rotation: q and -q count as equal.
void ExpectSameRotation(Quaternion a, Quaternion b, float tolerance = 1e-5f) {
    // For unit quaternions the dot product is the cosine of half the angle between them, so 1 and
    // -1 both mean the same rotation. The cosine is flat near 1: a tolerance of 1e-5 still lets
    // about half a degree through.
    EXPECT_NEAR(Mathf::Abs(Quaternion::Dot(a, b)), 1.0f, tolerance)
        << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z
        << ", " << b.w << ")";
}

TEST(MathQuaternion, PitchYawEulerTurnsForwardAsDocumented) {
    const float angles[][2] = {{0.0f, 0.0f},   {30.0f, 0.0f},   {0.0f, 45.0f},   {-20.0f, 135.0f},
                               {60.0f, -90.0f}, {89.0f, 10.0f},  {-75.0f, 200.0f}, {15.0f, 359.0f}};
    for (const auto& a : angles) {
        const float p = a[0] * Mathf::Deg2Rad;
        const float y = a[1] * Mathf::Deg2Rad;
        // Positive pitch looks down: pitch 30 with yaw 0 gives about (0, -0.5, 0.866).
        const Vector3 expected(Mathf::Cos(p) * Mathf::Sin(y), -Mathf::Sin(p), Mathf::Cos(p) * Mathf::Cos(y));
        SCOPED_TRACE(testing::Message() << "pitch " << a[0] << " yaw " << a[1]);
        ExpectNear(Quaternion::Euler(a[0], a[1], 0.0f) * Vector3::Forward(), expected);
    }
}

TEST(MathQuaternion, EulerAppliesZThenXThenY) {
    const Quaternion qx = Quaternion::AngleAxis(30.0f, Vector3::Right());
    const Quaternion qy = Quaternion::AngleAxis(50.0f, Vector3::Up());
    const Quaternion qz = Quaternion::AngleAxis(70.0f, Vector3::Forward());
    // The rightmost factor acts first, so qz stands last although z is applied first.
    ExpectSameRotation(Quaternion::Euler(30.0f, 50.0f, 70.0f), qy * qx * qz);
    const Vector3 v(0.3f, -1.2f, 2.0f);
    ExpectNear(Quaternion::Euler(30.0f, 50.0f, 70.0f) * v, qy * (qx * (qz * v)));
    // Positive roll leans up toward -x.
    ExpectNear(Quaternion::Euler(0.0f, 0.0f, 90.0f) * Vector3::Up(), Vector3::Left());
    // Positive yaw turns forward toward +x.
    ExpectNear(Quaternion::Euler(0.0f, 90.0f, 0.0f) * Vector3::Forward(), Vector3::Right());
}

TEST(MathQuaternion, ProductAppliesRightOperandFirst) {
    const Quaternion yaw = Quaternion::AngleAxis(90.0f, Vector3::Up());
    const Quaternion pitch = Quaternion::AngleAxis(90.0f, Vector3::Right());
    // pitch first takes forward to down, and yaw leaves down alone.
    ExpectNear((yaw * pitch) * Vector3::Forward(), Vector3::Down());
    // yaw first takes forward to right, and pitch leaves right alone.
    ExpectNear((pitch * yaw) * Vector3::Forward(), Vector3::Right());
}

TEST(MathQuaternion, InverseUndoesAndIdentityKeeps) {
    const Quaternion q = Quaternion::Euler(12.0f, -140.0f, 33.0f);
    const Vector3 v(1.0f, 2.0f, -3.0f);
    ExpectNear(Quaternion::Inverse(q) * (q * v), v);
    ExpectSameRotation(q * Quaternion::Inverse(q), Quaternion::Identity());
    // Compared exactly: the identity must not bring in any rounding.
    EXPECT_EQ(Quaternion::Identity() * v, v);
    EXPECT_EQ(Quaternion().w, 1.0f);
}

TEST(MathQuaternion, EulerAnglesRoundTripInZeroTo360) {
    // At pitch 90 and -90, yaw and roll turn about the same axis, so many triples give one
    // rotation. A pitch of 120 can also be written as (60, 180, 180). For this reason the loop
    // compares rotations and not the angles themselves.
    const Vector3 angles[] = {{0.0f, 0.0f, 0.0f},     {10.0f, 20.0f, 30.0f}, {-10.0f, -20.0f, -30.0f},
                              {80.0f, 200.0f, 300.0f}, {-85.0f, 5.0f, 175.0f}, {45.0f, 359.5f, 0.5f},
                              {90.0f, 30.0f, 0.0f},    {-90.0f, 0.0f, 40.0f},   {120.0f, 0.0f, 0.0f}};
    for (const Vector3& a : angles) {
        SCOPED_TRACE(testing::Message() << a.x << ", " << a.y << ", " << a.z);
        const Quaternion q = Quaternion::Euler(a);
        const Vector3 e = q.EulerAngles();
        for (float c : {e.x, e.y, e.z}) {
            EXPECT_GE(c, 0.0f);
            // The upper end is excluded: a full turn has to come back as 0.
            EXPECT_LT(c, 360.0f);
        }
        ExpectSameRotation(Quaternion::Euler(e), q, 1e-5f);
    }
    const Vector3 e = Quaternion::Euler(10.0f, 20.0f, 30.0f).EulerAngles();
    // With pitch inside -90 to 90 the triple itself can be recovered. Negative angles return with
    // 360 added, so -10 becomes 350.
    ExpectNear(e, Vector3(10.0f, 20.0f, 30.0f), 1e-3f);
    ExpectNear(Quaternion::Euler(-10.0f, -20.0f, -30.0f).EulerAngles(), Vector3(350.0f, 340.0f, 330.0f), 1e-3f);
    // Non-unit quaternions are normalised first.
    const Quaternion q = Quaternion::Euler(10.0f, 20.0f, 30.0f);
    ExpectNear(Quaternion(q.x * 3.0f, q.y * 3.0f, q.z * 3.0f, q.w * 3.0f).EulerAngles(), e, 1e-4f);
}

TEST(MathQuaternion, AngleAxisAndBack) {
    // The axis has length 2 and must be normalised first. The quaternion stores half the angle, so
    // y and w are the sine and cosine of 45 degrees, both about 0.707.
    const Quaternion q = Quaternion::AngleAxis(90.0f, Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_NEAR(q.y, Mathf::Sin(45.0f * Mathf::Deg2Rad), 1e-6f);
    EXPECT_NEAR(q.w, Mathf::Cos(45.0f * Mathf::Deg2Rad), 1e-6f);
    float angle = 0.0f;
    Vector3 axis;
    q.ToAngleAxis(angle, axis);
    EXPECT_NEAR(angle, 90.0f, 1e-4f);
    ExpectNear(axis, Vector3::Up());
    // No turn means no axis of its own: the result is angle 0 with right as the fixed fallback.
    Quaternion::Identity().ToAngleAxis(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3::Right());
}

TEST(MathQuaternion, LookRotation) {
    const Vector3 forwards[] = {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, -1.0f}, {0.0f, -1.0f, 3.0f}};
    for (const Vector3& f : forwards) {
        const Quaternion q = Quaternion::LookRotation(f);
        ExpectNear(q * Vector3::Forward(), f.Normalized());
        const Vector3 up = q * Vector3::Up();
        EXPECT_NEAR(Vector3::Dot(up, f.Normalized()), 0.0f, 1e-6f);
        // Up is perpendicular to the look direction, so for a tilted one it can only lean toward
        // world up, not equal it.
        EXPECT_GT(up.y, 0.0f);
        // The order of the cross product matters. For f = +x, up cross f is -z, which is to the
        // right when facing +x.
        ExpectNear(q * Vector3::Right(), Vector3::Cross(Vector3::Up(), f).Normalized());
    }
    // A zero vector has no direction, and the result is expected to have the identity's w.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()).w, 1.0f);
    // Parallel to up: still points forward along f.
    ExpectNear(Quaternion::LookRotation(Vector3::Up()) * Vector3::Forward(), Vector3::Up());
    // Here, as with up, the cross product of up and the direction is zero and gives no right axis,
    // so only forward is checked.
    ExpectNear(Quaternion::LookRotation(Vector3::Down()) * Vector3::Forward(), Vector3::Down());
}

TEST(MathQuaternion, FromToAndLerpTakeTheShortPath) {
    ExpectNear(Quaternion::FromToRotation(Vector3::Forward(), Vector3::Right()) * Vector3::Forward(), Vector3::Right());
    // Opposite vectors have a zero cross product, and any perpendicular axis would serve for the
    // half turn. Only the landing point is fixed.
    ExpectNear(Quaternion::FromToRotation(Vector3::Forward(), Vector3::Back()) * Vector3::Forward(), Vector3::Back());

    const Quaternion a = Quaternion::AngleAxis(10.0f, Vector3::Up());
    const Quaternion b = Quaternion::AngleAxis(30.0f, Vector3::Up());
    // The same rotation as b, but with a negative dot product against a. A blend that did not flip
    // the sign would miss the 20 degree midpoint.
    const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
    const Quaternion mid = Quaternion::AngleAxis(20.0f, Vector3::Up());
    ExpectSameRotation(Quaternion::Lerp(a, b, 0.5f), mid);
    ExpectSameRotation(Quaternion::Lerp(a, negB, 0.5f), mid);
    // A factor above 1 is clamped, so 7 ends at b.
    ExpectSameRotation(Quaternion::Lerp(a, b, 7.0f), b);
    EXPECT_NEAR(Quaternion::Angle(a, negB), 20.0f, 1e-3f);
    // A zero quaternion has no length to divide by; w comes out as 1 and not NaN.
    EXPECT_EQ(Quaternion::Normalize(Quaternion(0.0f, 0.0f, 0.0f, 0.0f)).w, 1.0f);
}

}  // namespace
}  // namespace engine

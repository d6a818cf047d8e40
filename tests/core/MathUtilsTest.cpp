/*
 * Checks the math helpers and the smoothing filter against small tables of inputs with expected
 * results worked out by hand. The helpers are called as static functions, so their cases do not
 * depend on one another. The filter keeps value, target, smoothing time and velocity between
 * calls, so the checks in its tests build on the calls before them and must keep their order.
 * Results are compared exactly where float arithmetic allows it, and within a tolerance where
 * trigonometry or many steps add rounding.
 */
#include "core/math/FloatSmoothDampFilter.h"
#include "core/math/MathUtil.h"
#include "core/math/MathUtils.h"
#include "core/math/Vector3Utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/math/Mathf.h"

namespace kiln {
namespace {

using engine::Bounds;
using engine::Mathf;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// Compares one axis at a time, so a failure shows which component is off. The default tolerance
// covers the rounding left by sines, cosines and square roots.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(MathUtils, RoundHalvesToEvenPerComponent) {
    struct Case {
        Vector3 in;
        int digits;
        Vector3 out;
    };
    // Inputs such as 0.125 and -7.25 are exact in float and so true halves: 12.5 hundredths goes
    // to the even 12, and -72.5 tenths to -72. 0.49999997 lies just below a half and must give 0,
    // although adding 0.5 to it in float already makes 1. The expected -0.0 equals 0.0 under ==,
    // so the sign of a zero is not checked.
    const Case cases[] = {{{0.125f, -0.125f, 1.5f}, 2, {0.12f, -0.12f, 1.5f}},
                          {{2.5f, 3.5f, -2.5f}, 0, {2.0f, 4.0f, -2.0f}},
                          {{-3.5f, 0.49999997f, -0.49999997f}, 0, {-4.0f, 0.0f, -0.0f}},
                          {{1.2345f, -7.25f, 0.75f}, 1, {1.2f, -7.2f, 0.8f}},
                          {{0.7071068f, 0.0f, -0.7071068f}, 3, {0.707f, 0.0f, -0.707f}}};
    for (const Case& c : cases) {
        const Vector3 r = MathUtils::Round(c.in, c.digits);
        EXPECT_EQ(r.x, c.out.x) << c.in.x;
        EXPECT_EQ(r.y, c.out.y) << c.in.y;
        EXPECT_EQ(r.z, c.out.z) << c.in.z;
    }
}

TEST(MathUtils, SpeedConversionsAndBoundsOutsideBounds) {
    EXPECT_EQ(MathUtils::MSToKPH(10.0f), 36.0f);
    // The expected value is spelled as the same division, so the comparison can be exact even
    // though 3.6 has no exact float.
    EXPECT_EQ(MathUtils::KPHToMS(36.0f), 36.0f / 3.6f);

    // A Bounds takes a centre and a full size, so outer runs from -2 to 2 on each axis. A box of
    // size 1 centred at 1.6 ends at 2.1, and passing one face on a single axis is enough to count
    // as outside.
    const Bounds outer(Vector3::Zero(), Vector3(4.0f, 4.0f, 4.0f));
    struct Case {
        Bounds inner;
        bool outside;
    };
    const Case cases[] = {{Bounds(Vector3::Zero(), Vector3(4.0f, 4.0f, 4.0f)), false},  // equal faces are inside
                          {Bounds(Vector3(1.0f, 1.0f, 1.0f), Vector3::One()), false},
                          {Bounds(Vector3(1.6f, 0.0f, 0.0f), Vector3::One()), true},
                          {Bounds(Vector3(0.0f, -1.6f, 0.0f), Vector3::One()), true},
                          {Bounds(Vector3(0.0f, 0.0f, 1.6f), Vector3::One()), true}};
    for (const Case& c : cases) {
        EXPECT_EQ(MathUtils::BoundsOutsideBounds(outer, c.inner), c.outside);
    }
}

TEST(MathUtils, InverseInertiaTensorWorksInTheRotatedFrame) {
    const Vector3 inertia(2.0f, 4.0f, 8.0f);
    // Without a rotation each component is divided by its own inertia: 2 / 2, 4 / 4 and 8 / 8.
    ExpectNear(MathUtils::MultiplyByInverseInertiaTensor(Quaternion::Identity(), inertia, Vector3(2.0f, 4.0f, 8.0f)),
               Vector3::One());
    // Yawed by 90: world z lies along the body's -x (I = 2) and world x along its z (I = 8).
    const Quaternion yaw = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    // 6 / 2 = 3, returned along world z. Dividing by the z entry without turning into the body's
    // frame would give 0.75.
    ExpectNear(MathUtils::MultiplyByInverseInertiaTensor(yaw, inertia, Vector3(0.0f, 0.0f, 6.0f)),
               Vector3(0.0f, 0.0f, 3.0f));
    // 8 / 8 = 1, where the unrotated x entry would give 4.
    ExpectNear(MathUtils::MultiplyByInverseInertiaTensor(yaw, inertia, Vector3(8.0f, 0.0f, 0.0f)),
               Vector3(1.0f, 0.0f, 0.0f));
}

TEST(Vector3Utils, PitchYawRoundTrip) {
    const Vector3 vectors[] = {{0.0f, 0.0f, 1.0f}, {3.0f, 0.0f, 0.0f},   {1.0f, -1.0f, 1.0f},  {-2.0f, 5.0f, -0.5f},
                               {0.0f, -4.0f, 0.1f}, {0.1f, 0.2f, -30.0f}};
    for (const Vector3& v : vectors) {
        SCOPED_TRACE(testing::Message() << v.x << ", " << v.y << ", " << v.z);
        // Two angles carry no length, so only the direction survives the round trip and the input
        // is normalized for the comparison.
        ExpectNear(Vector3Utils::FromPitchYaw(Vector3Utils::ToPitchYaw(v)), v.Normalized());
    }
    const Vector2 forward = Vector3Utils::ToPitchYaw(Vector3(0.0f, -1.0f, 1.0f));
    EXPECT_NEAR(forward.x, 45.0f, 1e-4f);  // looking down is a positive pitch
    EXPECT_EQ(forward.y, 0.0f);
    EXPECT_NEAR(Vector3Utils::ToPitchYaw(Vector3(1.0f, 0.0f, 0.0f)).y, 90.0f, 1e-4f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Input too short to have a reliable direction, or holding a NaN, gives zero angles. The
    // second vector points straight up and would have a pitch of -90 if it were longer.
    for (const Vector3& tiny : {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0009f, 0.0f), Vector3(nan, 1.0f, 0.0f)}) {
        const Vector2 r = Vector3Utils::ToPitchYaw(tiny);
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 0.0f);
    }
    // The documented closed form.
    const Vector3 f = Vector3Utils::FromPitchYaw(Vector2(30.0f, 60.0f));
    const float p = 30.0f * Mathf::Deg2Rad;
    const float y = 60.0f * Mathf::Deg2Rad;
    ExpectNear(f, Vector3(Mathf::Cos(p) * Mathf::Sin(y), -Mathf::Sin(p), Mathf::Cos(p) * Mathf::Cos(y)));
}

TEST(Vector3Utils, SmallHelpers) {
    EXPECT_EQ(Vector3Utils::GetX0Z(Vector3(1.0f, 2.0f, 3.0f)), Vector3(1.0f, 0.0f, 3.0f));
    EXPECT_EQ(Vector3Utils::Divide(Vector3(2.0f, 9.0f, -4.0f), Vector3(2.0f, 3.0f, 8.0f)), Vector3(1.0f, 3.0f, -0.5f));
    // Opposite directions count as parallel, so the dot product of -1 is judged by its size and
    // not its sign.
    EXPECT_TRUE(Vector3Utils::AreParallel(Vector3::Up(), Vector3(0.0f, -1.0f, 0.0f), 0.9f));
    EXPECT_FALSE(Vector3Utils::AreParallel(Vector3::Up(), Vector3(0.0f, 0.9f, 0.1f), 0.9f));  // d = 0.9 exactly
    // The dot product is 0.05, smaller than the threshold of 0.1, and becomes 0.
    EXPECT_EQ(Vector3Utils::ThresholdDot(Vector3::Up(), Vector3(0.0f, 0.05f, 1.0f), 0.1f), 0.0f);
    // A dot product exactly as large as the threshold is kept, with its sign.
    EXPECT_EQ(Vector3Utils::ThresholdDot(Vector3::Up(), Vector3(0.0f, -0.1f, 1.0f), 0.1f), -0.1f);
}

TEST(MathUtil, WrapsModsAndCompares) {
    struct Case {
        float val, min, max, wrapped;
    };
    // Values already in the range stay as they are, the maximum included, so 360 does not become
    // 0. Others wrap by their offset from min: for 7 in 2 to 4 the offset 5 leaves 1 after whole
    // ranges of 2, giving 3. For -180.5 the offset -0.5 wraps to 359.5, giving 179.5.
    const Case cases[] = {{370.0f, 0.0f, 360.0f, 10.0f}, {360.0f, 0.0f, 360.0f, 360.0f}, {0.0f, 0.0f, 360.0f, 0.0f},
                          {-10.0f, 0.0f, 360.0f, 350.0f}, {-370.0f, 0.0f, 360.0f, 350.0f}, {7.0f, 2.0f, 4.0f, 3.0f},
                          {-180.5f, -180.0f, 180.0f, 179.5f}};
    for (const Case& c : cases) {
        EXPECT_EQ(MathUtil::ClampWrap(c.val, c.min, c.max), c.wrapped) << c.val;
    }
    // The result takes the sign of the positive divisor, unlike std::fmod, which would return -1
    // here.
    EXPECT_EQ(MathUtil::Mod(-1.0f, 360.0f), 359.0f);
    EXPECT_EQ(MathUtil::Mod(725.0f, 360.0f), 5.0f);
    EXPECT_EQ(MathUtil::Mod(-720.0f, 360.0f), 0.0f);

    EXPECT_EQ(MathUtil::CompareTo(1.0, 0.5, 0.1), 1);
    EXPECT_EQ(MathUtil::CompareTo(0.5, 1.0, 0.1), -1);
    // Values closer together than the tolerance compare as equal, whichever side they differ on.
    EXPECT_EQ(MathUtil::CompareTo(1.0, 1.05, 0.1), 0);
    EXPECT_EQ(MathUtil::CompareTo(1.0, 1.09, 0.1), 0);
    EXPECT_EQ(MathUtil::CompareTo(1.0, 1.0, 0.0), 0);
}

TEST(MathUtil, ClampUsesTheTypesOrderingAndSendsNaNToMin) {
    EXPECT_EQ(MathUtil::Clamp(5.0f, 0.0f, 2.0f), 2.0f);
    EXPECT_EQ(MathUtil::Clamp(-5.0, 0.0, 2.0), 0.0);
    EXPECT_EQ(MathUtil::Clamp(1, 0, 2), 1);
    // A clamp made of plain < and > tests would let NaN through, since both are false for it.
    EXPECT_EQ(MathUtil::Clamp(std::numeric_limits<float>::quiet_NaN(), -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(MathUtil::Clamp(std::numeric_limits<double>::quiet_NaN(), 3.0, 4.0), 3.0);
    EXPECT_EQ(MathUtil::Clamp(std::string("m"), std::string("b"), std::string("k")), "k");
}

TEST(FloatSmoothDampFilter, ConstructionAndTargets) {
    FloatSmoothDampFilter f(3.0f);
    EXPECT_EQ(f.Value, 3.0f);
    EXPECT_EQ(f.Target, 3.0f);
    EXPECT_EQ(f.SmoothTime(), 0.0f);
    EXPECT_EQ(f.Velocity(), 0.0f);

    // A target written directly while the time is 0 leaves the value where it is.
    f.Target = 10.0f;
    f.Step(0.1f);
    EXPECT_EQ(f.Value, 3.0f);

    // The third argument replaces the current velocity at once, before any step.
    f.SetTargetWithDesiredTime(5.0f, 0.5f, 2.0f);
    EXPECT_EQ(f.Target, 5.0f);
    EXPECT_EQ(f.SmoothTime(), 0.5f);
    EXPECT_EQ(f.Velocity(), 2.0f);
    f.SetTargetWithDesiredTime(6.0f, 0.25f);
    EXPECT_EQ(f.Velocity(), 2.0f);  // kept when none is given

    // |(3 - 11) / 4| from the value before the call.
    f.SetTargetWithDesiredVelocity(11.0f, -4.0f);
    EXPECT_EQ(f.SmoothTime(), 2.0f);
    EXPECT_EQ(f.Target, 11.0f);

    // Ends the motion in progress: value and target become equal, and the time and velocity left
    // by the earlier calls are cleared.
    f.SetConstant(7.0f);
    EXPECT_EQ(f.Value, 7.0f);
    EXPECT_EQ(f.Target, 7.0f);
    EXPECT_EQ(f.SmoothTime(), 0.0f);
    EXPECT_EQ(f.Velocity(), 0.0f);

    // Already at the target: time 0, and a step does nothing.
    f.SetTargetWithDesiredVelocity(7.0f, 3.0f);
    EXPECT_EQ(f.SmoothTime(), 0.0f);
    f.Step(0.1f);
    EXPECT_EQ(f.Value, 7.0f);
}

TEST(FloatSmoothDampFilter, StepFollowsTheCriticallyDampedFormula) {
    FloatSmoothDampFilter f(0.0f);
    f.SetTargetWithDesiredTime(10.0f, 0.5f);
    const float dt = 0.1f;
    // By hand: omega = 4, x = 0.4, e = 1 / (1 + x + 0.48x^2 + 0.235x^3).
    const float omega = 2.0f / 0.5f;
    const float x = omega * dt;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    // The gap from target to value. Subtracting it from the starting value of 0 gives the target
    // of 10 again, while the 0.0f in temp and in the velocity is the starting velocity.
    const float c = 0.0f - 10.0f;
    const float temp = (0.0f + omega * c) * dt;
    const float expectedValue = (0.0f - c) + (c + temp) * e;
    const float expectedVelocity = (0.0f - omega * temp) * e;
    f.Step(dt);
    // Exact equality ties Step to this order of operations. Regrouping the terms can change the
    // last bit and fail here.
    EXPECT_EQ(f.Value, expectedValue);
    EXPECT_EQ(f.Velocity(), expectedVelocity);
    EXPECT_GT(f.Value, 0.0f);
    EXPECT_LT(f.Value, 10.0f);

    float previous = f.Value;
    for (int i = 0; i < 200; ++i) {
        f.Step(dt);
        // From rest the value may only approach the target: no step may go back or pass 10.
        ASSERT_GE(f.Value, previous);
        ASSERT_LE(f.Value, 10.0f);
        previous = f.Value;
    }
    EXPECT_NEAR(f.Value, 10.0f, 1e-5f);
}

TEST(FloatSmoothDampFilter, OvershootSnapsToTargetFromEitherSide) {
    // A large initial velocity carries past the target within one step.
    FloatSmoothDampFilter up(0.0f);
    // By the formula above, omega is 2 and temp is (100 - 2) * 0.1 = 9.8, so the unclamped value
    // would be about 1 + 8.8 * 0.82 = 8.2. Being past the target, it becomes 1 and the velocity is
    // dropped.
    up.SetTargetWithDesiredTime(1.0f, 1.0f, 100.0f);
    up.Step(0.1f);
    EXPECT_EQ(up.Value, 1.0f);
    EXPECT_EQ(up.Velocity(), 0.0f);

    FloatSmoothDampFilter down(5.0f);
    down.SetTargetWithDesiredTime(4.0f, 1.0f, -100.0f);
    down.Step(0.1f);
    EXPECT_EQ(down.Value, 4.0f);
    EXPECT_EQ(down.Velocity(), 0.0f);

    // The smoothing time has a floor of 1e-4 s.
    FloatSmoothDampFilter tiny(0.0f);
    // With the floor, omega * dt is 20000 * 0.00001 = 0.2 and the step covers part of the way.
    // With 1e-9 used as given, it would be 20000 and the value would land on 1 in a single step.
    tiny.SetTargetWithDesiredTime(1.0f, 1e-9f);
    tiny.Step(1e-5f);
    EXPECT_GT(tiny.Value, 0.0f);
    EXPECT_LT(tiny.Value, 1.0f);
}

}  // namespace
}  // namespace kiln

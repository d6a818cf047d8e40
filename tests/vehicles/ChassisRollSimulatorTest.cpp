/*
 * Checks how a chassis body tilts under impulses and comes back to rest. Impulses set a spin, and
 * each fixed step turns that spin into a rotation of the body's transform, subject to spring,
 * damping and a per-axis limit. The tests kick the simulator, step it by hand, then read the spin
 * from it and the tilt from the transform. A last test runs it with no transform at all.
 */
#include "vehicles/ChassisRollSimulator.h"

#include <gtest/gtest.h>

#include "engine/log/LogCapture.h"
#include "engine/loop/Time.h"
#include "tests/engine/SceneTestSupport.h"

namespace kiln {
namespace {

using engine::GameObject;
using engine::Keyframe;
using engine::Quaternion;
using engine::Vector3;

class ChassisRollSimulatorTest : public engine::test::SceneTest {
protected:
    ChassisRollSimulatorTest() {
        engine::Time::SetFixedDeltaTime(1.0f / 120.0f);
        body = GameObject::Create("Body");
        roll.ChassisTransform = body->transform();
        roll.MaxRotation = {30.0f, 30.0f, 30.0f};
        SetImpulseScale(1.0f);
    }

    // Two equal keys make the curve flat, so an impulse of any size up to 1e6 gets the same scale.
    void SetImpulseScale(float scale) { roll.ImpulseScaleCurve.SetKeys({Keyframe(0.0f, scale), Keyframe(1e6f, scale)}); }

    // An impulse down at +x: a spin of `rate` rad per step about -z, negative rate about +z.
    void KickAboutZ(float rate) {
        // The scale carries the size of the rate and the impulse's direction carries its sign,
        // since a curve value of -rate would mix the two.
        SetImpulseScale(rate < 0.0f ? -rate : rate);
        roll.ApplyImpulse({0.0f, rate < 0.0f ? 1.0f : -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    }

    float TiltDegrees() const {
        float angle = 0.0f;
        Vector3 axis;
        body->transform()->localRotation().ToAngleAxis(angle, axis);
        // The angle can come back as the long way round: 350 degrees is a tilt of 10.
        return angle > 180.0f ? 360.0f - angle : angle;
    }

    GameObject* body = nullptr;
    ChassisRollSimulator roll;
};

TEST_F(ChassisRollSimulatorTest, ImpulseTorqueIsDividedByTheInertiaInLocalAxes) {
    body->transform()->SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));  // local x is world -z
    roll.InertiaTensor = {2.0f, 1.0f, 4.0f};
    SetImpulseScale(8.0f);
    // World torque cross(+x, -y) = -z, which is local +x: divided by 2.
    roll.ApplyImpulse({0.0f, -3.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    // 8 / 2 = 4 about local +x, which is world -z again. The impulse's size of 3 does not enter
    // the result, and using the z inertia would give 2.
    const Vector3 w = roll.AngularVelocity();
    EXPECT_NEAR(w.x, 0.0f, 1e-5f);
    EXPECT_NEAR(w.y, 0.0f, 1e-5f);
    EXPECT_NEAR(w.z, -4.0f, 1e-5f);
}

TEST_F(ChassisRollSimulatorTest, ATiltSwingsBackTowardRest) {
    roll.SpringStiffness = 20.0f;
    KickAboutZ(0.05f);
    float peak = 0.0f;
    // At 0.05 rad, about 2.9 degrees, a step, eight steps reach at most 23 degrees, so the 30
    // degree limit plays no part in the turn back.
    for (int i = 0; i < 8; ++i) {
        roll.PostTransformUpdateFixedUpdate();
        peak = std::max(peak, TiltDegrees());
    }
    ASSERT_GT(peak, 10.0f);
    for (int i = 0; i < 4; ++i) roll.PostTransformUpdateFixedUpdate();
    EXPECT_LT(TiltDegrees(), peak);
    // The spring has turned the spin around.
    EXPECT_GT(roll.AngularVelocity().z, 0.0f);
}

TEST_F(ChassisRollSimulatorTest, FullDampingRemovesAllSpinEveryStep) {
    roll.SpringDamping = 1.0f;
    KickAboutZ(0.1f);
    roll.PostTransformUpdateFixedUpdate();
    EXPECT_EQ(roll.AngularVelocity(), Vector3::Zero());
    // The spin is damped before it turns the body; otherwise the step would leave a tilt of 0.1
    // rad, about 5.7 degrees.
    EXPECT_NEAR(TiltDegrees(), 0.0f, 1e-4f);
}

TEST_F(ChassisRollSimulatorTest, TiltBeyondTheLimitIsCutBothWays) {
    struct Case {
        float rate;
        float expectedZ;  // signed degrees
    };
    for (const Case& c : {Case{0.2f, -5.0f}, Case{-0.2f, 5.0f}}) {
        // Clears the first case's tilt and spin so that the second also starts from rest.
        roll.Reset();
        roll.MaxRotation = {30.0f, 30.0f, 5.0f};
        KickAboutZ(c.rate);
        // 0.2 rad is about 11.5 degrees, well past the 5 allowed about z.
        roll.PostTransformUpdateFixedUpdate();
        Vector3 euler = body->transform()->localEulerAngles();
        // Euler angles may be reported from 0 to 360, so 355 is read as -5.
        const float z = euler.z > 180.0f ? euler.z - 360.0f : euler.z;
        EXPECT_NEAR(z, c.expectedZ, 1e-3f) << c.rate;
        EXPECT_NEAR(euler.x, 0.0f, 1e-3f);
    }
}

TEST_F(ChassisRollSimulatorTest, ResetReturnsToRest) {
    KickAboutZ(0.1f);
    roll.PostTransformUpdateFixedUpdate();
    roll.Reset();
    EXPECT_EQ(roll.AngularVelocity(), Vector3::Zero());
    // A dot product of exactly 1 also rules out the negated quaternion, which stands for the same
    // rotation.
    EXPECT_EQ(Quaternion::Dot(roll.Rotation(), Quaternion::Identity()), 1.0f);
}

TEST(ChassisRollSimulatorMissingTransform, WarnsOnImpulseAndStepsNothing) {
    engine::LogCapture capture;
    ChassisRollSimulator roll;
    roll.ApplyImpulse({0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    roll.ApplyImpulse({0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    roll.PostTransformUpdateFixedUpdate();
    EXPECT_EQ(roll.AngularVelocity(), Vector3::Zero());
    int warnings = 0;
    for (const engine::LogLine& line : capture.Lines()) {
        if (line.Type == engine::LogType::Warning && line.Message == "ChassisRollSimulator missing ChassisTransform.") {
            ++warnings;
        }
    }
    // One warning for each impulse, not just for the first, and none from the step.
    EXPECT_EQ(warnings, 2);
}

}  // namespace
}  // namespace kiln

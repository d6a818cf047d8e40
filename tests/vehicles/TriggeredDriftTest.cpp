/*
 * Covers how a drift starts, latches a direction, is kept alive and ends, and the steering torque
 * it adds. The tests give the controller a speed and slip angle directly and run the drift update
 * by itself, so time passes as a count of updates, about 120 to the second. State carries over
 * between updates, so a drift is built up step by step before its end is checked.
 */
#include <gtest/gtest.h>

#include "tests/vehicles/CarFixture.h"

namespace kiln {
namespace {

using engine::Keyframe;

class TriggeredDriftTest : public test::CarFixture {
protected:
    // One drift state update at the given motion and inputs.
    void Step(float speedKPH, float slipDegrees, float steering, float brake) {
        Move(speedKPH, slipDegrees);
        controller->SteeringAngle = steering;
        controller->BrakePosition = brake;
        controller->UpdateDriftState();
    }
};

TEST_F(TriggeredDriftTest, StartNeedsTheMinimumSpeedAForwardGearAndTheBrake) {
    struct Case {
        float speedKPH;
        int gear;
        float brake;
        bool drifting;
    };
    // The speed limit is inclusive at 20 km/h, and a brake of 0.01 is enough. Gear 0 refuses the
    // drift even at full brake.
    for (const Case& c : {Case{19.0f, 1, 0.5f, false}, Case{20.0f, 1, 0.5f, true}, Case{50.0f, 1, 0.0f, false},
                          Case{50.0f, 0, 1.0f, false}, Case{50.0f, 2, 0.01f, true}}) {
        controller->ClearInputs();
        controller->PowerTrain.SetCurrentGear(c.gear);
        Step(c.speedKPH, 0.0f, 0.0f, c.brake);
        EXPECT_EQ(controller->Drifting(), c.drifting) << c.speedKPH << " km/h, gear " << c.gear << ", brake " << c.brake;
    }
}

TEST_F(TriggeredDriftTest, HeldBrakeRefillsTheWindowAndTheDirectionFollowsTheSteering) {
    controller->PowerTrain.SetCurrentGear(1);
    for (int i = 0; i < 400; ++i) {
        // Steps 0 to 49 steer right, 50 to 99 left, and so on. The direction is checked from the
        // first step of a block, so it must flip within the same update.
        const float steering = (i / 50) % 2 == 0 ? 0.5f : -0.5f;
        Step(60.0f, 0.0f, steering, 1.0f);
        ASSERT_TRUE(controller->Drifting()) << i;
        ASSERT_EQ(controller->DriftDirection(), steering > 0.0f ? 1 : -1) << i;
    }
    // Only the speed rule (or a wall) ends it.
    Step(19.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_FALSE(controller->Drifting());
}

TEST_F(TriggeredDriftTest, NoDirectionLatchedEndsTheDriftWhenTheStartWindowRunsOut) {
    controller->PowerTrain.SetCurrentGear(2);
    Step(60.0f, 0.0f, 0.0f, 1.0f);
    int steps = 1;
    while (controller->Drifting() && steps < 200) {
        Step(60.0f, 0.0f, 0.1f, 0.0f);  // at most 0.1: no latch
        ++steps;
    }
    EXPECT_EQ(controller->DriftDirection(), 0);
    // One second of steps, give or take the last one's rounding.
    EXPECT_GE(steps, 120);
    EXPECT_LE(steps, 121);
}

TEST_F(TriggeredDriftTest, DriftAngleTurningAgainstTheLatchedDirectionEndsIt) {
    controller->PowerTrain.SetCurrentGear(2);
    Step(60.0f, 20.0f, 0.5f, 1.0f);
    ASSERT_GT(controller->DriftAngle(), 0.0f);
    // 200 unbraked steps outlast the start window of about 120, so by now the angle and steering
    // hold the drift, not the brake.
    for (int i = 0; i < 200; ++i) Step(60.0f, 20.0f, 0.5f, 0.0f);
    ASSERT_TRUE(controller->Drifting());
    ASSERT_EQ(controller->DriftDirection(), 1);

    // Rotated past straight: at once.
    Step(60.0f, -5.0f, 0.5f, 0.0f);
    EXPECT_LT(controller->DriftAngle(), 0.0f);
    // The steering still points right, so the changed sign of the angle ends the drift by itself,
    // without a grace time.
    EXPECT_FALSE(controller->Drifting());
    EXPECT_EQ(controller->DriftDirection(), 0);
}

TEST_F(TriggeredDriftTest, HoldingARealDriftAngleKeepsItWithoutSteering) {
    controller->PowerTrain.SetCurrentGear(2);
    Step(60.0f, 20.0f, 0.5f, 1.0f);
    for (int i = 0; i < 30; ++i) Step(60.0f, 20.0f, 0.5f, 0.0f);  // latch right
    for (int i = 0; i < 300; ++i) Step(60.0f, 20.0f, 0.0f, 0.0f);
    EXPECT_TRUE(controller->Drifting());
    // Below the end angle and not steering into it: the grace time runs out.
    int steps = 0;
    while (controller->Drifting() && steps < 200) {
        Step(60.0f, 5.0f, 0.0f, 0.0f);
        ++steps;
    }
    EXPECT_GE(steps, 60);
    EXPECT_LE(steps, 62);
}

TEST_F(TriggeredDriftTest, WallContactEndsTheDrift) {
    controller->PowerTrain.SetCurrentGear(2);
    Step(60.0f, 20.0f, 0.5f, 1.0f);
    ASSERT_TRUE(controller->Drifting());
    // No manifold is passed: the contact's type is enough to end the drift.
    controller->OnCollisionStart(CollisionInfo(PhysicsObjectTypes::Wall, 1.0f, nullptr, nullptr));
    EXPECT_FALSE(controller->Drifting());
    EXPECT_EQ(controller->TimeSinceWallCollision(), 0.0f);
}

TEST_F(TriggeredDriftTest, SteeringTorqueReadsTheCurveAtZeroAndIsHalvedWhenCounterSteering) {
    controller->AdditionalSteeringTorqueCurve.SetKeys({Keyframe(0.0f, 2.0f), Keyframe(90.0f, 2.0f + 90.0f)});
    const float atAngle = controller->AdditionalSteeringTorqueCurve.Evaluate(20.0f);
    struct Case {
        float steering;
        int gear;
        float torquePerMass;
    };
    // Steering into the drift scales the curve's value at 20 degrees. Counter-steering takes the
    // value at zero and halves it: full opposite lock in gear 2 gives -1 * 2 * 0.5 = -1 per unit
    // of mass, so -1000 in all. Gear 0 flips both signs.
    for (const Case& c : {Case{1.0f, 2, atAngle}, Case{0.5f, 2, 0.5f * atAngle}, Case{-1.0f, 2, -1.0f * 2.0f * 0.5f},
                          Case{1.0f, 0, -atAngle}, Case{-1.0f, 0, 1.0f * 2.0f * 0.5f}}) {
        controller->PowerTrain.SetCurrentGear(c.gear);
        Move(60.0f, 20.0f);
        // The brake is not used in this test; the true passed here puts the car into the drift
        // that the forces need.
        controller->MoveTo(engine::Vector3::Zero(), engine::Quaternion::Identity(), controller->Speed(), true,
                           std::nullopt, std::nullopt);
        controller->SteeringAngle = c.steering;
        controller->ApplyDriftForces();
        const auto torque = controller->Telemetry("Drift Steering Torque");
        ASSERT_TRUE(torque.has_value());
        EXPECT_NEAR(*torque, c.torquePerMass * 1000.0f, 0.5f) << c.steering << " gear " << c.gear;
    }
}

TEST_F(TriggeredDriftTest, NoForcesAndZeroAngleWhenNotDrifting) {
    Move(60.0f, 20.0f);
    ASSERT_GT(controller->DriftAngle(), 0.0f);
    // This call itself clears the angle that Move left behind, so a reading taken before it
    // differs from one taken after.
    controller->ApplyDriftForces();
    EXPECT_EQ(controller->DriftAngle(), 0.0f);
    EXPECT_EQ(controller->DriftSteeringDeceleration(), 0.0f);
    EXPECT_EQ(controller->Telemetry("Drifting"), 0.0f);
}

}  // namespace
}  // namespace kiln

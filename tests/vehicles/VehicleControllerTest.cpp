/*
 * Runs the vehicle controller on a faked ground and checks what it does to the rigid body and what
 * it reports: wheels, track frame, downforce, steering, wall penalties, ghost motion, air control
 * and speed. A fixed step has two halves with the physics simulation between them; many tests run
 * just the first half to see what the controller sets by itself. The ground is changed before
 * Snap, because snapping is what reads the wheels against it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/Physics.h"
#include "physics/CollisionManifold.h"
#include "tests/support/AllocationCounter.h"
#include "tests/vehicles/CarFixture.h"

namespace kiln {
namespace {

using engine::Keyframe;
using engine::Quaternion;
using engine::Vector3;
using test::ExpectNear;

class VehicleControllerTest : public test::CarFixture {
protected:
    // Puts the car at the origin at rest. The last argument is the reset flag; it is false here,
    // so the restoring of the power train is not asked for.
    void Snap() {
        controller->SnapTo(Vector3::Zero(), Quaternion::Identity(), 0.0f, std::nullopt, std::nullopt, std::nullopt,
                           false);
    }

    // The order matters: the first half acts on the body, the simulation moves it, and the second
    // half takes up the result.
    void PhysicsStep() {
        controller->PreTransformUpdateFixedUpdate();
        engine::Physics::Simulate(kDt);
        controller->PostTransformUpdateFixedUpdate();
    }

    // Two equal keys keep a speed-dependent curve out of the arithmetic, so that expected values
    // can be worked out by hand.
    static engine::AnimationCurve Constant(float value) {
        return engine::AnimationCurve({Keyframe(0.0f, value), Keyframe(1000.0f, value)});
    }
};

TEST_F(VehicleControllerTest, CreationListsTheWheelsAxleByAxleAndSwitchesTheirSideFrictionOff) {
    ASSERT_EQ(controller->WheelCount(), 4);
    EXPECT_EQ(controller->WheelControllers()[0].Get(), controller->_axles[0].LeftWheel.Get());
    // Left comes before right within an axle, so a wheel's index is axle * 2, plus 1 for the right
    // side: 1 * 2 + 1 = 3.
    EXPECT_EQ(controller->WheelControllers()[3].Get(), controller->_axles[1].RightWheel.Get());
    for (const auto& wheel : controller->WheelControllers()) EXPECT_FALSE(wheel->LateralFrictionForcesEnabled);
    EXPECT_FLOAT_EQ(controller->WheelRadius(), 0.4f);
}

TEST_F(VehicleControllerTest, PrimarySurfaceIsTheMostCommonWithTheLowerValueWinningATie) {
    test::FakeSurface grass(SurfaceTypes::Grass);
    test::FakeSurface sand(SurfaceTypes::Sand);
    test::FakeSurface dirt(SurfaceTypes::Dirt);
    struct Case {
        ICollisionShape* left;
        ICollisionShape* right;
        SurfaceTypes expected;
    };
    // Left and right wheels split two against two, so the first two cases are ties. The winner is
    // on the right in both, which rules out that the first wheel listed decides.
    for (const Case& c : {Case{&sand, &grass, SurfaceTypes::Grass}, Case{&dirt, &sand, SurfaceTypes::Sand},
                          Case{&dirt, &dirt, SurfaceTypes::Dirt}}) {
        // The function refers to this pass's case, so the wheels must be read within the same
        // pass; Snap does that.
        ground.ShapeAt = [&](Vector3 origin) { return origin.x < 0.0f ? c.left : c.right; };
        Snap();
        EXPECT_EQ(controller->PrimarySurfaceType(), c.expected);
    }
}

TEST_F(VehicleControllerTest, AirborneCarLosesItsTrackFrameButKeepsTheTrackVelocity) {
    Move(50.0f);
    // This is a copy, so the comparison after take-off is with the value from the ground.
    const auto trackVelocity = controller->TrackVelocity();
    ASSERT_TRUE(controller->TrackNormal().has_value());

    ground.Distance = 5.0f;
    // At a distance of 5 the wheels find no ground. They are updated first because the refresh
    // derives the grounded state from them.
    controller->UpdateWheels();
    controller->RefreshCachedState();
    EXPECT_FALSE(controller->IsGrounded());
    EXPECT_FALSE(controller->TrackNormal().has_value());
    EXPECT_FALSE(controller->TrackRight().has_value());
    EXPECT_FALSE(controller->TrackForward().has_value());
    EXPECT_EQ(controller->DriftAngle(), 0.0f);
    ASSERT_TRUE(controller->TrackVelocity().has_value());
    EXPECT_EQ(*controller->TrackVelocity(), *trackVelocity);
    EXPECT_EQ(controller->PrimarySurfaceType(), SurfaceTypes::Asphalt);
}

TEST_F(VehicleControllerTest, DownforceOnlyWithEveryWheelOnTheGround) {
    controller->DownforceCurve = Constant(1.0f);
    struct Case {
        bool oneWheelOff;
        bool applied;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        // Forward is +z and left is -x, so just the front left wheel misses the ground.
        ground.MissAt = [&](Vector3 origin) { return c.oneWheelOff && origin.x < 0.0f && origin.z > 0.0f; };
        Snap();
        body->SetVelocity({0.0f, 1.0f, 20.0f});  // at rest the cap is exactly 0
        controller->PreTransformUpdateFixedUpdate();
        const auto downforce = controller->Telemetry("Downforce");
        ASSERT_TRUE(downforce.has_value());
        // The telemetry value is present in both cases; without downforce it reads 0 instead of
        // being absent.
        EXPECT_EQ(*downforce > 0.0f, c.applied);
    }
}

TEST_F(VehicleControllerTest, SteeringYawTargetIsNegatedRollingBackwards) {
    controller->MaxSteeringYawSpeed = 2.0f;
    controller->SteeringYawSpeedForSpeedCurve = Constant(1.0f);
    controller->DoVelocityDamping = false;
    controller->PowerTrain.SpeedCurve = engine::AnimationCurve();  // no push
    struct Case {
        float speedMPS;
        float yaw;
    };
    // The target is steering * curve * maximum, 0.5 * 1 * 2 = 1 rad/s. A backward roll of 0.01 m/s
    // is already enough to flip its sign.
    for (const Case& c : {Case{5.0f, 1.0f}, Case{-0.01f, -1.0f}}) {
        Snap();
        body->SetVelocity({0.0f, 0.0f, c.speedMPS});
        controller->SteeringAngle = 0.5f;
        controller->PreTransformUpdateFixedUpdate();
        EXPECT_NEAR(body->angularVelocity().y, c.yaw, 1e-5f) << c.speedMPS;
    }
}

// The glancing speed (m/s) is compared with the penalty (km/h) as a plain number; the smaller
// of the two is removed as km/h.
TEST_F(VehicleControllerTest, WallPenaltyComparesTheGlancingSpeedWithThePenaltyAsANumber) {
    controller->WallCollisionPenaltyLookupKPH = Constant(36.0f);
    struct Case {
        const char* name;
        Vector3 normal;
        Vector3 expected;
    };
    // The cosine between this normal and the direction of travel is -0.707. Taking normal *
    // cosine, (0.5, 0, 0.5), from the velocity leaves (-0.5, 0, 19.5), a glancing speed of about
    // 19.51.
    const Vector3 diagonal = Vector3(-1.0f, 0.0f, -1.0f).Normalized();
    const float c45 = Vector3::Dot(diagonal, Vector3::Forward());
    const Vector3 u45 = Vector3(0.0f, 0.0f, 20.0f) - diagonal * c45;
    // The penalty is scaled by 1 - |cosine|. Head on that is 0 and no speed is lost; along a side
    // wall it is 1 and 20 km/h, about 5.56 m/s, goes. At 45 degrees it is 0.293, so 0.293 * 19.51
    // / 3.6, about 1.59 m/s, is removed along the glancing direction.
    for (const Case& c :
         {Case{"head on", Vector3::Back(), {0.0f, 0.0f, 20.0f}},
          // min(20, 36) = 20, taken as 20 km/h.
          Case{"side wall", Vector3::Left(), {0.0f, 0.0f, 20.0f - 20.0f / 3.6f}},
          Case{"45 degrees", diagonal,
               Vector3(0.0f, 0.0f, 20.0f) -
                   u45.Normalized() * ((1.0f - std::fabs(c45)) * std::min(u45.Magnitude(), 36.0f) / 3.6f)}}) {
        // Set again for each case, because the collision before it may have taken speed away.
        body->SetVelocity({0.0f, 0.0f, 20.0f});
        CollisionManifold manifold(32);
        manifold.AddContact(Contact{Vector3::Zero(), c.normal, -0.01f});
        controller->OnCollisionStart(CollisionInfo(PhysicsObjectTypes::Wall, 1.0f, &manifold, nullptr));
        ExpectNear(body->velocity(), c.expected, 1e-4f);
        EXPECT_EQ(controller->TimeSinceWallCollision(), 0.0f) << c.name;
    }
}

TEST_F(VehicleControllerTest, TrackOffsetIsZeroWithoutASpline) {
    engine::GameObject* projectorObject = engine::GameObject::Create("Projector");
    auto* projector = projectorObject->AddComponent<engine::SplineProjector>();
    projectorObject->transform()->SetPosition({3.0f, 0.0f, 0.0f});
    // Covers both a missing projector and one that has no spline. The cast gives both entries the
    // same pointer type, without which the list could not be looped over.
    for (engine::SplineProjector* p : {static_cast<engine::SplineProjector*>(nullptr), projector}) {
        controller->Spline = p;
        controller->OnRaceLoaded(nullptr);
        controller->PreTransformUpdateFixedUpdate();
        EXPECT_EQ(controller->NormalizedTrackOffset(), 0.0f);
        EXPECT_EQ(controller->TrackOffset(), Vector3::Zero());
    }
    // The projector's object stays where it was put and is not moved to the car.
    ExpectNear(projectorObject->transform()->position(), {3.0f, 0.0f, 0.0f});
}

TEST_F(VehicleControllerTest, GhostCarsTakeNoBoostAndFollowTheirPose) {
    controller->_simulationMode = VehicleController::SimulationModes::Ghost;
    EXPECT_FALSE(controller->StartBoost(50.0f, 1.0f));
    for (const auto& boost : controller->Boosts().Boosts) EXPECT_FALSE(boost.Active());

    controller->PreTransformUpdateFixedUpdate();
    EXPECT_TRUE(body->isKinematic());
    // The new pose arrives between the two halves of the step. The second half turns the distance
    // into a velocity: 0.25 m in 1/120 s is 30 m/s. The reported speed is the one passed in here.
    controller->MoveTo({0.0f, 0.0f, 0.25f}, Quaternion::Identity(), 30.0f, std::nullopt, std::nullopt, std::nullopt);
    controller->PostTransformUpdateFixedUpdate();
    ExpectNear(body->velocity(), {0.0f, 0.0f, 0.25f / kDt}, 1e-3f);
    EXPECT_EQ(controller->Speed(), 30.0f);
}

TEST_F(VehicleControllerTest, SnapToWithResetRestoresThePowerTrainAndClearsMotion) {
    controller->PowerTrain.SetCurrentGear(3);
    body->SetVelocity({1.0f, 2.0f, 30.0f});
    controller->OnColliding(CollisionInfo(PhysicsObjectTypes::Wall, 1.0f, nullptr, nullptr));
    ASSERT_EQ(controller->TimeSinceWallCollision(), 0.0f);

    controller->SnapTo({5.0f, 0.0f, 0.0f}, Quaternion::Identity(), 0.0f, false, false, false, true);
    EXPECT_EQ(controller->PowerTrain.CurrentGear(), 1);
    EXPECT_EQ(controller->PowerTrain.RPM(), controller->PowerTrain.MinRPM);
    // Infinity stands for no wall contact so far, so comparisons with a time limit need no special
    // case.
    EXPECT_EQ(controller->TimeSinceWallCollision(), engine::Mathf::Infinity);
    EXPECT_EQ(body->velocity(), Vector3::Zero());
    EXPECT_TRUE(controller->IsGrounded());
    // The wheel sits 0.8 to the left of the car, so 5 - 0.8 = 4.2: the snap moves the wheels at
    // once, without a physics step.
    ExpectNear(controller->WheelControllers()[0]->wheel.worldPosition, {4.2f, -0.15f, 1.3f});
}

TEST_F(VehicleControllerTest, AirControlHoldsThenFadesTheSpinAndAContactDisablesIt) {
    controller->AirControlDuration = 0.5f;
    ground.Distance = 5.0f;
    Snap();
    body->SetAngularVelocity({1.0f, 0.0f, 0.0f});
    controller->BrakePosition = 1.0f;
    controller->PreTransformUpdateFixedUpdate();
    EXPECT_EQ(controller->AirControlState(), VehicleController::AirControlStates::Active);
    EXPECT_NEAR(body->angularVelocity().x, (0.5f - kDt) / 0.5f, 1e-5f);

    // Brake released: it keeps fading from the remembered spin.
    controller->BrakePosition = 0.0f;
    controller->PreTransformUpdateFixedUpdate();
    // The fade is linear in time and scales the spin remembered at the start: 0.9833 after one
    // step, 0.9667 after two. Scaling the current spin again would give 0.9669, which the
    // tolerance rejects.
    EXPECT_NEAR(body->angularVelocity().x, (0.5f - 2.0f * kDt) / 0.5f, 1e-5f);

    controller->OnCollisionStart(CollisionInfo(PhysicsObjectTypes::Ground, 1.0f, nullptr, nullptr));
    EXPECT_EQ(controller->AirControlState(), VehicleController::AirControlStates::Disabled);
    // Pressing the brake again in the air must not restart the control once a contact has disabled
    // it; here it takes a snap onto the ground and a step to return to Idle.
    controller->BrakePosition = 1.0f;
    controller->PreTransformUpdateFixedUpdate();
    EXPECT_EQ(controller->AirControlState(), VehicleController::AirControlStates::Disabled);

    ground.Distance = 0.55f;
    Snap();
    controller->PreTransformUpdateFixedUpdate();
    EXPECT_EQ(controller->AirControlState(), VehicleController::AirControlStates::Idle);
}

TEST_F(VehicleControllerTest, AirControlRunsOutToZeroSpinAndDisabled) {
    controller->AirControlDuration = 0.05f;
    ground.Distance = 5.0f;
    Snap();
    body->SetAngularVelocity({1.0f, 0.0f, 0.0f});
    controller->BrakePosition = 1.0f;
    // 0.05 s is six steps of 1/120 s; the seventh covers what rounding may leave over.
    for (int i = 0; i < 7; ++i) controller->PreTransformUpdateFixedUpdate();
    EXPECT_EQ(controller->AirControlState(), VehicleController::AirControlStates::Disabled);
    EXPECT_EQ(body->angularVelocity(), Vector3::Zero());
}

TEST_F(VehicleControllerTest, FullThrottleOnAPlaneFollowsTheSpeedCurve) {
    // Linear from rest, so that the push starts at once; the plane near the springs' rest length.
    controller->PowerTrain.SpeedCurve.SetKeys({Keyframe(0.0f, 0.0f, 20.0f, 20.0f), Keyframe(10.0f, 200.0f, 20.0f, 20.0f)});
    // Near-critical damping, so that the pitch bounce does not starve the push.
    for (const auto& wheel : controller->WheelControllers()) {
        wheel->damper.dampingCurve.SetKeys({Keyframe(0.0f, 0.0f, 10.0f, 10.0f), Keyframe(10.0f, 100.0f, 10.0f, 10.0f)});
    }
    ground.PlaneY = -0.64f;
    Snap();
    controller->ThrottlePosition = 1.0f;
    float top = 0.0f;
    for (int i = 0; i < 600; ++i) {
        PhysicsStep();
        // The highest speed is kept from every step, since an overshoot along the way would not
        // show in the final speed.
        top = std::max(top, controller->Speed());
    }
    // 600 steps are 5 s, and the curve rises by 20 km/h per second, so about 100 km/h or 27.8 m/s
    // is expected, within 5 percent.
    const float expected = SpeedUnit::KPHtoMPS(controller->PowerTrain.SpeedCurve.Evaluate(5.0f));
    EXPECT_NEAR(controller->Speed(), expected, expected * 0.05f);
    EXPECT_LE(top, SpeedUnit::KPHtoMPS(200.0f));
    EXPECT_TRUE(controller->IsGrounded());
    EXPECT_NEAR(controller->transform().forward().z, 1.0f, 1e-3f);
}

}  // namespace
}  // namespace kiln

namespace kiln {
namespace {

TEST_F(VehicleControllerTest, AStepAllocatesNothingOnceRunning) {
    ground.PlaneY = -0.64f;
    Snap();
    controller->ThrottlePosition = 1.0f;
    controller->BrakePosition = 0.5f;
    controller->SteeringAngle = 0.3f;
    for (int i = 0; i < 3; ++i) PhysicsStep();  // every telemetry key seen once
    test::AllocationCounter counter;
    // The simulation is left out of this loop so that the count covers the controller's own two
    // halves. Throttle, brake and steering are all set, so that their paths run too.
    for (int i = 0; i < 20; ++i) {
        controller->PreTransformUpdateFixedUpdate();
        controller->PostTransformUpdateFixedUpdate();
    }
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
}  // namespace kiln

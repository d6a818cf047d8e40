/*
 * Checks a wheel controller by placing wheels under a car body, feeding them made-up ground hits
 * and comparing the resulting spring, hit, force and pose values with numbers worked out by hand.
 * The fixture owns one ground object that answers the probes of the wheels it binds, so a test
 * sets the hit distance or normal there, updates the wheel and then reads its public fields. Some
 * tests call the combined wheel update; others sync, probe and pose the wheel as separate steps,
 * in that order. The last two tests compare two wheels bit for bit, to show that a shorter route
 * through the updates ends in exactly the same state.
 */
#include "vehicles/WheelController.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/loop/Time.h"
#include "engine/physics/Physics.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"

namespace kiln {
namespace {

using engine::GameObject;
using engine::Rigidbody;
using engine::Vector3;
using test::ExpectNear;
using test::FakeGround;

// Eight times this step is 8/120, about 0.0667, the share of the remaining travel that the easing
// tests expect per update.
constexpr float kDt = 1.0f / 120.0f;

class WheelControllerTest : public engine::test::SceneTest {
protected:
    // The body is added before a wheel exists because a wheel looks up its parent rigidbody while
    // it is being added. The round mass of 1000 keeps the expected velocity in the force test easy
    // to work out.
    WheelControllerTest() {
        engine::Time::SetFixedDeltaTime(kDt);
        car = GameObject::Create("Car");
        body = car->AddComponent<Rigidbody>();
        body->SetMass(1000.0f);
    }

    // Makes a wheel under the car and binds it to the shared ground. The parent and local position
    // are set before the component is added, since the wheel picks its side during that call: a
    // local x of -0.8 gives left, 0.8 gives right.
    WheelController* MakeWheel(Vector3 localPosition, float rimOffset = 0.0f) {
        GameObject* object = GameObject::Create("Wheel");
        object->transform()->SetParent(car->transform());
        object->transform()->SetLocalPosition(localPosition);
        // Built by hand instead of through the templated AddComponent, so that rimOffset is
        // already in place when the wheel sets itself up.
        auto wheel = std::make_unique<WheelController>();
        wheel->wheel.rimOffset = rimOffset;
        auto* added = static_cast<WheelController*>(object->AddComponent(std::move(wheel)));
        // Bound only after the component is added, because creation leaves the callback empty and
        // a test below relies on that.
        added->RaycastCallback = ground.Callback();
        return added;
    }

    GameObject* car = nullptr;
    Rigidbody* body = nullptr;
    // Shared by the wheels of a test: Distance and Normal steer the next hit, while the Last
    // fields hold what the latest probe asked for, whichever wheel sent it.
    FakeGround ground;
};

// The left wheel is added directly and not through MakeWheel, which would bind a probe and hide
// the empty callback that creation leaves. The values are read before any update, so they are the
// work of creation alone. The starting length of 0.15 is half of the 0.3 of travel used in the
// tests below.
TEST_F(WheelControllerTest, CreationFindsTheBodyResolvesTheSideAndClearsTheProbe) {
    GameObject* object = GameObject::Create("Wheel");
    object->transform()->SetParent(car->transform());
    object->transform()->SetLocalPosition({-0.8f, 0.0f, 1.2f});
    auto* left = object->AddComponent<WheelController>();
    WheelController* right = MakeWheel({0.8f, 0.0f, 1.2f});

    EXPECT_EQ(left->parent.Get(), car);
    EXPECT_EQ(left->parentRigidbody.Get(), body);
    EXPECT_EQ(left->vehicleSide, WheelController::Side::Left);
    EXPECT_EQ(right->vehicleSide, WheelController::Side::Right);
    EXPECT_FALSE(static_cast<bool>(left->RaycastCallback));
    EXPECT_FLOAT_EQ(left->spring.length, 0.15f);
    EXPECT_EQ(left->spring.forceCurve.length(), 2u);
    EXPECT_EQ(left->damper.dampingCurve[1].time, 100.0f);
    ASSERT_TRUE(left->wheel.rim);
    EXPECT_EQ(left->wheel.rim->name(), "RimCollider");
    EXPECT_EQ(left->wheel.rim->layer(), WheelController::kIgnoreRaycastLayer);

    // Unbound: never grounded.
    left->UpdateWheel();
    EXPECT_FALSE(left->isGrounded());
}

// One row of the suspension table. The reach of 0.7 is 0.3 of spring travel plus a tyre radius of
// 0.4, so the expected length is the distance less 0.4, held at 0 or above: 0.55 gives 0.15, and
// 0.3 would give -0.1 but is expected as 0.
struct SuspensionCase {
    const char* name;
    float distance;  // of the hit along the probe (reach 0.7)
    bool grounded;
    float length;
    bool bottomedOut;
    float springForce;
};

class SuspensionTable : public WheelControllerTest, public ::testing::WithParamInterface<SuspensionCase> {};

TEST_P(SuspensionTable, LengthFlagsAndForceFollowTheHit) {
    const SuspensionCase& c = GetParam();
    WheelController* wheel = MakeWheel({0.8f, 0.0f, 1.2f});
    ground.Distance = c.distance;
    // The first update moves the spring from its starting length of 0.15 to the length the hit
    // asks for, which gives it a velocity. The second finds the same hit, so the length no longer
    // changes and the force can be compared with the curve alone.
    wheel->UpdateWheel();
    wheel->UpdateWheel();  // settled: spring velocity 0

    EXPECT_FLOAT_EQ(ground.LastLength, 0.7f);
    EXPECT_EQ(wheel->isGrounded(), c.grounded);
    EXPECT_NEAR(wheel->spring.length, c.length, 1e-5f);
    EXPECT_EQ(wheel->spring.bottomedOut, c.bottomedOut);
    EXPECT_NEAR(wheel->spring.force, c.springForce, 1.0f);
    EXPECT_NEAR(wheel->wheelHit.force, c.grounded ? wheel->wheel.tireLoad : 0.0f, 1e-3f);
    if (c.grounded) {
        // This is the length before clamping. In the bottomed-out row it is 0.3 - 0.4 = -0.1,
        // while spring.length stays at 0.
        EXPECT_NEAR(wheel->CalculateSuspensionLength(), c.distance - 0.4f, 1e-5f);
    }
}

// The forces run from 0 at full length to 22000 at length 0, with 11000 halfway. In the first row
// the spring is compressed by only 0.001 of 0.3; a straight line would already give about 73
// there, so the tolerance of 1 also requires a curve that starts out flat.
INSTANTIATE_TEST_SUITE_P(
    Wheels, SuspensionTable,
    ::testing::Values(
        // Just inside the reach: overlap near 0, force near maxForce x curve(0) = 0.
        SuspensionCase{"EdgeOfReach", 0.699f, true, 0.299f, false, 0.0f},
        SuspensionCase{"HalfCompressed", 0.55f, true, 0.15f, false, 11000.0f},
        // Closer than a tyre radius: clamped to 0, the raw length stays negative.
        SuspensionCase{"BottomedOut", 0.3f, true, 0.0f, true, 22000.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WheelControllerTest, MissEasesTheSpringOpenByEightDtPerStep) {
    WheelController* wheel = MakeWheel({0.8f, 0.0f, 1.2f});
    // Beyond the reach of 0.7, so the probe finds nothing.
    ground.Distance = 0.9f;
    wheel->UpdateWheel();
    // Each step closes 8 x dt of the gap that is left, not of the full travel. From 0.15 the first
    // step gives 0.15 + 0.15 x 0.0667 = 0.16, and the second 0.16 + 0.14 x 0.0667, about 0.1693.
    const float first = 0.15f + (0.3f - 0.15f) * 8.0f * kDt;
    EXPECT_NEAR(wheel->spring.length, first, 1e-6f);
    wheel->UpdateWheel();
    EXPECT_NEAR(wheel->spring.length, first + (0.3f - first) * 8.0f * kDt, 1e-6f);
}

TEST_F(WheelControllerTest, SteepGroundRelaxesTheSpringButStaysGrounded) {
    WheelController* wheel = MakeWheel({0.8f, 0.0f, 1.2f});
    ground.Distance = 0.5f;
    wheel->UpdateWheel();
    // Fixes the value the next update starts from; without it the easing sum below would have no
    // known start.
    ASSERT_NEAR(wheel->spring.length, 0.1f, 1e-5f);

    // After normalising, the upward part is 0.1 / sqrt(1.01), about 0.0995, just under the limit.
    // The distance is left at 0.5, so the hit itself is still within reach and only its slope has
    // changed. The spring then eases open as on a miss, from 0.1 to about 0.1133.
    ground.Normal = Vector3(1.0f, 0.1f, 0.0f).Normalized();  // dot with up < 0.1
    wheel->UpdateWheel();
    EXPECT_TRUE(wheel->isGrounded());
    EXPECT_NEAR(wheel->spring.length, 0.1f + (0.3f - 0.1f) * 8.0f * kDt, 1e-6f);
}

// The inside direction points towards the car's middle and the probe moves against it, so an
// offset of 0.1 takes the origin from -0.8 to -0.9 on the left and from 0.8 to 0.9 on the right.
TEST_F(WheelControllerTest, RimOffsetMovesTheProbeOutwardOnEachSide) {
    WheelController* left = MakeWheel({-0.8f, 0.0f, 1.2f}, 0.1f);
    WheelController* right = MakeWheel({0.8f, 0.0f, 1.2f}, 0.1f);

    // The two wheels share one ground, so the left probe's origin has to be checked before the
    // right wheel's update overwrites it.
    left->UpdateWheel();
    ExpectNear(left->wheel.inside, Vector3::Right());
    ExpectNear(ground.LastOrigin, {-0.9f, 0.0f, 1.2f});
    ExpectNear(ground.LastDirection, Vector3::Down());

    right->UpdateWheel();
    ExpectNear(right->wheel.inside, Vector3::Left());
    ExpectNear(ground.LastOrigin, {0.9f, 0.0f, 1.2f});
}

// The wheel centre lies one tyre radius above the hit point: -0.55 + 0.4 = -0.15. The overlap is
// the reach less the distance, 0.7 - 0.55 = 0.15. Both ground directions are expected to turn with
// the 30 degrees of steering.
TEST_F(WheelControllerTest, HitGivesGroundFrameAndWheelCenter) {
    WheelController* wheel = MakeWheel({0.8f, 0.0f, 1.2f});
    wheel->SetSteerAngle(30.0f);
    ground.Distance = 0.55f;
    wheel->UpdateWheel();

    ExpectNear(wheel->wheelHit.point, {0.8f, -0.55f, 1.2f});
    ExpectNear(wheel->wheelHit.wheelCenter, {0.8f, -0.15f, 1.2f});
    ExpectNear(wheel->wheelHit.forwardDir, engine::Quaternion::AngleAxis(30.0f, Vector3::Up()) * Vector3::Forward());
    ExpectNear(wheel->wheelHit.sidewaysDir, engine::Quaternion::AngleAxis(30.0f, Vector3::Up()) * Vector3::Right());
    EXPECT_NEAR(wheel->wheelHit.overlapDistance, 0.15f, 1e-5f);
}

TEST_F(WheelControllerTest, SuspensionForceIsQueuedAtTheBlendedPointForTheNextStep) {
    // Placed at the car's origin, so the upward force acts in line with the body's own position
    // instead of out at a corner.
    WheelController* wheel = MakeWheel({0.0f, 0.0f, 0.0f});
    ground.Distance = 0.55f;
    wheel->UpdateWheel();
    wheel->UpdateWheel();
    const float load = wheel->wheelHit.force;
    ASSERT_GT(load, 0.0f);

    wheel->UpdateForces();
    ExpectNear(wheel->totalForce, Vector3::Up() * load);
    // The force acts three quarters of the way from the spring's target point to the contact
    // point.
    ExpectNear(wheel->forcePoint, (3.0f * wheel->wheelHit.point + wheel->spring.targetPoint) / 4.0f);

    // UpdateForces only queues the force; the body gains speed when physics is stepped. The
    // expected speed is load / mass x dt with no gravity term, so a load of 11000 would give 11 /
    // 120, about 0.092.
    engine::Physics::Simulate(kDt);
    EXPECT_NEAR(body->velocity().y, load / 1000.0f * kDt, 1e-5f);
}

TEST_F(WheelControllerTest, VisualOnlyUpdatePosesTheVisualWheel) {
    WheelController* wheel = MakeWheel({0.8f, 0.0f, 1.2f});
    GameObject* visual = GameObject::Create("Visual");
    wheel->SetVisual(visual);
    ground.Distance = 0.6f;

    // The order matters: the sync sets the frame the probe is cast from, the probe finds the hit,
    // and the visual update turns that hit into a length and a pose. The length is 0.6 - 0.4 = 0.2
    // at once, without easing, and the visual hangs that far below the mount.
    wheel->SyncToTransform();
    wheel->HitUpdate();
    wheel->VisualOnlyUpdate();
    EXPECT_NEAR(wheel->spring.length, 0.2f, 1e-5f);
    ExpectNear(visual->transform()->position(), {0.8f, -0.2f, 1.2f});
}

// A visual-only update that leaves the pose to the wheel update after it must
// end, once that has run, in the bits of one that posed the wheel itself.
TEST_F(WheelControllerTest, VisualOnlyUpdateBeforeAWheelUpdateEndsAsOneThatPoses) {
    // Both wheels sit at the same place with the same settings, so the flag passed to
    // VisualOnlyUpdate is the one thing that sets them apart. Each gets its own visual objects, so
    // that their poses can be compared.
    WheelController* posing = MakeWheel({0.8f, 0.0f, 1.2f});
    WheelController* leaving = MakeWheel({0.8f, 0.0f, 1.2f});
    for (WheelController* wheel : {posing, leaving}) {
        wheel->SetVisual(GameObject::Create("Visual"));
        GameObject* still = GameObject::Create("NonRotating");
        wheel->SetNonRotating(still);
    }
    // A forward speed gives the rolling state something to follow. Physics is not stepped in this
    // test; the loop moves the car by hand.
    body->SetVelocity({0.0f, 0.0f, 12.0f});
    // Position, heading, ground distance and steering all change at each step, so a pose left over
    // from the step before would show. At step 3 the car is turned by 9 degrees, the wheel steered
    // by 15 and the ground 0.61 away.
    for (int step = 0; step < 4; ++step) {
        car->transform()->SetPosition({0.0f, 0.01f * static_cast<float>(step), 0.1f * static_cast<float>(step)});
        car->transform()->SetRotation(engine::Quaternion::AngleAxis(3.0f * static_cast<float>(step), Vector3::Up()));
        ground.Distance = 0.55f + 0.02f * static_cast<float>(step);
        for (WheelController* wheel : {posing, leaving}) {
            wheel->SetSteerAngle(5.0f * static_cast<float>(step));
            wheel->SyncToTransform();
            wheel->HitUpdate();
            wheel->VisualOnlyUpdate(wheel == leaving);
            wheel->UpdateWheel();
        }
        // Compares bytes, so even a last-digit rounding difference or a zero of the other sign
        // fails.
        auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
        SCOPED_TRACE(step);
        EXPECT_TRUE(same(posing->wheel.worldRotation, leaving->wheel.worldRotation));
        EXPECT_TRUE(same(posing->wheel.velocity, leaving->wheel.velocity));
        EXPECT_TRUE(same(posing->wheel.rotationAngle, leaving->wheel.rotationAngle));
        EXPECT_TRUE(same(posing->wheel.camberAngle, leaving->wheel.camberAngle));
        EXPECT_TRUE(same(posing->spring.length, leaving->spring.length));
        // Member function pointers let the same checks run over the visual and the non-rotating
        // object of both wheels.
        for (auto pick : {&WheelController::Visual, &WheelController::NonRotating}) {
            const engine::Transform* a = (posing->*pick)()->transform();
            const engine::Transform* b = (leaving->*pick)()->transform();
            EXPECT_TRUE(same(a->position(), b->position()));
            EXPECT_TRUE(same(a->rotation(), b->rotation()));
        }
    }
}

// A wheel synced and probed again and again takes some of its frame from the
// last time; after each change it must agree bit for bit with a wheel that
// works it out for the first time.
TEST_F(WheelControllerTest, RepeatedSyncsAndProbesFollowEveryChange) {
    // This wheel lives through the whole test and carries whatever it keeps between calls; a fresh
    // wheel for every change serves as the reference.
    WheelController* wheel = MakeWheel({0.8f, 0.0f, 1.2f});
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes capture these by reference and they are applied again on every pass, so the
    // changes add up: the car is first turned with a steer of 30 and a camber of 4 still in force.
    float steer = 0.0f;
    float camber = 0.0f;
    // The order is part of the test. Repeating the first state covers a sync where nothing
    // changed, and later entries change either an angle or the car's rotation while the other
    // stays. Minus zero compares equal to zero but has different bits, so a check by value alone
    // could miss it.
    const std::vector<Change> changes = {
        {"first", [] {}},
        {"same again", [] {}},
        {"steered", [&] { steer = 30.0f; }},
        {"cambered", [&] { camber = 4.0f; }},
        {"car turned", [&] { car->transform()->SetRotation(engine::Quaternion::AngleAxis(90.0f, Vector3::Up())); }},
        // The same angles under new rotations: their turns' sines are kept.
        {"car turned again", [&] { car->transform()->SetRotation(engine::Quaternion::Euler(5.0f, 45.0f, 0.0f)); }},
        {"car rolled", [&] { car->transform()->SetRotation(engine::Quaternion::Euler(0.0f, 45.0f, 20.0f)); }},
        {"steered under the same rotation", [&] { steer = -12.5f; }},
        {"camber of minus zero", [&] { camber = -0.0f; }},
        {"ground tilted", [&] { ground.Normal = Vector3(0.1f, 1.0f, 0.0f).Normalized(); }},
        {"steered back", [&] { steer = 0.0f; }},
        {"car turned with the wheel straight", [&] { car->transform()->SetRotation(engine::Quaternion::Euler(0.0f, -30.0f, 0.0f)); }},
        {"and again", [&] { car->transform()->SetRotation(engine::Quaternion::Euler(3.0f, -31.0f, 0.0f)); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        WheelController* fresh = MakeWheel({0.8f, 0.0f, 1.2f});
        for (WheelController* w : {wheel, fresh}) {
            // The same local pose under the car (a wheel made under a turned
            // car would keep its world rotation instead).
            w->transform()->SetLocalRotation(engine::Quaternion::Identity());
            w->SetSteerAngle(steer);
            // Written straight into the field, with no setter to announce it, so the wheel has to
            // pick up the new value when it next syncs or probes.
            w->wheel.camberAngle = camber;
            w->SyncToTransform();
            w->HitUpdate();
        }
        // Vector3's == is approximate: compare the bits.
        const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
        EXPECT_TRUE(same(wheel->wheel.up, fresh->wheel.up));
        EXPECT_TRUE(same(wheel->wheel.forward, fresh->wheel.forward));
        EXPECT_TRUE(same(wheel->wheel.right, fresh->wheel.right));
        EXPECT_TRUE(same(wheel->wheel.inside, fresh->wheel.inside));
        EXPECT_TRUE(same(wheel->totalRotation, fresh->totalRotation));
        EXPECT_TRUE(same(wheel->steerQuaternion, fresh->steerQuaternion));
        EXPECT_TRUE(same(wheel->camberQuaternion, fresh->camberQuaternion));
        EXPECT_TRUE(same(wheel->wheelHit.forwardDir, fresh->wheelHit.forwardDir));
        EXPECT_TRUE(same(wheel->wheelHit.sidewaysDir, fresh->wheelHit.sidewaysDir));
    }
}

}  // namespace
}  // namespace kiln

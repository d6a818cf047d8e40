/*
 * Drives box cars at a cone prop in a small physics simulation and checks what a hit does to both.
 * The fixture registers one prop with a trigger box, and each test that needs traffic adds cars
 * through AddCar and steps the simulation until the car's Wall count shows a hit. From then on the
 * prop goes from Idle to Active, flies and fades, and ends Deactivated unless a race reset brings
 * it back first. The tests share one simulation per fixture, so cases run in a loop must reset the
 * race and remove their car before the next one.
 */
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/rendering/MeshRenderer.h"
#include "physics/PhysicsSimulation.h"
#include "physics/SimplePhysicsProp.h"
#include "tests/physics/BoxChassisTestCar.h"
#include "tests/physics/CollisionFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kiln {
namespace {

using engine::Vector3;
using testing::BoxChassisTestCar;

// One step is 1/120 s. At 100 km/h, or 27.78 m/s, a car covers about 0.23 m per step, so it cannot
// jump over the 1 m trigger box between two steps.
constexpr float FixedStep = 0.008333333f;

// A cone at z = 10 with a 1 m trigger box, and cars flying at it along +z
// with no gravity (so only the hit changes their speed).
class SimplePhysicsPropTest : public ::testing::Test {
protected:
    // The order matters: the object is placed before its initial position is synced, because the
    // reset test expects the prop back at z = 10. The trigger and the renderer list are filled in
    // before Initialise receives the prop.
    void SetUp() override {
        engine::Time::SetFixedDeltaTime(FixedStep);
        engine::GameObject* object = engine::GameObject::Create("Cone");
        object->transform()->SetPosition(Vector3(0.0f, 0.5f, 10.0f));
        mProp = object->AddComponent<SimplePhysicsProp>();
        mProp->_trigger = testing::MakeBox(Vector3(0.0f, 0.5f, 10.0f), Vector3(1.0f, 1.0f, 1.0f), true);
        auto* renderer = object->AddComponent<engine::MeshRenderer>();
        renderer->materials().emplace_back("mat_cone");
        renderer->materials()[0].SetColor("_Color", engine::Color(1.0f, 0.5f, 0.0f, 1.0f));
        mProp->_meshRenderers = {renderer};
        mProp->SyncInitialPositionToTransform();
        const std::vector<CollisionShape*> shapes = {mProp->_trigger};
        const std::vector<SimplePhysicsProp*> props = {mProp};
        mSimulation.Initialise(shapes, {}, PhysicsSimulation::CollisionSystems::VennorCollision, props, 2);
    }

    // The caller owns the car, while the simulation is handed a raw pointer to it. The car starts
    // at z = 0 and at the prop's own height of 0.5, so a test that wants another start must move
    // it afterwards.
    std::unique_ptr<BoxChassisTestCar> AddCar(float x, float kph, const char* name = "Car") {
        auto car = std::make_unique<BoxChassisTestCar>(Vector3(x, 0.5f, 0.0f), engine::Quaternion::Identity(), name);
        car->Rigidbody().SetUseGravity(false);
        // Speeds are given in km/h and bodies move in m/s: 100 / 3.6 = 27.78.
        car->Rigidbody().SetVelocity(Vector3(0.0f, 0.0f, kph / 3.6f));
        mSimulation.AddVehicle(car.get());
        return car;
    }

    // Steps until the car is told of a hit; the step count, or -1.
    int StepUntilHit(BoxChassisTestCar& car, int limit = 120) {
        // The default limit is one second of driving. A car at 30 km/h covers 8.33 m in that time,
        // and its front has to reach the near face of the box at z = 9.5. Callers assert a result
        // above 0, so a miss ends the test there.
        for (int i = 1; i <= limit; ++i) {
            mSimulation.Step();
            if (car.Counts(PhysicsObjectTypes::Wall).Start > 0) {
                return i;
            }
        }
        return -1;
    }

    // SetUp gives the material an alpha of 1, so this reads how far the fade has come.
    float Alpha() const { return mProp->_meshRenderers[0]->materials()[0].GetColor("_Color").a; }

    // Declared first, so the engine is built before the simulation and destroyed after it.
    engine::Engine mEngine;
    SimplePhysicsProp* mProp = nullptr;
    PhysicsSimulation mSimulation;
};

TEST_F(SimplePhysicsPropTest, HitLandsTheStepAfterOverlapAndThePropMovesThen) {
    auto car = AddCar(0.0f, 100.0f);
    int firstOverlap = -1;
    // The loop condition is tested before a step, so the step that brings the hit still runs the
    // body and reaches the second branch. If overlap is first seen in step n, the hit must come in
    // step n + 1.
    for (int i = 1; i <= 120 && car->Counts(PhysicsObjectTypes::Wall).Start == 0; ++i) {
        mSimulation.Step();
        if (firstOverlap < 0 && mSimulation.GetVehicleEntry(0).CollisionTracker().OverlappingTriggers.Count > 0) {
            firstOverlap = i;
            // A hit in the same step as the first overlap would already have made the prop Active
            // and would fail here.
            EXPECT_EQ(mProp->State(), SimplePhysicsProp::States::Idle);
        } else if (car->Counts(PhysicsObjectTypes::Wall).Start > 0) {
            EXPECT_EQ(i, firstOverlap + 1);
        }
    }
    ASSERT_EQ(car->Counts(PhysicsObjectTypes::Wall).Start, 1);
    EXPECT_EQ(mProp->State(), SimplePhysicsProp::States::Active);
    // The prop has left its place within the hit's own step, without waiting for another one.
    EXPECT_GT(mProp->transform()->position().z, 10.0f);
    // The car's speed towards the prop, read after the penalty, with one contact on its hull.
    EXPECT_NEAR(car->Counts(PhysicsObjectTypes::Wall).StartSpeed, 60.0f / 3.6f, 0.01f);
    EXPECT_EQ(car->Counts(PhysicsObjectTypes::Wall).LastContactCount, 1);
    EXPECT_FALSE(car->Counts(PhysicsObjectTypes::Wall).LastHadSolverInfo);
}

TEST_F(SimplePhysicsPropTest, HitTakesUpToFortyKph) {
    struct Case {
        float kph;
        float expectedKph;
    };
    // The second case shows the floor: 30 - 40 would be -10 km/h, but the car stops at 0 and is
    // not thrown back.
    const Case cases[] = {{100.0f, 60.0f}, {30.0f, 0.0f}};
    for (const Case& c : cases) {
        // Brings the prop back to Idle, since the previous case left it flying.
        mSimulation.OnRaceReset();
        auto car = AddCar(0.0f, c.kph);
        ASSERT_GT(StepUntilHit(*car), 0) << c.kph;
        EXPECT_NEAR(car->Rigidbody().velocity().z * 3.6f, c.expectedKph, 0.01f) << c.kph;
        // The car is destroyed at the end of this pass, so the simulation has to let go of its
        // pointer first.
        mSimulation.RemoveVehicle(car.get());
    }
}

TEST_F(SimplePhysicsPropTest, FliesAboutSixtyStepsFadingQuadratically) {
    auto car = AddCar(0.0f, 100.0f);
    ASSERT_GT(StepUntilHit(*car), 0);
    // The hit's step already flew once.
    for (int i = 1; i < 30; ++i) {
        mSimulation.Step();
    }
    // After 30 of about 60 steps half the flight is left, and 0.5 squared is 0.25. A linear fade
    // would read 0.5.
    EXPECT_NEAR(Alpha(), 0.25f, 0.01f);
    int steps = 30;
    // The bound of 200 keeps a prop that fails to deactivate from hanging the test.
    while (mProp->State() == SimplePhysicsProp::States::Active && steps < 200) {
        mSimulation.Step();
        ++steps;
    }
    // Sixty steps of 0.008333333 s add up to about half a second. Rounding in that sum may call
    // for one step more, so both 60 and 61 pass.
    EXPECT_GE(steps, 60);
    EXPECT_LE(steps, 61);
    EXPECT_EQ(mProp->State(), SimplePhysicsProp::States::Deactivated);
    EXPECT_FALSE(mProp->gameObject()->activeSelf());
    EXPECT_EQ(Alpha(), 0.0f);
    EXPECT_TRUE(mSimulation.GetSimplePhysicsPropManager().ActiveProps().empty());
}

// With an offset (a, h, b) and an impulse along (a, 0, b), the cross product is (h·b, 0, -h·a). It
// vanishes for h = 0, and its y part is zero for any h.
TEST_F(SimplePhysicsPropTest, SpinComesOnlyFromAHeightDifference) {
    // The impulse runs along the horizontal direction to the car and the lever
    // arm is the car's offset, so only the offset's height gives a torque, and
    // that torque is horizontal: a prop hit 1 m to the side at its own height
    // does not spin; a car whose root is lower tips it over.
    struct Case {
        const char* name;
        float x;
        float y;
        bool spins;
    };
    const Case cases[] = {{"head-on", 0.0f, 0.5f, false}, {"1 m aside", 1.0f, 0.5f, false}, {"lower", 1.0f, 0.0f, true}};
    for (const Case& c : cases) {
        mSimulation.OnRaceReset();
        auto car = AddCar(c.x, 100.0f);
        // Done after AddCar, which puts the car at height 0.5.
        car->transform().SetPosition(Vector3(c.x, c.y, 0.0f));
        ASSERT_GT(StepUntilHit(*car), 0) << c.name;
        const Vector3 spin = mProp->BodyState().AngularVelocity;
        EXPECT_NEAR(spin.y, 0.0f, 1e-5f) << c.name;
        EXPECT_EQ(spin.Magnitude() > 0.1f, c.spins) << c.name;
        EXPECT_GT(mProp->BodyState().Velocity.z, 0.0f) << c.name;
        mSimulation.RemoveVehicle(car.get());
    }
}

TEST_F(SimplePhysicsPropTest, OnlyTheFirstCarHitsAndResetRestoresEverything) {
    auto first = AddCar(0.0f, 100.0f, "First");
    auto second = AddCar(0.0f, 50.0f, "Second");
    // Starts the second car 5 m behind the first in the same lane.
    second->transform().SetPosition(Vector3(0.0f, 0.5f, -5.0f));
    ASSERT_GT(StepUntilHit(*first), 0);
    const Vector3 velocity = mProp->BodyState().Velocity;
    // Forty steps stay within the flight of about sixty, so the prop is still moving when its
    // velocity is compared.
    for (int i = 0; i < 40; ++i) {
        mSimulation.Step();
    }
    EXPECT_EQ(second->Counts(PhysicsObjectTypes::Wall).Start, 0);
    EXPECT_NEAR(second->Rigidbody().velocity().z, 50.0f / 3.6f, 1e-4f);
    EXPECT_EQ(mProp->BodyState().Velocity.z, velocity.z);

    // The reset arrives in mid-flight, with the alpha partly faded. It has to end the flight and
    // empty the active list as well as restore the pose and colour.
    mSimulation.OnRaceReset();
    EXPECT_EQ(mProp->State(), SimplePhysicsProp::States::Idle);
    EXPECT_TRUE(mProp->gameObject()->activeSelf());
    EXPECT_EQ(mProp->transform()->position(), Vector3(0.0f, 0.5f, 10.0f));
    EXPECT_EQ(Alpha(), 1.0f);
    EXPECT_EQ(mSimulation.TimeToSimulate(), 0.0f);
    EXPECT_TRUE(mSimulation.GetSimplePhysicsPropManager().ActiveProps().empty());
}

TEST_F(SimplePhysicsPropTest, UnregisteredOrNonBoxTriggersAreIgnored) {
    BoxChassisTestCar car(Vector3::Zero());
    SimplePhysicsPropManager& manager = mSimulation.GetSimplePhysicsPropManager();
    BoxShape* other = testing::MakeBox(Vector3(50.0f, 0.0f, 0.0f), Vector3::One(), true);
    // These calls go straight to the manager, with a car that was not added to the simulation. The
    // first box is a valid trigger, but it was not among the props given to Initialise; the last
    // shape is a mesh.
    manager.OnTriggerStart(car, other);
    manager.OnTriggerStart(car, nullptr);
    manager.OnTriggerStart(car, testing::MakeFlatSquare(1.0f, 0.0f));
    EXPECT_EQ(car.Counts(PhysicsObjectTypes::Wall).Start, 0);
    EXPECT_TRUE(manager.IsSimplePhysicsProp(mProp->Trigger()));
    EXPECT_FALSE(manager.IsSimplePhysicsProp(other));
}

}  // namespace
}  // namespace kiln

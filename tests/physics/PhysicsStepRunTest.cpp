/*
 * Runs one scene with all kinds of step work for a long time and checks two properties of the
 * whole: steps do not allocate once warmed up, and equal runs end in equal bits. The scene drives
 * itself from an event raised inside each step, so a test only has to call Step or FrameUpdate.
 * What it does depends on its own step counter and the state of the bodies alone, which is what
 * makes two runs comparable.
 */
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/rendering/MeshRenderer.h"
#include "physics/MagneticField.h"
#include "physics/MagneticFieldBaker.h"
#include "physics/PhysicsSimulation.h"
#include "physics/SimplePhysicsProp.h"
#include "tests/physics/BoxChassisTestCar.h"
#include "tests/physics/CollisionFixtures.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kiln {
namespace {

using engine::Vector3;
using testing::BoxChassisTestCar;

// A small scene with every kind of step work: a road, a wall, triggers, a
// magnetic field over part of the road, props, a driven car and a ghost. The
// car is pushed forward and steered in a slow weave, and put back at the
// start now and then so it keeps meeting the props and the wall.
class SmallScene {
public:
    SmallScene() {
        engine::Time::SetFixedDeltaTime(0.008333333f);
        std::vector<CollisionShape*> shapes = {testing::MakeFlatSquare(60.0f, 0.0f)};
        shapes.push_back(testing::MakeBox(Vector3(0.0f, 1.5f, 45.0f), Vector3(30.0f, 3.0f, 1.0f), false));
        // Six thin trigger gates across the road, at z = 0, 5 and so on to 25, so the car keeps
        // entering and leaving them on its way to the wall.
        for (int i = 0; i < 6; ++i) {
            shapes.push_back(testing::MakeBox(Vector3(0.0f, 1.0f, 5.0f * static_cast<float>(i)),
                                              Vector3(12.0f, 2.0f, 0.5f), true));
        }
        std::vector<SimplePhysicsProp*> props;
        for (int i = 0; i < 4; ++i) {
            engine::GameObject* object = engine::GameObject::Create("Prop");
            // The four props stand side by side at x = -1.5, -0.5, 0.5 and 1.5, in the path of the
            // car.
            object->transform()->SetPosition(Vector3(-1.5f + static_cast<float>(i), 0.5f, 20.0f));
            auto* prop = object->AddComponent<SimplePhysicsProp>();
            prop->_trigger = testing::MakeBox(object->transform()->position(), Vector3::One(), true);
            auto* renderer = object->AddComponent<engine::MeshRenderer>();
            renderer->materials().emplace_back("mat_prop");
            renderer->materials()[0].SetColor("_Color", engine::Color::White());
            prop->_meshRenderers = {renderer};
            // Called after the object has been placed, so that the initial position matches the
            // transform.
            prop->SyncInitialPositionToTransform();
            // The trigger goes in with the shapes as well, while the prop itself is passed in a
            // list of its own.
            shapes.push_back(prop->_trigger);
            props.push_back(prop);
        }
        engine::GameObject* fieldObject = engine::GameObject::Create("Field");
        auto* field = fieldObject->AddComponent<MagneticField>();
        const std::vector<Vector3> vertices = {{-10, 0, 0}, {10, 0, 0}, {10, 0, 15}, {-10, 0, 15}};
        const std::vector<int> triangles = {0, 3, 2, 0, 2, 1};
        field->Data = std::make_shared<const MagneticFieldData>(MagneticFieldBaker::Bake(
            engine::Bounds(Vector3(0.0f, 0.0f, 7.5f), Vector3(20.0f, 6.0f, 15.0f)), 1.0f, vertices, triangles));
        const std::vector<MagneticField*> fields = {field};
        Simulation.Initialise(shapes, fields, PhysicsSimulation::CollisionSystems::VennorCollision, props, 2);

        Car = std::make_unique<BoxChassisTestCar>(Vector3(0.0f, 0.5f, -10.0f));
        // The trigger log is a list of strings, and filling it would allocate and spoil the count.
        Car->RecordTriggers = false;
        Ghost = std::make_unique<BoxChassisTestCar>(Vector3(4.0f, 0.4f, 0.0f));
        Ghost->RecordTriggers = false;
        Ghost->Mode = SimulationModes::Ghost;
        // The ghost's pose comes from Drive, so forces must not move it.
        Ghost->Rigidbody().SetIsKinematic(true);
        Simulation.AddVehicle(Car.get());
        Simulation.AddVehicle(Ghost.get());
        // The handler keeps this object's address, so the scene must stay where it was built.
        Simulation.PreTransformUpdateEventHandlers.Subscribe([this] { Drive(); });
    }

    void Drive() {
        ++mStep;
        engine::Rigidbody& body = Car->Rigidbody();
        // 900 steps are 7.5 s. The counter runs on through a reset, so the weave starts each lap
        // at another phase and the laps differ.
        if (mStep % 900 == 0) {
            Car->transform().SetPosition(Vector3(0.0f, 0.5f, -10.0f));
            Car->transform().SetRotation(engine::Quaternion::Identity());
            body.SetVelocity(Vector3::Zero());
            body.SetAngularVelocity(Vector3::Zero());
            Simulation.OnRaceReset();
        }
        // One full weave takes about 628 steps, or 5.2 s.
        const float weave = engine::Mathf::Sin(static_cast<float>(mStep) * 0.01f);
        body.AddForce(Car->transform().forward() * 20000.0f);
        body.AddTorque(Vector3(0.0f, 1500.0f * weave, 0.0f));
        // The ghost replays a pose and its velocity.
        const Vector3 ghost(4.0f + 2.0f * weave, 0.39f, 0.0f);
        // The velocity is the way to the new pose divided by the step, so it has to be worked out
        // before the position is overwritten.
        Ghost->Rigidbody().SetVelocity((ghost - Ghost->transform().position()) / 0.008333333f);
        Ghost->transform().SetPosition(ghost);
    }

    // The bits of both bodies' states.
    std::vector<float> State() const {
        std::vector<float> state;
        for (const BoxChassisTestCar* car : {Car.get(), Ghost.get()}) {
            const Vector3 p = car->transform().position();
            const engine::Quaternion q = car->transform().rotation();
            const Vector3 v = car->Rigidbody().velocity();
            const Vector3 w = car->Rigidbody().angularVelocity();
            // 13 numbers per body, 26 in all.
            state.insert(state.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, w.x, w.y, w.z});
        }
        return state;
    }

    PhysicsSimulation Simulation;
    std::unique_ptr<BoxChassisTestCar> Car;
    std::unique_ptr<BoxChassisTestCar> Ghost;

private:
    int mStep = 0;
};

TEST(PhysicsStepRunTest, StepsAllocateNothingAfterSetUp) {
    engine::Engine engine;
    SmallScene scene;
    // The first steps may still grow buffers to their working size, so they run before the counter
    // exists.
    for (int i = 0; i < 10; ++i) {
        scene.Simulation.Step();
    }
    test::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i) {
        // One fixed step of time per frame, so the per-frame work is covered too. The 1000 frames
        // also take in the reset at step 900.
        scene.Simulation.FrameUpdate(0.008333333f);
    }
    EXPECT_EQ(counter.Count(), 0u);
    // The run did meet every kind of work.
    EXPECT_GT(scene.Car->Counts(PhysicsObjectTypes::Ground).Continue, 0);
    EXPECT_GT(scene.Car->Counts(PhysicsObjectTypes::Wall).Start, 0);
    EXPECT_GT(scene.Car->FrameUpdates, 0);
}

TEST(PhysicsStepRunTest, TwoRunsEndInTheSameBits) {
    std::vector<float> ends[2];
    for (std::vector<float>& end : ends) {
        // Each run has its own engine and scene, so nothing is carried over from the first to the
        // second.
        engine::Engine engine;
        SmallScene scene;
        // About 83 s of driving with 11 resets, long enough for a tiny difference to grow.
        for (int i = 0; i < 10000; ++i) {
            scene.Simulation.Step();
        }
        end = scene.State();
    }
    ASSERT_EQ(ends[0].size(), ends[1].size());
    // Comparing bytes is stricter than comparing values, as it tells 0 from -0. Two equal NaNs
    // would pass, though, so the loop below also asks for finite numbers. One run is enough there,
    // since the other has the same bits.
    EXPECT_EQ(std::memcmp(ends[0].data(), ends[1].data(), ends[0].size() * sizeof(float)), 0);
    for (float value : ends[0]) {
        EXPECT_TRUE(std::isfinite(value));
    }
}

}  // namespace
}  // namespace kiln

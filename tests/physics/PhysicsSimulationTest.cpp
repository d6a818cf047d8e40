/*
 * Tests the simulation as a whole: turning frame time into fixed steps, the table of vehicles,
 * trigger and collision reports, and the resolving of ground, wall and bump stop contacts. Most
 * tests initialise it with a flat road, add a scripted box car and count what the car is told
 * after a number of steps. Others fill a contact manifold by hand and resolve it directly, so that
 * one effect can be measured without detection. The simulation must be initialised before a car is
 * added.
 */
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/physics/Physics.h"
#include "physics/PhysicsSimulation.h"
#include "tests/physics/BoxChassisTestCar.h"
#include "tests/physics/CollisionFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kiln {
namespace {

using engine::Vector3;
using testing::BoxChassisTestCar;
using Systems = PhysicsSimulation::CollisionSystems;

constexpr float FixedStep = 0.008333333f;

// A 100 m flat road at y = 0 behind the own collision system.
class PhysicsSimulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::SetFixedDeltaTime(FixedStep);
        mRoad = testing::MakeFlatSquare(50.0f, 0.0f);
    }

    // The road is always the first shape. SetUp does not call this, because some tests need
    // another set of shapes or no initialised simulation at all.
    void Initialise(Systems system, std::vector<CollisionShape*> extra = {}, int maxVehicles = 4) {
        std::vector<CollisionShape*> shapes = {mRoad};
        shapes.insert(shapes.end(), extra.begin(), extra.end());
        mSimulation.Initialise(shapes, {}, system, {}, maxVehicles);
    }

    int CountSteps() {
        int steps = 0;
        mSimulation.PreTransformUpdateEventHandlers.Subscribe([&steps] { ++steps; });
        return steps;
    }

    // Calls Step directly, so neither the frame time accounting nor the limit on steps per frame
    // applies.
    void Steps(int count) {
        for (int i = 0; i < count; ++i) {
            mSimulation.Step();
        }
    }

    engine::Engine mEngine;
    BvhTriangleMeshShape* mRoad = nullptr;
    PhysicsSimulation mSimulation;
};

TEST_F(PhysicsSimulationTest, FrameTimeBecomesWholeStepsUpToFive) {
    struct Case {
        float stepsOfTime;
        int steps;
        float leftoverSteps;
    };
    // 4.5 steps of time run four and keep the half for the next frame. At the limit of five the
    // rest is dropped, not saved: 7.2 and 5.5 both leave 0, so a slow frame builds up no debt.
    const Case cases[] = {{4.5f, 4, 0.5f}, {7.2f, 5, 0.0f}, {5.5f, 5, 0.0f}, {0.5f, 0, 0.5f}, {1.0f, 1, 0.0f}};
    for (const Case& c : cases) {
        PhysicsSimulation simulation;
        simulation.Initialise({}, {}, Systems::VennorCollision, {}, 1);
        int steps = 0;
        simulation.PreTransformUpdateEventHandlers.Subscribe([&steps] { ++steps; });
        simulation.FrameUpdate(c.stepsOfTime * FixedStep);
        EXPECT_EQ(steps, c.steps) << c.stepsOfTime;
        EXPECT_NEAR(simulation.TimeToSimulate() / FixedStep, c.leftoverSteps, 1e-4f) << c.stepsOfTime;
    }
}

TEST_F(PhysicsSimulationTest, ZeroFixedStepRunsNoStepAndReturns) {
    Initialise(Systems::VennorCollision);
    int steps = 0;
    mSimulation.PreTransformUpdateEventHandlers.Subscribe([&steps] { ++steps; });
    // Taking a step of zero length off the frame time would never use it up, so FrameUpdate has to
    // return without looping.
    engine::Time::SetFixedDeltaTime(0.0f);
    mSimulation.FrameUpdate(1.0f);
    EXPECT_EQ(steps, 0);
}

TEST_F(PhysicsSimulationTest, FrameUpdateReachesOnlyActiveCarsAfterTheSteps) {
    Initialise(Systems::VennorCollision);
    BoxChassisTestCar active(Vector3(0.0f, 5.0f, 0.0f));
    BoxChassisTestCar inactive(Vector3(10.0f, 5.0f, 0.0f));
    inactive.Active = false;
    mSimulation.AddVehicle(&active);
    mSimulation.AddVehicle(&inactive);
    // Starts at -1 so that the 0 expected below also proves that the handler ran.
    int updatesDuringSteps = -1;
    mSimulation.PostTransformUpdateEventHandlers.Subscribe([&] { updatesDuringSteps = active.FrameUpdates; });
    // Two steps are run but the active car gets one frame update, since that goes out once per
    // frame and not once per step.
    mSimulation.FrameUpdate(2.0f * FixedStep);
    EXPECT_EQ(updatesDuringSteps, 0);
    EXPECT_EQ(active.FrameUpdates, 1);
    EXPECT_EQ(inactive.FrameUpdates, 0);
}

TEST_F(PhysicsSimulationTest, TriggersStartOneStepLateContinueAndEndAfterEveryStart) {
    // Two touching trigger boxes under a car held in the air (no gravity).
    BoxShape* a = testing::MakeBox(Vector3(0.0f, 3.0f, 0.0f), Vector3(4.0f, 2.0f, 6.0f), true);
    BoxShape* b = testing::MakeBox(Vector3(20.0f, 3.0f, 0.0f), Vector3(4.0f, 2.0f, 6.0f), true);
    a->gameObject()->SetName("A");
    b->gameObject()->SetName("B");
    Initialise(Systems::VennorCollision, {a, b});
    BoxChassisTestCar car(Vector3(0.0f, 3.0f, 0.0f));
    // Without gravity the car stays inside the box, so only the move below changes what it
    // overlaps.
    car.Rigidbody().SetUseGravity(false);
    mSimulation.AddVehicle(&car);
    // Subscribing has to wait for AddVehicle, because entry 0 belongs to the car only from then
    // on. The event writes into the car's own log, which shows the order of the two kinds of
    // report.
    mSimulation.GetVehicleEntry(0).OnTriggerStart().Subscribe(
        [&car](IPhysicsVehicle&, CollisionShape* shape) { car.TriggerLog.push_back("event " + shape->gameObject()->name()); });

    Steps(1);  // detection finds A; nothing reported yet
    EXPECT_TRUE(car.TriggerLog.empty());
    Steps(1);
    EXPECT_EQ(car.TriggerLog, (std::vector<std::string>{"start A", "event A"}));
    car.TriggerLog.clear();
    Steps(1);
    EXPECT_EQ(car.TriggerLog, (std::vector<std::string>{"stay A"}));
    car.TriggerLog.clear();
    car.transform().SetPosition(Vector3(20.0f, 3.0f, 0.0f));
    Steps(1);  // still reports A, found by the previous detection
    EXPECT_EQ(car.TriggerLog, (std::vector<std::string>{"stay A"}));
    car.TriggerLog.clear();
    Steps(1);
    // The step before reported A from old results and then detected B. Now the start of B is told
    // first, to the car and then to the event, and the end of A comes last.
    EXPECT_EQ(car.TriggerLog, (std::vector<std::string>{"start B", "event B", "end A"}));
}

TEST_F(PhysicsSimulationTest, RemoveVehicleTakesTheLastEntryOfTheCar) {
    Initialise(Systems::VennorCollision);
    BoxChassisTestCar a(Vector3(0.0f, 5.0f, 0.0f));
    BoxChassisTestCar b(Vector3(10.0f, 5.0f, 0.0f));
    BoxChassisTestCar unknown(Vector3(20.0f, 5.0f, 0.0f));
    mSimulation.AddVehicle(&a);
    mSimulation.AddVehicle(&b);
    // The same car may be in the table twice, and each call makes its own entry.
    mSimulation.AddVehicle(&a);
    mSimulation.AddVehicle(nullptr);
    mSimulation.RemoveVehicle(&unknown);
    mSimulation.RemoveVehicle(nullptr);
    // The null and unknown cars changed nothing: three entries were added and three remain.
    ASSERT_EQ(mSimulation.VehicleCount(), 3);
    mSimulation.RemoveVehicle(&a);
    ASSERT_EQ(mSimulation.VehicleCount(), 2);
    // The table was a, b, a. Taking the last a leaves a, b, while taking the first would have put
    // b in entry 0.
    EXPECT_EQ(mSimulation.GetVehicleEntry(0).Vehicle(), &a);
    EXPECT_EQ(mSimulation.GetVehicleEntry(1).Vehicle(), &b);
}

TEST_F(PhysicsSimulationTest, FullTableIgnoresFurtherCars) {
    Initialise(Systems::VennorCollision, {}, 1);
    BoxChassisTestCar a(Vector3(0.0f, 5.0f, 0.0f));
    BoxChassisTestCar b(Vector3(10.0f, 5.0f, 0.0f));
    mSimulation.AddVehicle(&a);
    mSimulation.AddVehicle(&b);
    EXPECT_EQ(mSimulation.VehicleCount(), 1);
    // The refused car is left untouched: its wheels are not bound to the simulation's raycast.
    EXPECT_FALSE(b.Wheel(0).HasRaycastCallback());
}

TEST_F(PhysicsSimulationTest, AddingBeforeInitialiseIsABrokenContract) {
    BoxChassisTestCar car(Vector3(0.0f, 5.0f, 0.0f));
    EXPECT_THROW(mSimulation.AddVehicle(&car), std::logic_error);
}

TEST_F(PhysicsSimulationTest, BuiltInOnlyIntegratesAndRaisesTheStepEvents) {
    Initialise(Systems::BuiltIn);
    BoxChassisTestCar car(Vector3(0.0f, 0.6f, 0.0f));
    mSimulation.AddVehicle(&car);
    int pre = 0;
    int post = 0;
    mSimulation.PreTransformUpdateEventHandlers.Subscribe([&pre] { ++pre; });
    mSimulation.PostTransformUpdateEventHandlers.Subscribe([&post] { ++post; });
    // One second of steps. Free fall covers about 4.9 m in that time, from 0.6 down to about -4.3,
    // so the limit of -3 below leaves room.
    Steps(120);
    EXPECT_EQ(pre, 120);
    EXPECT_EQ(post, 120);
    EXPECT_FALSE(car.Wheel(0).HasRaycastCallback());
    RaycastResult result;
    // The ray points straight at the road 1 m below, so the miss shows that this mode does not
    // search the track shapes.
    EXPECT_FALSE(mSimulation.Raycast(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), 5.0f, result));
    EXPECT_EQ(result.Shape, nullptr);
    // Nothing holds the car up: it falls through the road, told of nothing.
    EXPECT_LT(car.transform().position().y, -3.0f);
    EXPECT_EQ(car.Counts(PhysicsObjectTypes::Ground).Start, 0);
}

TEST_F(PhysicsSimulationTest, OwnSystemRaycastsTheTrackAndBindsTheWheels) {
    Initialise(Systems::VennorCollision);
    BoxChassisTestCar car(Vector3(0.0f, 5.0f, 0.0f));
    mSimulation.AddVehicle(&car);
    for (int i = 0; i < 4; ++i) {
        // All four wheels are bound as a result of AddVehicle, before any step has run.
        EXPECT_TRUE(car.Wheel(i).HasRaycastCallback());
    }
    RaycastResult result;
    ASSERT_TRUE(mSimulation.Raycast(Vector3(1.0f, 1.0f, 2.0f), Vector3(0.0f, -1.0f, 0.0f), 5.0f, result));
    EXPECT_NEAR(result.Point.y, 0.0f, 1e-6f);
    EXPECT_EQ(result.Shape, mRoad);
}

TEST_F(PhysicsSimulationTest, DroppedChassisSettlesOnTheRoad) {
    Initialise(Systems::VennorCollision);
    BoxChassisTestCar car(Vector3(0.0f, 0.9f, 0.0f));  // bottom 0.5 m up
    mSimulation.AddVehicle(&car);
    Steps(1);
    EXPECT_EQ(car.Counts(PhysicsObjectTypes::BumpStop).Start, 0);  // fresh bump stops add nothing
    // With the first step this makes 240, or two seconds for the car to fall half a metre and come
    // to rest.
    Steps(239);
    EXPECT_LT(engine::Mathf::Abs(car.Rigidbody().velocity().y), 1e-3f);
    // The chassis bottom is 0.4 m below the car's origin. It may rest up to 1 cm above or below
    // the road.
    const float bottom = car.transform().position().y - 0.4f;
    EXPECT_GT(bottom, -0.01f);
    EXPECT_LT(bottom, 0.01f);
    // A single start and no end mean that contact was never lost. A chassis trembling on the road
    // would raise further pairs.
    EXPECT_EQ(car.Counts(PhysicsObjectTypes::Ground).Start, 1);
    EXPECT_GT(car.Counts(PhysicsObjectTypes::Ground).Continue, 100);
    EXPECT_EQ(car.Counts(PhysicsObjectTypes::Ground).End, 0);
}

TEST_F(PhysicsSimulationTest, GroundContactStartsContinuesAndEndsWithoutBuffers) {
    Initialise(Systems::VennorCollision);
    // The bottom is at -0.01, already 1 cm into the road, so the first step finds a contact.
    BoxChassisTestCar car(Vector3(0.0f, 0.39f, 0.0f));
    mSimulation.AddVehicle(&car);
    Steps(1);
    // Held by reference, so the checks below read the counts as later steps change them.
    const testing::CollisionCounts& ground = car.Counts(PhysicsObjectTypes::Ground);
    EXPECT_EQ(ground.Start, 1);
    EXPECT_EQ(ground.Continue, 0);
    EXPECT_GT(ground.LastContactCount, 0);
    EXPECT_TRUE(ground.LastHadSolverInfo);
    Steps(2);
    EXPECT_EQ(ground.Start, 1);
    EXPECT_EQ(ground.Continue, 2);
    car.transform().SetPosition(Vector3(0.0f, 10.0f, 0.0f));
    // The second step shows that the end is raised once and not repeated while the car stays away.
    Steps(2);
    EXPECT_EQ(ground.End, 1);
    // An end has no contact to describe, so it comes with speed 0, a contact count of -1 and no
    // solver data.
    EXPECT_EQ(ground.LastSpeed, 0.0f);
    EXPECT_EQ(ground.LastContactCount, -1);
    EXPECT_FALSE(ground.LastHadSolverInfo);
    EXPECT_EQ(car.Counts(PhysicsObjectTypes::Wall).Start, 0);  // an empty kind raises nothing
}

TEST_F(PhysicsSimulationTest, InactiveCarIsNotResolved) {
    Initialise(Systems::VennorCollision);
    // The same overlap as in the ground contact test, where the first step raises a start. Being
    // inactive is what prevents it here.
    BoxChassisTestCar car(Vector3(0.0f, 0.39f, 0.0f));
    car.Active = false;
    mSimulation.AddVehicle(&car);
    Steps(3);
    EXPECT_EQ(car.Counts(PhysicsObjectTypes::Ground).Start, 0);
}

TEST_F(PhysicsSimulationTest, CarAt300KphStopsAtAWall) {
    // A solid box wall 1 m thick across the road, its near face at z = 30.
    BoxShape* wall = testing::MakeBox(Vector3(0.0f, 1.5f, 30.5f), Vector3(20.0f, 3.0f, 1.0f), false);
    Initialise(Systems::VennorCollision, {wall});
    BoxChassisTestCar car(Vector3(0.0f, 0.4f, 0.0f));
    // 300 km/h is 83.3 m/s, or 0.69 m per step, so the car is well into a 1 m wall one step after
    // reaching it. The front starts 27.9 m away and arrives after about 40 of the 120 steps.
    car.Rigidbody().SetVelocity(Vector3(0.0f, 0.0f, 300.0f / 3.6f));
    mSimulation.AddVehicle(&car);
    Steps(120);
    EXPECT_EQ(car.Counts(PhysicsObjectTypes::Wall).Start, 1);
    // The reported speed is that of the approach, close to 83.3, and not what remains after the
    // wall has stopped the car.
    EXPECT_GT(car.Counts(PhysicsObjectTypes::Wall).StartSpeed, 80.0f);
    const float front = car.transform().position().z + 2.1f;
    // The nose may sink at most 5 cm into the wall and must not be thrown back more than 1 m.
    EXPECT_LT(front, 30.05f);
    EXPECT_GT(front, 29.0f);
    EXPECT_LT(car.Rigidbody().velocity().z, 0.5f);
}

TEST_F(PhysicsSimulationTest, GroundFrictionFollowsTheHighestCollidingVertexClass) {
    struct Case {
        const char* name;
        std::vector<int> vertices;
        bool slows;
    };
    // Roof friction 0, every other class 1: only a roof vertex lets the car slide on.
    const Case cases[] = {{"none recorded", {}, true}, {"bottom", {0, 3}, true}, {"side", {1}, true},
                          {"bottom and roof", {0, 8}, false}};
    for (const Case& c : cases) {
        PhysicsSimulation simulation;
        simulation.Initialise({}, {}, Systems::VennorCollision, {}, 1);
        BoxChassisTestCar car(Vector3(0.0f, 0.4f, 0.0f));
        car.Settings.ChassisBottomGroundFrictionCoefficient = 1.0f;
        car.Settings.ChassisSideGroundFrictionCoefficient = 1.0f;
        car.Settings.RoofGroundFrictionCoefficient = 0.0f;
        // The 1 m/s downward gives the contact a normal impulse, without which friction would have
        // no limit to draw on. The 5 m/s forward is the sliding it acts against.
        car.Rigidbody().SetVelocity(Vector3(0.0f, -1.0f, 5.0f));
        simulation.AddVehicle(&car);
        const PhysicsSimulation::VehicleEntry& entry = simulation.GetVehicleEntry(0);
        for (int vertex : c.vertices) {
            entry.CollisionTracker().CollidingChassisVertices.Add(vertex);
        }
        // The point lies at the chassis bottom, 0.4 m below the car's origin. The contact and the
        // vertices are put in by hand and no step is run, so detection cannot add to them.
        entry.CollisionTracker().GroundManifold.AddContact({Vector3(0.0f, 0.0f, 0.0f), Vector3::Up(), 0.0f});
        simulation.ResolveGroundContacts(entry);
        // Read at the contact point, because friction there also turns the body and the velocity
        // of the centre would tell only part of it.
        const float forward = car.Rigidbody().GetPointVelocity(Vector3::Zero()).z;
        if (c.slows) {
            EXPECT_LT(forward, 4.9f) << c.name;
        } else {
            EXPECT_NEAR(forward, 5.0f, 1e-4f) << c.name;
        }
    }
}

TEST_F(PhysicsSimulationTest, NoFrictionWithoutSlidingOrNormalImpulse) {
    struct Case {
        const char* name;
        Vector3 velocity;
    };
    // Separating contact: no normal impulse. Straight approach: no sliding.
    const Case cases[] = {{"separating", Vector3(0.0f, 1.0f, 5.0f)}, {"not sliding", Vector3(0.0f, -1.0f, 0.0f)}};
    for (const Case& c : cases) {
        PhysicsSimulation simulation;
        simulation.Initialise({}, {}, Systems::VennorCollision, {}, 1);
        BoxChassisTestCar car(Vector3(0.0f, 0.4f, 0.0f));
        // Full friction, so that a wrongly applied impulse would show up clearly in the velocity.
        car.Settings.ChassisBottomGroundFrictionCoefficient = 1.0f;
        car.Rigidbody().SetVelocity(c.velocity);
        simulation.AddVehicle(&car);
        const PhysicsSimulation::VehicleEntry& entry = simulation.GetVehicleEntry(0);
        // Below the centre of mass, so the normal impulse adds no spin.
        entry.CollisionTracker().GroundManifold.AddContact({Vector3(0.0f, 0.0f, 0.0f), Vector3::Up(), 0.0f});
        simulation.ResolveGroundContacts(entry);
        EXPECT_NEAR(car.Rigidbody().velocity().z, c.velocity.z, 1e-5f) << c.name;
        EXPECT_NEAR(car.Rigidbody().velocity().x, 0.0f, 1e-5f) << c.name;
    }
}

// Bump stops of wheel 0 only, its ground scripted just inside the tyre (so
// the position pass barely turns the body), the car in the air with no gravity.
class BumpStopTest : public PhysicsSimulationTest {
protected:
    void SetUp() override {
        PhysicsSimulationTest::SetUp();
        // Initialised without shapes: the road made by the base class is left out, and the wheel's
        // scripted hit is the only ground.
        mSimulation.Initialise({}, {}, Systems::VennorCollision, {}, 1);
        mCar = std::make_unique<BoxChassisTestCar>(Vector3(0.0f, 10.0f, 0.0f));
        mCar->Rigidbody().SetUseGravity(false);
        // Half of the impact speed is to come back as bounce, so 2 m/s in asks for 1 m/s out.
        mCar->Settings.BumpStopBounciness = 0.5f;
        mCar->Settings.MaxBumpStopConstraintRestitutionSpeed = 0.0f;
        mCar->Wheel(0).ScriptedHit = true;
        mCar->Wheel(0).ScriptedDistance = 0.349f;
        mSimulation.AddVehicle(mCar.get());
    }

    // The velocity along the ground normal, after one step, of the point the
    // bump stop holds, with the body at the given velocity before the step.
    float StepAndReadSeparation(Vector3 velocityBefore) {
        // Velocity and spin are set anew for every call, so the result shows what this one step
        // asked for and not a sum over earlier steps.
        mCar->Rigidbody().SetVelocity(velocityBefore);
        mCar->Rigidbody().SetAngularVelocity(Vector3::Zero());
        mSimulation.Step();
        const BumpStop& bump = mCar->Wheel(0).bumpStop();
        // The contact point is stored in the car's own space and is placed with the pose after the
        // step, to match the velocity read with it.
        const Vector3 point = mCar->transform().TransformPoint(bump.localContactPoint);
        return Vector3::Dot(mCar->Rigidbody().GetPointVelocity(point), bump.contactNormal);
    }

    std::unique_ptr<BoxChassisTestCar> mCar;
};

TEST_F(BumpStopTest, SeparationRampsFromZeroToTheBounceSpeed) {
    mCar->Settings.BumpStopCollisionLength = 0.1f;
    // Impact at 2 m/s: bounce 1 m/s, asked for gradually over 0.1 s.
    EXPECT_NEAR(StepAndReadSeparation(Vector3(0.0f, -2.0f, 0.0f)), 0.0f, 1e-3f);
    EXPECT_EQ(mCar->Counts(PhysicsObjectTypes::BumpStop).Start, 1);
    EXPECT_TRUE(mCar->Wheel(0).BottomedOut);
    for (int i = 1; i < 6; ++i) {
        StepAndReadSeparation(Vector3::Zero());
    }
    // This is step 6, so 6 / 12 of 1 m/s.
    EXPECT_NEAR(StepAndReadSeparation(Vector3::Zero()), 0.5f, 0.01f);  // halfway
    for (int i = 7; i < 12; ++i) {
        StepAndReadSeparation(Vector3::Zero());
    }
    // Step 12 asks for the whole bounce and still belongs to the contact, so no end has been
    // raised yet.
    EXPECT_NEAR(StepAndReadSeparation(Vector3::Zero()), 1.0f, 0.01f);  // the end
    EXPECT_EQ(mCar->Counts(PhysicsObjectTypes::BumpStop).End, 0);
    StepAndReadSeparation(Vector3::Zero());
    StepAndReadSeparation(Vector3::Zero());
    EXPECT_EQ(mCar->Counts(PhysicsObjectTypes::BumpStop).End, 1);
    // The wanted speed goes back to -1 once the contact has ended.
    EXPECT_EQ(mCar->Wheel(0).bumpStop().desiredPostCollisionSpeed, -1.0f);
}

TEST_F(BumpStopTest, ZeroLengthAsksForTheFullBounceForOneStep) {
    mCar->Settings.BumpStopCollisionLength = 0.0f;
    // There is no ramp to divide by a length of zero: the full 1 m/s is asked for in the impact
    // step, and the next step ends the contact.
    EXPECT_NEAR(StepAndReadSeparation(Vector3(0.0f, -2.0f, 0.0f)), 1.0f, 1e-3f);
    StepAndReadSeparation(Vector3::Zero());
    EXPECT_EQ(mCar->Counts(PhysicsObjectTypes::BumpStop).Start, 1);
    EXPECT_EQ(mCar->Counts(PhysicsObjectTypes::BumpStop).End, 1);
}

TEST_F(BumpStopTest, SteepGroundOrSwitchedOffGivesNoBumpStop) {
    struct Case {
        const char* name;
        float normalY;
        bool enabled;
        int starts;
    };
    // The limit on the slope lies between the first two cases: 0.707 is just steeper than 45
    // degrees, 0.75 is about 41 degrees.
    const Case cases[] = {{"dot 0.707", 0.707f, true, 0}, {"dot 0.75", 0.75f, true, 1}, {"off", 1.0f, false, 0}};
    for (const Case& c : cases) {
        BoxChassisTestCar car(Vector3(0.0f, 10.0f, 0.0f));
        car.Rigidbody().SetUseGravity(false);
        car.Settings.BumpStopBounciness = 0.5f;
        car.Wheel(0).ScriptedHit = true;
        car.Wheel(0).ScriptedDistance = 0.2f;
        // The x part keeps the normal at unit length: for 0.75 it is the root of 1 - 0.5625, about
        // 0.66.
        car.Wheel(0).ScriptedNormal = Vector3(engine::Mathf::Sqrt(1.0f - c.normalY * c.normalY), c.normalY, 0.0f);
        PhysicsSimulation simulation;
        simulation.Initialise({}, {}, Systems::VennorCollision, {}, 1);
        simulation.ApplyBumpStopConstraints = c.enabled;
        simulation.AddVehicle(&car);
        car.Rigidbody().SetVelocity(Vector3(0.0f, -2.0f, 0.0f));
        simulation.Step();
        EXPECT_EQ(car.Counts(PhysicsObjectTypes::BumpStop).Start, c.starts) << c.name;
    }
}

}  // namespace
}  // namespace kiln

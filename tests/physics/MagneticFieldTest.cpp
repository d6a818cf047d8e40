/*
 * Tests the pull of magnetic fields on a car, from the baked lookup grid to the change in
 * velocity. Tests fill the lists of shapes and fields first, then initialise the simulation from
 * them, then either run the force calculator on a temporary car or add a car and apply the forces.
 * The calculator finds fields through the collision manager's tree, which is why initialising
 * comes before any calculation. The last test uses the baker alone.
 */
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "physics/MagneticField.h"
#include "physics/MagneticFieldBaker.h"
#include "physics/PhysicsSimulation.h"
#include "tests/physics/BoxChassisTestCar.h"
#include "tests/physics/CollisionFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kiln {
namespace {

using engine::Vector3;
using testing::BoxChassisTestCar;

// 1/120 s.
constexpr float FixedStep = 0.008333333f;

// A field over a 20 m square of road at y = 0: its baked triangles are the
// road's own, its box reaches 4 m above and below.
class MagneticFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::SetFixedDeltaTime(FixedStep);
        // The road is the first shape, so a test can swap it through mShapes[0] before it
        // initialises the simulation.
        mShapes.push_back(testing::MakeFlatSquare(10.0f, 0.0f));
    }

    static std::shared_ptr<const MagneticFieldData> SquareData(float halfSize) {
        const float h = halfSize;
        const std::vector<Vector3> vertices = {{-h, 0.0f, -h}, {h, 0.0f, -h}, {h, 0.0f, h}, {-h, 0.0f, h}};
        // The winding makes the normals point up: for 0, 3, 2 the edges (0, 0, 2h) and (2h, 0, 2h)
        // have the cross product (0, 4h * h, 0).
        const std::vector<int> triangles = {0, 3, 2, 0, 2, 1};
        return std::make_shared<const MagneticFieldData>(MagneticFieldBaker::Bake(
            engine::Bounds(Vector3::Zero(), Vector3(2.0f * h, 8.0f, 2.0f * h)), 1.0f, vertices, triangles));
    }

    // Call this before Initialise, which hands over the list as it is then. The returned field
    // lets a test change its strength first.
    MagneticField* AddField(std::shared_ptr<const MagneticFieldData> data,
                            engine::Quaternion rotation = engine::Quaternion::Identity()) {
        engine::GameObject* object = engine::GameObject::Create("Field");
        object->transform()->SetRotation(rotation);
        auto* field = object->AddComponent<MagneticField>();
        field->Data = std::move(data);
        mFields.push_back(field);
        return field;
    }

    void Initialise() {
        mSimulation.Initialise(mShapes, mFields, PhysicsSimulation::CollisionSystems::VennorCollision, {}, 2);
    }

    // Acceleration of the calculator for a car at this position.
    MagneticFieldForceCalculator Calculate(Vector3 position) {
        // The car is never added to the simulation. It only gives the calculator a pose and
        // settings, and the result is returned by value, so it outlives the car.
        BoxChassisTestCar car(position);
        MagneticFieldForceCalculator calculator(&mSimulation.GetCollisionManager());
        calculator.Calculate(mSimulation.GetCollisionManager().MagneticFieldBVH.get(), car);
        return calculator;
    }

    // Declared first, so the engine is built before the simulation and destroyed after it.
    engine::Engine mEngine;
    std::vector<CollisionShape*> mShapes;
    std::vector<MagneticField*> mFields;
    PhysicsSimulation mSimulation;
};

TEST_F(MagneticFieldTest, PullsWhenThePlaneAndTheRoadAreWithinThreeMetres) {
    AddField(SquareData(10.0f));
    // A second mesh 3 m under the road, for a car below the field's plane.
    mShapes.push_back(testing::MakeFlatSquare(10.0f, -3.0f));
    mShapes.back()->transform()->SetPosition(Vector3::Zero());
    Initialise();
    struct Case {
        const char* name;
        Vector3 position;
        bool pulled;
    };
    // The first two heights lie on either side of the 3 m limit. At y = -1 the plane is 1 m away
    // and the lower mesh 2 m below. At x = 11 the height would do, but the box ends at 10.
    const Case cases[] = {
        {"2.9 m above", {1.0f, 2.9f, 1.0f}, true},
        {"3.1 m above", {1.0f, 3.1f, 1.0f}, false},
        {"below the plane, road under it", {1.0f, -1.0f, 1.0f}, true},
        {"outside the field's box", {11.0f, 1.0f, 1.0f}, false},
    };
    for (const Case& c : cases) {
        const MagneticFieldForceCalculator calculator = Calculate(c.position);
        EXPECT_EQ(calculator.InField, c.pulled) << c.name;
        // 15 m/s2 is the pull of one field at its default strength.
        const Vector3 expected = c.pulled ? Vector3(0.0f, -15.0f, 0.0f) : Vector3::Zero();
        EXPECT_NEAR(calculator.Acceleration.y, expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(calculator.Acceleration.x, 0.0f, 1e-6f) << c.name;
    }
}

TEST_F(MagneticFieldTest, NoPullOverAGapInTheRoad) {
    // The field's plane is 1 m below the car, but the road ends at 5 m.
    mShapes[0] = testing::MakeFlatSquare(5.0f, 0.0f);
    AddField(SquareData(10.0f));
    Initialise();
    EXPECT_TRUE(Calculate(Vector3(2.0f, 1.0f, 2.0f)).InField);
    EXPECT_FALSE(Calculate(Vector3(8.0f, 1.0f, 2.0f)).InField);
}

TEST_F(MagneticFieldTest, RotatedLocalBoxIsTestedNotItsWorldBox) {
    AddField(SquareData(5.0f), engine::Quaternion::Euler(0.0f, 45.0f, 0.0f));
    Initialise();
    // Inside the world box (+-7.07) but 8.5 m out along a local axis.
    EXPECT_FALSE(Calculate(Vector3(6.0f, 1.0f, 6.0f)).InField);
    // This point is 2.83 m out along the same local axis, within the half size of 5 m.
    EXPECT_TRUE(Calculate(Vector3(2.0f, 1.0f, 2.0f)).InField);
}

TEST_F(MagneticFieldTest, OverlappingFieldsAddUp) {
    AddField(SquareData(10.0f));
    AddField(SquareData(10.0f))->FieldStrengthScale = 2.0f;
    Initialise();
    const MagneticFieldForceCalculator calculator = Calculate(Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(calculator.InField);
    // The default field gives 15 and the doubled one 30, and the two are summed rather than the
    // stronger one winning.
    EXPECT_NEAR(calculator.Acceleration.y, -45.0f, 1e-4f);
}

TEST_F(MagneticFieldTest, InvalidCellLogsAndDoesNotPull) {
    // Built by hand instead of baked, so that the single 20 m cell under the car can hold -1.
    auto data = std::make_shared<MagneticFieldData>();
    data->Initialise(engine::Bounds(Vector3::Zero(), Vector3(20.0f, 8.0f, 20.0f)), 20.0f, {0, 1, 2},
                     {{-10.0f, 0.0f, -10.0f}, {-10.0f, 0.0f, 10.0f}, {10.0f, 0.0f, 10.0f}},
                     Flat3DIntArray(1, 1, 1, {-1}));
    AddField(data);
    Initialise();
    // Capturing starts after Initialise, so the line looked for must come from the calculation.
    engine::LogCapture log;
    EXPECT_FALSE(Calculate(Vector3(1.0f, 1.0f, 1.0f)).InField);
    EXPECT_TRUE(log.Contains(engine::LogType::Info, "-1 invalid triangle index 3"));
}

TEST_F(MagneticFieldTest, ForceGravityDampingAndGhosts) {
    AddField(SquareData(10.0f));
    Initialise();
    struct Case {
        const char* name;
        float damping;
        SimulationModes mode;
        Vector3 gravity;
        Vector3 expectedDeltaV;
    };
    // Gravity along x (as on a wall): the pull (down) adds |g|, damping removes
    // its share k of the gravity across the pull.
    const float g = 9.81f;
    // With g = 9.81 the downward change is 24.81 / 120 = 0.207 m/s, and half damping gives 4.905 /
    // 120 = 0.041 m/s against gravity. A damping of 2 gives the same result as 1, so the share is
    // capped there.
    const Case cases[] = {
        {"no damping", 0.0f, SimulationModes::Physics, {g, 0.0f, 0.0f}, {0.0f, -(15.0f + g) * FixedStep, 0.0f}},
        {"half", 0.5f, SimulationModes::Physics, {g, 0.0f, 0.0f},
         {-0.5f * g * FixedStep, -(15.0f + g) * FixedStep, 0.0f}},
        {"2 acts as 1", 2.0f, SimulationModes::Physics, {g, 0.0f, 0.0f}, {-g * FixedStep, -(15.0f + g) * FixedStep, 0.0f}},
        {"no gravity", 0.5f, SimulationModes::Physics, Vector3::Zero(), {0.0f, -15.0f * FixedStep, 0.0f}},
        {"ghost", 0.5f, SimulationModes::Ghost, {g, 0.0f, 0.0f}, Vector3::Zero()},
    };
    for (const Case& c : cases) {
        PhysicsSimulation simulation;
        simulation.Initialise(mShapes, mFields, PhysicsSimulation::CollisionSystems::VennorCollision, {}, 1);
        BoxChassisTestCar car(Vector3(1.0f, 1.0f, 1.0f));
        car.Settings.MagneticFieldGravityDamping = c.damping;
        car.Mode = c.mode;
        car.GravityValue = c.gravity;
        simulation.AddVehicle(&car);
        // Only the field forces are applied and no step is run. Gravity itself is therefore not
        // integrated, and the velocity read below is the fields' share alone.
        simulation.ApplyMagneticFieldForces();
        // This holds for the ghost too: it is marked as in the field although its velocity stays
        // zero.
        EXPECT_TRUE(car.InMagneticField) << c.name;
        const Vector3 v = car.Rigidbody().velocity();
        EXPECT_NEAR(v.x, c.expectedDeltaV.x, 1e-5f) << c.name;
        EXPECT_NEAR(v.y, c.expectedDeltaV.y, 1e-5f) << c.name;
        EXPECT_NEAR(v.z, c.expectedDeltaV.z, 1e-5f) << c.name;
    }
}

TEST_F(MagneticFieldTest, BakerPicksTheNearestTriangle) {
    // Two strips side by side; the cell centres over each pick their own.
    const std::vector<Vector3> vertices = {{0, 0, 0}, {0, 0, 2}, {1, 0, 2}, {1, 0, 0}, {2, 0, 2}, {2, 0, 0}};
    const std::vector<int> triangles = {0, 1, 2, 0, 2, 3, 3, 2, 4, 3, 4, 5};
    // The box spans 0 to 2 in x and z and 0 to 1 in y, which 0.5 m cells divide into 4 x 2 x 4.
    const MagneticFieldData data =
        MagneticFieldBaker::Bake(engine::Bounds(Vector3(1.0f, 0.5f, 1.0f), Vector3(2.0f, 1.0f, 2.0f)), 0.5f, vertices,
                                 triangles);
    Vector3 a;
    Vector3 b;
    Vector3 c;
    // The point falls in the cell centred on (1.75, 0.25, 0.25). The second strip's diagonal is at
    // z = 1.5 for that x, so the cell lies over triangle 3, 4, 5.
    ASSERT_TRUE(data.FindClosestTriangle(Vector3(1.7f, 0.3f, 0.3f), a, b, c));
    EXPECT_TRUE((a == Vector3(1, 0, 0) && b == Vector3(2, 0, 2) && c == Vector3(2, 0, 0)));
    // x = 2.5 is outside the box, where there is no cell to look up.
    EXPECT_FALSE(data.FindClosestTriangle(Vector3(2.5f, 0.3f, 0.3f), a, b, c));
    EXPECT_THROW(MagneticFieldBaker::Bake(engine::Bounds(), 0.0f, vertices, triangles), std::invalid_argument);
    // Index 9 is past the six vertices.
    EXPECT_THROW(MagneticFieldBaker::Bake(engine::Bounds(), 1.0f, vertices, std::vector<int>{0, 1, 9}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace kiln

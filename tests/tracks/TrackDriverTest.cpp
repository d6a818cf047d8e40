// The driver's corner profile follows the spline it reads and the car it
// drives: a driver that has driven before answers as a new one does.

#include <gtest/gtest.h>

#include "tests/vehicles/ReferenceCar.h"
#include "tracks/TrackDriver.h"

namespace kiln::test {
namespace {

using engine::SplinePoint;
using engine::Vector3;

// A road straight along +z from the rig's start to `kink`, then turning right
// toward `beyond` (relative to the kink).
std::vector<SplinePoint> KinkedRoad(float kink, Vector3 beyond) {
    std::vector<SplinePoint> points = {SplinePoint({0.0f, 0.0f, -50.0f}), SplinePoint({0.0f, 0.0f, kink}),
                                       SplinePoint(Vector3(0.0f, 0.0f, kink) + beyond)};
    for (SplinePoint& point : points) point.size = 12.0f;
    return points;
}

bool operator==(const TrackDriver::Inputs& a, const TrackDriver::Inputs& b) {
    return a.Steering == b.Steering && a.Throttle == b.Throttle && a.Brake == b.Brake;
}

class DriverProfile : public ::testing::Test {
protected:
    DriverProfile() : rig(BuildReferenceCar()) {
        // Up to speed on the straight road, then held there for the look.
        rig.Settle();
        rig.Drive([](int) { return DriveInputs{1.0f, 0.0f, 0.0f}; });
        for (int i = 0; i < 1200 && rig.controller->Speed() < 20.0f; ++i) rig.Step();
        EXPECT_GE(rig.controller->Speed(), 20.0f);
    }

    // The road bends `ahead` metres in front of the car.
    void BendAhead(float ahead, Vector3 beyond) {
        rig.road->SetPoints(KinkedRoad(rig.Position().z + ahead, beyond));
        rig.controller->Spline->CalculateProjection();
    }

    engine::Engine engine;
    DriveRig rig;
};

TEST_F(DriverProfile, ABendPutOnTheSplineIsSeenAtOnce) {
    TrackDriver driver;
    EXPECT_EQ(driver.Drive(*rig.controller, *rig.road).Throttle, 1.0f);
    BendAhead(40.0f, {300.0f, 0.0f, 0.0f});
    const TrackDriver::Inputs inputs = driver.Drive(*rig.controller, *rig.road);
    EXPECT_EQ(inputs.Throttle, 0.0f);
    EXPECT_TRUE(inputs == TrackDriver().Drive(*rig.controller, *rig.road));
}

TEST_F(DriverProfile, ABendAcrossTheEndOfAClosedSplineIsSeen) {
    // A ring whose first point lies on the straight 20 m ahead and whose
    // bend, where north turns east, is 30 m past that.
    const float z = rig.Position().z;
    std::vector<SplinePoint> ring = {SplinePoint({0.0f, 0.0f, z + 20.0f}), SplinePoint({0.0f, 0.0f, z + 50.0f}),
                                     SplinePoint({300.0f, 0.0f, z + 50.0f}), SplinePoint({300.0f, 0.0f, -50.0f}),
                                     SplinePoint({0.0f, 0.0f, -50.0f})};
    for (SplinePoint& point : ring) point.size = 12.0f;
    rig.road->SetPoints(ring);
    rig.road->SetClosed(true);
    rig.controller->Spline->CalculateProjection();
    ASSERT_GT(rig.controller->Spline->result().percent, 0.75);
    EXPECT_EQ(TrackDriver().Drive(*rig.controller, *rig.road).Throttle, 0.0f);
}

TEST_F(DriverProfile, AnotherCarGetsItsOwnCornerSpeeds) {
    BendAhead(80.0f, {300.0f, 0.0f, 300.0f});
    // The same car with a quarter of the yaw authority, at the same place and speed.
    VehicleController* slow = engine::Object::Instantiate(rig.Car)->GetComponent<VehicleController>();
    slow->MaxSteeringYawSpeed *= 0.25f;
    ASSERT_EQ(slow->Speed(), rig.controller->Speed());

    const TrackDriver::Inputs fast = TrackDriver().Drive(*rig.controller, *rig.road);
    const TrackDriver::Inputs careful = TrackDriver().Drive(*slow, *rig.road);
    EXPECT_EQ(fast.Throttle, 1.0f);
    EXPECT_EQ(careful.Throttle, 0.0f);

    TrackDriver driver;
    driver.Drive(*rig.controller, *rig.road);
    EXPECT_TRUE(driver.Drive(*slow, *rig.road) == careful);
    EXPECT_TRUE(driver.Drive(*rig.controller, *rig.road) == fast);
}

}  // namespace
}  // namespace kiln::test

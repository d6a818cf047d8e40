// The reference car driven by scripted inputs on the flat test road: the
// figures it reaches, printed and held to ranges, and bit-identical logs.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/math/SpeedUnit.h"
#include "engine/log/LogCapture.h"
#include "tests/vehicles/ReferenceCar.h"

namespace kiln::test {
namespace {

// Each drive on both test roads: the fake ground plane and the collision
// engine's flat mesh, which must give the same figures.
class ReferenceCarDrive : public ::testing::TestWithParam<TestRoads> {
protected:
    ReferenceCarDrive() {
        RegisterVehicleComponents();
        assets = std::make_unique<engine::AssetSystem>(KILN_CONTENT_DIR);
        rig = std::make_unique<DriveRig>(LoadReferenceCar(*assets), GetParam());
        rig->Settle();
    }

    // Full throttle until the speed reaches kph (or the step limit); the steps it took.
    int AccelerateTo(float kph, int limit = 120 * 60) {
        rig->Drive([](int) { return DriveInputs{1.0f, 0.0f, 0.0f}; });
        int steps = 0;
        while (rig->SpeedKPH() < kph && steps < limit) {
            rig->Step();
            ++steps;
        }
        return steps;
    }

    const char* Road() const { return GetParam() == TestRoads::Plane ? "plane" : "mesh"; }

    engine::LogCapture capture;
    engine::Engine engine;
    std::unique_ptr<engine::AssetSystem> assets;
    std::unique_ptr<DriveRig> rig;
};

TEST_P(ReferenceCarDrive, FullThrottleFollowsTheSpeedCurveAndStopsPushingAtItsTop) {
    const engine::AnimationCurve& curve = rig->controller->PowerTrain.SpeedCurve;
    rig->Drive([](int) { return DriveInputs{1.0f, 0.0f, 0.0f}; });
    float zeroTo100 = -1.0f;
    float worstLag = 0.0f;
    for (int step = 1; step <= 120 * 30; ++step) {
        rig->Step();
        const float t = static_cast<float>(step) * kFixedStep;
        if (zeroTo100 < 0.0f && rig->SpeedKPH() >= 100.0f) zeroTo100 = t;
        worstLag = std::max(worstLag, std::abs(curve.Evaluate(t) - rig->SpeedKPH()));
    }
    const float top = rig->SpeedKPH();
    // At the top the push is 0: a further second at full throttle adds nothing.
    for (int step = 0; step < 120; ++step) rig->Step();
    std::printf("[ figures  ] %s: 0-100 km/h %.2f s, top speed %.1f km/h, worst lag behind the curve %.1f km/h\n", Road(),
                zeroTo100, top, worstLag);
    EXPECT_GT(zeroTo100, 3.0f);
    EXPECT_LT(zeroTo100, 4.5f);
    EXPECT_GT(top, 245.0f);
    EXPECT_LT(top, 251.0f);
    EXPECT_LT(worstLag, 6.0f);
    EXPECT_LE(rig->SpeedKPH(), 250.0f);
    EXPECT_LE(rig->SpeedKPH(), top + 0.01f);
    EXPECT_LT(rig->controller->PowerTrain.Acceleration(), 1e-3f);
}

TEST_P(ReferenceCarDrive, FullBrakeFrom100StopsTheCarStraight) {
    AccelerateTo(100.0f);
    const engine::Vector3 start = rig->Position();
    rig->Drive([](int) { return DriveInputs{0.0f, 1.0f, 0.0f}; });
    int steps = 0;
    while (rig->SpeedKPH() > 0.5f && steps < 120 * 10) {
        rig->Step();
        ++steps;
    }
    const engine::Vector3 travelled = rig->Position() - start;
    const float distance = travelled.Magnitude();
    std::printf("[ figures  ] %s: 100-0 km/h in %.2f s over %.1f m, %.2f m off line\n", Road(), steps * kFixedStep, distance,
                std::abs(travelled.x));
    EXPECT_GT(distance, 28.0f);
    EXPECT_LT(distance, 40.0f);
    EXPECT_LT(std::abs(travelled.x), 0.5f);
    // Standing: held brake keeps it there.
    for (int i = 0; i < 120; ++i) rig->Step();
    EXPECT_LT(std::abs(rig->SpeedKPH()), 0.5f);
}

TEST_P(ReferenceCarDrive, FullSteerAt60TurnsACircle) {
    AccelerateTo(60.0f);
    // Throttle only below 60 km/h, so the speed holds while the wheel is on full right lock.
    DriveRig* r = rig.get();
    rig->Drive([r](int) { return DriveInputs{r->SpeedKPH() < 60.0f ? 1.0f : 0.0f, 0.0f, 1.0f}; });
    for (int i = 0; i < 240; ++i) rig->Step();
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f, yawRate = 0.0f, speed = 0.0f;
    const int steps = 120 * 12;
    for (int i = 0; i < steps; ++i) {
        rig->Step();
        const engine::Vector3 p = rig->Position();
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        yawRate += rig->body->angularVelocity().y / steps;
        speed += rig->controller->Speed() / steps;
    }
    const float radiusX = (maxX - minX) / 2.0f;
    const float radiusZ = (maxZ - minZ) / 2.0f;
    std::printf("[ figures  ] %s: full steer at 60 km/h: circle radius %.1f m (x) %.1f m (z), v/yaw %.1f m, %.2f rad/s\n", Road(),
                radiusX, radiusZ, speed / yawRate, yawRate);
    // Positive yaw about +y turns +z toward +x: a right turn.
    EXPECT_GT(yawRate, 0.0f);
    EXPECT_GT(radiusX, 18.0f);
    EXPECT_LT(radiusX, 30.0f);
    EXPECT_NEAR(radiusZ, radiusX, 1.0f);
    EXPECT_NEAR(speed / yawRate, radiusX, 1.5f);
    EXPECT_FALSE(rig->controller->Drifting());
}

TEST_P(ReferenceCarDrive, BrakeTapWithSteerStartsADriftThatEndsOnceReleased) {
    AccelerateTo(100.0f);
    // A tap shorter than the brakes take to engage, the wheel held right for 1.5 s, then straight ahead.
    constexpr int tap = 4;
    constexpr int held = 180;
    rig->Drive([](int step) {
        return DriveInputs{1.0f, step < tap ? 1.0f : 0.0f, step < held ? 1.0f : 0.0f};
    });
    int started = -1, ended = -1;
    float maxAngle = 0.0f;
    const float entrySpeed = rig->SpeedKPH();
    float releaseSpeed = 0.0f;
    for (int step = 0; step < 120 * 6 && ended < 0; ++step) {
        rig->Step();
        if (started < 0 && rig->controller->Drifting()) started = step;
        if (started >= 0 && !rig->controller->Drifting()) ended = step;
        maxAngle = std::max(maxAngle, std::abs(rig->controller->DriftAngle()));
        if (step == held - 1) releaseSpeed = rig->SpeedKPH();
    }
    for (int i = 0; i < 120; ++i) rig->Step();
    std::printf("[ figures  ] %s: drift: started at step %d, lasted %.2f s (%.2f s after release), peak angle %.1f deg, "
                "%.0f km/h at the tap, %.0f km/h at the release (full throttle throughout), angle 1 s after the end %.1f deg\n", Road(),
                started, (ended - started) * kFixedStep, (ended - held) * kFixedStep, maxAngle, entrySpeed, releaseSpeed,
                rig->controller->DriftAngle());
    EXPECT_GE(started, 0);
    EXPECT_LT(started, tap);
    ASSERT_GT(ended, held) << "the drift ended while the wheel was still held";
    EXPECT_LT((ended - held) * kFixedStep, 2.0f);
    EXPECT_GT(maxAngle, 20.0f);
    EXPECT_LT(maxAngle, 50.0f);
    // The drift costs speed: full throttle alone gains more than 15 km/h in those 1.5 s.
    EXPECT_GT(releaseSpeed, 90.0f);
    EXPECT_LT(releaseSpeed, 110.0f);
    EXPECT_LT(std::abs(rig->controller->DriftAngle()), 3.0f);
    EXPECT_FALSE(rig->controller->Drifting());
}

INSTANTIATE_TEST_SUITE_P(Roads, ReferenceCarDrive, ::testing::Values(TestRoads::Plane, TestRoads::TriangleMesh),
                         [](const ::testing::TestParamInfo<TestRoads>& info) {
                             return info.param == TestRoads::Plane ? "Plane" : "TriangleMesh";
                         });

// One scripted drive from a fresh engine, asset system and car: launch,
// brake-tap drift, straighten, brake.
std::vector<std::byte> DriveLog(TestRoads road) {
    engine::Engine engine;
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    DriveRig rig(LoadReferenceCar(assets), road);
    rig.Drive([](int step) {
        if (step < 600) return DriveInputs{1.0f, 0.0f, 0.0f};
        if (step < 800) return DriveInputs{1.0f, step < 604 ? 1.0f : 0.0f, -1.0f};
        if (step < 1000) return DriveInputs{1.0f, 0.0f, 0.0f};
        return DriveInputs{0.0f, 1.0f, 0.3f};
    });
    for (int i = 0; i < 1400; ++i) rig.Step();
    return rig.Log;
}

TEST(ReferenceCarDeterminism, TwoRunsOfOneScriptGiveByteIdenticalLogs) {
    RegisterVehicleComponents();
    engine::LogCapture capture;
    for (TestRoads road : {TestRoads::Plane, TestRoads::TriangleMesh}) {
        SCOPED_TRACE(road == TestRoads::Plane ? "plane" : "mesh");
        const std::vector<std::byte> first = DriveLog(road);
        const std::vector<std::byte> second = DriveLog(road);
        ASSERT_EQ(first.size(), 1400u * 14u * sizeof(float));
        EXPECT_TRUE(first == second);
    }
}

}  // namespace
}  // namespace kiln::test

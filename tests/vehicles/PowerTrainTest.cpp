#include <gtest/gtest.h>

#include <cmath>

#include "core/math/SpeedUnit.h"
#include "vehicles/BoostTracker.h"
#include "vehicles/DriftAngleSpeedLossCurve.h"
#include "vehicles/PowerTrain.h"

namespace kiln {
namespace {

using engine::AnimationCurve;
using engine::Keyframe;

// A straight line through the keys: every tangent is the slope.
AnimationCurve Line(std::vector<std::pair<float, float>> points) {
    const float slope = (points.back().second - points.front().second) / (points.back().first - points.front().first);
    std::vector<Keyframe> keys;
    for (auto [time, value] : points) {
        keys.emplace_back(time, value, slope, slope);
    }
    return AnimationCurve(keys);
}

float Mps(float kph) {
    return SpeedUnit::KPHtoMPS(kph);
}

class PowerTrainTest : public ::testing::Test {
protected:
    PowerTrainTest() {
        // 20 km/h per second up to 200 km/h; reverse 10 km/h per second up to 30.
        train.SpeedCurve = Line({{0.0f, 0.0f}, {5.0f, 100.0f}, {10.0f, 200.0f}});
        train.ReversingSpeedCurve = Line({{0.0f, 0.0f}, {3.0f, 30.0f}});
    }
    PowerTrain train;
};

TEST_F(PowerTrainTest, GearTable) {
    ASSERT_EQ(SpeedUnit::MPStoKPH(Mps(100.0f)), 100.0f);
    const struct {
        float kph;
        int gear;
    } cases[] = {{0.0f, 1}, {100.0f, 1}, {100.01f, 2}, {160.0f, 2}, {160.5f, 3}, {215.0f, 4},
                 {300.0f, 5}, {310.5f, 6}, {400.0f, 6}, {-50.0f, 1}};
    for (const auto& c : cases) {
        train.SyncToSpeed(Mps(c.kph), 1.0f, 0.01f);
        EXPECT_EQ(train.CurrentGear(), c.gear) << c.kph << " km/h";
    }
    // No hysteresis: straight back down.
    train.SyncToSpeed(Mps(50.0f), 1.0f, 0.01f);
    EXPECT_EQ(train.CurrentGear(), 1);

    EXPECT_EQ(train.MaxGear(), 6);
    train.SetCurrentGear(-3);
    EXPECT_EQ(train.CurrentGear(), 0);
    train.SyncToSpeed(Mps(150.0f), 1.0f, 0.01f);  // reverse is left alone
    EXPECT_EQ(train.CurrentGear(), 0);
    train.SetCurrentGear(99);
    EXPECT_EQ(train.CurrentGear(), 6);
}

TEST_F(PowerTrainTest, PushFollowsTheSpeedCurve) {
    const float dt = 0.1f;
    const struct {
        int gear;
        float kph;
        float expectedKph;  // the push in km/h; 0 for none
    } cases[] = {
        {1, 50.0f, 2.0f},     // curve time 2.5 s, C(2.6) = 52
        {1, 150.0f, 2.0f},    // between the second and third keys
        {1, -5.0f, 2.0f},     // rolling back counts as standing: C(0.1) - 0
        {1, 200.0f, 0.0f},    // at the top speed
        {1, 230.0f, 0.0f},    // above it
        {0, -10.0f, -1.0f},   // reverse: C(1.1) = 11, so -11 - (-10)
        {0, 5.0f, -1.0f},     // rolling forward in reverse counts as standing
        {0, -30.0f, 0.0f},    // at the reverse top speed
    };
    for (const auto& c : cases) {
        train.SetCurrentGear(c.gear);
        train.Simulate(Mps(c.kph), 1.0f, false, dt);
        EXPECT_NEAR(train.Acceleration(), Mps(c.expectedKph), 1e-4f) << "gear " << c.gear << ", " << c.kph;
    }

    train.SetCurrentGear(1);
    train.DriftAccelerationMultiplier = 0.5f;
    train.Simulate(Mps(50.0f), 1.0f, true, dt);
    EXPECT_NEAR(train.Acceleration(), Mps(1.0f), 1e-4f);
}

TEST_F(PowerTrainTest, CurveTimeIsALinearInverseAndSurvivesFlatStretches) {
    EXPECT_NEAR(*PowerTrain::CurveTimeOfSpeed(train.SpeedCurve, 50.0f), 2.5f, 1e-5f);
    EXPECT_EQ(*PowerTrain::CurveTimeOfSpeed(train.SpeedCurve, -10.0f), 0.0f);   // clamped to the first key
    EXPECT_EQ(*PowerTrain::CurveTimeOfSpeed(train.SpeedCurve, 500.0f), 10.0f);  // and to the last
    EXPECT_FALSE(PowerTrain::CurveTimeOfSpeed(AnimationCurve({Keyframe(0.0f, 5.0f)}), 5.0f));

    // A curve that holds still for its first second: the car sits at the end of
    // the flat part and moves off, instead of a division by zero.
    train.SpeedCurve = AnimationCurve({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 0.0f, 0.0f, 30.0f),
                                       Keyframe(3.0f, 60.0f, 30.0f, 30.0f)});
    EXPECT_EQ(*PowerTrain::CurveTimeOfSpeed(train.SpeedCurve, 0.0f), 1.0f);
    train.Simulate(0.0f, 1.0f, false, 0.1f);
    EXPECT_TRUE(std::isfinite(train.Acceleration()));
    EXPECT_GT(train.Acceleration(), 0.0f);

    // Without keys: no top speed and no push.
    train.SpeedCurve = AnimationCurve();
    EXPECT_EQ(train.MaximumSpeed(), 0.0f);
    train.Simulate(0.0f, 1.0f, false, 0.1f);
    EXPECT_EQ(train.Acceleration(), 0.0f);
}

TEST_F(PowerTrainTest, RpmFollowsTheGearLoadAndResets) {
    EXPECT_EQ(train.RPM(), 1000.0f);
    EXPECT_EQ(train.NormalisedRPM(), 0.0f);
    // At the top of gear 1 the target is MaxRPM; the smoothing reaches it over about 0.86 s.
    for (int i = 0; i < 240; ++i) {
        train.SyncToSpeed(Mps(100.0f), 0.0f, 1.0f / 120.0f);
    }
    EXPECT_NEAR(train.RPM(), 7000.0f, 1.0f);
    EXPECT_NEAR(train.NormalisedRPM(), 1.0f, 1e-3f);

    train.SyncToSpeed(Mps(130.0f), 0.0f, 1.0f / 120.0f);  // gear 2: falls toward 130/160 of MaxRPM
    EXPECT_LT(train.RPM(), 7000.0f);

    train.Reset();
    EXPECT_EQ(train.RPM(), 1000.0f);
    EXPECT_EQ(train.CurrentGear(), 1);
    EXPECT_EQ(train.Acceleration(), 0.0f);

    // Reversing with no reverse curve: no top speed to divide by, the engine idles.
    train.ReversingSpeedCurve = AnimationCurve();
    train.SetCurrentGear(0);
    for (int i = 0; i < 10; ++i) {
        train.Simulate(Mps(-20.0f), 1.0f, false, 1.0f / 120.0f);
    }
    EXPECT_EQ(train.RPM(), 1000.0f);
    EXPECT_EQ(train.Acceleration(), 0.0f);
}

TEST(BoostTracker, TimedBoostsAndTheRefusedSixth) {
    BoostTracker tracker;
    EXPECT_TRUE(tracker.TryStartBoost(36.0f, 2.0f));
    EXPECT_FLOAT_EQ(tracker.Boosts[0].AccelerationMPS, 5.0f);
    EXPECT_EQ(tracker.Boosts[0].Timer, 2.0f);
    EXPECT_TRUE(tracker.Boosts[0].Active());

    tracker.Boosts[0].Update(1.5f);
    EXPECT_EQ(tracker.Boosts[0].Timer, 0.5f);
    tracker.Boosts[0].Update(1.0f);  // runs out: 0, never negative
    EXPECT_EQ(tracker.Boosts[0].Timer, 0.0f);
    EXPECT_FALSE(tracker.Boosts[0].Active());

    for (int i = 0; i < BoostTracker::MaxBoostCount; ++i) {
        EXPECT_TRUE(tracker.TryStartBoost(10.0f, 1.0f + static_cast<float>(i)));
    }
    EXPECT_FALSE(tracker.TryStartBoost(36.0f, 2.0f));
    EXPECT_EQ(tracker.Boosts[4].Timer, 5.0f);  // untouched by the refusal

    // Zero-length or non-positive boosts take no slot but still report true.
    tracker.Reset();
    EXPECT_TRUE(tracker.TryStartBoost(36.0f, 0.0f));
    EXPECT_TRUE(tracker.TryStartBoost(-5.0f, 2.0f));
    for (const BoostTracker::Entry& entry : tracker.Boosts) {
        EXPECT_FALSE(entry.Active());
        EXPECT_EQ(entry.AccelerationMPS, 0.0f);
    }
    tracker.Boosts[2].Timer = -1.0f;
    tracker.Boosts[2].Update(0.1f);
    EXPECT_EQ(tracker.Boosts[2].Timer, 0.0f);
}

TEST(DriftAngleSpeedLossCurve, BlendsBetweenNeighbouringAngles) {
    DriftAngleSpeedLossCurve table;
    // Loss rising with speed: factor x times 0.1, 0.3, 0.7 at 5, 10 and 30 degrees.
    for (auto [angle, scale] : {std::pair{5.0f, 0.1f}, {10.0f, 0.3f}, {30.0f, 0.7f}}) {
        table._SpeedLossCurves.push_back({angle, Line({{0.0f, 0.0f}, {1.0f, scale}})});
    }
    const struct {
        float angle;
        float expected;  // at normalised speed 0.5
    } cases[] = {
        {10.0f, 0.15f},   // on an entry: that entry alone
        {20.0f, 0.25f},   // half way from 10 to 30
        {-20.0f, 0.25f},  // the sign does not matter
        {7.5f, 0.1f},
        {2.0f, 0.05f},    // below the first entry
        {45.0f, 0.35f},   // past the last
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(table.CalculateSpeedLoss(c.angle, 0.5f), c.expected, 1e-6f) << c.angle;
    }

    table._SpeedLossCurves.resize(1);
    EXPECT_FALSE(table.IsValid());
    EXPECT_EQ(table.CalculateSpeedLoss(5.0f, 0.5f), 0.0f);
}

}  // namespace
}  // namespace kiln

// The track root and its small components: stadium timers, the cached
// spline length, charged gates and the spline utilities.

#include <gtest/gtest.h>

#include <memory>

#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/rendering/Camera.h"
#include "engine/rendering/MeshFilter.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "tracks/Track.h"

namespace kiln::test {
namespace {

using engine::Vector3;

// Builds its own object in the running engine, so a test must construct the engine first. The open
// form is two points along z. The closed form divides the length by four, so 400 gives a square
// with 100 m sides, and the last side exists only because SetClosed joins the fourth point back to
// the first.
engine::Spline* StraightSpline(float length, bool closed = false) {
    auto* spline = engine::GameObject::Create("NavigationSpline")->AddComponent<engine::Spline>();
    std::vector<engine::SplinePoint> points;
    if (closed) {
        // A square loop of four equal straight sides.
        const float s = length / 4.0f;
        for (Vector3 p : {Vector3(0, 0, 0), Vector3(0, 0, s), Vector3(s, 0, s), Vector3(s, 0, 0)}) points.emplace_back(p);
    } else {
        points = {engine::SplinePoint(Vector3(0, 0, 0)), engine::SplinePoint(Vector3(0, 0, length))};
    }
    for (auto& p : points) p.size = 12.0f;
    spline->SetPoints(points);
    spline->SetClosed(closed);
    return spline;
}

TEST(Track, StadiumTimersMergeAtStartAndOnlyTheMasterTakesTheTime) {
    engine::Engine engine;
    engine::GameObject* root = engine::GameObject::Create("TrackRoot");
    // Kept inactive while it is assembled, so the timer list is complete before the component
    // comes to life. The first frame after activation then runs the merge.
    root->SetActive(false);
    auto* track = root->AddComponent<Track>();
    auto mesh = std::make_shared<engine::Mesh>();
    std::vector<TimeText3D*> timers;
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* display = engine::GameObject::Create("Timer");
        auto* timer = display->AddComponent<TimeText3D>();
        auto* filter = display->AddComponent<engine::MeshFilter>();
        // Only the first timer gets a mesh. The others can pass the sharedMesh check below only if
        // the merge hands them the first one's mesh.
        if (i == 0) filter->SetSharedMesh(mesh);
        track->StadiumRaceTimers.emplace_back(timer);
        timers.push_back(timer);
    }
    root->SetActive(true);
    engine.RunFrame(0.016f);  // Start
    EXPECT_TRUE(timers[0]->enabled());
    for (int i = 1; i < 3; ++i) {
        EXPECT_FALSE(timers[i]->enabled());
        EXPECT_EQ(timers[i]->GetComponent<engine::MeshFilter>()->sharedMesh(), mesh);
    }
    // Cleared by hand, so that a true flag after SetStadiumTime can have come only from that call.
    timers[0]->IsDirty = false;
    track->SetStadiumTime(61234.0);
    EXPECT_EQ(timers[0]->TargetTimeSpan(), engine::TimeSpan::FromMilliseconds(61234.0));
    EXPECT_TRUE(timers[0]->IsDirty);
    for (int i = 1; i < 3; ++i) {
        // The switched-off timers keep their zero span and clean flag. The shared mesh is what
        // lets them show the time without formatting it themselves.
        EXPECT_EQ(timers[i]->TargetTimeSpan(), engine::TimeSpan::Zero);
        EXPECT_FALSE(timers[i]->IsDirty);
    }
    // SetStadiumTime only stores the span and marks the timer dirty; the text is built in the next
    // frame, which also clears the flag.
    engine.RunFrame(0.016f);  // the master formats once
    EXPECT_FALSE(timers[0]->IsDirty);
    EXPECT_FALSE(timers[0]->text().empty());
}

// Covers the two sizes with nothing to merge. One timer must not be switched off as if it were a
// duplicate, and an empty list must not make SetStadiumTime reach for a first element.
TEST(Track, ASingleTimerStaysAndNoTimersDoNothing) {
    engine::Engine engine;
    auto* track = engine::GameObject::Create("TrackRoot")->AddComponent<Track>();
    auto* timer = engine::GameObject::Create("Timer")->AddComponent<TimeText3D>();
    track->StadiumRaceTimers.emplace_back(timer);
    engine.RunFrame(0.016f);
    EXPECT_TRUE(timer->enabled());
    track->StadiumRaceTimers.clear();
    track->SetStadiumTime(5.0);
    // Checks the default volume, since nothing in this test assigns one: 5000 on each axis.
    EXPECT_EQ(track->ResetVolume.Size(), Vector3(5000.0f, 5000.0f, 5000.0f));
}

// The -1 answer is not cached: the same track measures 100 once a spline is assigned. After that
// the first real measurement stands, so tripling the spline to 300 still returns 100. Code that
// reshapes a spline at runtime can't rely on this value to follow.
TEST(Track, TheSplineLengthIsMeasuredOnceAndMinusOneWithoutASpline) {
    engine::Engine engine;
    auto* track = engine::GameObject::Create("TrackRoot")->AddComponent<Track>();
    EXPECT_EQ(track->NavigationSplineLength(), -1.0f);
    engine::Spline* spline = StraightSpline(100.0f);
    track->NavigationSpline = spline;
    EXPECT_NEAR(track->NavigationSplineLength(), 100.0f, 1e-3f);
    spline->SetPoints({engine::SplinePoint(Vector3(0, 0, 0)), engine::SplinePoint(Vector3(0, 0, 300))});
    EXPECT_NEAR(track->NavigationSplineLength(), 100.0f, 1e-3f);
}

// Power runs linearly from the minimum to the full boost. A charge of 1 out of 2 is 0.5, which
// gives 10 + 0.5 * (30 - 10) = 20.
TEST(ChargedGate, PowerGrowsWithTheChargeUnclamped) {
    ChargedGate gate;
    gate.MaxChargeValue = 2.0f;
    gate.MinChargeBoostKPH = 10.0f;
    gate.FullChargeBoostKPH = 30.0f;
    gate.SetCharge(1.0f);
    EXPECT_FLOAT_EQ(gate.GetGatePower(), 20.0f);
    EXPECT_FLOAT_EQ(gate.GetChargePercent(), 0.5f);
    // The charge is now 3 out of 2, a fraction of 1.5, so the power is 10 + 1.5 * 20 = 40. A clamp
    // would stop it at 30.
    gate.AddCharge(2.0f);
    EXPECT_FLOAT_EQ(gate.GetGatePower(), 40.0f);
}

// The result is an offset from the sample, not a world position, and its forward part is zero in
// every case here. Sideways the limit is half the road less half the car, 12 / 2 - 2 / 2 = 5. The
// height never falls below the centre of the car's box, 0.5.
TEST(SplineUtils, ClampToTrackKeepsTheCarWithinTheRoadBesideTheSample) {
    engine::SplineSample sample;
    sample.position = {0.0f, 0.0f, 10.0f};
    sample.size = 12.0f;
    const engine::Bounds car({0.0f, 0.5f, 0.0f}, {2.0f, 1.2f, 4.2f});
    // 8 m right and 1 m below: lateral 5 (half the road less half the car), height the box centre.
    EXPECT_EQ(SplineUtils::ClampToTrack(sample, {8.0f, -1.0f, 13.0f}, car), Vector3(5.0f, 0.5f, 0.0f));
    // Already inside the limits: -3 lies within 5 either side and 2 is above 0.5, so both are
    // kept. Only the metre behind the sample is dropped.
    EXPECT_EQ(SplineUtils::ClampToTrack(sample, {-3.0f, 2.0f, 9.0f}, car), Vector3(-3.0f, 2.0f, 0.0f));
    // A car wider than the road: the centre line, not inverted limits.
    const engine::Bounds wide({0.0f, 0.5f, 0.0f}, {20.0f, 1.2f, 4.2f});
    // Half the car is 10 and half the road 6, so the limit would be -4 and the range would run
    // backwards. The lateral offset becomes 0, while the height is still raised to 0.5.
    EXPECT_EQ(SplineUtils::ClampToTrack(sample, {8.0f, 0.0f, 10.0f}, wide), Vector3(0.0f, 0.5f, 0.0f));
}

// Positions are fractions of the spline from 0 to 1, while distances are in metres. Travelling
// over the seam of a loop carries the remainder on from the other end; an open spline stops at its
// ends.
TEST(SplineUtils, TravelDistanceWrapsOnceOnAClosedSpline) {
    engine::Engine engine;
    engine::Spline* loop = StraightSpline(400.0f, true);
    const float length = loop->CalculateLength();
    const double nearEnd = loop->Travel(0.0, length - 10.0f);
    const auto forward = engine::SplineDirection::Forward;
    const auto backward = engine::SplineDirection::Backward;
    // From 390 m, 25 m forward reaches 415 m on a 400 m loop, so the answer is the point 15 m from
    // the start.
    EXPECT_NEAR(SplineUtils::TravelDistance(*loop, nearEnd, 25.0f, forward), loop->Travel(0.0, 15.0f, forward), 1e-6);
    // 1 m or less over the end stays at the end.
    EXPECT_EQ(SplineUtils::TravelDistance(*loop, nearEnd, 10.5f, forward), 1.0);
    const double nearStart = loop->Travel(0.0, 10.0f);
    // The mirror case: 25 m back from 10 m overshoots the start by 15 m, so the answer lies 15 m
    // back from the end.
    EXPECT_NEAR(SplineUtils::TravelDistance(*loop, nearStart, 25.0f, backward), loop->Travel(1.0, 15.0f, backward), 1e-6);
    // A step that stays inside the loop must equal a plain Travel, hence the much tighter
    // tolerance.
    EXPECT_NEAR(SplineUtils::TravelDistance(*loop, 0.25, 20.0f, forward), loop->Travel(0.25, 20.0f, forward), 1e-12);

    engine::Spline* open = StraightSpline(400.0f);
    // The same 15 m overshoot as on the loop, but without a seam to cross it stops at exactly 1,
    // and at exactly 0 going backward.
    EXPECT_EQ(SplineUtils::TravelDistance(*open, open->Travel(0.0, 390.0f), 25.0f, forward), 1.0);
    EXPECT_EQ(SplineUtils::TravelDistance(*open, open->Travel(0.0, 10.0f), 25.0f, backward), 0.0);
}

TEST(TrackSceneComponents, TheSkydomeFollowsTheMainCameraAndTheTimeScaleIsSet) {
    engine::Engine engine;
    auto* sky = engine::GameObject::Create("Sky")->AddComponent<Skydome>();
    engine.RunFrame(0.016f);  // no main camera: nothing
    EXPECT_EQ(sky->transform()->position(), Vector3::Zero());
    engine::GameObject* eye = engine::GameObject::Create("Camera");
    eye->SetTag("MainCamera");
    eye->AddComponent<engine::Camera>();
    eye->transform()->SetPosition({3.0f, 4.0f, 5.0f});
    engine.RunFrame(0.016f);
    EXPECT_EQ(sky->transform()->position(), Vector3(3.0f, 4.0f, 5.0f));

    // The scale is filled in while the object is inactive, because the component applies it on
    // activation. No frame runs between SetActive and the check.
    engine::GameObject* holder = engine::GameObject::Create("Slow");
    holder->SetActive(false);
    holder->AddComponent<TimeScaleSetter>()->TimeScale = 0.5f;
    holder->SetActive(true);
    EXPECT_EQ(engine::Time::timeScale(), 0.5f);
}

}  // namespace
}  // namespace kiln::test

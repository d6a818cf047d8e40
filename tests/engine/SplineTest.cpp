#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/splines/BezierSpline.h"
#include "engine/splines/Spline.h"

namespace engine::test {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// 100 m along +z, handles at thirds so the speed along it is uniform, 10 m wide.
BezierSpline Straight() {
    SplinePoint a({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -100.0f / 3.0f}, {0.0f, 0.0f, 100.0f / 3.0f});
    SplinePoint b({0.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 200.0f / 3.0f}, {0.0f, 0.0f, 400.0f / 3.0f});
    a.size = 10.0f;
    b.size = 10.0f;
    return BezierSpline({a, b}, false);
}

constexpr float kRadius = 10.0f;

// Four points on a circle in the ground plane, turning from +x toward +z;
// the usual 0.5523 handles make each quarter a near-perfect arc.
BezierSpline Circle() {
    const float k = 0.5522847f * kRadius;
    std::vector<SplinePoint> points;
    for (int i = 0; i < 4; ++i) {
        const float angle = static_cast<float>(i) * Mathf::PI * 0.5f;
        const Vector3 position(kRadius * std::cos(angle), 0.0f, kRadius * std::sin(angle));
        const Vector3 along(-std::sin(angle), 0.0f, std::cos(angle));
        points.emplace_back(position, position - along * k, position + along * k);
    }
    return BezierSpline(points, true);
}

TEST(BezierSpline, StraightEvaluatesMeasuresAndTravels) {
    const BezierSpline spline = Straight();
    EXPECT_EQ(spline.SegmentCount(), 1);
    EXPECT_NEAR(spline.CalculateLength(), 100.0f, 1e-3f);
    EXPECT_NEAR(spline.CalculateLength(0.25, 0.75), 50.0f, 1e-3f);
    EXPECT_EQ(spline.CalculateLength(0.75, 0.25), spline.CalculateLength(0.25, 0.75));

    const SplineSample middle = spline.Evaluate(0.5);
    ExpectNear(middle.position, {0.0f, 0.0f, 50.0f}, 1e-4f);
    ExpectNear(middle.direction, Vector3::Forward(), 1e-6f);
    ExpectNear(middle.normal, Vector3::Up(), 1e-6f);
    ExpectNear(middle.right, Vector3::Right(), 1e-6f);
    EXPECT_EQ(middle.size, 10.0f);
    EXPECT_EQ(middle.percent, 0.5);

    EXPECT_NEAR(spline.Travel(0.0, 25.0f), 0.25, 1e-5);
    EXPECT_NEAR(spline.Travel(0.5, 20.0f, SplineDirection::Backward), 0.3, 1e-5);
    // An open spline stops at its ends.
    EXPECT_EQ(spline.Travel(0.9, 25.0f), 1.0);
    EXPECT_EQ(spline.Travel(0.1, 25.0f, SplineDirection::Backward), 0.0);
    EXPECT_THROW(spline.Travel(0.0, -1.0f), std::invalid_argument);

    // Percents outside 0..1 are clamped.
    ExpectNear(spline.Evaluate(1.5).position, {0.0f, 0.0f, 100.0f}, 1e-4f);
    ExpectNear(spline.Evaluate(-1.0).position, Vector3::Zero(), 1e-4f);
}

TEST(BezierSpline, ProjectionOfAPointBesideTheStraight) {
    const BezierSpline spline = Straight();
    const Vector3 point(3.0f, 0.5f, 40.0f);
    const SplineSample sample = spline.Project(point);
    EXPECT_NEAR(sample.percent, 0.4, 1e-5);
    ExpectNear(sample.position, {0.0f, 0.0f, 40.0f}, 1e-3f);
    EXPECT_NEAR(Vector3::Dot(point - sample.position, sample.right), 3.0f, 1e-3f);

    // Restricted to a range, the nearest end of it.
    EXPECT_NEAR(spline.Project(point, 0.6, 1.0).percent, 0.6, 1e-9);
    EXPECT_NEAR(spline.Project(point, 0.0, 0.2).percent, 0.2, 1e-9);
    // Beyond the ends.
    EXPECT_EQ(spline.Project({0.0f, 0.0f, -30.0f}).percent, 0.0);
    EXPECT_EQ(spline.Project({0.0f, 0.0f, 130.0f}).percent, 1.0);
}

TEST(BezierSpline, ClosedCircle) {
    const BezierSpline spline = Circle();
    EXPECT_EQ(spline.SegmentCount(), 4);
    const float circumference = 2.0f * Mathf::PI * kRadius;
    EXPECT_NEAR(spline.CalculateLength(), circumference, 0.02f);
    EXPECT_NEAR(spline.CalculateLength(0.0, 0.25), circumference / 4.0f, 0.005f);

    // The closing segment comes back to the start.
    ExpectNear(spline.Evaluate(1.0).position, spline.Evaluate(0.0).position, 1e-5f);
    // Percent 1/8 is halfway round the first quarter: 45 degrees, heading (-1, 0, 1)/sqrt 2,
    // with the right hand pointing out of the circle.
    const SplineSample eighth = spline.Evaluate(0.125);
    const float h = std::sqrt(0.5f);
    ExpectNear(eighth.position.Normalized(), {h, 0.0f, h}, 1e-5f);
    EXPECT_NEAR(eighth.position.Magnitude(), kRadius, 0.005f);
    ExpectNear(eighth.direction, {-h, 0.0f, h}, 1e-5f);
    ExpectNear(eighth.right, {h, 0.0f, h}, 1e-5f);

    // A point outside the circle at 225 degrees projects onto it there.
    const SplineSample projected = spline.Project({-15.0f * h, 2.0f, -15.0f * h});
    EXPECT_NEAR(projected.percent, 0.625, 1e-4);
    ExpectNear(projected.position.Normalized(), {-h, 0.0f, -h}, 1e-4f);

    // Travel stops at the seam; wrapping is the caller's business.
    const double quarter = spline.Travel(0.0, circumference / 4.0f);
    EXPECT_NEAR(quarter, 0.25, 1e-3);
    EXPECT_EQ(spline.Travel(0.9, circumference / 4.0f), 1.0);
    EXPECT_EQ(spline.Travel(0.1, circumference / 4.0f, SplineDirection::Backward), 0.0);
    // Travel and length agree.
    const double p = spline.Travel(0.3, 17.0f);
    EXPECT_NEAR(spline.CalculateLength(0.3, p), 17.0f, 1e-3f);
}

TEST(BezierSpline, DegenerateSplines) {
    EXPECT_EQ(BezierSpline().Evaluate(0.5).position, Vector3::Zero());
    EXPECT_EQ(BezierSpline().CalculateLength(), 0.0f);
    const BezierSpline one({SplinePoint({1.0f, 2.0f, 3.0f})}, true);
    EXPECT_EQ(one.SegmentCount(), 0);
    EXPECT_EQ(one.Evaluate(0.7).position, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(one.Project({5.0f, 5.0f, 5.0f}).position, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(one.Travel(0.3, 10.0f), 0.3);

    // Handles on their points: the chord gives the direction at the ends.
    const BezierSpline bare({SplinePoint({0.0f, 0.0f, 0.0f}), SplinePoint({10.0f, 0.0f, 0.0f})}, false);
    ExpectNear(bare.Evaluate(0.0).direction, Vector3::Right(), 1e-6f);
    ExpectNear(bare.Evaluate(0.0).right, Vector3::Back(), 1e-6f);
}

using SplineComponentTest = SceneTest;

TEST_F(SplineComponentTest, LocalSplineFollowsItsTransformOnRebuild) {
    GameObject* object = GameObject::Create("segment");
    object->transform()->SetPosition({5.0f, 0.0f, 0.0f});
    object->transform()->SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    Spline* spline = object->AddComponent<Spline>();
    spline->SetSpace(Spline::Space::Local);
    spline->SetPoints(Straight().points());
    // Yawed 90 degrees: local +z is world +x.
    ExpectNear(spline->Evaluate(0.5).position, {55.0f, 0.0f, 0.0f}, 1e-3f);
    ExpectNear(spline->Evaluate(0.5).direction, Vector3::Right(), 1e-5f);

    object->transform()->SetPosition({0.0f, 0.0f, 0.0f});
    ExpectNear(spline->Evaluate(0.5).position, {55.0f, 0.0f, 0.0f}, 1e-3f);  // not yet re-read
    spline->Rebuild();
    ExpectNear(spline->Evaluate(0.5).position, {50.0f, 0.0f, 0.0f}, 1e-3f);
}

TEST_F(SplineComponentTest, ProjectorFollowsItsTarget) {
    Spline* spline = GameObject::Create("track")->AddComponent<Spline>();
    spline->SetPoints(Straight().points());
    GameObject* car = GameObject::Create("car");
    car->transform()->SetPosition({-2.0f, 0.0f, 75.0f});
    SplineProjector* projector = GameObject::Create("projector")->AddComponent<SplineProjector>();

    EXPECT_FALSE(projector->CalculateProjection());
    EXPECT_EQ(projector->result().size, 0.0f);

    projector->SetSpline(spline);
    EXPECT_TRUE(projector->CalculateProjection());  // its own transform, at the origin
    EXPECT_EQ(projector->result().percent, 0.0);

    projector->_projectTarget = car->transform();
    EXPECT_TRUE(projector->CalculateProjection());
    EXPECT_NEAR(projector->result().percent, 0.75, 1e-5);
    EXPECT_EQ(projector->result().size, 10.0f);
}

}  // namespace
}  // namespace engine::test

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/json/Json.h"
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

// The nearest of every table sample in [from, to] and its ends, the earliest
// of equal ones: the boxes the projection skips by must never change a bit of
// that. Ranges here lie within 0..1.
double ScanNearest(const BezierSpline& spline, Vector3 point, double from, double to) {
    const int samples = spline.SegmentCount() * BezierSpline::SamplesPerSegment;
    auto distanceTo = [&](double percent) { return (spline.EvaluatePosition(percent) - point).SqrMagnitude(); };
    double best = from;
    float bestDistance = distanceTo(from);
    for (int j = static_cast<int>(std::ceil(from * samples)); j <= static_cast<int>(std::floor(to * samples)); ++j) {
        const float d = (spline.EvaluatePosition(static_cast<double>(j) / samples) - point).SqrMagnitude();
        if (d < bestDistance) {
            best = static_cast<double>(j) / samples;
            bestDistance = d;
        }
    }
    if (distanceTo(to) < bestDistance) best = to;
    return best;
}

// A long closed loop that climbs, winds and crosses itself.
BezierSpline Winding() {
    std::vector<SplinePoint> winding;
    for (int i = 0; i < 90; ++i) {
        const float a = 2.0f * Mathf::PI * static_cast<float>(i) / 90.0f;
        const Vector3 p(300.0f * std::sin(a), 20.0f * std::sin(3.0f * a), 150.0f * std::sin(2.0f * a));
        const Vector3 along(300.0f * std::cos(a), 60.0f * std::cos(3.0f * a), 300.0f * std::cos(2.0f * a));
        const Vector3 handle = along * (2.0f * Mathf::PI / 90.0f / 3.0f);
        winding.emplace_back(p, p - handle, p + handle);
    }
    return BezierSpline(winding, true);
}

TEST(BezierSpline, ProjectionStartsFromTheBitsOfAScanOfEverySample) {
    // The winding loop, a circle (a point at its centre is nearly as far from
    // every sample), a spline of one repeated point and one that runs one
    // stretch back and forth (equal samples: the earliest must win).
    const Vector3 repeated(4.0f, 1.0f, -2.0f);
    const Vector3 a(0.0f, 0.0f, 0.0f), b(8.0f, 0.0f, 0.0f);
    const BezierSpline splines[] = {
        Winding(), Circle(),
        BezierSpline({SplinePoint(repeated), SplinePoint(repeated), SplinePoint(repeated)}, false),
        // Over the same stretch three times: later samples repeat earlier ones.
        BezierSpline({SplinePoint(a), SplinePoint(b), SplinePoint(a), SplinePoint(b)}, false)};
    struct Range {
        double From;
        double To;
    };
    const Range ranges[] = {{0.0, 1.0}, {0.3, 0.7}, {0.5, 0.5}, {0.91, 1.0}, {0.0, 0.0004}};
    for (const BezierSpline& spline : splines) {
        std::vector<Vector3> points = {Vector3::Zero(), repeated, spline.points().front().position, {3.0f, 1.0f, 0.5f},
                                       spline.EvaluatePosition(0.5), spline.EvaluatePosition(0.25) + Vector3(0.0f, 3.0f, 0.0f)};
        std::uint32_t state = 12345u;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / 16777216.0f * 2.0f - 1.0f;
        };
        for (int i = 0; i < 300; ++i) points.emplace_back(400.0f * next(), 40.0f * next(), 250.0f * next());
        for (const Vector3 point : points) {
            for (const Range range : ranges) {
                ASSERT_EQ(spline.NearestTableSample(point, range.From, range.To),
                          ScanNearest(spline, point, range.From, range.To))
                    << point.x << " " << point.y << " " << point.z;
            }
        }
    }
}

// The navigation spline of a generated track of the content.
BezierSpline NavigationSplineOf(const char* scene) {
    std::ifstream file(std::string(KILN_CONTENT_DIR) + "/Assets/Scenes/Tracks/" + scene, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const Json root = ParseJson(text);
    const Json* found = nullptr;
    auto find = [&](const Json& object, auto& self) -> void {
        if (object.contains("name") && object["name"] == "NavigationSpline") found = &object;
        if (object.contains("children"))
            for (const Json& child : object["children"]) self(child, self);
    };
    for (const Json& child : root["roots"]) find(child, find);
    if (found == nullptr) throw std::runtime_error(std::string("no navigation spline in ") + scene);
    const Json& fields = (*found)["components"][0]["fields"];
    auto vector = [](const Json& v) { return Vector3(v["x"].get<float>(), v["y"].get<float>(), v["z"].get<float>()); };
    std::vector<SplinePoint> points;
    for (const Json& p : fields["_points"]) points.emplace_back(vector(p["position"]), vector(p["tangent"]), vector(p["tangent2"]));
    return BezierSpline(points, fields["_closed"].get<bool>());
}

TEST(BezierSpline, ProjectionIsTheNearestPointOfADenseSearch) {
    // Against 200,000 evaluations spread over the range: the projection is
    // never farther than their nearest by more than a hair of the curve's
    // size, and never outside the range.
    const BezierSpline slow({SplinePoint({0.0f, 0.0f, -50.0f}), SplinePoint({0.0f, 0.0f, 1950.0f})}, false);
    const BezierSpline bend({SplinePoint({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 40.0f}),
                             SplinePoint({30.0f, 0.0f, 30.0f}, {0.0f, 0.0f, 30.0f}, {60.0f, 0.0f, 30.0f}),
                             SplinePoint({40.0f, 8.0f, 80.0f}, {50.0f, 4.0f, 50.0f}, {40.0f, 8.0f, 90.0f})},
                            false);
    // The winding loop meets itself at the origin: there the nearest table
    // sample may lie on the other branch, whose nearest point is then the
    // answer, so points within a metre of it are left out.
    struct Case {
        const char* Name;
        BezierSpline Spline;
        bool MeetsItselfAtTheOrigin = false;
    };
    const Case cases[] = {{"straight", Straight()},
                          {"circle", Circle()},
                          {"winding", Winding(), true},
                          {"slow ends", slow},
                          {"bend", bend},
                          {"track", NavigationSplineOf("Campaign/usa_easy_01.scene.json")}};
    struct Range {
        double From;
        double To;
    };
    const Range ranges[] = {{0.0, 1.0}, {0.3, 0.7}, {0.52, 0.5213}, {0.9, 1.0}};
    for (const Case& c : cases) {
        const BezierSpline& spline = c.Spline;
        const int segments = spline.SegmentCount();
        float extent = 1.0f;
        for (const SplinePoint& p : spline.points())
            extent = std::max({extent, std::abs(p.position.x), std::abs(p.position.y), std::abs(p.position.z)});
        const float tolerance = 1e-4f * std::max(1.0f, extent / 100.0f);
        // On the curve, beside it, above it, near segment joints, near and
        // past the ends (or either side of the seam), and at random.
        std::vector<Vector3> points;
        std::uint32_t state = 99u;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<double>(state >> 8) / 16777216.0;
        };
        std::vector<double> percents = {0.0, 1e-4, 0.004, 0.996, 0.9999, 1.0};
        for (const int k : {1, segments / 2, segments - 1}) {
            if (k < 1 || k >= segments) continue;
            percents.push_back((k - 0.003) / segments);
            percents.push_back(static_cast<double>(k) / segments);
            percents.push_back((k + 0.003) / segments);
        }
        for (int i = 0; i < 6; ++i) percents.push_back(next());
        for (const double p : percents) {
            const SplineSample at = spline.Evaluate(p);
            points.push_back(at.position);
            points.push_back(at.position + at.right * 3.0f);
            points.push_back(at.position - at.right * 7.5f + at.normal * 0.5f);
            points.push_back(at.position + at.normal * 5.0f);
        }
        points.push_back(spline.Evaluate(0.0).position - spline.Evaluate(0.0).direction * 4.0f + Vector3(0.0f, 1.0f, 2.0f));
        points.push_back(spline.Evaluate(1.0).position + spline.Evaluate(1.0).direction * 4.0f + Vector3(1.0f, 0.0f, 0.0f));
        for (const Vector3 point : points) {
            if (c.MeetsItselfAtTheOrigin && point.Magnitude() < 1.0f) continue;
            for (const Range range : ranges) {
                constexpr int kEvaluations = 200000;
                float dense = std::numeric_limits<float>::infinity();
                for (int i = 0; i <= kEvaluations; ++i) {
                    const double p = range.From + (range.To - range.From) * i / kEvaluations;
                    dense = std::min(dense, Vector3::Distance(spline.EvaluatePosition(p), point));
                }
                const SplineSample projected = spline.Project(point, range.From, range.To);
                ASSERT_GE(projected.percent, range.From);
                ASSERT_LE(projected.percent, range.To);
                ASSERT_LE(Vector3::Distance(projected.position, point), dense + tolerance)
                    << c.Name << "; " << point.x << " " << point.y << " " << point.z << " in "
                    << range.From << ".." << range.To;
            }
        }
    }
}

// What Travel gives when it remakes the length table from evaluations,
// searches all of it and compares the chords' own lengths in plain halvings:
// the squares and the gallop it goes by must never change a bit of that.
struct PlainTravel {
    explicit PlainTravel(const BezierSpline& spline_)
        : spline(spline_), samples(spline.SegmentCount() * BezierSpline::SamplesPerSegment) {
        positions.resize(static_cast<std::size_t>(samples) + 1);
        distances.resize(positions.size(), 0.0f);
        positions[0] = spline.EvaluatePosition(0.0);
        for (int j = 1; j <= samples; ++j) {
            positions[j] = spline.EvaluatePosition(static_cast<double>(j) / samples);
            distances[j] = distances[j - 1] + Vector3::Distance(positions[j - 1], positions[j]);
        }
    }
    double operator()(double from, float distance, SplineDirection direction) const;

    const BezierSpline& spline;
    int samples;
    std::vector<Vector3> positions;
    std::vector<float> distances;
};

double PlainTravel::operator()(double from, float distance, SplineDirection direction) const {
    auto clamp01 = [](double p) { return !(p > 0.0) ? 0.0 : (p < 1.0 ? p : 1.0); };
    const double x = clamp01(from) * samples;
    const int k = std::min(static_cast<int>(std::floor(x)), samples - 1);
    const float start = distances[k] + std::min(distances[k + 1] - distances[k],
                                                Vector3::Distance(positions[k], spline.EvaluatePosition(from)));
    const float target = direction == SplineDirection::Forward ? start + distance : start - distance;
    if (target >= distances.back()) return 1.0;
    if (target <= 0.0f) return 0.0;
    const int u = static_cast<int>(std::upper_bound(distances.begin(), distances.end(), target) - distances.begin());
    const int j = u - 1;
    const float wanted = target - distances[j];
    double low = static_cast<double>(j) / samples;
    double high = static_cast<double>(u) / samples;
    for (int i = 0; i < 24; ++i) {
        const double middle = 0.5 * (low + high);
        if (Vector3::Distance(positions[j], spline.EvaluatePosition(middle)) < wanted) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return clamp01(0.5 * (low + high));
}

TEST(BezierSpline, TravelGivesTheBitsOfPlainHalvings) {
    const Vector3 a(0.0f, 0.0f, 0.0f), b(8.0f, 0.0f, 0.0f);
    const BezierSpline splines[] = {
        Winding(), Circle(), Straight(),
        // Slow ends: the chords within a sample grow unevenly.
        BezierSpline({SplinePoint({0.0f, 0.0f, -50.0f}), SplinePoint({0.0f, 0.0f, 1950.0f})}, false),
        BezierSpline({SplinePoint(a), SplinePoint(b), SplinePoint(a), SplinePoint(b)}, false),
        BezierSpline({SplinePoint(a), SplinePoint(a)}, false)};
    std::uint32_t state = 777u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    for (const BezierSpline& spline : splines) {
        const PlainTravel plain(spline);
        const int samples = plain.samples;
        // The ends, table samples and random percents; no way, a hair, a
        // sample or so, a scan's worth, and past either end.
        std::vector<double> froms = {0.0, 1.0, 0.5, 33.0 / samples, 1.0 - 1.0 / samples};
        for (int i = 0; i < 200; ++i) froms.push_back(next());
        for (const double from : froms) {
            for (const float distance : {0.0f, 1e-3f, 0.7f, 3.0f, 30.0f, 240.0f, 5000.0f}) {
                for (const SplineDirection direction : {SplineDirection::Forward, SplineDirection::Backward}) {
                    ASSERT_EQ(spline.Travel(from, distance, direction), plain(from, distance, direction))
                        << from << " " << distance << " " << static_cast<int>(direction);
                }
            }
        }
    }
}

TEST(BezierSpline, TravelGoesTheDistanceWhereTheSplineSpeedsUp) {
    // Handles on the points: the straight starts and ends slowly, so its
    // percent is not proportional to the way along, even within one sample.
    const BezierSpline road({SplinePoint({0.0f, 0.0f, -50.0f}), SplinePoint({0.0f, 0.0f, 1950.0f})}, false);
    const double from = road.Project({0.0f, 0.0f, 100.0f}).percent;
    for (const float distance : {25.0f, 35.0f, 600.0f}) {
        const double to = road.Travel(from, distance);
        EXPECT_NEAR(road.EvaluatePosition(to).z - road.EvaluatePosition(from).z, distance, 2e-3f) << distance;
        EXPECT_NEAR(road.CalculateLength(from, to), distance, 2e-3f) << distance;
        const double back = road.Travel(to, distance, SplineDirection::Backward);
        EXPECT_NEAR(road.EvaluatePosition(back).z, road.EvaluatePosition(from).z, 2e-3f) << distance;
    }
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

TEST(BezierSpline, DirectionAloneIsTheSampleDirection) {
    // Bit for bit, on a winding loop, on handles sitting on their points (the
    // chord stands in), on a segment of no length (+z), on one point and on none.
    const Vector3 a(1.0f, 2.0f, 3.0f);
    const BezierSpline splines[] = {
        Winding(), BezierSpline({SplinePoint({0.0f, 0.0f, 0.0f}), SplinePoint({10.0f, 0.0f, 0.0f})}, false),
        BezierSpline({SplinePoint(a), SplinePoint(a), SplinePoint({4.0f, 2.0f, 3.0f})}, false),
        BezierSpline({SplinePoint(a)}, false), BezierSpline()};
    const double percents[] = {0.0, 1e-9, 0.25, 0.5, 0.731, 1.0 - 1e-12, 1.0, -0.5, 2.0, std::nan("")};
    for (const BezierSpline& spline : splines) {
        for (const double p : percents) {
            const Vector3 expected = spline.Evaluate(p).direction;
            const Vector3 actual = spline.EvaluateDirection(p);
            EXPECT_EQ(std::memcmp(&expected, &actual, sizeof(Vector3)), 0)
                << spline.points().size() << " points, percent " << p;
        }
    }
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

TEST_F(SplineComponentTest, ProjectorNamesTheCurveItProjectedOn) {
    // A reader may keep the result as the sample at its percent only while
    // the curve it was projected on is still the one queried.
    Spline* spline = GameObject::Create("track")->AddComponent<Spline>();
    spline->SetPoints(Straight().points());
    SplineProjector* projector = GameObject::Create("projector")->AddComponent<SplineProjector>();
    projector->SetSpline(spline);
    ASSERT_TRUE(projector->CalculateProjection());
    EXPECT_EQ(projector->resultRevision(), spline->revision());
    spline->Rebuild();
    EXPECT_NE(projector->resultRevision(), spline->revision());
    ASSERT_TRUE(projector->CalculateProjection());
    EXPECT_EQ(projector->resultRevision(), spline->revision());

    // A curve made on its first query counts too.
    Spline* loaded = GameObject::Create("loaded")->AddComponent<Spline>();
    loaded->_points = Straight().points();
    projector->SetSpline(loaded);
    ASSERT_TRUE(projector->CalculateProjection());
    EXPECT_EQ(projector->resultRevision(), loaded->revision());
}

}  // namespace
}  // namespace engine::test

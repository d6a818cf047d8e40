#pragma once

#include <vector>

#include "engine/splines/SplinePoint.h"

namespace engine {

// A piecewise cubic Bezier curve through its points, in one space.
//
// Parameterisation: an open spline of n points has n - 1 segments, a closed
// one n (the last runs from the last point back to the first). The percent p
// in [0, 1] (double) is uniform per segment: with S segments, segment
// i = min(floor(p S), S - 1) at local t = p S - i, so every segment spans 1/S
// whatever its length. Segment i is the Bezier of point i, its `tangent2`,
// the next point's `tangent` and the next point; the normal, size and colour
// are interpolated linearly in t. Percents outside [0, 1] are clamped.
//
// Lengths come from a table made with the spline: SamplesPerSegment chords per
// segment, summed in order in float. The arc distance of a percent is the
// table's distance of the sample before it plus the chord from that sample to
// the percent's point, and Travel is its inverse, so lengths and travels agree
// with each other and with the distance along the curve, however unevenly a
// segment's percent runs along it.
class BezierSpline {
public:
    static constexpr int SamplesPerSegment = 32;

    BezierSpline() = default;
    BezierSpline(std::vector<SplinePoint> points, bool closed);

    const std::vector<SplinePoint>& points() const { return mPoints; }
    bool isClosed() const { return mClosed; }
    int SegmentCount() const;

    // No points: a default sample. One point: that point, facing +z.
    SplineSample Evaluate(double percent) const;
    Vector3 EvaluatePosition(double percent) const;
    // Evaluate(percent).direction, without the rest of the sample.
    Vector3 EvaluateDirection(double percent) const;

    // The nearest sample to `point` with a percent in [from, to]: the nearest
    // of the table's samples in the range and its two ends (the earliest wins
    // a tie), then the nearest point of the curve within a sample of it (on
    // a closed curve asked for whole, across the seam too), to a few float
    // steps of the segment's t. Bounded and deterministic; the answer is
    // never farther than the best table sample. Boxes around runs of table
    // samples let the search skip the runs that cannot hold the nearest one:
    // the coarse answer is the one a scan of every sample gives, bit for bit.
    SplineSample Project(Vector3 point, double from = 0.0, double to = 1.0) const;
    // Project's coarse answer: the percent of that nearest table sample or end.
    double NearestTableSample(Vector3 point, double from = 0.0, double to = 1.0) const;

    // The percent reached `distance` metres from `from` in `direction`; stops
    // at 0 or 1 (no wrap, even when closed). A negative or NaN distance throws
    // std::invalid_argument.
    double Travel(double from, float distance, SplineDirection direction = SplineDirection::Forward) const;

    // Arc length between two percents (order does not matter).
    float CalculateLength(double from = 0.0, double to = 1.0) const;

private:
    int SampleCount() const { return SegmentCount() * SamplesPerSegment; }
    // The point after point i along the spline (the first after the last).
    int NextPoint(int i) const { return i + 1 == static_cast<int>(mPoints.size()) ? 0 : i + 1; }
    float DistanceAt(double percent) const;
    float SqrDistanceAt(double percent, Vector3 point) const;
    struct Nearness {
        double Percent;
        float SqrDistance;
    };
    // From and to clamped and in order; at least one segment.
    Nearness NearestSample(Vector3 point, double from, double to) const;

    // Table samples per box, and boxes per group box.
    static constexpr int SamplesPerBox = 16;
    static constexpr int BoxesPerGroup = 16;
    // Axis-aligned boxes as flat arrays, weighed a block of 16 at a time;
    // padded to whole blocks with boxes at infinity.
    struct BoxTable {
        std::vector<float> MinX, MinY, MinZ, MaxX, MaxY, MaxZ;
        // The squared distances from a point to the 16 boxes from `start`,
        // computed as the samples' distances are, so none exceeds any of
        // its samples'.
        void SqrDistances(int start, Vector3 point, float* __restrict out) const;
    };
    void BuildBoxes();

    std::vector<SplinePoint> mPoints;
    bool mClosed = false;
    // The four control positions of each segment, together for the searches.
    struct Segment {
        Vector3 P0, P1, P2, P3;
        Vector3 Point(float t) const;
        // The t in [low, high] nearest `point`: the minimum the squared
        // distance's slope leads to, else the nearer end.
        float Nearest(Vector3 point, float low, float high) const;
        // The same, where `best` in [low, high] is nearer than both ends.
        float NearestBeside(Vector3 point, float low, float best, float high) const;
    };
    std::vector<Segment> mSegments;
    // Position and arc distance (from 0) of sample j, at percent j / SampleCount.
    std::vector<Vector3> mPositions;
    std::vector<float> mDistances;
    // The table's positions again as flat arrays, padded to whole boxes.
    std::vector<float> mSampleX, mSampleY, mSampleZ;
    // Box b holds samples [b SamplesPerBox, (b + 1) SamplesPerBox) of the
    // table; group g holds boxes [g BoxesPerGroup, (g + 1) BoxesPerGroup).
    BoxTable mBoxes;
    BoxTable mGroups;
};

}  // namespace engine

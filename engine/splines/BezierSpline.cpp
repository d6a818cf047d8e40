#include "engine/splines/BezierSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace engine {
namespace {

double Clamp01(double p) {
    // NaN reads as 0.
    if (!(p > 0.0)) {
        return 0.0;
    }
    return p < 1.0 ? p : 1.0;
}

struct SegmentAt {
    int index;
    float t;
};

inline Vector3 BezierPoint(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    const float r = 1.0f - t;
    return p0 * (r * r * r) + p1 * (3.0f * r * r * t) + p2 * (3.0f * r * t * t) + p3 * (t * t * t);
}

// The least square whose root is `root` or more. Rounded square roots never
// fall as their argument grows, so for every square s, sqrt(s) < root exactly
// when s < this value: a search compares squares and gets the answers the
// roots would give.
float LeastSquareReaching(float root) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (!(root > 0.0f)) {
        // No root is below 0 or below NaN; no square is below -infinity.
        return -kInfinity;
    }
    float square = root * root;
    while (square > 0.0f && std::sqrt(std::nextafter(square, 0.0f)) >= root) {
        square = std::nextafter(square, 0.0f);
    }
    while (std::sqrt(square) < root) {
        square = std::nextafter(square, kInfinity);
    }
    return square;
}

Vector3 BezierDerivative(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    const float r = 1.0f - t;
    return (p1 - p0) * (3.0f * r * r) + (p2 - p1) * (6.0f * r * t) + (p3 - p2) * (3.0f * t * t);
}

// The unit forward of the segment from a to b at t. A handle on its own point
// gives a zero derivative at that end; the chord then stands in, and +z when
// the segment has no length at all.
Vector3 Direction(const SplinePoint& a, const SplinePoint& b, float t) {
    Vector3 direction = BezierDerivative(a.position, a.tangent2, b.tangent, b.position, t).Normalized();
    if (direction == Vector3::Zero()) {
        direction = (b.position - a.position).Normalized();
    }
    if (direction == Vector3::Zero()) {
        direction = Vector3::Forward();
    }
    return direction;
}

}  // namespace

inline Vector3 BezierSpline::Segment::Point(float t) const { return BezierPoint(P0, P1, P2, P3, t); }

namespace {

// g(t) = (B(t) - point) . B'(t), half the slope of the squared distance,
// and its own slope g'(t) = B'.B' + (B - point) . B''.
struct HalfSlope {
    Vector3 P0, P1, P2, P3, Point, D0, D1, D2, E0, E1;
    HalfSlope(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, Vector3 point)
        : P0(p0), P1(p1), P2(p2), P3(p3), Point(point), D0((p1 - p0) * 3.0f), D1((p2 - p1) * 3.0f),
          D2((p3 - p2) * 3.0f), E0((D1 - D0) * 2.0f), E1((D2 - D1) * 2.0f) {}
    float operator()(float t, float& slope) const {
        const float r = 1.0f - t;
        const Vector3 offset = BezierPoint(P0, P1, P2, P3, t) - Point;
        const Vector3 velocity = D0 * (r * r) + D1 * (2.0f * r * t) + D2 * (t * t);
        const Vector3 bend = E0 * r + E1 * t;
        slope = Vector3::Dot(velocity, velocity) + Vector3::Dot(offset, bend);
        return Vector3::Dot(offset, velocity);
    }
};

// g runs from below 0 at low to above it at high, and t in [low, high] has g
// and slope already: Newton steps kept inside the shrinking bracket by
// halving when a step leaves it or the curve bends away too hard (g' not
// above 0). Bounded: halvings alone narrow a sample's bracket to a few float
// steps in about 20.
float Settle(const HalfSlope& halfSlope, float low, float high, float t, float g, float slope) {
    constexpr float kSettled = 4.0f * std::numeric_limits<float>::epsilon();
    for (int i = 0; i < 48; ++i) {
        if (i > 0) {
            g = halfSlope(t, slope);
        }
        if (g == 0.0f) {
            return t;
        }
        float next = t - g / slope;
        // A step of a few float steps of t near 1 is rounding noise in g:
        // Newton's next point is as near as float gets.
        if (slope > 0.0f && std::abs(next - t) <= kSettled) {
            return next > low && next < high ? next : t;
        }
        (g < 0.0f ? low : high) = t;
        if (!(slope > 0.0f && next > low && next < high)) {
            if (!(high - low > kSettled)) {
                return t;
            }
            next = low + 0.5f * (high - low);
        }
        t = next;
    }
    return t;
}

}  // namespace

float BezierSpline::Segment::Nearest(Vector3 point, float low, float high) const {
    const HalfSlope halfSlope(P0, P1, P2, P3, point);
    float slope = 0.0f;
    if (!(low < high)) {
        return low;
    }
    // Which way the distance goes just inside each end. A handle on its
    // point stops the curve there (g = 0): the bend then tells.
    float gLow = halfSlope(low, slope);
    if (gLow == 0.0f) {
        gLow = slope;
    }
    float gHigh = halfSlope(high, slope);
    if (gHigh == 0.0f) {
        gHigh = -slope;
    }
    if (gLow >= 0.0f || gHigh <= 0.0f) {
        // No way in from either end toward a minimum inside: the nearer end.
        if (gLow >= 0.0f && gHigh > 0.0f) {
            return low;
        }
        if (gLow < 0.0f && gHigh <= 0.0f) {
            return high;
        }
        return (Point(high) - point).SqrMagnitude() < (Point(low) - point).SqrMagnitude() ? high : low;
    }
    // From the secant's guess.
    float t = low + (high - low) * (gLow / (gLow - gHigh));
    if (!(t > low && t < high)) {
        t = low + 0.5f * (high - low);
    }
    const float g = halfSlope(t, slope);
    return Settle(halfSlope, low, high, t, g, slope);
}

float BezierSpline::Segment::NearestBeside(Vector3 point, float low, float best, float high) const {
    const HalfSlope halfSlope(P0, P1, P2, P3, point);
    float slope = 0.0f;
    const float g = halfSlope(best, slope);
    // No sample beside the best is nearer, so the curve comes back up within
    // the piece on the side the distance falls to: Newton steps from the best
    // itself, with no need to weigh the piece's ends.
    if (g < 0.0f && best < high) {
        return Settle(halfSlope, best, high, best, g, slope);
    }
    if (g > 0.0f && best > low) {
        return Settle(halfSlope, low, best, best, g, slope);
    }
    // Falling out of the piece, or at a minimum; else (a handle on its point,
    // or a maximum) both sides.
    if (g != 0.0f || slope > 0.0f) {
        return best;
    }
    return Nearest(point, low, high);
}

BezierSpline::BezierSpline(std::vector<SplinePoint> points, bool closed)
    : mPoints(std::move(points)), mClosed(closed) {
    const int segments = SegmentCount();
    mSegments.reserve(static_cast<std::size_t>(segments));
    for (int i = 0; i < segments; ++i) {
        const SplinePoint& a = mPoints[i];
        const SplinePoint& b = mPoints[NextPoint(i)];
        mSegments.push_back({a.position, a.tangent2, b.tangent, b.position});
    }
    const int samples = SampleCount();
    mPositions.resize(static_cast<std::size_t>(samples) + 1);
    mDistances.resize(static_cast<std::size_t>(samples) + 1, 0.0f);
    mPositions[0] = EvaluatePosition(0.0);
    for (int j = 1; j <= samples; ++j) {
        mPositions[j] = EvaluatePosition(static_cast<double>(j) / samples);
        mDistances[j] = mDistances[j - 1] + Vector3::Distance(mPositions[j - 1], mPositions[j]);
    }
    BuildBoxes();
}

inline void BezierSpline::BoxTable::SqrDistances(int start, Vector3 point, float* __restrict out) const {
    // Per axis the signed gap to the nearer face (0 inside), taken as box
    // minus point like a sample's own offset: below the box only the first
    // term is not 0, above it only the second, so each is exact. Rounding is
    // monotonic, so no sample in the box gives a smaller square or sum.
    const float* minX = MinX.data() + start;
    const float* minY = MinY.data() + start;
    const float* minZ = MinZ.data() + start;
    const float* maxX = MaxX.data() + start;
    const float* maxY = MaxY.data() + start;
    const float* maxZ = MaxZ.data() + start;
    for (int i = 0; i < 16; ++i) {
        const float x = std::max(minX[i] - point.x, 0.0f) + std::min(maxX[i] - point.x, 0.0f);
        const float y = std::max(minY[i] - point.y, 0.0f) + std::min(maxY[i] - point.y, 0.0f);
        const float z = std::max(minZ[i] - point.z, 0.0f) + std::min(maxZ[i] - point.z, 0.0f);
        out[i] = x * x + y * y + z * z;
    }
}

void BezierSpline::BuildBoxes() {
    constexpr float kFar = std::numeric_limits<float>::infinity();
    auto padded = [](int count) { return static_cast<std::size_t>((count + 15) / 16 * 16); };
    // Boxes of `perBox` items each, whose bounds the accessor gives.
    auto boxesOf = [&](int count, int perBox, auto bounds) {
        BoxTable table;
        const int boxes = (count + perBox - 1) / perBox;
        for (std::vector<float>* v : {&table.MinX, &table.MinY, &table.MinZ, &table.MaxX, &table.MaxY, &table.MaxZ}) {
            v->assign(padded(boxes), kFar);
        }
        for (int box = 0; box < boxes; ++box) {
            Vector3 low, high;
            bounds(box * perBox, low, high);
            for (int i = box * perBox + 1; i < std::min(count, (box + 1) * perBox); ++i) {
                Vector3 l, h;
                bounds(i, l, h);
                low = Vector3::Min(low, l);
                high = Vector3::Max(high, h);
            }
            table.MinX[box] = low.x;
            table.MinY[box] = low.y;
            table.MinZ[box] = low.z;
            table.MaxX[box] = high.x;
            table.MaxY[box] = high.y;
            table.MaxZ[box] = high.z;
        }
        return table;
    };
    if (SampleCount() == 0) {
        return;
    }
    const int count = static_cast<int>(mPositions.size());
    mSampleX.assign(padded(count), kFar);
    mSampleY.assign(padded(count), kFar);
    mSampleZ.assign(padded(count), kFar);
    for (int j = 0; j < count; ++j) {
        mSampleX[j] = mPositions[j].x;
        mSampleY[j] = mPositions[j].y;
        mSampleZ[j] = mPositions[j].z;
    }
    mBoxes = boxesOf(count, SamplesPerBox, [&](int j, Vector3& low, Vector3& high) { low = high = mPositions[j]; });
    const int boxes = (count + SamplesPerBox - 1) / SamplesPerBox;
    mGroups = boxesOf(boxes, BoxesPerGroup, [&](int b, Vector3& low, Vector3& high) {
        low = Vector3(mBoxes.MinX[b], mBoxes.MinY[b], mBoxes.MinZ[b]);
        high = Vector3(mBoxes.MaxX[b], mBoxes.MaxY[b], mBoxes.MaxZ[b]);
    });
}

int BezierSpline::SegmentCount() const {
    const int n = static_cast<int>(mPoints.size());
    if (n < 2) {
        return 0;
    }
    return mClosed ? n : n - 1;
}

namespace {

inline SegmentAt Locate(double percent, int segments) {
    const double x = Clamp01(percent) * segments;
    // x is 0 or more: truncation is the floor, without its rounding steps.
    int index = static_cast<int>(x);
    if (index > segments - 1) {
        index = segments - 1;
    }
    return {index, static_cast<float>(x - index)};
}

}  // namespace

Vector3 BezierSpline::EvaluatePosition(double percent) const {
    const int segments = SegmentCount();
    if (segments == 0) {
        return mPoints.empty() ? Vector3::Zero() : mPoints.front().position;
    }
    const SegmentAt at = Locate(percent, segments);
    return mSegments[at.index].Point(at.t);
}

Vector3 BezierSpline::EvaluateDirection(double percent) const {
    const int segments = SegmentCount();
    if (segments == 0) {
        return SplineSample().direction;
    }
    const SegmentAt at = Locate(percent, segments);
    return Direction(mPoints[at.index], mPoints[NextPoint(at.index)], at.t);
}

SplineSample BezierSpline::Evaluate(double percent) const {
    SplineSample sample;
    sample.percent = Clamp01(percent);
    const int segments = SegmentCount();
    if (segments == 0) {
        if (!mPoints.empty()) {
            const SplinePoint& only = mPoints.front();
            sample.position = only.position;
            sample.size = only.size;
            sample.color = only.color;
            sample.normal = only.normal.Normalized();
            if (sample.normal == Vector3::Zero()) {
                sample.normal = Vector3::Up();
            }
            sample.right = Vector3::Cross(sample.normal, sample.direction).Normalized();
        }
        return sample;
    }
    const SegmentAt at = Locate(percent, segments);
    const SplinePoint& a = mPoints[at.index];
    const SplinePoint& b = mPoints[NextPoint(at.index)];
    const float t = at.t;
    sample.position = BezierPoint(a.position, a.tangent2, b.tangent, b.position, t);

    const Vector3 direction = Direction(a, b, t);
    sample.direction = direction;

    const Vector3 up = Vector3::LerpUnclamped(a.normal, b.normal, t);
    Vector3 normal = (up - direction * Vector3::Dot(up, direction)).Normalized();
    if (normal == Vector3::Zero()) {
        // Up along the direction: any perpendicular will do, this one is fixed.
        normal = Vector3::Cross(direction, Vector3::Right()).Normalized();
        if (normal == Vector3::Zero()) {
            normal = Vector3::Cross(direction, Vector3::Forward()).Normalized();
        }
    }
    sample.normal = normal;
    sample.right = Vector3::Cross(normal, direction).Normalized();
    sample.size = a.size + (b.size - a.size) * t;
    sample.color = Color::LerpUnclamped(a.color, b.color, t);
    return sample;
}

float BezierSpline::DistanceAt(double percent) const {
    const int samples = SampleCount();
    if (samples == 0) {
        return 0.0f;
    }
    const double x = Clamp01(percent) * samples;
    int j = static_cast<int>(x);  // x is 0 or more: the floor
    if (j > samples - 1) {
        j = samples - 1;
    }
    // Within a sample the way along is the chord from the sample to the
    // point: the percent is not proportional to it on a Bezier, however
    // short the piece (a segment whose handles sit on its points starts and
    // ends slowly), and Travel inverts this same measure.
    const float span = mDistances[j + 1] - mDistances[j];
    return mDistances[j] + std::min(span, Vector3::Distance(mPositions[j], EvaluatePosition(percent)));
}

float BezierSpline::CalculateLength(double from, double to) const {
    const float a = DistanceAt(from);
    const float b = DistanceAt(to);
    return a < b ? b - a : a - b;
}

double BezierSpline::Travel(double from, float distance, SplineDirection direction) const {
    if (!(distance >= 0.0f)) {
        throw std::invalid_argument("BezierSpline::Travel: the distance must be 0 or more");
    }
    const int samples = SampleCount();
    if (samples == 0) {
        return Clamp01(from);
    }
    const float total = mDistances.back();
    const float start = DistanceAt(from);
    const float target = direction == SplineDirection::Forward ? start + distance : start - distance;
    if (target >= total) {
        return 1.0;
    }
    if (target <= 0.0f) {
        return 0.0;
    }
    // The first sample beyond the target; the one before it is at or below.
    // Forward, every sample up to the start's own is at or below the target,
    // and the target is seldom far: gallop from there, then halve.
    auto first = mDistances.begin();
    auto last = mDistances.end();
    if (direction == SplineDirection::Forward) {
        const double x = Clamp01(from) * samples;
        first += std::min(static_cast<int>(x), samples - 1);
        for (std::ptrdiff_t stride = 1; stride < last - first; stride *= 2) {
            if (first[stride] > target) {
                last = first + stride;
                break;
            }
            first += stride;
        }
    }
    const auto upper = std::upper_bound(first, last, target);
    const int u = static_cast<int>(upper - mDistances.begin());
    const int j = u - 1;
    // The percent within sample j whose chord from the sample is the distance
    // left; the chord grows along the piece, so halving finds it (24 halvings
    // leave well under a millimetre of a sample).
    // A sample lies within one segment, evaluated here directly.
    // The chords are compared as squares against the least square whose root
    // reaches the distance left: the same answers as comparing the roots.
    const float wanted = LeastSquareReaching(target - mDistances[j]);
    const int segments = SegmentCount();
    const int index = j / SamplesPerSegment;
    const Segment& segment = mSegments[index];
    const Vector3 origin = mPositions[j];
    double low = static_cast<double>(j) / samples;
    double high = static_cast<double>(u) / samples;
    for (int i = 0; i < 24; ++i) {
        const double middle = 0.5 * (low + high);
        const float t = static_cast<float>(middle * segments - index);
        if ((origin - segment.Point(t)).SqrMagnitude() < wanted) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return Clamp01(0.5 * (low + high));
}

// EvaluatePosition's steps, written out for the searches' many calls.
inline float BezierSpline::SqrDistanceAt(double percent, Vector3 point) const {
    const SegmentAt at = Locate(percent, SegmentCount());
    return (mSegments[at.index].Point(at.t) - point).SqrMagnitude();
}

double BezierSpline::NearestTableSample(Vector3 point, double from, double to) const {
    from = Clamp01(from);
    to = Clamp01(to);
    if (from > to) {
        std::swap(from, to);
    }
    return SampleCount() == 0 ? from : NearestSample(point, from, to).Percent;
}

BezierSpline::Nearness BezierSpline::NearestSample(Vector3 point, double from, double to) const {
    const int samples = SampleCount();
    auto distanceTo = [&](double percent) { return SqrDistanceAt(percent, point); };
    double best = from;
    float bestDistance = distanceTo(from);
    // The nearest table sample in [first, last], the earliest of equal ones;
    // the from end (index -1) keeps a tie. Boxes farther than the best so far
    // hold no sample that could win, so only the others are scanned.
    const int first = static_cast<int>(std::ceil(from * samples));
    const int last = static_cast<int>(std::floor(to * samples));
    int bestIndex = -1;
    constexpr float kFar = std::numeric_limits<float>::infinity();
    auto scanBox = [&](int box) {
        const int base = box * SamplesPerBox;
        const int low = std::max(first, base) - base;
        const int high = std::min(last, base + SamplesPerBox - 1) - base;
        const float* xs = mSampleX.data() + base;
        const float* ys = mSampleY.data() + base;
        const float* zs = mSampleZ.data() + base;
        float d[SamplesPerBox];
        for (int i = 0; i < SamplesPerBox; ++i) {
            const float dx = xs[i] - point.x;
            const float dy = ys[i] - point.y;
            const float dz = zs[i] - point.z;
            const float s = dx * dx + dy * dy + dz * dz;
            // NaN never wins, nor does infinity (only ever against a sample).
            d[i] = s < kFar ? s : kFar;
        }
        if (low > 0 || high < SamplesPerBox - 1) {
            for (int i = 0; i < SamplesPerBox; ++i) {
                if (i < low || i > high) d[i] = kFar;
            }
        }
        // The least in a tree of halves, then its earliest sample.
        float m[SamplesPerBox / 2];
        for (int i = 0; i < 8; ++i) m[i] = std::min(d[i], d[i + 8]);
        for (int i = 0; i < 4; ++i) m[i] = std::min(m[i], m[i + 4]);
        for (int i = 0; i < 2; ++i) m[i] = std::min(m[i], m[i + 2]);
        const float least = std::min(m[0], m[1]);
        if (least < bestDistance || (least == bestDistance && base < bestIndex)) {
            int i = 0;
            while (d[i] != least) ++i;
            if (least < bestDistance || base + i < bestIndex) {
                bestIndex = base + i;
                bestDistance = least;
            }
        }
    };
    const int firstBox = first / SamplesPerBox;
    const int lastBox = std::max(firstBox, last / SamplesPerBox);
    // Within a group too the nearest box first: in order along the curve,
    // each box nearer than the one before would be scanned whole.
    auto scanGroup = [&](int group) {
        const int base = group * BoxesPerGroup;
        const int low = std::max(firstBox, base);
        const int high = std::min(lastBox, base + BoxesPerGroup - 1);
        float distances[BoxesPerGroup];
        mBoxes.SqrDistances(base, point, distances);
        int nearest = low;
        float nearestDistance = kFar;
        for (int box = low; box <= high; ++box) {
            if (distances[box - base] < nearestDistance) {
                nearest = box;
                nearestDistance = distances[box - base];
            }
        }
        if (!(nearestDistance > bestDistance)) {
            scanBox(nearest);
        }
        for (int box = low; box <= high; ++box) {
            if (box != nearest && !(distances[box - base] > bestDistance)) {
                scanBox(box);
            }
        }
    };
    const int firstGroup = firstBox / BoxesPerGroup;
    const int lastGroup = lastBox / BoxesPerGroup;
    // The group nearest the point first, so that the best so far is small
    // when the others are weighed.
    int seed = firstGroup;
    float seedDistance = kFar;
    // The groups' distances are kept from the seed's search for the scan when
    // they fit (a curve of up to a million samples); longer ones work them out
    // again.
    constexpr int kKeptBlocks = 16;
    float kept[kKeptBlocks * 16];
    const int firstBlock = firstGroup / 16 * 16;
    const bool keep = (lastGroup - firstBlock) / 16 < kKeptBlocks;
    float distances[16];
    for (int block = firstBlock; block <= lastGroup; block += 16) {
        float* out = keep ? kept + (block - firstBlock) : distances;
        mGroups.SqrDistances(block, point, out);
        for (int group = std::max(firstGroup, block); group <= std::min(lastGroup, block + 15); ++group) {
            if (out[group - block] < seedDistance) {
                seed = group;
                seedDistance = out[group - block];
            }
        }
    }
    scanGroup(seed);
    for (int block = firstBlock; block <= lastGroup; block += 16) {
        const float* in = distances;
        if (keep) {
            in = kept + (block - firstBlock);
        } else {
            mGroups.SqrDistances(block, point, distances);
        }
        for (int group = std::max(firstGroup, block); group <= std::min(lastGroup, block + 15); ++group) {
            if (group != seed && !(in[group - block] > bestDistance)) {
                scanGroup(group);
            }
        }
    }
    if (bestIndex >= 0) {
        best = static_cast<double>(bestIndex) / samples;
    }
    if (const float d = distanceTo(to); d < bestDistance) {
        best = to;
        bestDistance = d;
    }
    return {best, bestDistance};
}

SplineSample BezierSpline::Project(Vector3 point, double from, double to) const {
    from = Clamp01(from);
    to = Clamp01(to);
    if (from > to) {
        std::swap(from, to);
    }
    const int samples = SampleCount();
    if (samples == 0) {
        return Evaluate(from);
    }
    const int segments = SegmentCount();
    auto distanceTo = [&](double percent) { return SqrDistanceAt(percent, point); };
    const Nearness nearest = NearestSample(point, from, to);
    const double best = nearest.Percent;
    float bestDistance = nearest.SqrDistance;
    // The nearest point of the curve lies within a sample of the coarse best.
    // On a closed curve whose whole range is asked for, the seam's far side
    // is that sample's neighbour too.
    const double step = 1.0 / samples;
    double refined = best;
    // Each piece holding the best (at either end of it where the best sits
    // on a segment's end) is searched from the best's t.
    auto refine = [&](double low, double high, double within) {
        const SegmentAt a = Locate(low, segments);
        const SegmentAt b = Locate(high, segments);
        const SegmentAt m = Locate(within, segments);
        for (int k = a.index; k <= b.index; ++k) {
            const float tLow = k == a.index ? a.t : 0.0f;
            const float tHigh = k == b.index ? b.t : 1.0f;
            if (k > a.index && tHigh == 0.0f) {
                break;  // the piece before ended on this point
            }
            float tBest = -1.0f;
            if (k == m.index && m.t >= tLow && m.t <= tHigh) {
                tBest = m.t;
            } else if (k + 1 == m.index && m.t == 0.0f && tHigh == 1.0f) {
                tBest = 1.0f;
            } else if (k == m.index + 1 && m.t == 1.0f && tLow == 0.0f) {
                tBest = 0.0f;
            }
            const float t = tBest >= 0.0f ? mSegments[k].NearestBeside(point, tLow, tBest, tHigh)
                                          : mSegments[k].Nearest(point, tLow, tHigh);
            if (t == tBest) {
                continue;  // the best itself
            }
            // The bracket's ends keep their own percents; a t between them
            // may still round past the range's ends by a hair.
            double percent = std::clamp((k + static_cast<double>(t)) / segments, from, to);
            if (k == a.index && t == tLow) {
                percent = low;
            } else if (k == b.index && t == tHigh) {
                percent = high;
            }
            if (const float d = distanceTo(percent); d < bestDistance) {
                refined = percent;
                bestDistance = d;
            }
        }
    };
    const bool seam = mClosed && from == 0.0 && to == 1.0;
    if (seam && best == 1.0) {
        refine(0.0, step, 0.0);
    }
    refine(std::max(from, best - step), std::min(to, best + step), best);
    if (seam && best == 0.0) {
        refine(1.0 - step, 1.0, 1.0);
    }
    return Evaluate(refined);
}

}  // namespace engine

/*
 * Checks, stores and evaluates curves of keyframes. The constructor and SetKeys run CheckKeys
 * before they store anything, and the curve's field table carries the same check through
 * CheckCurve. Evaluate relies on what that check ensures, above all finite times in strictly
 * ascending order. It clamps outside the keys, finds the interval that holds the time, scales the
 * tangents to it and passes on to Hermite or WeightedBezier.
 */
#include "engine/curves/AnimationCurve.h"

#include "engine/fields/FieldTable.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {
namespace {

bool WeightsOut(const Keyframe& key) {
    return key.weightedMode == WeightedMode::Out || key.weightedMode == WeightedMode::Both;
}

bool WeightsIn(const Keyframe& key) {
    return key.weightedMode == WeightedMode::In || key.weightedMode == WeightedMode::Both;
}

void CheckKeys(const std::vector<Keyframe>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Keyframe& key = keys[i];
        const std::string where = "AnimationCurve: key " + std::to_string(i);
        if (!std::isfinite(key.time) || !std::isfinite(key.value)) {
            throw std::invalid_argument(where + " has a time or value that is not finite");
        }
        // Infinite tangents pass here because Evaluate turns them into steps.
        if (std::isnan(key.inTangent) || std::isnan(key.outTangent)) {
            throw std::invalid_argument(where + " has a NaN tangent");
        }
        // Written as negated ranges so that a NaN weight, which fails every comparison, is refused
        // too.
        if (!(key.inWeight >= 0.0f && key.inWeight <= 1.0f) || !(key.outWeight >= 0.0f && key.outWeight <= 1.0f)) {
            throw std::invalid_argument(where + " has a weight outside 0..1");
        }
        // Two keys at one time are refused as well, which keeps the interval length that Evaluate
        // divides by above zero.
        if (i > 0 && !(keys[i - 1].time < key.time)) {
            throw std::invalid_argument(where + " is not later than the key before it");
        }
    }
}

// Here m0 and m1 are slopes already multiplied by the interval's length. At t = 0.5 the four
// factors are 0.5, 0.125, -0.125 and 0.5, so flat tangents give the mean of the two values.
float Hermite(float t, float v0, float m0, float m1, float v1) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float a = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float b = t3 - 2.0f * t2 + t;
    const float c = t3 - t2;
    const float d = -2.0f * t3 + 3.0f * t2;
    return a * v0 + b * m0 + c * m1 + d * v1;
}

float Bezier(float s, float p0, float p1, float p2, float p3) {
    const float r = 1.0f - s;
    return r * r * r * p0 + 3.0f * r * r * s * p1 + 3.0f * r * s * s * p2 + s * s * s * p3;
}

// The weighted interval in normalised time: handles at (w0, v0 + m0 w0) and
// (1 - w1, v1 - m1 w1). The time polynomial rises monotonically for weights in
// 0..1, so bisection finds its parameter; 24 halvings reach float resolution.
float WeightedBezier(float t, float v0, float m0, float w0, float m1, float w1, float v1) {
    float low = 0.0f;
    float high = 1.0f;
    for (int i = 0; i < 24; ++i) {
        const float mid = 0.5f * (low + high);
        // Solves for the parameter whose time is t. With both weights at 1/3 the time handles sit
        // at 1/3 and 2/3, the polynomial reduces to s itself, and the search ends close to t.
        if (Bezier(mid, 0.0f, w0, 1.0f - w1, 1.0f) < t) {
            low = mid;
        } else {
            high = mid;
        }
    }
    const float s = 0.5f * (low + high);
    return Bezier(s, v0, v0 + m0 * w0, v1 - m1 * w1, v1);
}

}  // namespace

KILN_ENUM(WeightedMode, None, In, Out, Both)

namespace {
void CheckCurve(const AnimationCurve& curve) { CheckKeys(curve.keys()); }
}  // namespace

KILN_VALUE_FIELD_TABLE(Keyframe, nullptr, KILN_FIELD(time), KILN_FIELD(value), KILN_FIELD(inTangent),
                       KILN_FIELD(outTangent), KILN_FIELD(inWeight), KILN_FIELD(outWeight), KILN_FIELD(weightedMode))
KILN_VALUE_FIELD_TABLE(AnimationCurve, &CheckCurve,
                       ::engine::FieldSpec<KilnSelf>::Make("keys", &KilnSelf::mKeys, ::engine::FieldAccess::SavedNonPublic))

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    SetKeys(std::move(keys));
}

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    // The check comes before the move, so a throw leaves the old keys in place.
    CheckKeys(keys);
    mKeys = std::move(keys);
}

const Keyframe& AnimationCurve::operator[](std::size_t index) const {
    if (index >= mKeys.size()) {
        throw std::out_of_range("AnimationCurve: key " + std::to_string(index) + " of " +
                                std::to_string(mKeys.size()));
    }
    return mKeys[index];
}

float AnimationCurve::Evaluate(float time) const {
    if (mKeys.empty()) {
        return 0.0f;
    }
    // Clamped ends; a NaN time reads as the first key.
    if (!(time > mKeys.front().time)) {
        return mKeys.front().value;
    }
    // A curve of one key always returns by here, so the search below has at least two keys.
    if (time >= mKeys.back().time) {
        return mKeys.back().value;
    }
    // The interval [i - 1, i) that holds the time: the first key later than it.
    std::size_t i = 1;
    // Needs no bounds test, since the time is before the last key. With keys at 0, 1 and 3, time 1
    // stops at i = 2, the interval that starts at 1.
    while (mKeys[i].time <= time) {
        ++i;
    }
    const Keyframe& k0 = mKeys[i - 1];
    const Keyframe& k1 = mKeys[i];
    const float dt = k1.time - k0.time;
    const float t = (time - k0.time) / dt;
    // Tangents are per unit of time but t runs from 0 to 1, so a slope of 2 over an interval of
    // 0.5 becomes 1.
    const float m0 = k0.outTangent * dt;
    const float m1 = k1.inTangent * dt;
    // An infinite tangent is still infinite after scaling, and a huge finite one may overflow to
    // the same result; both hold the left value.
    if (!std::isfinite(m0) || !std::isfinite(m1)) {
        return k0.value;
    }
    // One weighted side is enough to choose the Bezier form; the other side then takes the default
    // weight.
    if (WeightsOut(k0) || WeightsIn(k1)) {
        const float w0 = WeightsOut(k0) ? k0.outWeight : Keyframe::DefaultWeight;
        const float w1 = WeightsIn(k1) ? k1.inWeight : Keyframe::DefaultWeight;
        return WeightedBezier(t, k0.value, m0, w0, m1, w1, k1.value);
    }
    return Hermite(t, k0.value, m0, m1, k1.value);
}

}  // namespace engine

#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class FieldTable;

// Which sides of a key use their weights; an unweighted side behaves as
// weight 1/3, which makes the Bezier form equal to the plain Hermite one.
enum class WeightedMode { None = 0, In = 1, Out = 2, Both = 3 };

// One key of a curve. Tangents are slopes (value per unit of time); weights
// are the share of the neighbouring interval that the Bezier handle spans.
struct Keyframe {
    static constexpr float DefaultWeight = 1.0f / 3.0f;

    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
    float inWeight = DefaultWeight;
    float outWeight = DefaultWeight;
    WeightedMode weightedMode = WeightedMode::None;

    constexpr Keyframe() = default;
    constexpr Keyframe(float time_, float value_) : time(time_), value(value_) {}
    constexpr Keyframe(float time_, float value_, float inTangent_, float outTangent_)
        : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_) {}
    constexpr Keyframe(float time_, float value_, float inTangent_, float outTangent_, float inWeight_,
                       float outWeight_, WeightedMode mode)
        : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_), inWeight(inWeight_),
          outWeight(outWeight_), weightedMode(mode) {}
};

// An authored float curve over time. Between two keys it is the cubic Hermite
// of their values and tangents, or, when the left key's out side or the
// right key's in side is weighted, the cubic Bezier whose handles are those
// weights; outside the keys it holds the first or the last value. A curve
// without keys is 0 everywhere. An infinite tangent on either side of an
// interval holds the left key's value across it (a step).
// Everything is float32 and the weighted solve runs a fixed number of
// bisection steps, so an evaluation gives the same bits on every run.
class AnimationCurve {
public:
    AnimationCurve() = default;
    // Keys in strictly ascending time, finite times and values, no NaN
    // tangents, weights in 0..1; anything else throws std::invalid_argument.
    explicit AnimationCurve(std::vector<Keyframe> keys);

    float Evaluate(float time) const;

    // The number of keys.
    std::size_t length() const { return mKeys.size(); }
    // std::out_of_range past the last key.
    const Keyframe& operator[](std::size_t index) const;
    const std::vector<Keyframe>& keys() const { return mKeys; }
    // Replaces every key, with the constructor's checks; nothing changes on a throw.
    void SetKeys(std::vector<Keyframe> keys);

private:
    friend const FieldTable& KilnValueFieldTable(AnimationCurve*);

    std::vector<Keyframe> mKeys;
};

// Files set a curve as {"keys": [{"time": 0, "value": 0, "inTangent": 0, ...}, ...]};
// keys the constructor would refuse fail the read.
const FieldTable& KilnValueFieldTable(Keyframe*);
const FieldTable& KilnValueFieldTable(AnimationCurve*);

}  // namespace engine

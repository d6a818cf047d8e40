#pragma once

#include <optional>

namespace kiln {

// A float that follows its target with a critically damped spring. Writing
// Target directly keeps the smoothing time, so with a time of 0 the value stays put.
class FloatSmoothDampFilter {
public:
    explicit FloatSmoothDampFilter(float initialValue = 0.0f) : Value(initialValue), Target(initialValue) {}

    void SetConstant(float v);
    void SetTargetWithDesiredTime(float target, float time, std::optional<float> initialVelocity = std::nullopt);
    // Smoothing time = |(Value - target) / desiredVelocity|, from the value before the call.
    void SetTargetWithDesiredVelocity(float target, float desiredVelocity,
                                      std::optional<float> initialVelocity = std::nullopt);
    void Step(float dt);

    float SmoothTime() const { return mSmoothTime; }
    float Velocity() const { return mVelocity; }

    float Value;
    float Target;

private:
    float mSmoothTime = 0.0f;
    float mVelocity = 0.0f;
};

}  // namespace kiln

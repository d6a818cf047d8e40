/*
 * Moves Value towards Target by one time step per Step call, carrying the velocity over so that a
 * new target doesn't cause a jerk. The setters choose the target and smoothing time.
 */
#include "core/math/FloatSmoothDampFilter.h"

#include "engine/math/Mathf.h"

namespace kiln {

using engine::Mathf;

void FloatSmoothDampFilter::SetConstant(float v) {
    Value = v;
    Target = v;
    mSmoothTime = 0.0f;
    mVelocity = 0.0f;
}

void FloatSmoothDampFilter::SetTargetWithDesiredTime(float target, float time, std::optional<float> initialVelocity) {
    Target = target;
    mSmoothTime = time;
    // Without an initial velocity the current one carries on.
    if (initialVelocity) {
        mVelocity = *initialVelocity;
    }
}

void FloatSmoothDampFilter::SetTargetWithDesiredVelocity(float target, float desiredVelocity,
                                                         std::optional<float> initialVelocity) {
    // From Value 2 to target 10 at velocity 4: |(2 - 10) / 4| = 2.
    mSmoothTime = Mathf::Abs((Value - target) / desiredVelocity);
    Target = target;
    if (initialVelocity) {
        mVelocity = *initialVelocity;
    }
}

void FloatSmoothDampFilter::Step(float dt) {
    // "Not above 0" also covers a NaN time (0 / 0 from a zero desired velocity at the target).
    if (Value == Target || !(mSmoothTime > 0.0f)) {
        return;
    }
    const float s = Mathf::Max(0.0001f, mSmoothTime);
    const float omega = 2.0f / s;
    const float x = omega * dt;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    const float c = Value - Target;
    const float temp = (mVelocity + omega * c) * dt;
    float out = (Value - c) + (c + temp) * e;
    mVelocity = (mVelocity - omega * temp) * e;

    // Reached or passed the target.
    if ((Target - Value > 0.0f) == (out > Target)) {
        // Rising from 0 to 10, an out of 10.2 makes both sides true and becomes 10.
        out = Target;
        mVelocity = 0.0f;
    }
    Value = out;
}

}  // namespace kiln

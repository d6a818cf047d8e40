/*
 * The scalar helpers too large for the header: a damped spring step and the sRGB decoding curve.
 */
#include "engine/math/Mathf.h"

namespace engine {

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime) {
    // Keeps the division below finite when smoothTime is zero or negative.
    smoothTime = Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // A rational approximation of e^-x, cheaper than calling Exp.
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float originalTarget = target;

    // Limits the distance the spring sees, and so its speed, by moving the working target closer
    // to current.
    const float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;

    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;

    // Never overshoot the original target.
    if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
        output = originalTarget;
        currentVelocity = 0.0f;
    }
    return output;
}

float Mathf::GammaToLinearSpace(float value) {
    // Near zero the curve is a straight line; above it 0.5 decodes to about 0.214.
    if (value <= 0.04045f) {
        return value / 12.92f;
    }
    return Pow((value + 0.055f) / 1.055f, 2.4f);
}

}  // namespace engine

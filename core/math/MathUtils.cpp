/*
 * Vector rounding, a bounds containment test and the impulse that corrects a rigid body's velocity
 * at one point. The functions keep no state; the inertia work is passed on to the engine and the
 * rigid body helpers.
 */
#include "core/math/MathUtils.h"

#include <cmath>

#include "core/math/RigidbodyExtensionsMethods.h"
#include "engine/math/InertiaTensor.h"
#include "engine/math/Mathf.h"

namespace kiln {

namespace {

// Halves to even, decided on the widened value so that the fraction test is exact.
float RoundComponent(float c, float scale) {
    const float x = c * scale;
    double whole = 0.0;
    const double fraction = std::modf(static_cast<double>(x), &whole);
    double result;
    if (x >= 0.0f) {
        if (fraction == 0.5) {
            // With one digit, 0.25 scales to 2.5 and goes to the even 2, giving 0.2; 0.75 scales
            // to 7.5 and goes to 8, giving 0.8.
            result = std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0;
        } else {
            result = std::floor(static_cast<double>(x) + 0.5);
        }
    } else {
        if (fraction == -0.5) {
            result = std::fmod(whole, 2.0) == 0.0 ? whole : whole - 1.0;
        } else {
            result = std::ceil(static_cast<double>(x) - 0.5);
        }
    }
    return static_cast<float>(result) / scale;
}

}  // namespace

engine::Vector3 MathUtils::Round(engine::Vector3 value, int digits) {
    const float scale = engine::Mathf::Pow(10.0f, static_cast<float>(digits));
    return {RoundComponent(value.x, scale), RoundComponent(value.y, scale), RoundComponent(value.z, scale)};
}

bool MathUtils::BoundsOutsideBounds(const engine::Bounds& b1, const engine::Bounds& b2) {
    const engine::Vector3 min1 = b1.Min();
    const engine::Vector3 max1 = b1.Max();
    const engine::Vector3 min2 = b2.Min();
    const engine::Vector3 max2 = b2.Max();
    for (int axis = 0; axis < 3; ++axis) {
        // One axis on which b2 sticks out of b1 is enough; equal faces count as inside.
        if (min2[axis] < min1[axis] || max2[axis] > max1[axis]) {
            return true;
        }
    }
    return false;
}

engine::Vector3 MathUtils::MultiplyByInverseInertiaTensor(engine::Quaternion rotation, engine::Vector3 inertiaTensor,
                                                          engine::Vector3 vector) {
    return engine::MultiplyByInverseInertiaTensor(rotation, inertiaTensor, vector);
}

float MathUtils::CalculateVelocityConstraintImpulseMagnitude(const engine::Rigidbody& body,
                                                            engine::Vector3 worldPoint, float velocityError,
                                                            engine::Vector3 axis) {
    using engine::Vector3;
    const Vector3 r = worldPoint - body.worldCenterOfMass();
    // The velocity change at the point, from rotation alone, for a unit impulse along axis.
    const Vector3 angular =
        Vector3::Cross(RigidbodyExtensionsMethods::MultiplyByInverseInertiaTensor(body, Vector3::Cross(r, axis)), r);
    // The axis must have unit length for the mass term to hold. At the centre of mass r is 0, so
    // mass 2 and error 3 give -3 / 0.5 = -6.
    return -velocityError / (1.0f / body.mass() + Vector3::Dot(axis, angular));
}

}  // namespace kiln

#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {
class Rigidbody;
}

namespace kiln {

struct MathUtils {
    static float MSToKPH(float ms) { return ms * 3.6f; }
    static float KPHToMS(float kph) { return kph / 3.6f; }
    // Each component to digits decimals, halves to even.
    static engine::Vector3 Round(engine::Vector3 value, int digits);
    // True when b2 reaches outside b1 on any axis.
    static bool BoundsOutsideBounds(const engine::Bounds& b1, const engine::Bounds& b2);
    // vector into rotation's frame, divided by the diagonal inertiaTensor, and back.
    static engine::Vector3 MultiplyByInverseInertiaTensor(engine::Quaternion rotation, engine::Vector3 inertiaTensor,
                                                          engine::Vector3 vector);
    // The impulse along axis at worldPoint that cancels velocityError:
    // -velocityError / (1/mass + axis . ((I^-1 (r x axis)) x r)), r from the
    // body's world centre of mass.
    static float CalculateVelocityConstraintImpulseMagnitude(const engine::Rigidbody& body,
                                                             engine::Vector3 worldPoint, float velocityError,
                                                             engine::Vector3 axis);
};

}  // namespace kiln

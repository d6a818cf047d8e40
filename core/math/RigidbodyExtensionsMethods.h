#pragma once

#include "engine/math/Vector3.h"
#include "engine/physics/Rigidbody.h"

namespace kiln {

// Velocity changes that take effect at once instead of waiting for the
// integrator, so later stages of the same step see them. dt is the engine's
// fixed step length. I^-1 uses the body's rotation only: the tensor's own
// rotation is taken as the identity (cars set it so).
struct RigidbodyExtensionsMethods {
    static void AddAccelerationInstantly(engine::Rigidbody& body, engine::Vector3 acceleration);
    static void AddForceInstantly(engine::Rigidbody& body, engine::Vector3 force);
    static void AddForceAtPositionInstantly(engine::Rigidbody& body, engine::Vector3 force, engine::Vector3 position);
    static void AddImpulseInstantly(engine::Rigidbody& body, engine::Vector3 impulse);
    static void AddImpulseAtPositionInstantly(engine::Rigidbody& body, engine::Vector3 impulse,
                                              engine::Vector3 position);
    static void AddTorqueInstantly(engine::Rigidbody& body, engine::Vector3 torque);
    static engine::Vector3 MultiplyByInverseInertiaTensor(const engine::Rigidbody& body, engine::Vector3 vector);
};

}  // namespace kiln

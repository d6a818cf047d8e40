/*
 * Changes a body's velocities directly: each Add call reads the current velocity, adds its change
 * and writes the sum back, so successive calls build on each other. Forces, torques and
 * accelerations are scaled by the fixed step, while impulses are not. The calls that take a
 * position apply the linear part first, then turn the lever arm from the world centre of mass into
 * an angular change through the inverse inertia tensor.
 */
#include "core/math/RigidbodyExtensionsMethods.h"

#include "core/math/MathUtils.h"
#include "engine/loop/Time.h"
#include "engine/scene/Transform.h"

namespace kiln {

using engine::Rigidbody;
using engine::Vector3;

void RigidbodyExtensionsMethods::AddAccelerationInstantly(Rigidbody& body, Vector3 acceleration) {
    body.SetVelocity(body.velocity() + acceleration * engine::Time::fixedDeltaTime());
}

// With a step of 0.02 s, 5000 N on 1000 kg adds 5 * 0.02 = 0.1 m/s.
void RigidbodyExtensionsMethods::AddForceInstantly(Rigidbody& body, Vector3 force) {
    body.SetVelocity(body.velocity() + (force / body.mass()) * engine::Time::fixedDeltaTime());
}

void RigidbodyExtensionsMethods::AddForceAtPositionInstantly(Rigidbody& body, Vector3 force, Vector3 position) {
    AddForceInstantly(body, force);
    const Vector3 torque = Vector3::Cross(position - body.worldCenterOfMass(), force);
    body.SetAngularVelocity(body.angularVelocity() +
                            MultiplyByInverseInertiaTensor(body, torque) * engine::Time::fixedDeltaTime());
}

void RigidbodyExtensionsMethods::AddImpulseInstantly(Rigidbody& body, Vector3 impulse) {
    body.SetVelocity(body.velocity() + impulse / body.mass());
}

void RigidbodyExtensionsMethods::AddImpulseAtPositionInstantly(Rigidbody& body, Vector3 impulse, Vector3 position) {
    AddImpulseInstantly(body, impulse);
    // The cross product vanishes when the impulse points through the centre of mass, so such a hit
    // adds no spin.
    const Vector3 angularImpulse = Vector3::Cross(position - body.worldCenterOfMass(), impulse);
    body.SetAngularVelocity(body.angularVelocity() + MultiplyByInverseInertiaTensor(body, angularImpulse));
}

void RigidbodyExtensionsMethods::AddTorqueInstantly(Rigidbody& body, Vector3 torque) {
    body.SetAngularVelocity(body.angularVelocity() +
                            MultiplyByInverseInertiaTensor(body, torque) * engine::Time::fixedDeltaTime());
}

Vector3 RigidbodyExtensionsMethods::MultiplyByInverseInertiaTensor(const Rigidbody& body, Vector3 vector) {
    return MathUtils::MultiplyByInverseInertiaTensor(body.transform()->rotation(), body.inertiaTensor(), vector);
}

}  // namespace kiln

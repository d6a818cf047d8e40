/*
 * Tilts a chassis like a damped spring: ApplyImpulse turns a hit into angular velocity, and each
 * fixed step pulls the rotation back towards identity, damps the velocity, adds the spin and
 * writes the clamped result to the chassis. mRotation and mAngularVelocity carry over between
 * steps until Reset clears them; the transform itself follows at the next step.
 */
#include "vehicles/ChassisRollSimulator.h"

#include "core/log/Logger.h"
#include "core/math/QuaternionUtils.h"
#include "core/math/Vector3Utils.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"

namespace kiln {

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

void ChassisRollSimulator::ApplyImpulse(Vector3 impulse, Vector3 position) {
    if (!ChassisTransform) {
        Logger::LogWarning("ChassisRollSimulator missing ChassisTransform.");
        return;
    }
    // Only the direction of the impulse is kept; its size serves as input to the curve, which
    // gives the new size.
    const float scale = ImpulseScaleCurve.Evaluate(impulse.Magnitude());
    const Vector3 scaled = impulse.Normalized() * scale;
    const Vector3 torque = Vector3::Cross(position - ChassisTransform->position(), scaled);
    // The division is per axis, so the torque goes into chassis space for it and back afterwards.
    const Vector3 local = Vector3Utils::Divide(ChassisTransform->InverseTransformDirection(torque), InertiaTensor);
    mAngularVelocity += ChassisTransform->TransformDirection(local);
}

void ChassisRollSimulator::PostTransformUpdateFixedUpdate() {
    if (!ChassisTransform) return;
    const float dt = engine::Time::fixedDeltaTime();

    float angle = 0.0f;
    Vector3 axis;
    mRotation.ToAngleAxis(angle, axis);
    mAngularVelocity += -axis * (SpringStiffness * angle / 360.0f) * dt;
    // A fixed fraction per step, whatever dt is.
    mAngularVelocity -= mAngularVelocity.Normalized() * (SpringDamping * mAngularVelocity.Magnitude());

    const Quaternion spin(mAngularVelocity.x, mAngularVelocity.y, mAngularVelocity.z, 0.0f);
    mRotation = QuaternionUtils::Add(mRotation, QuaternionUtils::Scale(0.5f, spin * mRotation));

    // EulerAngles normalises the sum first.
    Vector3 euler = mRotation.EulerAngles();
    for (int i = 0; i < 3; ++i) {
        // 350 degrees becomes -10, as the limits lie on both sides of zero.
        if (euler[i] > 180.0f) euler[i] -= 360.0f;
        euler[i] = Mathf::Clamp(euler[i], -MaxRotation[i], MaxRotation[i]);
    }
    mRotation = Quaternion::Euler(euler);
    ChassisTransform->SetLocalRotation(mRotation);
}

void ChassisRollSimulator::Reset() {
    mRotation = Quaternion::Identity();
    mAngularVelocity = Vector3::Zero();
}

}  // namespace kiln

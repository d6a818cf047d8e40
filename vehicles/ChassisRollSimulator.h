#pragma once

#include "engine/curves/AnimationCurve.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

namespace kiln {

// The visible body's lean and wobble on hard contacts: a small angular
// spring-damper that owns the body mesh's local rotation and never touches the
// physics. Contact impulses kick it; the step pulls it back to rest.
class ChassisRollSimulator {
public:
    engine::Ref<engine::Transform> ChassisTransform;
    // Per-axis divisor of the torque, in the body's local axes.
    engine::Vector3 InertiaTensor = engine::Vector3::One();
    // Largest tilt in degrees per local axis, either way.
    engine::Vector3 MaxRotation;
    // Effective impulse over the impulse's magnitude.
    engine::AnimationCurve ImpulseScaleCurve;
    float SpringStiffness = 0.0f;
    // Fraction of the angular velocity removed per step.
    float SpringDamping = 0.0f;

    // A world impulse at a world point.
    void ApplyImpulse(engine::Vector3 impulse, engine::Vector3 position);
    // One spring step and the write to the body transform.
    void PostTransformUpdateFixedUpdate();
    void Reset();

    engine::Quaternion Rotation() const { return mRotation; }
    // Radians per step.
    engine::Vector3 AngularVelocity() const { return mAngularVelocity; }

private:
    engine::Quaternion mRotation = engine::Quaternion::Identity();
    engine::Vector3 mAngularVelocity = engine::Vector3::Zero();
};

}  // namespace kiln

/*
 * Moves a knocked object by hand, without the engine's physics. A hit turns the car's velocity
 * into linear and angular velocity, takes speed from the car and makes the prop Active; fixed
 * steps then move and fade it until Duration is over. ResetProp returns it to the stored initial
 * pose, so that pose must be synced before the prop first moves.
 */
#include "physics/SimplePhysicsProp.h"

#include "core/math/MathUtils.h"
#include "core/math/QuaternionUtils.h"
#include "core/math/SpeedUnit.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Rigidbody.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/IPhysicsVehicle.h"

namespace kiln {

using engine::Vector3;

void SimplePhysicsProp::RigidBodyState::Reset() {
    Velocity = Vector3::Zero();
    AngularVelocity = Vector3::Zero();
}

void SimplePhysicsProp::RigidBodyState::Step(engine::Transform& transform, float timeStep) const {
    transform.SetPosition(transform.position() + Velocity * timeStep);
    const engine::Quaternion q = transform.rotation();
    const engine::Quaternion spin(AngularVelocity.x, AngularVelocity.y, AngularVelocity.z, 0.0f);
    transform.SetRotation(QuaternionUtils::Add(q, QuaternionUtils::Scale(timeStep * 0.5f, spin * q)));
}

void SimplePhysicsProp::RigidBodyState::ApplyImpulse(Vector3 impulse, Vector3 localOffset,
                                                     engine::Quaternion rotation, Vector3 inertiaTensor) {
    // Mass 1 needs no division. localOffset runs from the centre of mass in world axes, not in the
    // prop's own.
    Velocity += impulse;
    AngularVelocity +=
        MathUtils::MultiplyByInverseInertiaTensor(rotation, inertiaTensor, Vector3::Cross(localOffset, impulse));
}

Vector3 SimplePhysicsProp::RigidBodyState::CalculatePointVelocity(Vector3 localOffset) const {
    return Velocity + Vector3::Cross(AngularVelocity, localOffset);
}

void SimplePhysicsProp::SyncInitialPositionToTransform() {
    _initialPosition = transform()->position();
    _initialRotation = transform()->rotation();
}

bool SimplePhysicsProp::OnCollision(IPhysicsVehicle& vehicle) {
    if (mState != States::Idle) {
        return false;
    }
    // The impulse comes first because it reads the car's velocity, which the penalty lowers.
    ApplyCollisionImpulse(vehicle);
    ApplySpeedPenalty(vehicle);
    mState = States::Active;
    return true;
}

void SimplePhysicsProp::ApplyCollisionImpulse(IPhysicsVehicle& vehicle) {
    const Vector3 c = CenterOfMass != nullptr ? CenterOfMass->position() : transform()->position();
    const Vector3 r = vehicle.transform().position() - c;
    // Leaving out y keeps the push level. n points from the prop to the car, so an approaching car
    // gives a negative j and the prop flies away from it.
    const Vector3 n = Vector3(r.x, 0.0f, r.z).Normalized();
    const engine::Quaternion rotation = transform()->rotation();
    const Vector3 k =
        Vector3::Cross(MathUtils::MultiplyByInverseInertiaTensor(rotation, InertiaTensor, Vector3::Cross(r, n)), r);
    const Vector3 carVelocity = vehicle.Controller().Rigidbody().velocity();
    // The car's mass does not enter. With Restitution 0, unit inertia, r (2, 0, 0) and a car
    // velocity of (-10, 0, 0), j is -10 and the prop takes on the car's velocity. With r (2, 1, 0)
    // the turning term doubles the divisor, so j is -5 and the prop also spins.
    const float j = (Restitution + 1.0f) * Vector3::Dot(n, carVelocity) / (1.0f + Vector3::Dot(n, k));
    mRigidBodyState.ApplyImpulse(n * j, r, rotation, InertiaTensor);
}

void SimplePhysicsProp::ApplySpeedPenalty(IPhysicsVehicle& vehicle) {
    // The loss is capped at the current speed: a penalty of 40 km/h takes about 11.1 m/s at 30
    // m/s, but only 5 at 5 m/s.
    const float s = engine::Mathf::Min(engine::Mathf::Abs(vehicle.Controller().Speed()),
                                       SpeedUnit::KPHtoMPS(SpeedPenaltyKPH));
    if (s > 0.0f) {
        engine::Rigidbody& body = vehicle.Controller().Rigidbody();
        body.SetVelocity(body.velocity() - s * body.velocity().Normalized());
    }
}

void SimplePhysicsProp::ResetProp() {
    gameObject()->SetActive(true);
    transform()->SetPosition(_initialPosition);
    transform()->SetRotation(_initialRotation);
    // Old velocities would otherwise add to those of the next hit.
    mRigidBodyState.Reset();
    mActiveTimer = 0.0f;
    SetAlpha(1.0f);
    mState = States::Idle;
}

void SimplePhysicsProp::SetAlpha(float alpha) {
    for (engine::MeshRenderer* renderer : _meshRenderers) {
        if (renderer == nullptr) {
            continue;
        }
        for (engine::Material& material : renderer->materials()) {
            if (material.HasProperty("_Color")) {
                engine::Color color = material.GetColor("_Color");
                color.a = alpha;
                material.SetColor("_Color", color);
            }
        }
    }
}

void SimplePhysicsProp::PostTransformUpdateFixedUpdate() {
    if (mState != States::Active) {
        return;
    }
    const float dt = engine::Time::fixedDeltaTime();
    mRigidBodyState.Step(*transform(), dt);
    mActiveTimer += dt;
    if (Duration <= mActiveTimer) {
        gameObject()->SetActive(false);
        mState = States::Deactivated;
    }
    // This also runs on the last step and leaves alpha at 0 until a reset. Squaring makes the fade
    // fast at first: halfway through Duration alpha is 0.25.
    const float fade = 1.0f - engine::Mathf::Clamp01(mActiveTimer / Duration);
    SetAlpha(fade * fade);
}

}  // namespace kiln

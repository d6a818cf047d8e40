#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
class MeshRenderer;
class Transform;
}  // namespace engine

namespace kiln {

class BoxShape;
class IPhysicsVehicle;

// A light track-side object that a car knocks away once: not an engine body
// but its own small state of mass 1, flying straight and spinning, fading out
// over Duration and gone until the race is reset.
class SimplePhysicsProp : public engine::Component {
public:
    enum class States : std::int32_t { Idle = 0, Active = 1, Deactivated = 2 };

    // Velocities of a body of mass 1 with a diagonal inertia; no gravity, no damping.
    struct RigidBodyState {
        engine::Vector3 Velocity;
        engine::Vector3 AngularVelocity;

        void Reset();
        void Step(engine::Transform& transform, float timeStep) const;
        void ApplyImpulse(engine::Vector3 impulse, engine::Vector3 localOffset, engine::Quaternion rotation,
                          engine::Vector3 inertiaTensor);
        engine::Vector3 CalculatePointVelocity(engine::Vector3 localOffset) const;
    };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SimplePhysicsProp>(*this); }

    void SyncInitialPositionToTransform();
    // The hit: false unless the prop was Idle.
    bool OnCollision(IPhysicsVehicle& vehicle);
    void ApplyCollisionImpulse(IPhysicsVehicle& vehicle);
    void ApplySpeedPenalty(IPhysicsVehicle& vehicle);
    void ResetProp();
    // Alpha of every renderer material that has "_Color".
    void SetAlpha(float alpha);
    // One flight step while Active.
    void PostTransformUpdateFixedUpdate();

    BoxShape* Trigger() const { return _trigger; }
    States State() const { return mState; }
    void SetState(States state) { mState = state; }
    const RigidBodyState& BodyState() const { return mRigidBodyState; }
    float ActiveTimer() const { return mActiveTimer; }

    float Duration = 0.5f;
    float SpeedPenaltyKPH = 40.0f;
    // Not owned; the prop's own transform when null.
    engine::Transform* CenterOfMass = nullptr;
    engine::Vector3 InertiaTensor = engine::Vector3::One();
    float Restitution = 0.0f;
    engine::Vector3 _initialPosition;
    engine::Quaternion _initialRotation = engine::Quaternion::Identity();
    // Not owned: scene objects.
    BoxShape* _trigger = nullptr;
    std::vector<engine::MeshRenderer*> _meshRenderers;

private:
    States mState = States::Idle;
    RigidBodyState mRigidBodyState;
    float mActiveTimer = 0.0f;
};

}  // namespace kiln

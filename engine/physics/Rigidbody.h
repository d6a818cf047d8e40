#pragma once

#include <cstdint>
#include <memory>

#include "engine/fields/Reflected.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"

namespace engine {

// How a queued force is read: a force applied over the step (N) or an
// impulse applied at once (N s).
enum class ForceMode { Force, Impulse };

// A rigid body whose pose is its transform's world pose: there is no second
// copy, so writing the transform moves the body and the integrator writes the
// transform. Physics::Simulate advances every enabled body by one step;
// nothing steps bodies by itself. No collision, no sleeping.
// Files set only its "mass" (the car templates); the rest is set in code.
class Rigidbody : public Component, public Reflected {
    KILN_REFLECT(Rigidbody)

public:
    Rigidbody() = default;
    // Copies the settings and velocities; queued forces are not copied.
    Rigidbody(const Rigidbody& other);
    ~Rigidbody() override;

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Rigidbody>(*this); }

    float mass() const { return mMass; }
    // Throws std::invalid_argument unless positive and finite.
    void SetMass(float mass);

    // Local to the transform, unscaled: worldCenterOfMass = position + rotation * centerOfMass.
    Vector3 centerOfMass() const { return mCenterOfMass; }
    void SetCenterOfMass(Vector3 localPoint) {
        mCenterOfMass = localPoint;
        mWorldCenterOfMassStamp = 0;
    }
    Vector3 worldCenterOfMass() const;

    // Diagonal of the inertia tensor in the frame inertiaTensorRotation gives
    // relative to the body. Throws std::invalid_argument unless every
    // component is positive and finite.
    Vector3 inertiaTensor() const { return mInertiaTensor; }
    void SetInertiaTensor(Vector3 inertia);
    Quaternion inertiaTensorRotation() const { return mInertiaTensorRotation; }
    // Normalised on write.
    void SetInertiaTensorRotation(Quaternion rotation);

    // World velocity of the centre of mass, and world angular velocity (rad/s).
    // Writes take effect at once, kinematic or not.
    Vector3 velocity() const { return mVelocity; }
    void SetVelocity(Vector3 velocity) { mVelocity = velocity; }
    Vector3 angularVelocity() const { return mAngularVelocity; }
    void SetAngularVelocity(Vector3 angularVelocity) { mAngularVelocity = angularVelocity; }
    // v + w x (p - worldCenterOfMass).
    Vector3 GetPointVelocity(Vector3 worldPoint) const;

    // A kinematic body is not integrated and ignores forces; its velocities
    // are kept as written. Switching it on drops queued forces.
    bool isKinematic() const { return mIsKinematic; }
    void SetIsKinematic(bool kinematic);

    // Off by default: the game's cars add gravity themselves, and a body that
    // also took the global gravity would fall at twice the rate.
    bool useGravity() const { return mUseGravity; }
    void SetUseGravity(bool useGravity) { mUseGravity = useGravity; }

    // Per step, v *= 1 / (1 + damping * dt); 0 (the default) leaves velocities alone.
    // Throws std::invalid_argument for negative or non-finite values.
    float linearDamping() const { return mLinearDamping; }
    void SetLinearDamping(float damping);
    float angularDamping() const { return mAngularDamping; }
    void SetAngularDamping(float damping);
    // |w| is clamped to this after each step; infinite (the default) means no clamp.
    // Throws std::invalid_argument for negative or NaN values.
    float maxAngularVelocity() const { return mMaxAngularVelocity; }
    void SetMaxAngularVelocity(float radiansPerSecond);

    // Bodies never sleep.
    bool IsSleeping() const { return false; }

    // Queued for the next Physics::Simulate; ignored by kinematic bodies.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    // Also the torque (position - worldCenterOfMass) x force, taken now.
    void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics;

    // One semi-implicit Euler step about the centre of mass.
    void Integrate(float dt, Vector3 gravity);
    void ClearQueued();

    float mMass = 1.0f;
    Vector3 mCenterOfMass = Vector3::Zero();
    Vector3 mInertiaTensor = Vector3::One();
    Quaternion mInertiaTensorRotation = Quaternion::Identity();
    Vector3 mVelocity = Vector3::Zero();
    Vector3 mAngularVelocity = Vector3::Zero();
    bool mIsKinematic = false;
    bool mUseGravity = false;
    float mLinearDamping = 0.0f;
    float mAngularDamping = 0.0f;
    float mMaxAngularVelocity = Mathf::Infinity;

    Vector3 mForce = Vector3::Zero();
    Vector3 mImpulse = Vector3::Zero();
    Vector3 mTorque = Vector3::Zero();
    Vector3 mAngularImpulse = Vector3::Zero();

    // worldCenterOfMass as last worked out, under the transform's world stamp
    // it was made for (0: none); a step reads it many times between moves.
    mutable Vector3 mWorldCenterOfMass = Vector3::Zero();
    mutable std::uint64_t mWorldCenterOfMassStamp = 0;
};

}  // namespace engine

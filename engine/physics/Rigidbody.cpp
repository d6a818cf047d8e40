/*
 * Queues forces between steps and turns them into motion when Physics::Simulate calls Integrate.
 * Continuous forces and impulses are summed separately, because the former are scaled by the step
 * length and the latter are not. Integrate updates the velocities, then the transform, then
 * empties the queues, so each queued amount acts in one step. Enabling and disabling the component
 * joins it to and takes it from the list in Physics.
 */
#include "engine/physics/Rigidbody.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/fields/FieldTable.h"
#include "engine/math/InertiaTensor.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {

// NaN fails the first comparison, so it is refused along with zero, negatives and infinity.
bool PositiveFinite(float value) { return value > 0.0f && std::isfinite(value); }

void CheckDamping(const char* what, float damping) {
    if (!(damping >= 0.0f) || !std::isfinite(damping)) {
        throw std::invalid_argument(std::string("Rigidbody: ") + what + " must be non-negative and finite, not " +
                                    std::to_string(damping));
    }
}

// Applies SetMass's bound to a mass that arrives through the field table rather than the setter.
// Integrate divides by the mass, so zero must not get in.
void CheckBody(const Rigidbody& body) {
    if (!PositiveFinite(body.mass())) {
        throw std::invalid_argument("mass must be positive and finite, not " + std::to_string(body.mass()));
    }
}

}  // namespace

KILN_CHECKED_FIELD_TABLE(Rigidbody, Reflected, &CheckBody,
                         FieldSpec<KilnSelf>::Make("mass", &KilnSelf::mMass, FieldAccess::SavedNonPublic))

Rigidbody::Rigidbody(const Rigidbody& other)
    : Component(other),
      Reflected(other),
      mMass(other.mMass),
      mCenterOfMass(other.mCenterOfMass),
      mInertiaTensor(other.mInertiaTensor),
      mInertiaTensorRotation(other.mInertiaTensorRotation),
      mVelocity(other.mVelocity),
      mAngularVelocity(other.mAngularVelocity),
      mIsKinematic(other.mIsKinematic),
      mUseGravity(other.mUseGravity),
      mLinearDamping(other.mLinearDamping),
      mAngularDamping(other.mAngularDamping),
      mMaxAngularVelocity(other.mMaxAngularVelocity) {}

// Without this the list in Physics could keep a dangling pointer. Removing a body that has already
// left is harmless.
Rigidbody::~Rigidbody() { Physics::Remove(this); }

void Rigidbody::SetMass(float mass) {
    if (!PositiveFinite(mass)) {
        throw std::invalid_argument("Rigidbody: mass must be positive and finite, not " + std::to_string(mass));
    }
    mMass = mass;
}

Vector3 Rigidbody::worldCenterOfMass() const {
    const Transform* t = transform();
    const std::uint64_t stamp = t->worldStamp();
    // The cached point holds as long as the transform's stamp is unchanged. SetCenterOfMass resets
    // the stored stamp to 0 to force a fresh result, which relies on the transform not using 0 for
    // a real pose.
    if (stamp != mWorldCenterOfMassStamp) {
        mWorldCenterOfMass = t->position() + t->rotation() * mCenterOfMass;
        mWorldCenterOfMassStamp = stamp;
    }
    return mWorldCenterOfMass;
}

void Rigidbody::SetInertiaTensor(Vector3 inertia) {
    // MultiplyByInverseInertiaTensor needs the inverse of each component, so none may be zero.
    if (!PositiveFinite(inertia.x) || !PositiveFinite(inertia.y) || !PositiveFinite(inertia.z)) {
        throw std::invalid_argument("Rigidbody: inertia tensor components must be positive and finite, not (" +
                                    std::to_string(inertia.x) + ", " + std::to_string(inertia.y) + ", " +
                                    std::to_string(inertia.z) + ")");
    }
    mInertiaTensor = inertia;
}

void Rigidbody::SetInertiaTensorRotation(Quaternion rotation) { mInertiaTensorRotation = Quaternion::Normalize(rotation); }

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
    // With the centre at rest, a spin of (0, 0, 2) and a point 3 along x from the centre, the
    // result is (0, 6, 0).
    return mVelocity + Vector3::Cross(mAngularVelocity, worldPoint - worldCenterOfMass());
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    mIsKinematic = kinematic;
    // Forces are ignored while kinematic, so after this the body starts with empty queues when it
    // is switched back.
    if (kinematic) {
        ClearQueued();
    }
}

void Rigidbody::SetLinearDamping(float damping) {
    CheckDamping("linear damping", damping);
    mLinearDamping = damping;
}

void Rigidbody::SetAngularDamping(float damping) {
    CheckDamping("angular damping", damping);
    mAngularDamping = damping;
}

void Rigidbody::SetMaxAngularVelocity(float radiansPerSecond) {
    // Refuses NaN but lets infinity through, since that is the value for no clamp.
    if (!(radiansPerSecond >= 0.0f)) {
        throw std::invalid_argument("Rigidbody: maximum angular velocity must be non-negative, not " +
                                    std::to_string(radiansPerSecond));
    }
    mMaxAngularVelocity = radiansPerSecond;
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (mIsKinematic) {
        return;
    }
    // Force waits to be multiplied by dt in Integrate; an impulse is used whole. For mass 2 and dt
    // 0.02, a force of 10 changes the velocity by 0.1, an impulse of 10 by 5.
    if (mode == ForceMode::Force) {
        mForce += force;
    } else {
        mImpulse += force;
    }
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
    if (mIsKinematic) {
        return;
    }
    AddForce(force, mode);
    // The lever arm is measured from the centre of mass at the time of the call, so moving the
    // body before the step doesn't change the torque. A force (0, 10, 0) applied 2 along x from
    // the centre gives (0, 0, 20). In Impulse mode the product goes to the angular impulse.
    AddTorque(Vector3::Cross(position - worldCenterOfMass(), force), mode);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (mIsKinematic) {
        return;
    }
    if (mode == ForceMode::Force) {
        mTorque += torque;
    } else {
        mAngularImpulse += torque;
    }
}

void Rigidbody::Integrate(float dt, Vector3 gravity) {
    if (mIsKinematic) {
        ClearQueued();
        return;
    }
    Transform* t = transform();
    const Quaternion rotation = t->rotation();
    // Taken before the transform is written, since the new position is worked out from this
    // starting point.
    const Vector3 centerOfMass = t->position() + rotation * mCenterOfMass;

    // Velocities first (symplectic Euler), so an instant change of F / m * dt
    // made before the step ends at the same pose as a queued force F.
    const Vector3 g = mUseGravity ? gravity : Vector3::Zero();
    // Gravity is an acceleration and so isn't divided by the mass. With dt 0 the forces add
    // nothing, but impulses still act and the queues are still emptied.
    mVelocity += (mForce / mMass + g) * dt + mImpulse / mMass;
    // Takes the tensor's own axes to world space, where the torques and the angular velocity are
    // expressed.
    const Quaternion tensorRotation = rotation * mInertiaTensorRotation;
    mAngularVelocity += MultiplyByInverseInertiaTensor(tensorRotation, mInertiaTensor, mTorque) * dt +
                        MultiplyByInverseInertiaTensor(tensorRotation, mInertiaTensor, mAngularImpulse);

    if (mLinearDamping != 0.0f) {
        // Dividing by 1 + damping * dt keeps the factor between 0 and 1 however large the step, so
        // damping can't reverse the motion. Damping 0.5 with dt 0.02 gives about 0.990.
        mVelocity *= 1.0f / (1.0f + mLinearDamping * dt);
    }
    if (mAngularDamping != 0.0f) {
        mAngularVelocity *= 1.0f / (1.0f + mAngularDamping * dt);
    }
    // Comparing squares avoids a root unless the clamp is needed. A limit of 7 and a spin of (0,
    // 10, 0) compare 100 with 49 and give (0, 7, 0).
    if (mMaxAngularVelocity != Mathf::Infinity &&
        mAngularVelocity.SqrMagnitude() > mMaxAngularVelocity * mMaxAngularVelocity) {
        mAngularVelocity = mAngularVelocity.Normalized() * mMaxAngularVelocity;
    }

    // Then the pose, turning about the centre of mass rather than the origin.
    const Vector3 newCenterOfMass = centerOfMass + mVelocity * dt;
    // The angular velocity is in world space, so it multiplies the rotation from the left. The new
    // rotation is the old one plus dt / 2 times this product: from identity, 1 rad/s about y with
    // dt 0.02 gives (0, 0.01, 0, 1), a turn of about 0.02 rad once normalised.
    const Quaternion spin = Quaternion(mAngularVelocity.x, mAngularVelocity.y, mAngularVelocity.z, 0.0f) * rotation;
    const float h = 0.5f * dt;
    t->SetRotation(Quaternion(rotation.x + h * spin.x, rotation.y + h * spin.y, rotation.z + h * spin.z,
                              rotation.w + h * spin.w));
    // Read back the stored (normalised) rotation so position and rotation agree exactly.
    t->SetPosition(newCenterOfMass - t->rotation() * mCenterOfMass);

    ClearQueued();
}

void Rigidbody::ClearQueued() {
    mForce = Vector3::Zero();
    mImpulse = Vector3::Zero();
    mTorque = Vector3::Zero();
    mAngularImpulse = Vector3::Zero();
}

void Rigidbody::OnEnable() { Physics::Add(this); }

// Clearing the queues keeps forces from before the disable out of the first step after the body is
// enabled again.
void Rigidbody::OnDisable() {
    Physics::Remove(this);
    ClearQueued();
}

}  // namespace engine

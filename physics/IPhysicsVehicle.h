#pragma once

#include "engine/math/Vector3.h"
#include "physics/CollisionInfo.h"
#include "physics/RaycastResult.h"

#include <cstdint>
#include <functional>
#include <span>

namespace engine {
class Rigidbody;
class Transform;
}  // namespace engine

namespace kiln {

class ChassisShape;
class CollisionShape;

// The narrow face of a car that the physics driver works through; the
// vehicle root, its driving model and its wheels implement it.

// The segment cast of a wheel's ground probe: origin, unit direction, length.
using RaycastCallback = std::function<bool(engine::Vector3, engine::Vector3, float, RaycastResult&)>;

// What the bump stop of one wheel remembers between steps. Timer and speed
// start at -1 (no bump running), so a fresh wheel adds no constraint.
struct BumpStop {
    float desiredPostCollisionSpeed = -1.0f;
    float collisionTimer = -1.0f;
    engine::Vector3 localContactPoint;
    engine::Vector3 contactNormal;
    float contactDepth = 0.0f;
};

class IPhysicsWheel {
public:
    virtual ~IPhysicsWheel() = default;
    virtual void SyncToTransform() = 0;
    // The ground probe, cast through the RaycastCallback.
    virtual void HitUpdate() = 0;
    virtual bool isGrounded() const = 0;
    // Negative when the ground is nearer to the wheel than one tyre radius.
    virtual float CalculateSuspensionLength() const = 0;
    // The wheel transform's world position.
    virtual engine::Vector3 Position() const = 0;
    virtual engine::Vector3 up() const = 0;
    virtual engine::Vector3 inside() const = 0;
    virtual float rimOffset() const = 0;
    virtual float tireRadius() const = 0;
    virtual engine::Vector3 HitPoint() const = 0;
    virtual engine::Vector3 HitNormal() const = 0;
    virtual void SetBottomedOut(bool bottomedOut) = 0;
    virtual kiln::BumpStop& bumpStop() = 0;
    virtual void SetRaycastCallback(RaycastCallback callback) = 0;
};

struct PhysicsAxle {
    IPhysicsWheel* LeftWheel = nullptr;
    IPhysicsWheel* RightWheel = nullptr;
};

enum class SimulationModes : std::int32_t { Physics = 0, Ghost = 1 };

// The driving model's tuning that the contact work and the magnetic pull read.
struct VehiclePhysicsSettings {
    float GroundChassisRestitution = 0.0f;
    float WallChassisRestitution = 0.0f;
    float WallFrictionCoefficient = 0.0f;
    float ChassisBottomGroundFrictionCoefficient = 0.0f;
    float ChassisSideGroundFrictionCoefficient = 0.0f;
    float RoofGroundFrictionCoefficient = 0.0f;
    float BumpStopBounciness = 0.0f;
    float MaxBumpStopConstraintRestitutionSpeed = 0.0f;
    float BumpStopCollisionLength = 0.0f;
    float MagneticAcceleration = 15.0f;
    float MagneticFieldGravityDamping = 0.5f;
    bool DoApplyMagneticForce = true;
    bool DrawMagneticForce = false;
    bool DrawGravityDampForce = false;
};

class IPhysicsVehicleController {
public:
    virtual ~IPhysicsVehicleController() = default;
    // Null when the car has no chassis shape.
    virtual const ChassisShape* ChassisCollider() const = 0;
    // Signed, m/s.
    virtual float Speed() const = 0;
    virtual std::span<IPhysicsWheel* const> Wheels() const = 0;
    virtual std::span<const PhysicsAxle> Axles() const = 0;
    virtual engine::Rigidbody& Rigidbody() const = 0;
    virtual engine::Transform& transform() const = 0;
    virtual SimulationModes SimulationMode() const = 0;
    // The gravity acceleration of the controller's last step.
    virtual engine::Vector3 Gravity() const = 0;
    virtual void SetInMagneticField(bool inField) = 0;
    virtual const VehiclePhysicsSettings& PhysicsSettings() const = 0;
};

class IPhysicsVehicle {
public:
    virtual ~IPhysicsVehicle() = default;
    virtual bool isActiveAndEnabled() const = 0;
    virtual engine::Transform& transform() const = 0;
    virtual IPhysicsVehicleController& Controller() const = 0;
    virtual void OnTriggerStart(CollisionShape& trigger) = 0;
    virtual void OnTriggering(CollisionShape& trigger) = 0;
    virtual void OnTriggerEnd(CollisionShape& trigger) = 0;
    // The info's manifold and solver totals are live buffers: valid during the call only.
    virtual void OnCollisionStart(const CollisionInfo& info) = 0;
    virtual void OnColliding(const CollisionInfo& info) = 0;
    virtual void OnCollisionEnd(const CollisionInfo& info) = 0;
    virtual void FrameUpdate() = 0;
};

}  // namespace kiln

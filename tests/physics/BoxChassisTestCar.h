/*
 * The car is both the vehicle and its own controller, so physics code that is handed either
 * interface reaches the same body, wheels and settings. Notifications are not acted on: contacts
 * are tallied by kind and trigger calls become lines of text, which tests read after stepping.
 * Wheels probe the ground through a callback that has to be installed from outside, and they
 * report no hit without one. Public fields let a test switch the car, its chassis or a wheel's
 * answer between steps.
 */
#pragma once

// A car reduced to what the physics driver touches: a rigid box chassis that
// the engine drops under gravity, four probe wheels without suspension forces,
// and counters of every notification it receives.

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionShape.h"
#include "physics/IPhysicsVehicle.h"

#include <array>
#include <string>
#include <vector>

namespace kiln::testing {

// A wheel fixed to the car at a local offset. Position and directions are worked out from the
// car's transform on each call, so they follow the car without a sync step, but the transform must
// outlive the wheel.
class ProbeWheel : public IPhysicsWheel {
public:
    ProbeWheel(engine::Transform* car, engine::Vector3 localPosition) : mCar(car), mLocalPosition(localPosition) {}

    void SyncToTransform() override {}
    void HitUpdate() override {
        // Grounding is cleared first, so a miss leaves the wheel in the air. The hit point, normal
        // and distance keep their previous values and mean something only while isGrounded() is
        // true.
        mGrounded = false;
        if (!mRaycast) {
            return;
        }
        RaycastResult hit;
        if (mRaycast(Position(), -up(), ProbeLength, hit)) {
            mGrounded = true;
            mHitPoint = hit.Point;
            mHitNormal = hit.Normal;
            mHitDistance = hit.Distance;
        }
        // A scripted hit comes after the real probe and overrides whatever it found. It is still
        // skipped when no callback is installed, because of the early return above.
        if (ScriptedHit) {
            mGrounded = true;
            mHitNormal = ScriptedNormal;
            mHitDistance = ScriptedDistance;
            mHitPoint = Position() - up() * ScriptedDistance;
        }
    }
    bool isGrounded() const override { return mGrounded; }
    // The hit distance is measured from the wheel centre, so the tyre radius is taken off: ground
    // at 0.5 gives 0.15. Contact nearer than the radius gives a negative length, for example 0.3
    // gives -0.05.
    float CalculateSuspensionLength() const override { return mHitDistance - tireRadius(); }
    engine::Vector3 Position() const override { return mCar->TransformPoint(mLocalPosition); }
    engine::Vector3 up() const override { return mCar->up(); }
    // Points across the car towards its other side. A wheel at x = 0.75 gets the car's left and
    // one at x = -0.75 gets its right.
    engine::Vector3 inside() const override { return mCar->right() * (mLocalPosition.x > 0.0f ? -1.0f : 1.0f); }
    float rimOffset() const override { return 0.0f; }
    float tireRadius() const override { return 0.35f; }
    engine::Vector3 HitPoint() const override { return mHitPoint; }
    engine::Vector3 HitNormal() const override { return mHitNormal; }
    void SetBottomedOut(bool bottomedOut) override { BottomedOut = bottomedOut; }
    kiln::BumpStop& bumpStop() override { return mBumpStop; }
    void SetRaycastCallback(RaycastCallback callback) override { mRaycast = std::move(callback); }

    bool HasRaycastCallback() const { return static_cast<bool>(mRaycast); }

    // The probe reaches 0.3 below the bottom of the 0.35 tyre, so 0.3 is the longest suspension
    // length a real hit can give.
    static constexpr float ProbeLength = 0.65f;
    bool BottomedOut = false;
    // Replaces the probe's answer: ground at this distance below the wheel.
    bool ScriptedHit = false;
    float ScriptedDistance = 0.0f;
    engine::Vector3 ScriptedNormal = engine::Vector3::Up();

private:
    engine::Transform* mCar;
    engine::Vector3 mLocalPosition;
    RaycastCallback mRaycast;
    kiln::BumpStop mBumpStop;
    bool mGrounded = false;
    engine::Vector3 mHitPoint;
    engine::Vector3 mHitNormal;
    float mHitDistance = 0.0f;
};

// The notifications of one kind of contact.
struct CollisionCounts {
    int Start = 0;
    int Continue = 0;
    int End = 0;
    float StartSpeed = 0.0f;
    float LastSpeed = 0.0f;
    // Stays -1 until a notification arrives and returns to -1 when one comes without a manifold,
    // which differs from a manifold with 0 contacts.
    int LastContactCount = -1;
    bool LastHadSolverInfo = false;
};

class BoxChassisTestCar : public IPhysicsVehicle, public IPhysicsVehicleController {
public:
    // The reference chassis: 1.8 x 1.2 x 4.2 m, 1200 kg, its bottom 0.4 m
    // below the root; wheel centres level with the root.
    explicit BoxChassisTestCar(engine::Vector3 position, engine::Quaternion rotation = engine::Quaternion::Identity(),
                               const std::string& name = "Car")
        : mObject(engine::GameObject::Create(name)) {
        mObject->transform()->SetPosition(position);
        mObject->transform()->SetRotation(rotation);
        mChassis = mObject->AddComponent<ChassisShape>();
        mChassis->ChassisSize = engine::Vector3(1.8f, 0.8f, 4.2f);
        mChassis->RoofSize = engine::Vector2(1.4f, 2.0f);
        mChassis->RoofCenter = engine::Vector3(0.0f, 0.8f, -0.2f);
        // The hull is refreshed after the chassis and roof sizes are set, so that it is made from
        // them.
        mChassis->RefreshConvexHull();
        mBody = mObject->AddComponent<engine::Rigidbody>();
        const float mass = 1200.0f;
        mBody->SetMass(mass);
        const engine::Vector3 s(1.8f, 1.2f, 4.2f);
        // The inertia of a solid box, mass / 12 times the sum of the squares of the two other
        // sides. With 1200 kg this is 100 * (1.44 + 17.64) = 1908 about x, 2088 about y and 468
        // about z.
        mBody->SetInertiaTensor(engine::Vector3(mass / 12.0f * (s.y * s.y + s.z * s.z),
                                                mass / 12.0f * (s.x * s.x + s.z * s.z),
                                                mass / 12.0f * (s.x * s.x + s.y * s.y)));
        mBody->SetUseGravity(true);
        engine::Transform* t = mObject->transform();
        mWheels = {ProbeWheel(t, {-0.75f, 0.0f, 1.3f}), ProbeWheel(t, {0.75f, 0.0f, 1.3f}),
                   ProbeWheel(t, {-0.75f, 0.0f, -1.3f}), ProbeWheel(t, {0.75f, 0.0f, -1.3f})};
        // The pointers and the axles refer to elements of this object's own array. A copied or
        // moved car would still point at the wheels of the one it came from, so a car has to stay
        // where it was built.
        for (std::size_t i = 0; i < mWheels.size(); ++i) {
            mWheelPointers[i] = &mWheels[i];
        }
        mAxles = {PhysicsAxle{&mWheels[0], &mWheels[1]}, PhysicsAxle{&mWheels[2], &mWheels[3]}};
        // Gentle contacts unless a test asks otherwise.
        Settings.ChassisBottomGroundFrictionCoefficient = 0.5f;
        Settings.ChassisSideGroundFrictionCoefficient = 0.5f;
        Settings.RoofGroundFrictionCoefficient = 0.5f;
        Settings.WallFrictionCoefficient = 0.2f;
        Settings.BumpStopBounciness = 0.2f;
        Settings.BumpStopCollisionLength = 0.1f;
    }

    // IPhysicsVehicle
    bool isActiveAndEnabled() const override { return Active; }
    engine::Transform& transform() const override { return *mObject->transform(); }
    IPhysicsVehicleController& Controller() const override { return const_cast<BoxChassisTestCar&>(*this); }
    void OnTriggerStart(CollisionShape& trigger) override { Note("start", trigger); }
    void OnTriggering(CollisionShape& trigger) override { Note("stay", trigger); }
    void OnTriggerEnd(CollisionShape& trigger) override { Note("end", trigger); }
    void OnCollisionStart(const CollisionInfo& info) override {
        // Continue and end notifications leave StartSpeed alone, so the impact speed stays
        // readable after later contacts have overwritten LastSpeed.
        Count(info).Start++;
        Count(info).StartSpeed = info.CollisionSpeed;
        Keep(info);
    }
    void OnColliding(const CollisionInfo& info) override { Count(info).Continue++, Keep(info); }
    void OnCollisionEnd(const CollisionInfo& info) override { Count(info).End++, Keep(info); }
    void FrameUpdate() override { ++FrameUpdates; }

    // IPhysicsVehicleController
    const ChassisShape* ChassisCollider() const override { return HasChassis ? mChassis : nullptr; }
    // Signed speed along the car's forward direction: negative when rolling backwards and 0 when
    // sliding purely sideways or falling level.
    float Speed() const override { return engine::Vector3::Dot(mBody->velocity(), transform().forward()); }
    std::span<IPhysicsWheel* const> Wheels() const override { return mWheelPointers; }
    std::span<const PhysicsAxle> Axles() const override { return mAxles; }
    engine::Rigidbody& Rigidbody() const override { return *mBody; }
    SimulationModes SimulationMode() const override { return Mode; }
    engine::Vector3 Gravity() const override { return GravityValue; }
    void SetInMagneticField(bool inField) override { InMagneticField = inField; }
    const VehiclePhysicsSettings& PhysicsSettings() const override { return Settings; }

    ProbeWheel& Wheel(int index) { return mWheels[static_cast<std::size_t>(index)]; }
    engine::GameObject* Object() const { return mObject; }
    const CollisionCounts& Counts(PhysicsObjectTypes kind) const { return mCounts[static_cast<std::size_t>(kind)]; }

    bool Active = true;
    bool HasChassis = true;
    SimulationModes Mode = SimulationModes::Physics;
    // Read once, when the car is made. Later changes to the global gravity don't reach this car
    // unless a test sets the field.
    engine::Vector3 GravityValue = engine::Physics::gravity();
    bool InMagneticField = false;
    VehiclePhysicsSettings Settings;
    int FrameUpdates = 0;
    // Trigger calls as "start Name", "stay Name", "end Name" while recording.
    bool RecordTriggers = true;
    std::vector<std::string> TriggerLog;

private:
    CollisionCounts& Count(const CollisionInfo& info) {
        // The contact kind's numeric value is the index, so the values must stay within 0 to 2,
        // the size of mCounts.
        return mCounts[static_cast<std::size_t>(info.PhysicsObjectType)];
    }
    void Keep(const CollisionInfo& info) {
        CollisionCounts& counts = Count(info);
        counts.LastSpeed = info.CollisionSpeed;
        counts.LastContactCount = info.CollisionManifold != nullptr ? info.CollisionManifold->ContactCount() : -1;
        counts.LastHadSolverInfo = info.SolverInfo != nullptr;
    }
    void Note(const char* what, CollisionShape& trigger) {
        if (RecordTriggers) {
            TriggerLog.push_back(std::string(what) + " " + trigger.gameObject()->name());
        }
    }

    engine::GameObject* mObject;
    ChassisShape* mChassis = nullptr;
    engine::Rigidbody* mBody = nullptr;
    // ProbeWheel has no default constructor, so the array starts with wheels that have no car. The
    // constructor body replaces them once the object's transform exists; asking one for its
    // position before that would use a null pointer.
    std::array<ProbeWheel, 4> mWheels{ProbeWheel(nullptr, {}), ProbeWheel(nullptr, {}), ProbeWheel(nullptr, {}),
                                      ProbeWheel(nullptr, {})};
    std::array<IPhysicsWheel*, 4> mWheelPointers{};
    std::array<PhysicsAxle, 2> mAxles{};
    std::array<CollisionCounts, 3> mCounts{};
};

}  // namespace kiln::testing

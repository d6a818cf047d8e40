#pragma once

#include <functional>
#include <memory>

#include "engine/curves/AnimationCurve.h"
#include "engine/fields/Reflected.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "physics/IPhysicsVehicle.h"
#include "physics/RaycastResult.h"

namespace kiln {

// One wheel of a car: a single-ray ground probe, a spring-and-damper
// suspension turned into a tyre load pushed along the wheel's up axis, and the
// pose of the visible wheel. The driving model owns the schedule: UpdateWheel
// at the end of a step, UpdateForces at the start of the next.
class WheelController : public engine::Component, public IPhysicsWheel, public engine::Reflected {
    KILN_REFLECT(WheelController)

public:
    // The number is used as a sign in the geometry.
    enum class Side : int { Left = -1, Center = 0, Right = 1, Auto = 2 };

    // (origin, unit direction, length, out hit) -> whether it hit.
    using PerformRaycastCallback = kiln::RaycastCallback;

    struct Wheel {
        float mass = 25.0f;
        float rimOffset = 0.0f;  // outward shift of the wheel centre and the probe, m
        float tireRadius = 0.4f;
        float width = 0.25f;
        float inertia = 0.0f;
        engine::Vector3 worldPosition;
        engine::Vector3 prevWorldPosition;
        engine::Quaternion worldRotation;
        engine::AnimationCurve camberCurve;  // degrees over length / maxLength
        float camberAngle = 0.0f;
        float angularVelocity = 0.0f;  // rad/s
        float steerAngle = 0.0f;       // degrees
        float rotationAngle = 0.0f;    // degrees
        engine::Ref<engine::GameObject> visual;
        engine::Ref<engine::GameObject> nonRotating;
        engine::Ref<engine::GameObject> rim;
        engine::Ref<engine::Transform> rimCollider;
        engine::Vector3 up;
        engine::Vector3 inside;
        engine::Vector3 forward;
        engine::Vector3 right;
        engine::Vector3 velocity;
        engine::Vector3 prevVelocity;
        engine::Vector3 acceleration;
        float tireLoad = 0.0f;  // N
        engine::Vector3 nonRotatingPostionOffset;
    };

    struct Spring {
        float maxLength = 0.3f;
        engine::AnimationCurve forceCurve;  // over compression 0..1
        float maxForce = 22000.0f;
        float maxForceMultiplier = 1.0f;
        float length = 0.0f;
        float prevLength = 0.0f;
        float compressionPercent = 0.0f;
        float force = 0.0f;
        float velocity = 0.0f;
        engine::Vector3 targetPoint;
        bool bottomedOut = false;
        bool overExtended = false;
    };

    struct Damper {
        engine::AnimationCurve dampingCurve;  // over |spring velocity|
        float unitBumpForce = 800.0f;
        float unitReboundForce = 1000.0f;
        float force = 0.0f;
        float maxForce = 0.0f;
    };

    // Owned by the vehicle contact resolution.
    using BumpStop = kiln::BumpStop;

    struct Friction {
        float forceCoefficient = 1.1f;
        float slipCoefficient = 1.0f;
        float maxForce = 0.0f;
        float slip = 0.0f;
        float speed = 0.0f;  // sideways speed of the contact point
        float force = 0.0f;
    };

    struct WheelHit {
        RaycastResult result;
        float overlapDistance = 0.0f;  // how far the hit lies inside the probe
        engine::Vector3 point;
        engine::Vector3 normal;
        engine::Vector3 wheelCenter;
        engine::Vector3 forwardDir;
        engine::Vector3 sidewaysDir;
        float force = 0.0f;  // tyre load while grounded, else 0
    };

    WheelController() = default;
    WheelController(const WheelController&) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<WheelController>(*this); }

    PerformRaycastCallback RaycastCallback;

    Wheel wheel;
    Spring spring;
    BumpStop _bumpStop;  // supplied by the template
    Damper damper;
    Friction sFriction;
    // The driving model switches this off on every wheel; it supplies lateral grip itself.
    bool LateralFrictionForcesEnabled = true;

    bool hasHit = true;
    bool prevHasHit = true;
    engine::Ref<engine::GameObject> parent;
    engine::Ref<engine::Rigidbody> parentRigidbody;
    bool useRimCollider = true;
    Side vehicleSide = Side::Auto;
    WheelHit wheelHit;

    engine::Quaternion steerQuaternion;
    engine::Quaternion camberQuaternion;
    engine::Quaternion totalRotation;

    engine::Vector3 transformUp;
    engine::Vector3 transformForward;
    engine::Vector3 transformRight;
    engine::Vector3 transformPosition;
    engine::Quaternion transformRotation;
    engine::Ref<engine::Transform> trans;

    engine::Vector3 wheelDown;
    engine::Vector3 offsetPrecalc;
    engine::Vector3 totalForce;
    engine::Vector3 forcePoint;
    engine::Vector3 gravity;
    engine::Ref<engine::Transform> visualTrans;

    bool isGrounded() const override { return hasHit; }
    float radius() const { return wheel.tireRadius; }
    void SetSteerAngle(float degrees) { wheel.steerAngle = degrees; }

    engine::GameObject* Visual() const { return wheel.visual.Get(); }
    void SetVisual(engine::GameObject* visual);
    engine::GameObject* NonRotating() const { return wheel.nonRotating.Get(); }
    void SetNonRotating(engine::GameObject* nonRotating) { wheel.nonRotating = nonRotating; }

    void SyncToTransform() override;
    void HitUpdate() override;
    void UpdateWheel();
    void UpdateForces();
    // With wheelUpdateFollows the pose (its rotation and the visual
    // transforms) is left to the UpdateWheel the caller runs next, which
    // works out and writes all of it again.
    void VisualOnlyUpdate(bool wheelUpdateFollows = false);
    // maxLength - overlap: negative when the ground is closer than one tyre radius.
    float CalculateSuspensionLength() const override;

    // What the physics driver reads and writes.
    engine::Vector3 Position() const override { return trans->position(); }
    engine::Vector3 up() const override { return wheel.up; }
    engine::Vector3 inside() const override { return wheel.inside; }
    float rimOffset() const override { return wheel.rimOffset; }
    float tireRadius() const override { return wheel.tireRadius; }
    engine::Vector3 HitPoint() const override { return wheelHit.point; }
    engine::Vector3 HitNormal() const override { return wheelHit.normal; }
    void SetBottomedOut(bool bottomedOut) override { spring.bottomedOut = bottomedOut; }
    BumpStop& bumpStop() override { return _bumpStop; }
    void SetRaycastCallback(kiln::RaycastCallback callback) override { RaycastCallback = std::move(callback); }

    // The side's number as a sign.
    float SideSign() const;

    // The layer of the rim object, which rays never hit.
    static constexpr int kIgnoreRaycastLayer = 2;

protected:
    void Awake() override;

private:
    void Initialize();
    void SyncVisualState();
    void SuspensionUpdate(float dt);
    void WheelUpdate(float dt);
    void FrictionUpdate();
    void PoseVisuals(bool moveRim);
    engine::Vector3 SpringTargetPoint() const;
    engine::Vector3 WheelWorldPosition() const;
    void Spin(float dt);

    // The orientation SyncToTransform last worked out, with what it came
    // from: a wheel re-synced under the same rotation and angles (a ghost's
    // three syncs in a step, the bump stops' sync followed by the step's)
    // takes the same bits from here instead of two angle-axis rotations.
    struct SyncedOrientation {
        bool Valid = false;
        engine::Quaternion Rotation;
        float SteerAngle = 0.0f;
        float CamberAngle = 0.0f;
        float Side = 0.0f;
        engine::Vector3 Forward, Right, Up;
        engine::Quaternion Steer, Camber, Total;
        engine::Vector3 WheelUp, WheelForward, WheelRight, WheelInside;
    };
    SyncedOrientation mSynced;

    // The half-angle sine and cosine of a turn whose angle repeats from step
    // to step while its axis moves (an unsteered wheel's steer, the camber).
    struct RepeatedAngle {
        bool Seen = false;   // Angle holds the last angle asked for
        bool Known = false;  // Sin and Cos belong to it
        float Angle = 0.0f;
        float Sin = 0.0f;
        float Cos = 1.0f;
    };
    RepeatedAngle mSteerAngle;
    RepeatedAngle mCamberAngle;
    // Quaternion::AngleAxis(angle, axis) in the same bits.
    static engine::Quaternion AngleAxis(RepeatedAngle& memo, float angle, engine::Vector3 axis);

    // The ground frame HitUpdate last worked out, with the hit normal and
    // wheel right it came from.
    struct HitFrame {
        bool Valid = false;
        engine::Vector3 Normal, Right;
        engine::Vector3 Forward, Sideways;
    };
    HitFrame mHitFrame;
};

// A left and right wheel pair.
struct Axle {
    engine::Ref<WheelController> LeftWheel;
    engine::Ref<WheelController> RightWheel;
    bool Power = false;  // the axle is driven
    bool Steer = false;  // the axle steers
};

}  // namespace kiln

#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/curves/AnimationCurve.h"
#include "engine/fields/Reflected.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "engine/splines/Spline.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionInfo.h"
#include "physics/IPhysicsVehicle.h"
#include "physics/SurfaceTypes.h"
#include "vehicles/BoostTracker.h"
#include "engine/ui/ImmediateGui.h"
#include "vehicles/DriftAngleSpeedLossCurve.h"
#include "vehicles/PowerTrain.h"
#include "vehicles/WheelController.h"

namespace kiln {

// The arcade driving model of one car: it drives its rigid body by hand, one
// fixed step at a time, from the wheels' ground probes and a track frame built
// from them. The first half of a step (before the engine integrates) applies
// the forces; the second half updates the drift state and the wheels.
// Velocity changes "at once" are written into the body and seen by the later
// stages of the same step; engine forces are queued for the integrator.
class VehicleController : public engine::Component,
                          public IPhysicsVehicleController,
                          public engine::Reflected,
                          public engine::IImmediateGuiClient {
    KILN_REFLECT(VehicleController)

public:
    enum class DrivingModels : int { Grip = 0, TriggeredDrift = 1 };
    enum class AngularVelocityDampingModes : int { Proportional = 0, Constant = 1 };
    using SimulationModes = kiln::SimulationModes;
    enum class AirControlStates : int { Idle = 0, Active = 1, Disabled = 2 };

    // One per SurfaceTypes value, indexed by it.
    struct SurfaceModifier {
        float AccelerationScale = 1.0f;
        float BrakingScale = 1.0f;
        float SteeringGripScale = 1.0f;
        float DriftGripScale = 1.0f;
        float BrakingDriftGripScale = 1.0f;
        // A drift starts without braking and does not end on this surface.
        bool AutoDrift = false;
    };

    VehicleController() = default;
    VehicleController(const VehicleController&) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleController>(*this); }

    // Set-up.
    DrivingModels DrivingModel = DrivingModels::TriggeredDrift;
    AngularVelocityDampingModes AngularVelocityDampingMode = AngularVelocityDampingModes::Proportional;
    SimulationModes _simulationMode = SimulationModes::Physics;
    engine::Ref<engine::Rigidbody> _rigidbody;
    // Follows the car along the track's navigation spline; may be none.
    engine::Ref<engine::SplineProjector> Spline;
    std::vector<Axle> _axles;
    engine::Ref<engine::Transform> CenterOfMass;
    engine::Ref<ChassisShape> _chassisCollider;
    ::kiln::PowerTrain PowerTrain;
    std::vector<SurfaceModifier> SurfaceModifiers;

    // Engine and brakes.
    float CarDragCoefficient = 0.1f;
    float AirborneDragCoefficient = 0.05f;
    float BrakeTorque = 5000.0f;  // m/s^2 per unit of brake
    float TimeToEngageBrake = 0.05f;

    // Steering and grip.
    bool MaintainAngularMomentum = false;
    engine::AnimationCurve SteeringAngleCurve;  // degrees over normalised speed
    float MaxSteeringYawSpeed = 0.0f;           // rad/s
    engine::AnimationCurve SteeringYawSpeedForSpeedCurve;
    float MaxSteeringTorque = 0.0f;
    engine::AnimationCurve SteeringTorqueScaleForSteeringCurve;
    float MaxGripImpulse = 0.0f;  // N s at full tyre load
    float SteeringRollDamping = 0.0f;
    engine::AnimationCurve DriftAngleSpeedLossScale;
    float MaxSteeringDeceleration = 0.0f;
    float SteeringDelecerationDecayRate = 2.0f;
    engine::AnimationCurve SteeringDecelerationScaleForSpeed;
    engine::AnimationCurve SteeringDecelerationScaleForSteeringAngle;
    engine::AnimationCurve SteeringDecelerationScaleForGripLoss;

    // Damping (thresholds rad/s, rates per second).
    float YawPitchVelocityDamping = 10.0f;
    float MinAirbornePitchVelocityDampingSpeed = 0.0f;
    float AirbornePitchVelocityDamping = 0.0f;
    float MinAirborneYawVelocityDampingSpeed = 0.0f;
    float AirborneYawVelocityDamping = 0.0f;
    float MinAirborneRollVelocityDampingSpeed = 0.0f;
    float AirborneRollVelocityDamping = 0.0f;

    // Downforce and air.
    engine::AnimationCurve DownforceCurve;
    float Downforce = 25000.0f;
    float AirControlDuration = 0.0f;

    // Speed loss (km/h) over the approach speed (km/h).
    engine::AnimationCurve WallCollisionPenaltyLookupKPH;

    // Drift.
    float DriftStartWindow = 1.0f;
    float AirboneDriftStartWindow = 1.0f;
    float DriftStartMinSpeedKPH = 20.0f;
    float DriftEndWindow = 0.5f;
    float DriftEndAngleDegrees = 8.0f;
    float ForceDriftEndSpeedKPH = 20.0f;
    engine::AnimationCurve DriftFrictionCoefficientCurve;  // over sideways speed, m/s
    float DriftFrictionCoefficientCurveScale = 1.0f;
    engine::AnimationCurve DriftFrictionScaleForDriftAngleCurve;
    engine::AnimationCurve DriftAngleBrakingForceScaleCurve;
    engine::AnimationCurve DriftBrakingScaleForSpeedCurve;
    DriftAngleSpeedLossCurve AdvancedDriftAngleBrackingForceScaleCurve;
    float DriftBrakingForceCurveScale = 1.0f;
    bool ApplyDriftSteeringSpeedLoss = false;
    engine::AnimationCurve DriftSteeringAngleToSpeedLossCurve;
    engine::AnimationCurve DriftAngleToSpeedLossScaleCurve;
    float DriftSteeringSpeedLossScale = 1.0f;
    float DriftBodyRollTorqueScale = 1.0f;
    engine::AnimationCurve AdditionalSteeringTorqueCurve;
    float DriftCounterSteerTorqueScale = 0.5f;
    engine::AnimationCurve MaxYawSpeedForDriftAngleCurve;
    float DriftYawPitchVelocityDamping = 5.0f;
    float MaxFrameDriftDampingVelocity = 1.0f;
    engine::AnimationCurve AdditionalDriftNoSteeringVelocityDamping;

    // Read by the contact resolution and the magnetic fields.
    VehiclePhysicsSettings _physicsSettings;

    // Switches.
    bool DoApplyGravity = true;
    bool DoApplyEngineForce = true;
    bool DoApplyTyreForces = true;
    bool DoVelocityDamping = true;
    bool DoApplyDownforce = true;
    bool ShowTelemetry = false;
    bool DrawGravity = false;
    bool DrawSplineSamples = false;

    // Inputs, written by the race runtime before each step: steering -1..1
    // (positive right), throttle and brake 0..1.
    float SteeringAngle = 0.0f;
    float ThrottlePosition = 0.0f;
    float BrakePosition = 0.0f;

    // Called by the vehicle root.
    void OnRaceLoaded(engine::Spline* navigationSpline);
    void PreTransformUpdateFixedUpdate();
    void PostTransformUpdateFixedUpdate();
    void SnapTo(engine::Vector3 position, engine::Quaternion rotation, float speed, std::optional<bool> drifting,
                std::optional<bool> braking, std::optional<bool> boosting, bool resetState);
    void MoveTo(engine::Vector3 position, engine::Quaternion rotation, float speed, std::optional<bool> drifting,
                std::optional<bool> braking, std::optional<bool> boosting);
    void OnCollisionStart(const CollisionInfo& collisionInfo);
    void OnColliding(const CollisionInfo& collisionInfo);

    // Called by the race runtime.
    void ClearInputs();
    void SnapBrakeOn();
    // False in Ghost mode or when all boost slots run.
    bool StartBoost(float velocityChangeKPH, float length);

    // The stages of a step, in the order the step halves run them.
    void RefreshCachedState();
    void UpdateDriftState();
    void ApplyDriftForces();
    void UpdateWheels();

    // The physics driver's view.
    const ChassisShape* ChassisCollider() const override { return _chassisCollider.Get(); }
    float Speed() const override { return mSpeed; }  // m/s, negative backwards
    std::span<IPhysicsWheel* const> Wheels() const override { return mPhysicsWheels; }
    std::span<const PhysicsAxle> Axles() const override { return mPhysicsAxles; }
    engine::Rigidbody& Rigidbody() const override { return *_rigidbody; }
    engine::Transform& transform() const override { return *Component::transform(); }
    SimulationModes SimulationMode() const override { return _simulationMode; }
    engine::Vector3 Gravity() const override { return mGravity; }
    void SetInMagneticField(bool inField) override { mInMagneticField = inField; }
    const VehiclePhysicsSettings& PhysicsSettings() const override { return _physicsSettings; }
    bool InMagneticField() const { return mInMagneticField; }

    // Read-outs.
    float Acceleration() const { return mAcceleration; }
    engine::Vector3 Velocity() const;
    float NormalizedSpeed() const;
    std::optional<engine::Vector3> TrackNormal() const { return mTrackNormal; }
    std::optional<engine::Vector3> TrackRight() const { return mTrackRight; }
    std::optional<engine::Vector3> TrackForward() const { return mTrackForward; }
    std::optional<engine::Vector3> TrackVelocity() const { return mTrackVelocity; }
    std::optional<engine::Vector3> TrackVelocityDirection() const { return mTrackVelocityDirection; }
    std::optional<SurfaceTypes> PrimarySurfaceType() const { return mPrimarySurfaceType; }
    const SurfaceModifier* ActiveSurfaceModifier() const;
    bool Drifting() const { return mDrifting; }
    float DriftAngle() const { return mDriftAngle; }  // degrees, signed
    bool Boosting() const { return mBoosting; }
    bool Braking() const;
    bool IsGrounded() const { return mGroundedWheelCount > 0; }
    float ClampedNormalisedTotalTireLoad() const { return mClampedNormalisedTotalTireLoad; }
    float NormalisedGripLoss() const { return mNormalisedGripLoss; }
    float SteeringDeceleration() const { return mSteeringDeceleration; }
    float DriftSteeringDeceleration() const { return mDriftSteeringDeceleration; }
    // A replayed ghost sets what its recording measured.
    void SetSteeringDeceleration(float deceleration) { mSteeringDeceleration = deceleration; }
    void SetDriftSteeringDeceleration(float deceleration) { mDriftSteeringDeceleration = deceleration; }
    float NormalizedTrackOffset() const { return mNormalizedTrackOffset; }
    engine::Vector3 TrackOffset() const { return mTrackOffset; }
    // The wheels as components, in the order of Wheels.
    const std::vector<engine::Ref<WheelController>>& WheelControllers() const { return mWheels; }
    int WheelCount() const { return static_cast<int>(mWheels.size()); }
    float WheelRadius() const { return mWheelRadius; }
    float TimeInAir() const { return mTimeInAir; }
    float TimeGrounded() const { return mTimeGrounded; }
    float TimeSinceWallCollision() const { return mTimeSinceWallCollision; }
    void SetTimeSinceWallCollision(float seconds) { mTimeSinceWallCollision = seconds; }
    AirControlStates AirControlState() const { return mAirControlState; }
    int DriftDirection() const { return mDriftDirection; }
    const BoostTracker& Boosts() const { return mBoosts; }
    // The last value stored under key, or none.
    std::optional<float> Telemetry(std::string_view key) const;
    // The debug overlay, drawn while ShowTelemetry is set.
    void OnGUI() override;
    const std::vector<std::pair<std::string_view, float>>& TelemetryEntries() const { return mTelemetry; }

protected:
    void Awake() override;
    void OnEnable() override { engine::ImmediateGui::Register(*this); }
    void OnDisable() override { engine::ImmediateGui::Unregister(*this); }

private:
    float Mass() const;
    engine::Vector3 CarUp() const;
    // Keys are literals: an entry keeps the view, so a key never allocates.
    void SetTelemetry(std::string_view key, float value);
    void StartDrift();
    void EndDrift();
    void ApplyGravity(float dt);
    void ApplyEngineForce();
    void ApplyBraking(float dt);
    void ApplyDrag();
    void ApplyTyreForces(float dt);
    void ApplyBoosts(float dt);
    void ApplyAirControl(float dt);
    void ApplyDownforce(float dt);
    void ApplyVelocityDamping(float dt);
    void ApplyWallPenalty(engine::Vector3 normal);
    void UpdateTrackOffset();

    std::vector<engine::Ref<WheelController>> mWheels;
    std::vector<IPhysicsWheel*> mPhysicsWheels;
    std::vector<PhysicsAxle> mPhysicsAxles;
    bool mInMagneticField = false;
    float mWheelRadius = 0.0f;
    BoostTracker mBoosts;
    std::array<int, 4> mSurfaceCounts{};

    float mSpeed = 0.0f;
    float mAcceleration = 0.0f;
    engine::Vector3 mFrameStartPosition;
    float mFrameStartSpeed = 0.0f;
    std::optional<engine::Vector3> mTrackNormal = engine::Vector3::Zero();
    std::optional<engine::Vector3> mTrackRight = engine::Vector3::Zero();
    std::optional<engine::Vector3> mTrackForward = engine::Vector3::Zero();
    std::optional<engine::Vector3> mTrackVelocity = engine::Vector3::Zero();
    std::optional<engine::Vector3> mTrackVelocityDirection = engine::Vector3::Zero();
    std::optional<SurfaceTypes> mPrimarySurfaceType = SurfaceTypes::Asphalt;
    bool mDrifting = false;
    float mDriftAngle = 0.0f;
    bool mBoosting = false;
    float mClampedNormalisedTotalTireLoad = 0.0f;
    float mNormalisedGripLoss = 0.0f;
    float mSteeringDeceleration = 0.0f;
    float mDriftSteeringDeceleration = 0.0f;
    float mNormalizedTrackOffset = 0.0f;
    engine::Vector3 mTrackOffset;
    engine::Vector3 mGravity;
    float mTimeInAir = 0.0f;
    float mTimeGrounded = 0.0f;
    float mTimeSinceWallCollision = engine::Mathf::Infinity;
    int mGroundedWheelCount = 0;
    int mGroundedPoweredWheelCount = 0;
    float mBrakeTimer = 0.0f;
    float mSteeringAngleForSpeedLoss = 0.0f;

    float mDriftStartWindow = 0.0f;
    float mDriftEndWindow = 0.0f;
    int mDriftDirection = 0;
    bool mAutoDriftEnd = false;

    AirControlStates mAirControlState = AirControlStates::Idle;
    engine::Vector3 mAirControlAngularVelocity;
    float mAirControlTimer = 0.0f;

    std::vector<std::pair<std::string_view, float>> mTelemetry;
};

}  // namespace kiln

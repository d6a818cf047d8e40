#pragma once

#include <memory>
#include <optional>

#include "core/math/FloatSmoothDampFilter.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Object.h"
#include "vehicles/CameraController.h"
#include "vehicles/VehicleController.h"

namespace kiln {

// The race's chase camera. It follows the car from behind and above in the
// frame of the track under the car, not of the car body, so slides and spins
// do not shake the view; it looks back while reversing, turns toward the
// flight direction in the air, pulls back with speed and acceleration and
// widens its view with speed and boosts. All of it runs in the fixed step,
// after the integrator, so a replayed ghost gets the same camera motion.
class ThirdPersonCameraController : public CameraController {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ThirdPersonCameraController>(*this);
    }

    // What the camera reads of the followed car each step.
    struct TargetState {
        float Speed = 0.0f;          // m/s along the car, negative reversing
        float Acceleration = 0.0f;   // m/s^2
        float TimeInAir = 0.0f;      // s
        bool IsGrounded = true;
        engine::Vector3 Velocity;
        std::optional<engine::Vector3> TrackForward;
        std::optional<engine::Vector3> TrackNormal;
        bool Drifting = false;
        bool Boosting = false;
    };

    bool _showIntroduction = false;
    engine::AnimationCurve _introductionDistanceCurve;
    engine::AnimationCurve _introductionHeightCurve;
    float Distance = 5.5f;
    float Height = 2.5f;
    float TargetLookUpOffset = 2.0f;
    float CarPitchRotationOffset = 30.0f;
    float RotationDamping = 1.0f;
    float DriftRotationDamping = 1.0f;
    float AirborneRotationDamping = 1.0f;
    engine::AnimationCurve AirborneVelocityDirectionWeight;
    float MinRequiredSwitchForwardsSpeed = 0.0f;    // km/h
    float MinRequiredSwitchBackwardsSpeed = -10.0f;  // km/h
    float BaseFOV = 60.0f;
    engine::AnimationCurve SpeedFOVScale;
    float BoostFOVIncrease = 10.0f;
    float FOVVelocity = 5.0f;
    engine::AnimationCurve OffBoostVelocityFOVAdjustment;
    engine::AnimationCurve AccelerationPullback;
    float AccelerationPullbackTime = 5.0f;
    float DecelerationPullbackTime = 0.5f;
    engine::AnimationCurve SpeedPullback;
    bool ApplyFOVSpeedScale = true;
    bool ApplyAccelerationPullback = true;
    bool ApplySpeedPullback = true;

    bool ShowIntroduction() const { return mShowIntroduction; }
    void SetShowIntroduction(bool show) { mShowIntroduction = show; }

    void PostTransformUpdateFixedUpdate() override;
    void OnBecameActive() override { SnapToCar(); }
    void OnRaceFinished() override;
    void OnResetRace() override;
    void OnTargetSet() override;
    // One update outside the fixed step.
    void Step();

    bool LookingForwards() const { return mLookingForwards; }
    bool Frozen() const { return mFreeze; }
    float FieldOfView() const { return mFOV.Value; }
    float Pullback() const { return mPullback.Value; }
    engine::Quaternion CurrentRotation() const { return mCurrentRotation; }
    float IntroductionTime() const { return mIntroductionTime; }

protected:
    void Awake() override;
    // The car's values; a test may stand in for the driving model.
    virtual bool HasTargetState() const;
    virtual TargetState ReadTargetState() const;

private:
    void UpdateController(float dt);
    void UpdateLookDirection(float speedKph);
    void SyncCameraToController();
    void SnapToCar();
    float IntroductionLength() const;

    engine::Quaternion mTargetRotation = engine::Quaternion::Identity();
    engine::Quaternion mCurrentRotation = engine::Quaternion::Identity();
    engine::Ref<VehicleController> mVehicleController;
    bool mFreeze = false;
    engine::Vector3 mFreezeWorldPosition;
    engine::Quaternion mFreezeWorldRotation = engine::Quaternion::Identity();
    engine::Vector3 mLastTrackNormal{0.0f, 1.0f, 0.0f};
    engine::Vector3 mLastTrackForward{0.0f, 0.0f, 1.0f};
    bool mLookingForwards = true;
    FloatSmoothDampFilter mFOV{1.0f};
    FloatSmoothDampFilter mPullback{0.0f};
    float mIntroductionTime = 0.0f;
    float mIntroductionDuration = 0.0f;
    float mTimeSinceBoost = 0.0f;
    bool mShowIntroduction = false;
};

}  // namespace kiln

/*
 * Follows a car from behind, or from in front when it reverses. Setting the target caches its
 * vehicle controller; after that each fixed step reads the car's state, eases rotation, pull-back
 * and field of view toward new targets, and then places the camera from the eased values. The last
 * valid track direction and normal are kept between steps and stand in while the car is in the air
 * or has no track data. A race reset skips the easing and snaps to the car, and a race finish
 * holds the current pose until the next reset.
 */
#include "race/cameras/ThirdPersonCameraController.h"

#include <algorithm>
#include <cmath>

#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "vehicles/VehicleController.h"

namespace kiln {

namespace {

constexpr float kKphPerMps = 3.6f;

float LastKeyTime(const engine::AnimationCurve& curve) {
    // An empty curve has no last key to read, so its length counts as zero.
    return curve.length() == 0 ? 0.0f : curve.keys().back().time;
}

}  // namespace

void ThirdPersonCameraController::Awake() {
    CameraController::Awake();
    mShowIntroduction = _showIntroduction;
    // The introduction clock stops at this stored length while placement measures the curves
    // afresh, so the curves should be settled before Awake.
    mIntroductionDuration = IntroductionLength();
}

float ThirdPersonCameraController::IntroductionLength() const {
    // The longer curve decides: 3 s and 5 s give a 5 s introduction.
    return std::max(LastKeyTime(_introductionDistanceCurve), LastKeyTime(_introductionHeightCurve));
}

bool ThirdPersonCameraController::HasTargetState() const { return static_cast<bool>(mVehicleController); }

ThirdPersonCameraController::TargetState ThirdPersonCameraController::ReadTargetState() const {
    TargetState state;
    // Dereferenced unchecked, so callers test HasTargetState first.
    const VehicleController& car = *mVehicleController;
    state.Speed = car.Speed();
    state.Acceleration = car.Acceleration();
    state.TimeInAir = car.TimeInAir();
    state.IsGrounded = car.IsGrounded();
    state.Velocity = car.Velocity();
    state.TrackForward = car.TrackForward();
    state.TrackNormal = car.TrackNormal();
    state.Drifting = car.Drifting();
    state.Boosting = car.Boosting();
    return state;
}

void ThirdPersonCameraController::OnTargetSet() {
    // Cleared first, so losing the target does not leave the camera reading the previous car.
    mVehicleController = nullptr;
    if (Target) mVehicleController = Target->gameObject()->GetComponent<VehicleController>();
}

void ThirdPersonCameraController::OnRaceFinished() {
    // The stored pose is written back on every later fixed step, which holds the camera still
    // while the car drives on.
    mFreeze = true;
    mFreezeWorldPosition = transform()->position();
    mFreezeWorldRotation = transform()->rotation();
}

void ThirdPersonCameraController::OnResetRace() {
    mFreeze = false;
    mFreezeWorldPosition = engine::Vector3();
    mFreezeWorldRotation = engine::Quaternion::Identity();
    // Rewound before the snap, because the snap places the camera with the introduction offsets
    // for this time.
    mIntroductionTime = 0.0f;
    SnapToCar();
}

void ThirdPersonCameraController::PostTransformUpdateFixedUpdate() {
    // Checked here as well as in UpdateController, so the introduction clock waits until there is
    // a car to show.
    if (!Target || !HasTargetState()) return;
    if (mFreeze) {
        transform()->SetPosition(mFreezeWorldPosition);
        transform()->SetRotation(mFreezeWorldRotation);
        return;
    }
    UpdateController(engine::Time::fixedDeltaTime());
    SyncCameraToController();
}

void ThirdPersonCameraController::Step() {
    // Goes straight to update and placement without consulting the freeze.
    UpdateController(engine::Time::fixedDeltaTime());
    SyncCameraToController();
}

void ThirdPersonCameraController::UpdateLookDirection(float speedKph) {
    // Two thresholds give hysteresis: a speed between them keeps the current direction, so the
    // view does not flip back and forth around a single value.
    if (mLookingForwards && speedKph < MinRequiredSwitchBackwardsSpeed) {
        mLookingForwards = false;
    } else if (!mLookingForwards && speedKph > MinRequiredSwitchForwardsSpeed) {
        mLookingForwards = true;
    }
}

void ThirdPersonCameraController::UpdateController(float dt) {
    if (mShowIntroduction) {
        if (mIntroductionTime < mIntroductionDuration) mIntroductionTime += dt;
    } else {
        mIntroductionTime = 0.0f;
    }
    if (!Target || !HasTargetState()) return;
    const TargetState car = ReadTargetState();

    // Held at zero while boosting, so it measures the time since the boost ended.
    mTimeSinceBoost = car.Boosting ? 0.0f : mTimeSinceBoost + dt;
    UpdateLookDirection(car.Speed * kKphPerMps);
    const float look = mLookingForwards ? 1.0f : -1.0f;

    // Rotation: the track frame on the ground, blended toward the flight
    // direction in the air.
    float damping = RotationDamping;
    if (car.IsGrounded && car.TrackForward && car.TrackNormal) {
        if (car.Drifting) damping = DriftRotationDamping;
        mTargetRotation = engine::Quaternion::LookRotation(*car.TrackForward * look, *car.TrackNormal);
        mLastTrackNormal = *car.TrackNormal;
        mLastTrackForward = *car.TrackForward;
    } else {
        // Weight 0 keeps the last track direction, 1 takes the flight direction, and 0.25 goes a
        // quarter of the way before normalising. A grounded car without track data also comes
        // through here.
        const float w = engine::Mathf::Clamp01(AirborneVelocityDirectionWeight.Evaluate(car.TimeInAir));
        const engine::Vector3 a = mLastTrackForward * look;
        const engine::Vector3 u = car.Velocity.Normalized();
        const engine::Vector3 d = (a + (u - a) * w).Normalized();
        mTargetRotation = engine::Quaternion::LookRotation(d, mLastTrackNormal);
        damping = AirborneRotationDamping;
    }
    const engine::Vector3 carForward = Target->forward();
    // Zero while the car lies along the track. A nose 30 degrees up or down gives half the offset,
    // since the sine is 0.5 and the sign is dropped.
    const float pitch = CarPitchRotationOffset * std::fabs(engine::Vector3::Dot(carForward, mLastTrackNormal));
    // The track's sideways axis: normal (0,1,0) and forward (0,0,1) give (1,0,0).
    const engine::Vector3 pitchAxis = engine::Vector3::Cross(mLastTrackNormal, mLastTrackForward);
    mTargetRotation = engine::Quaternion::AngleAxis(pitch, pitchAxis) * mTargetRotation;
    // The blend weight is damping times the step: 5 at 0.02 s closes a tenth of the gap.
    // Normalising keeps the result a valid rotation.
    mCurrentRotation = engine::Quaternion::Normalize(engine::Quaternion::Lerp(mCurrentRotation, mTargetRotation, damping * dt));

    // Pull-back: the smoothing time follows the acceleration term alone.
    const float s = ApplySpeedPullback ? SpeedPullback.Evaluate(std::fabs(car.Speed) * kKphPerMps) : 0.0f;
    const float a = ApplyAccelerationPullback ? AccelerationPullback.Evaluate(car.Acceleration) : 0.0f;
    // With a current pull-back of 1, a speed term of 1.5 and an acceleration term of 0.5, the
    // target grows to 2 but the deceleration time is used, because 0.5 is below 1.
    const float pullbackTime = (a < mPullback.Value || a < 0.0f) ? DecelerationPullbackTime : AccelerationPullbackTime;
    mPullback.SetTargetWithDesiredTime(s + a, pullbackTime);

    float fov = BaseFOV;
    if (ApplyFOVSpeedScale) fov *= SpeedFOVScale.Evaluate(std::fabs(car.Speed) * kKphPerMps);
    float rate = FOVVelocity;
    if (car.Boosting) {
        // Added after the speed scale, so the boost widens the view by the same amount at any
        // speed.
        fov += BoostFOVIncrease;
    } else if (OffBoostVelocityFOVAdjustment.length() > 0 &&
               mTimeSinceBoost <= LastKeyTime(OffBoostVelocityFOVAdjustment)) {
        // For the length of its curve after a boost, this changes how fast the view returns, not
        // where it settles.
        rate += OffBoostVelocityFOVAdjustment.Evaluate(mTimeSinceBoost);
    }
    mFOV.SetTargetWithDesiredVelocity(fov, rate);
    mFOV.Step(dt);
    mPullback.Step(dt);
}

void ThirdPersonCameraController::SyncCameraToController() {
    if (!Target) return;
    float dist = Distance;
    float h = Height;
    // The offsets are dropped as soon as the clock reaches the length, so curves ending at zero
    // hand over without a jump.
    if (mShowIntroduction && IntroductionLength() > mIntroductionTime) {
        h += _introductionHeightCurve.Evaluate(mIntroductionTime);
        dist += _introductionDistanceCurve.Evaluate(mIntroductionTime);
    }
    // Built in the smoothed rotation's frame, so pull-back extends straight behind the view:
    // distance 5 and pull-back 1 give z = -6.
    const engine::Vector3 offset = mCurrentRotation * engine::Vector3(0.0f, h, -(dist + mPullback.Value));
    const engine::Vector3 target = Target->position();
    const engine::Vector3 position = target + offset;
    const engine::Vector3 up = mCurrentRotation * engine::Vector3::Up();
    // Raised along the camera's own up, not the world's, so the framing holds on banked track.
    const engine::Vector3 lookAt = target + up * TargetLookUpOffset;
    transform()->SetPosition(position);
    transform()->SetRotation(engine::Quaternion::LookRotation(lookAt - position, up));
    if (Camera) Camera->fieldOfView = mFOV.Value;
}

void ThirdPersonCameraController::SnapToCar() {
    if (!Target || !HasTargetState()) return;
    const TargetState car = ReadTargetState();
    // Starting from forwards makes the result depend on the current speed alone, not on the
    // direction before the reset.
    mLookingForwards = true;
    UpdateLookDirection(car.Speed * kKphPerMps);
    const float look = mLookingForwards ? 1.0f : -1.0f;
    if (car.IsGrounded && car.TrackForward && car.TrackNormal) {
        mTargetRotation = engine::Quaternion::LookRotation(*car.TrackForward * look, *car.TrackNormal);
        mLastTrackForward = *car.TrackForward;
        mLastTrackNormal = *car.TrackNormal;
    } else {
        // The car's own axes are used because the stored track frame may belong to where it was
        // before the reset.
        mTargetRotation = engine::Quaternion::LookRotation(Target->forward() * look, Target->up());
        mLastTrackForward = Target->forward();
        mLastTrackNormal = Target->up();
    }
    // Current and target values are made equal, so the next step has no leftover easing from the
    // old position.
    mCurrentRotation = mTargetRotation;
    mPullback.SetConstant(0.0f);
    mFOV.SetConstant(BaseFOV);
    SyncCameraToController();
}

}  // namespace kiln

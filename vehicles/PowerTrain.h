#pragma once

#include <optional>
#include <vector>

#include "core/math/FloatSmoothDampFilter.h"
#include "engine/curves/AnimationCurve.h"

namespace kiln {

// Speed-curve power train: a gear from the speed, an engine RPM for the
// sound, and the velocity gain of the engine push for one step. Speeds given
// to it are signed m/s; curves and gear speeds are km/h.
class PowerTrain {
public:
    PowerTrain();

    // Forward speed (km/h) over seconds of full throttle from rest; the last
    // key is the top speed. The reverse curve likewise, in positive km/h.
    engine::AnimationCurve SpeedCurve;
    engine::AnimationCurve ReversingSpeedCurve;
    float MinRPM = 1000.0f;
    float MaxRPM = 7000.0f;
    float MaxRPMVelocityPerSecond = 7000.0f;
    float MinDriftingRPM = 4000.0f;
    // Upper speed (km/h) of gears 1 to 5.
    std::vector<float> GearChangeSpeeds = {100.0f, 160.0f, 210.0f, 260.0f, 310.0f};
    float DriftAccelerationMultiplier = 1.0f;
    // Blend toward a throttle-driven RPM, 0..1.
    float WheelSpinFactor = 0.0f;

    // 0 is reverse, 1 and up the forward gears.
    int CurrentGear() const { return mCurrentGear; }
    // Clamped to 0..MaxGear.
    void SetCurrentGear(int gear);
    int MaxGear() const { return static_cast<int>(GearChangeSpeeds.size()) + 1; }

    // The last key value of each curve, 0 without keys (km/h).
    float MaximumSpeed() const;
    float ReverseMaximumSpeed() const;

    // The push's velocity change (m/s) for the current step at full throttle
    // and tyre load; 0 when no push applies.
    float Acceleration() const { return mAcceleration; }
    float RPM() const { return mRPM.Value; }
    float NormalisedRPM() const;

    void Reset();
    // Gear update, acceleration, then SyncToSpeed.
    void Simulate(float speed, float throttlePosition, bool drifting, float timeStep);
    // Gear update, RPM target, one smoothing step.
    void SyncToSpeed(float speed, float throttlePosition, float timeStep);

    // Where on the curve (s) the speed (km/h) is reached: a linear inverse
    // between keys, none with fewer than two keys.
    static std::optional<float> CurveTimeOfSpeed(const engine::AnimationCurve& curve, float speed);

private:
    void UpdateGear(float kph);
    float CurrentGearTopSpeed() const;
    void UpdateAcceleration(float kph, bool drifting, float timeStep);

    int mCurrentGear = 1;
    float mAcceleration = 0.0f;
    FloatSmoothDampFilter mRPM;
};

}  // namespace kiln

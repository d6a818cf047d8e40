/*
 * Turns a car's speed into a gear, a smoothed engine RPM and the velocity gain of one step of
 * push. Simulate does all three, while SyncToSpeed leaves the last acceleration as it was. The
 * push reads the speed curve backwards: it finds the time at which the current speed is reached,
 * moves on by the time step and takes the difference. Gear 0 is reverse, which automatic shifting
 * neither enters nor leaves.
 */
#include "vehicles/PowerTrain.h"

#include "core/math/SpeedUnit.h"
#include "engine/math/Mathf.h"

namespace kiln {

using engine::AnimationCurve;
using engine::Mathf;

namespace {

float LastValue(const AnimationCurve& curve) {
    return curve.length() == 0 ? 0.0f : curve[curve.length() - 1].value;
}

}  // namespace

// MinRPM is declared before mRPM, so it already holds its default here.
PowerTrain::PowerTrain() : mRPM(MinRPM) {}

void PowerTrain::SetCurrentGear(int gear) {
    mCurrentGear = Mathf::Clamp(gear, 0, MaxGear());
}

float PowerTrain::MaximumSpeed() const {
    return LastValue(SpeedCurve);
}

float PowerTrain::ReverseMaximumSpeed() const {
    return LastValue(ReversingSpeedCurve);
}

float PowerTrain::NormalisedRPM() const {
    return Mathf::Clamp01((RPM() - MinRPM) / (MaxRPM - MinRPM));
}

void PowerTrain::Reset() {
    mCurrentGear = 1;
    mAcceleration = 0.0f;
    WheelSpinFactor = 0.0f;
    mRPM.SetConstant(MinRPM);
}

void PowerTrain::Simulate(float speed, float throttlePosition, bool drifting, float timeStep) {
    UpdateGear(SpeedUnit::MPStoKPH(speed));
    UpdateAcceleration(SpeedUnit::MPStoKPH(speed), drifting, timeStep);
    SyncToSpeed(speed, throttlePosition, timeStep);
}

void PowerTrain::SyncToSpeed(float speed, float throttlePosition, float timeStep) {
    const float kph = SpeedUnit::MPStoKPH(speed);
    UpdateGear(kph);
    // A gear without a top speed (a reverse curve without keys) idles rather
    // than dividing by zero.
    const float top = CurrentGearTopSpeed();
    // In gear 2, with a top of 160, 80 km/h is a load of 0.5 and gives 3500 of 7000 RPM.
    const float load = top > 0.0f ? Mathf::Clamp01(Mathf::Abs(kph) / top) : 0.0f;
    const float base = Mathf::Max(load * MaxRPM, MinRPM);
    const float drift = Mathf::Lerp(MinDriftingRPM, MaxRPM, throttlePosition);
    // A WheelSpinFactor of 0 follows the speed alone, 1 the throttle alone.
    const float target = Mathf::Clamp(Mathf::Lerp(base, drift, WheelSpinFactor), MinRPM, MaxRPM);
    mRPM.SetTargetWithDesiredVelocity(target, MaxRPMVelocityPerSecond);
    mRPM.Step(timeStep);
}

void PowerTrain::UpdateGear(float kph) {
    // Reverse ends only through SetCurrentGear or Reset.
    if (mCurrentGear <= 0) {
        return;
    }
    int gear = 1;
    for (float change : GearChangeSpeeds) {
        // Exactly 100 km/h is still gear 1 and anything just above it gear 2; past 310 the gear is
        // 6. The speeds must ascend, as the loop stops at the first one not exceeded.
        if (!(kph > change)) {
            break;
        }
        ++gear;
    }
    if (gear != mCurrentGear) {
        mCurrentGear = gear;
    }
}

float PowerTrain::CurrentGearTopSpeed() const {
    if (mCurrentGear <= 0) {
        return ReverseMaximumSpeed();
    }
    if (mCurrentGear < MaxGear()) {
        // Gear 1 uses entry 0; the highest gear has no entry and takes the curve's top speed.
        return GearChangeSpeeds[static_cast<std::size_t>(mCurrentGear - 1)];
    }
    return MaximumSpeed();
}

void PowerTrain::UpdateAcceleration(float kph, bool drifting, float timeStep) {
    mAcceleration = 0.0f;
    const bool reverse = mCurrentGear == 0;
    const AnimationCurve& curve = reverse ? ReversingSpeedCurve : SpeedCurve;
    const float direction = reverse ? -1.0f : 1.0f;
    // Negative in reverse, to compare with the signed speed.
    const float top = direction * LastValue(curve);
    // Moving against the gear's direction counts as standing still.
    const float s = Mathf::Sign(kph) == direction ? kph : 0.0f;
    if (!((direction > 0.0f && s < top) || (reverse && s > top))) {
        return;
    }
    const std::optional<float> time = CurveTimeOfSpeed(curve, Mathf::Abs(s));
    if (!time) {
        return;
    }
    // In reverse at -20 km/h, a curve value of 20.4 one step later gives -20.4 + 20 = -0.4 km/h, a
    // push backwards.
    float gain = SpeedUnit::KPHtoMPS(direction * curve.Evaluate(*time + timeStep) - s);
    if (drifting) {
        gain *= DriftAccelerationMultiplier;
    }
    mAcceleration = gain;
}

std::optional<float> PowerTrain::CurveTimeOfSpeed(const AnimationCurve& curve, float speed) {
    const std::size_t count = curve.length();
    if (count < 2) {
        return std::nullopt;
    }
    const float first = curve[0].value;
    const float last = curve[count - 1].value;
    speed = Mathf::Clamp(speed, Mathf::Min(first, last), Mathf::Max(first, last));
    std::size_t i = 1;
    // Ends on the first key at or above the speed, or on the last key. With keys at 0 s/0, 2 s/50
    // and 5 s/110, a speed of 80 lies between the last two: 2 + 30 / 60 * 3 = 3.5 s.
    while (i < count - 1 && curve[i].value < speed) {
        ++i;
    }
    const engine::Keyframe& a = curve[i - 1];
    const engine::Keyframe& b = curve[i];
    // A flat (or falling) stretch has no single time for its speed: take its
    // end, so that a curve that starts flat still gets the car moving.
    if (!(b.value > a.value)) {
        return b.time;
    }
    return a.time + (speed - a.value) / (b.value - a.value) * (b.time - a.time);
}

}  // namespace kiln

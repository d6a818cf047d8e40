/*
 * Wraps a speed so that the unit is named wherever a value enters or leaves: FromKPH(36) stores
 * 10, and AsKPH gives 36 again.
 */
#pragma once

namespace kiln {

// A speed, stored in metres per second.
struct SpeedUnit {
    static constexpr float MPStoKPHFactor = 3.6f;
    // Only declared here, because the type is incomplete until the struct closes; the constexpr
    // definition follows it.
    static const SpeedUnit Zero;

    static float MPStoKPH(float mps) { return MPStoKPHFactor * mps; }
    static float KPHtoMPS(float kph) { return kph / MPStoKPHFactor; }
    static SpeedUnit FromMPS(float mps) { return SpeedUnit(mps); }
    static SpeedUnit FromKPH(float kph) { return SpeedUnit(KPHtoMPS(kph)); }

    constexpr SpeedUnit() = default;
    constexpr explicit SpeedUnit(float mps) : mSpeedMPS(mps) {}

    float AsMPS() const { return mSpeedMPS; }
    float AsKPH() const { return MPStoKPH(mSpeedMPS); }

private:
    float mSpeedMPS = 0.0f;
};

inline constexpr SpeedUnit SpeedUnit::Zero{0.0f};

}  // namespace kiln

#pragma once

#include <vector>

#include "engine/splines/Spline.h"
#include "vehicles/VehicleController.h"

namespace kiln {

// The scripted driving law that races without a person use: it follows the
// navigation spline by steering on the car's heading and track offset toward
// a point ahead on the centre line, and keeps the speed that the corners
// ahead allow, lifting off and braking on the straight before them. The
// corners are read from a profile of the spline made for the car: it is
// remade whenever the spline's revision or the car changes, and depends on
// nothing else, so a race gives the same inputs in every run. The profile is
// kept inside the driver, so a driver is not to be used from two threads.
class TrackDriver {
public:
    struct Settings {
        // The point steered at lies this far ahead: LookAheadTime seconds of
        // travel, at least MinLookAhead metres.
        float LookAheadTime = 0.55f;
        float MinLookAhead = 10.0f;
        // Extra steering per unit of NormalizedTrackOffset, back toward the centre.
        float OffsetGain = 0.15f;
        // Sideways acceleration the driver accepts in a corner (m/s²).
        float LateralAcceleration = 13.0f;
        // Of the car's yaw-rate authority at a speed, the share a corner may use.
        float YawAuthority = 0.8f;
        // Deceleration assumed when planning, lifting off.
        float CoastDeceleration = 2.0f;
        // How far ahead corners are looked for, and the spacing of the look.
        float ScanDistance = 240.0f;
        float ScanStep = 30.0f;
        // The corner profile's slot length: a bend is measured over ScanStep
        // from the start of every slot.
        float ProfileStep = 1.0f;
        // Brakes only when this much faster (m/s) than the coming corner allows
        // coasting into, and only with the wheel nearly straight: braking
        // starts a drift, and a drifting car does not steer.
        float BrakeMargin = 4.0f;
        float BrakeSteeringLimit = 0.08f;
    };

    // Steering -1..1 (positive turns right), throttle and brake 0..1.
    struct Inputs {
        float Steering = 0.0f;
        float Throttle = 0.0f;
        float Brake = 0.0f;
    };

    TrackDriver() = default;
    explicit TrackDriver(const Settings& settings) : mSettings(settings) {}

    // The inputs for the car's next step. The car's place on the spline is its
    // projector's last result (the controller refreshes it every step); a car
    // without a projector is placed by projecting its position.
    Inputs Drive(const VehicleController& car, const engine::Spline& spline) const;

    // The highest speed (m/s) the driver takes through a bend of the given
    // curvature (1/m) in this car.
    float CornerSpeed(const VehicleController& car, float curvature) const;

    const Settings& settings() const { return mSettings; }

    // The yaw rate (rad/s) that full steering gives the car at a speed (m/s),
    // as its driving model works it out: this car's steering input sets a yaw
    // rate, so a law that wants an arc steers by that rate over this one.
    static float YawRateAtFullLock(const VehicleController& car, float speed);

private:
    // Per slot of ProfileStep metres along the curve: the square of the
    // corner speed of the ScanStep that starts there, for one car.
    struct CornerProfile {
        int SplineId = 0;
        unsigned Revision = 0;
        int CarId = 0;
        bool Made = false;
        bool Closed = false;
        float Length = 0.0f;
        std::vector<float> SquaredSpeeds;
    };
    const CornerProfile& Profile(const VehicleController& car, const engine::Spline& spline) const;
    // The lowest speed from which coasting reaches every bend of the scan
    // from `distance` (metres along the curve).
    float CoastLimit(const CornerProfile& profile, float distance) const;

    Settings mSettings;
    mutable CornerProfile mProfile;
};

}  // namespace kiln

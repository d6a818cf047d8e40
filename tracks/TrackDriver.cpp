#include "tracks/TrackDriver.h"

#include <cstddef>

#include "core/math/SpeedUnit.h"
#include "engine/math/Mathf.h"
#include "engine/scene/Transform.h"
#include "tracks/Track.h"

namespace kiln {

using engine::Mathf;
using engine::Vector3;

float TrackDriver::YawRateAtFullLock(const VehicleController& car, float speed) {
    const float top = SpeedUnit::KPHtoMPS(car.PowerTrain.MaximumSpeed());
    const float normalized = top > 0.0f ? Mathf::Clamp01(Mathf::Abs(speed) / top) : 0.0f;
    return car.MaxSteeringYawSpeed * car.SteeringYawSpeedForSpeedCurve.Evaluate(normalized);
}

float TrackDriver::CornerSpeed(const VehicleController& car, float curvature) const {
    const float k = Mathf::Abs(curvature);
    // Straighter than a 20 km radius: no limit worth looking up.
    if (k < 5e-5f) return 1e9f;
    float v = Mathf::Sqrt(mSettings.LateralAcceleration / k);
    // The yaw rate needed (v k) must stay within the car's authority; it falls
    // with speed, so step down until it fits.
    for (int i = 0; i < 40 && v * k > mSettings.YawAuthority * YawRateAtFullLock(car, v); ++i) v *= 0.95f;
    return v;
}

const TrackDriver::CornerProfile& TrackDriver::Profile(const VehicleController& car,
                                                      const engine::Spline& spline) const {
    const unsigned revision = spline.revision();
    CornerProfile& profile = mProfile;
    if (profile.Made && profile.SplineId == spline.GetInstanceID() && profile.Revision == revision &&
        profile.CarId == car.GetInstanceID()) {
        return profile;
    }
    profile.SplineId = spline.GetInstanceID();
    profile.Revision = revision;
    profile.CarId = car.GetInstanceID();
    profile.Made = true;
    profile.Closed = spline.isClosed();
    profile.Length = spline.CalculateLength();
    const float step = mSettings.ProfileStep;
    const int slots = profile.Length > 0.0f && step > 0.0f ? Mathf::CeilToInt(profile.Length / step) : 0;
    profile.SquaredSpeeds.assign(static_cast<std::size_t>(slots), 0.0f);
    for (int i = 0; i < slots; ++i) {
        const double start = spline.Travel(0.0, static_cast<float>(i) * step);
        const double end = SplineUtils::TravelDistance(spline, start, mSettings.ScanStep, engine::SplineDirection::Forward);
        const float turn = Vector3::Angle(spline.EvaluateDirection(start), spline.EvaluateDirection(end)) * Mathf::Deg2Rad;
        const float speed = CornerSpeed(car, turn / mSettings.ScanStep);
        profile.SquaredSpeeds[static_cast<std::size_t>(i)] = speed * speed;
    }
    return profile;
}

float TrackDriver::CoastLimit(const CornerProfile& profile, float distance) const {
    const int slots = static_cast<int>(profile.SquaredSpeeds.size());
    // The square of "no limit worth looking up".
    float lowest = 1e18f;
    const float step = mSettings.ProfileStep;
    const float twiceDeceleration = 2.0f * mSettings.CoastDeceleration;
    // The bends of ScanStep that follow one another from the car, each read
    // from the slot nearest its start.
    for (float ahead = 0.0f; slots > 0 && ahead + mSettings.ScanStep <= mSettings.ScanDistance;
         ahead += mSettings.ScanStep) {
        float at = distance + ahead;
        if (at >= profile.Length) {
            if (!profile.Closed) break;
            at -= profile.Length;
        }
        int slot = Mathf::FloorToInt(at / step + 0.5f);
        if (slot >= slots) slot = profile.Closed ? 0 : slots - 1;
        lowest = Mathf::Min(lowest, profile.SquaredSpeeds[static_cast<std::size_t>(slot)] + twiceDeceleration * ahead);
    }
    return Mathf::Sqrt(lowest);
}

TrackDriver::Inputs TrackDriver::Drive(const VehicleController& car, const engine::Spline& spline) const {
    Inputs inputs;
    const engine::Transform& body = car.transform();
    const Vector3 position = body.position();
    const Vector3 forward = body.forward();
    const float speed = car.Speed();

    // The projector's result is the sample at its own percent, unless the
    // curve was remade since; a projection is the sample at its percent too.
    const engine::SplineProjector* projector = car.Spline.Get();
    const bool projected = projector != nullptr && projector->spline() == &spline;
    const engine::SplineSample sample = !projected ? spline.Project(position)
                                        : projector->resultRevision() == spline.revision()
                                            ? projector->result()
                                            : spline.Evaluate(projector->result().percent);
    const double here = sample.percent;

    // Steering: the yaw rate of the arc through the point ahead (pure pursuit),
    // over the rate full lock gives at this speed.
    const float lookAhead = Mathf::Max(mSettings.MinLookAhead, Mathf::Abs(speed) * mSettings.LookAheadTime);
    const Vector3 target =
        spline.EvaluatePosition(SplineUtils::TravelDistance(spline, here, lookAhead, engine::SplineDirection::Forward));
    const Vector3 up = sample.normal;
    Vector3 toTarget = target - position;
    toTarget = toTarget - up * Vector3::Dot(toTarget, up);
    const float distance = toTarget.Magnitude();
    if (distance > 1e-3f) {
        const float angle = Vector3::SignedAngle(forward - up * Vector3::Dot(forward, up), toTarget, up) * Mathf::Deg2Rad;
        const float curvature = 2.0f * Mathf::Sin(angle) / distance;
        const float fullLock = YawRateAtFullLock(car, Mathf::Max(Mathf::Abs(speed), 1.0f));
        const float wanted = Mathf::Max(Mathf::Abs(speed), 3.0f) * curvature;
        float steer = fullLock > 1e-4f ? wanted / fullLock : Mathf::Sign(angle);
        const float lateral = Vector3::Dot(position - sample.position, sample.right);
        const float halfWidth = sample.size * 0.5f;
        if (halfWidth > 0.0f) steer -= mSettings.OffsetGain * lateral / halfWidth;
        inputs.Steering = Mathf::Clamp(steer, -1.0f, 1.0f);
    }

    // Speed: full throttle below the lowest speed that any bend ahead allows
    // coasting to it; lift off above it; brake when well above it.
    const float coastLimit = CoastLimit(Profile(car, spline), spline.CalculateLength(0.0, here));
    if (speed < coastLimit) {
        inputs.Throttle = 1.0f;
    } else if (speed > coastLimit + mSettings.BrakeMargin && Mathf::Abs(inputs.Steering) < mSettings.BrakeSteeringLimit) {
        inputs.Brake = 1.0f;
    }
    return inputs;
}

}  // namespace kiln

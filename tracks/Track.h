#pragma once

#include <memory>
#include <vector>

#include "engine/fields/FieldTable.h"
#include "engine/fields/MathRecords.h"
#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/splines/Spline.h"
#include "physics/BoxShape.h"
#include "physics/SimplePhysicsProp.h"
#include "ui/TimeText3D.h"

namespace kiln {

// The root component of a track scene: what the race reads of the track
// (centre line, start slots, checkpoints, reset volume, props) and the
// stadium clocks, merged when the scene starts so that one formats the time.
class Track : public engine::Component, public engine::Reflected {
    KILN_REFLECT(Track)
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Track>(*this); }

    // The cached length; -1 without a navigation spline (and the cache is left
    // alone). Measured once, at resolution 1, then kept even if the spline
    // changes.
    float NavigationSplineLength();
    // Shows a race time given in milliseconds on the enabled stadium timers.
    // Allocates nothing.
    void SetStadiumTime(double currentTime);

    engine::Ref<engine::Spline> NavigationSpline;
    engine::Ref<engine::Transform> TrackPreviewCamera;
    std::vector<engine::Ref<engine::GameObject>> StartGrid;
    engine::Bounds ResetVolume{engine::Vector3::Zero(), {5000.0f, 5000.0f, 5000.0f}};
    std::vector<engine::Ref<SimplePhysicsProp>> SimplePhysicsProps;
    std::vector<engine::Ref<TimeText3D>> StadiumRaceTimers;
    std::vector<engine::Ref<BoxShape>> CheckpointTriggers;

protected:
    void Start() override;

private:
    float mNavigationSplineLength = -1.0f;
};

// A boost gate whose boost grows with the drift that charged it.
class ChargedGate : public engine::Component, public engine::Reflected {
    KILN_REFLECT(ChargedGate)
public:
    enum class ChargeTypes { ChargeTime = 0, ChargeDistance = 1 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ChargedGate>(*this); }

    void SetCharge(float val) { mCharge = val; }
    void AddCharge(float val) { mCharge += val; }
    float Charge() const { return mCharge; }
    // Neither is clamped: a charge past MaxChargeValue gives more than the full
    // boost. MaxChargeValue must not be 0 (a file that sets 0 is refused).
    float GetChargePercent() const { return mCharge / MaxChargeValue; }
    float GetGatePower() const {
        return MinChargeBoostKPH + mCharge / MaxChargeValue * (FullChargeBoostKPH - MinChargeBoostKPH);
    }

    ChargeTypes ChargeType = ChargeTypes::ChargeTime;
    float MaxChargeValue = 1.0f;
    float MinChargeBoostKPH = 0.0f;
    float FullChargeBoostKPH = 1.0f;

private:
    float mCharge = 0.0f;
};

// On the trigger that opens a drift zone: the gate that zone charges.
class ChargedGateRef : public engine::Component, public engine::Reflected {
    KILN_REFLECT(ChargedGateRef)
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ChargedGateRef>(*this); }

    engine::Ref<ChargedGate> Gate;
};

// Keeps its object at the main camera's position, late in every frame.
class Skydome : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Skydome>(*this); }

protected:
    void LateUpdate() override;
};

// Sets the engine's global time scale when it is created.
class TimeScaleSetter : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TimeScaleSetter)
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TimeScaleSetter>(*this); }

    float TimeScale = 1.0f;

protected:
    void Awake() override;
};

// Base of the scenes that run themselves (ghost verification, debug runners).
class TrackSceneRunner : public engine::Component {
protected:
    TrackSceneRunner() = default;
    TrackSceneRunner(const TrackSceneRunner&) = default;
};

// Authoring aid: how the thumbnail camera frames the track. Read by tools only.
class TrackThumbnailCameraPositioner : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TrackThumbnailCameraPositioner)
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<TrackThumbnailCameraPositioner>(*this);
    }

    engine::Ref<engine::Transform> LookAt;
    engine::Ref<engine::Transform> ThumbnailCameraTransform;
    float CameraDistance = 1500.0f;
    float TrackOrientation = 45.0f;
    float LookFromAngle = 45.0f;
    float LookAtXOffset = 0.0f;
    float LookAtZOffset = 0.0f;
};

// Authoring aid on reflection probes. Read by tools only.
class ReflectionProbeVisualizer : public engine::Component, public engine::Reflected {
    KILN_REFLECT(ReflectionProbeVisualizer)
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ReflectionProbeVisualizer>(*this);
    }

    bool Enabled = true;
};

// Puts a car back on the track, over the navigation spline.
class SplineUtils {
public:
    // The offset from result.position of the point where a car with local
    // bounds `bounds` may stand near `position`: across the track clamped to
    // the width left beside the car, and no lower than the bounds' centre.
    static engine::Vector3 ClampToTrack(const engine::SplineSample& result, engine::Vector3 position,
                                        const engine::Bounds& bounds);
    // The percent reached `distance` metres from `from` in `direction`,
    // carrying on once across the end of a closed spline.
    static double TravelDistance(const engine::Spline& spline, double from, float distance,
                                 engine::SplineDirection direction);
};

}  // namespace kiln

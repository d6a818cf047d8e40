#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/fields/Reflected.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/splines/Spline.h"
#include "physics/BoxShape.h"
#include "physics/IPhysicsVehicle.h"
#include "vehicles/RaceBehaviourBase.h"
#include "vehicles/VehicleAudio.h"
#include "vehicles/VehicleController.h"
#include "vehicles/VehicleEffects.h"
#include "vehicles/VehicleSetup.h"
#include "vehicles/VehicleTelemetryDisplay.h"
#include "vehicles/VehicleVisuals.h"

namespace kiln {

// The root of one car: everything outside the car reaches it through here, and
// it fans each call out to its parts in a fixed order, skipping parts the car
// does not have.
class Vehicle : public engine::Component, public IPhysicsVehicle, public engine::Reflected {
    KILN_REFLECT(Vehicle)

public:
    Vehicle() = default;
    Vehicle(const Vehicle& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Vehicle>(*this); }

    engine::Ref<VehicleController> _controller;
    engine::Ref<VehicleAudio> _audio;
    engine::Ref<RaceBehaviourBase> _behaviour;
    engine::Ref<VehicleVisuals> _visuals;
    engine::Ref<VehicleTelemetryDisplay> _telemetryDisplay;

    engine::Rigidbody& Rigidbody() const { return _controller->Rigidbody(); }
    VehicleController& Controller() const override { return *_controller; }
    VehicleAudio* Audio() const { return _audio.Get(); }
    RaceBehaviourBase* Behaviour() const { return _behaviour.Get(); }
    void SetBehaviour(RaceBehaviourBase* behaviour) { _behaviour = behaviour; }
    VehicleVisuals* Visuals() const { return _visuals.Get(); }
    void SetVisuals(VehicleVisuals* visuals) { _visuals = visuals; }
    VehicleTelemetryDisplay* TelemetryDisplay() const { return _telemetryDisplay.Get(); }
    // None without visuals.
    VehicleEffects* Effects() const;
    // Null until the car is first dressed.
    const kiln::VehicleSetup* VehicleSetup() const { return mVehicleSetup.get(); }
    // Empty until the car is first dressed.
    std::string VehicleId() const;

    // The vehicle loader.
    void OnVehicleLoaded(const kiln::VehicleSetup& setup);
    void OnVehicleSetupApplied(const kiln::VehicleSetup& setup);
    // ArgumentOutOfRangeError naming "wheelIndex" outside 0..WheelCount-1; nothing changes then.
    void SetWheelVisual(int wheelIndex, WheelVisuals* wheelVisuals);

    // The race runtime. The track's navigation spline and checkpoints, none without a track.
    void OnRaceLoaded(engine::Spline* navigationSpline, std::span<BoxShape* const> checkpointTriggers,
                      Skidmarks* skidmarks);
    void OnRaceReset();
    void ApplyPerformanceTier(const PerformanceTier& tier);
    void OnRacePaused();
    void OnRaceResumed();
    void OnRaceFinished();
    void SnapTo(engine::Vector3 position, engine::Quaternion rotation, float speed, std::optional<bool> drifting,
                std::optional<bool> braking, std::optional<bool> boosting, bool resetState);
    void MoveTo(engine::Vector3 position, engine::Quaternion rotation, float speed, std::optional<bool> drifting,
                std::optional<bool> braking, std::optional<bool> boosting);

    // Physics steps and frames.
    void PreTransformUpdateFixedUpdate();
    void PostTransformUpdateFixedUpdate();
    void FrameUpdate() override;
    void OnCollisionStart(const CollisionInfo& info) override;
    void OnColliding(const CollisionInfo& info) override;
    void OnCollisionEnd(const CollisionInfo& info) override;
    void OnTriggerStart(CollisionShape& trigger) override;
    void OnTriggering(CollisionShape& trigger) override;
    void OnTriggerEnd(CollisionShape& trigger) override;
    // A trigger entry reported by the engine's own physics.
    void InternalOnTriggerEnter(CollisionShape& trigger);

    bool isActiveAndEnabled() const override { return Component::isActiveAndEnabled(); }
    engine::Transform& transform() const override { return *Component::transform(); }

private:
    std::unique_ptr<kiln::VehicleSetup> mVehicleSetup;
};

}  // namespace kiln

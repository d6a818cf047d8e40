/*
 * Spreads race, physics and frame events over the controller and whichever optional parts are
 * present. The controller is used without a null check in most of these calls, so _controller must
 * be set before them, while the other parts are tested first. Effects are reached through the
 * visuals. In the two physics halves the behaviour runs before the controller, but on snaps and
 * collision starts it runs after it and sees the controller's updated state. OnVehicleLoaded
 * stores the setup and hands the controller to the audio and the telemetry display.
 */
#include "vehicles/Vehicle.h"

#include "physics/ArgumentOutOfRangeError.h"

namespace kiln {

// Written out because the unique_ptr holding the setup cannot be copied by default. The copy gets
// a setup object of its own, or none if the source was never dressed.
Vehicle::Vehicle(const Vehicle& other)
    : engine::Component(other),
      engine::Reflected(other),
      _controller(other._controller),
      _audio(other._audio),
      _behaviour(other._behaviour),
      _visuals(other._visuals),
      _telemetryDisplay(other._telemetryDisplay),
      mVehicleSetup(other.mVehicleSetup ? std::make_unique<ReadOnlyVehicleSetup>(*other.mVehicleSetup) : nullptr) {}

VehicleEffects* Vehicle::Effects() const { return _visuals ? _visuals->Effects.Get() : nullptr; }

std::string Vehicle::VehicleId() const {
    if (!mVehicleSetup) return std::string();
    // A setup without an id gives the same empty string as no setup at all.
    return mVehicleSetup->VehicleId().value_or(std::string());
}

void Vehicle::OnVehicleLoaded(const kiln::VehicleSetup& setup) {
    // The new copy is built before the old one is freed, so passing the car's own current setup
    // works, but setup must not be read after this line. It comes first because the behaviour
    // receives the whole vehicle and may read the setup through it.
    mVehicleSetup = std::make_unique<ReadOnlyVehicleSetup>(setup);
    if (_behaviour) _behaviour->OnVehicleLoaded(*this);
    if (_visuals) _visuals->OnVehicleLoaded(*_controller);
    if (VehicleEffects* effects = Effects()) effects->OnVehicleLoaded(*_controller, *_visuals);
    if (_audio) _audio->Controller = _controller;
    if (_telemetryDisplay) _telemetryDisplay->Controller = _controller;
}

// Each applied change repeats the full load, so the load handlers of the parts run again every
// time.
void Vehicle::OnVehicleSetupApplied(const kiln::VehicleSetup& setup) { OnVehicleLoaded(setup); }

void Vehicle::SetWheelVisual(int wheelIndex, WheelVisuals* wheelVisuals) {
    // The index is checked before anything is written. With four wheels, 3 is the last index
    // accepted and 4 throws.
    const auto& wheels = _controller->WheelControllers();
    if (wheelIndex < 0 || wheelIndex >= static_cast<int>(wheels.size())) {
        throw ArgumentOutOfRangeError("wheelIndex", wheelIndex, "wheelIndex is outside the car's wheels");
    }
    WheelController& wheel = *wheels[static_cast<std::size_t>(wheelIndex)];
    // Passing null clears both the spinning and the non-rotating visual of the wheel.
    wheel.SetVisual(wheelVisuals != nullptr ? wheelVisuals->gameObject() : nullptr);
    wheel.SetNonRotating(wheelVisuals != nullptr ? wheelVisuals->NonRotatingVisuals.Get() : nullptr);
    if (_visuals) _visuals->SetWheelVisuals(wheelIndex, wheelVisuals);
}

void Vehicle::OnRaceLoaded(engine::Spline* navigationSpline, std::span<BoxShape* const> checkpointTriggers,
                           Skidmarks* skidmarks) {
    _controller->OnRaceLoaded(navigationSpline);
    if (_behaviour) _behaviour->OnRaceLoaded(checkpointTriggers);
    if (VehicleEffects* effects = Effects()) effects->OnRaceLoaded(skidmarks);
}

void Vehicle::OnRaceReset() {
    if (_behaviour) _behaviour->OnRaceReset();
}

void Vehicle::ApplyPerformanceTier(const PerformanceTier& tier) {
    if (VehicleEffects* effects = Effects()) effects->ApplyPerformanceTier(tier);
}

void Vehicle::OnRacePaused() {
    if (VehicleEffects* effects = Effects()) effects->OnPause(true);
    if (_audio) _audio->Stop();
}

void Vehicle::OnRaceResumed() {
    if (VehicleEffects* effects = Effects()) effects->OnPause(false);
    if (_audio) _audio->Resume();
}

void Vehicle::OnRaceFinished() {
    // The effects are not told here, unlike in OnRacePaused.
    if (_audio) _audio->Stop();
}

void Vehicle::SnapTo(engine::Vector3 position, engine::Quaternion rotation, float speed, std::optional<bool> drifting,
                     std::optional<bool> braking, std::optional<bool> boosting, bool resetState) {
    // The car is moved first, so that the behaviour and effects reset with the new pose in place.
    _controller->SnapTo(position, rotation, speed, drifting, braking, boosting, resetState);
    if (_behaviour) _behaviour->Reset();
    if (VehicleEffects* effects = Effects()) effects->Reset();
}

void Vehicle::MoveTo(engine::Vector3 position, engine::Quaternion rotation, float speed, std::optional<bool> drifting,
                     std::optional<bool> braking, std::optional<bool> boosting) {
    // The behaviour and effects keep their state here, so repeated moves do not restart them as
    // SnapTo would.
    _controller->MoveTo(position, rotation, speed, drifting, braking, boosting);
}

void Vehicle::PreTransformUpdateFixedUpdate() {
    if (_behaviour) _behaviour->PreTransformUpdateFixedUpdate();
    _controller->PreTransformUpdateFixedUpdate();
    if (VehicleEffects* effects = Effects()) effects->PreTransformUpdateFixedUpdate();
}

void Vehicle::PostTransformUpdateFixedUpdate() {
    if (_behaviour) _behaviour->PostTransformUpdateFixedUpdate();
    _controller->PostTransformUpdateFixedUpdate();
    if (VehicleEffects* effects = Effects()) effects->PostTransformUpdateFixedUpdate();
}

void Vehicle::FrameUpdate() {
    if (_behaviour) _behaviour->FrameUpdate();
    if (_audio) _audio->FrameUpdate();
    if (VehicleEffects* effects = Effects()) effects->FrameUpdate();
    // The visuals update also when the car has no effects.
    if (_visuals) _visuals->FrameUpdate();
    if (_telemetryDisplay) _telemetryDisplay->FrameUpdate();
}

void Vehicle::OnCollisionStart(const CollisionInfo& info) {
    _controller->OnCollisionStart(info);
    if (_behaviour) _behaviour->OnCollisionStart(info);
    if (VehicleEffects* effects = Effects()) effects->OnCollisionStart(info);
    if (_audio) _audio->OnCollisionStart(info);
}

void Vehicle::OnColliding(const CollisionInfo& info) {
    // Holds the timer at 0 while the contact lasts, against the dt that the controller adds in
    // each step.
    if (info.PhysicsObjectType == PhysicsObjectTypes::Wall) _controller->SetTimeSinceWallCollision(0.0f);
    if (VehicleEffects* effects = Effects()) effects->OnColliding(info);
}

void Vehicle::OnCollisionEnd(const CollisionInfo& /*info*/) {}

void Vehicle::OnTriggerStart(CollisionShape& trigger) {
    if (_behaviour) _behaviour->OnTriggerEnter(trigger);
}

void Vehicle::OnTriggering(CollisionShape& trigger) {
    if (VehicleEffects* effects = Effects()) effects->OnTriggering(trigger);
}

void Vehicle::OnTriggerEnd(CollisionShape& /*trigger*/) {}

// Takes the same path as OnTriggerStart, so the behaviour handles both sources alike.
void Vehicle::InternalOnTriggerEnter(CollisionShape& trigger) { OnTriggerStart(trigger); }

}  // namespace kiln

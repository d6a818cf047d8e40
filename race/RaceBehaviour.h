#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/fields/FieldTable.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/util/MulticastEvent.h"
#include "race/CheckpointTracker.h"
#include "race/RaceBehaviourSettings.h"
#include "race/controls/ControlScheme.h"
#include "vehicles/RaceBehaviourBase.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleController.h"

namespace kiln {

class ChargedGate;
class Vehicle;
class VehicleController;

// The race's rules for one car: inputs while enabled, the off-track check,
// the tagged trigger volumes (drift zones, boosts, checkpoints, finish line,
// race events), the lap statistics, and putting the car back on the track.
class RaceBehaviour : public RaceBehaviourBase, public engine::Reflected {
    KILN_REFLECT(RaceBehaviour)

public:
    // What a respawn ray reports: the hit point and the layer name of what it hit.
    using RespawnRaycast = std::function<bool(engine::Vector3 origin, engine::Vector3 direction, float length,
                                              engine::Vector3& point, std::string& layer)>;

    RaceBehaviour() = default;
    RaceBehaviour(const RaceBehaviour&) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RaceBehaviour>(*this); }

    engine::Ref<kiln::RaceBehaviourSettings> RaceBehaviourSettings;
    float BelowTrackThreshold = -1.0f;
    float NormalizedTrackWidthThreshold = 1.0f;
    float OffTrackGraceTime = 1.5f;
    // None on ghost cars.
    engine::Ref<kiln::ControlScheme> ControlScheme;
    std::int32_t PlayerIndex = 0;
    engine::MulticastEvent<const std::string&> OnRaceEventTrigger;
    engine::MulticastEvent<RaceBehaviour&> OnFinished;
    engine::MulticastEvent<RaceBehaviour&> OnFinishMissedCheckpoints;
    engine::MulticastEvent<RaceBehaviour&> OnCheckpointCrossed;
    bool IsOffTrack = false;

    // Lap statistics, cleared by Reset.
    float DistanceTravelled = 0.0f;
    float DriftDistanceTravelled = 0.0f;
    std::int32_t NumCollisions = 0;
    std::int32_t NumDriftCollisions = 0;
    float LastCollisionSpeed = 0.0f;
    std::int32_t DriftZones = 0;
    std::int32_t FailedDriftZonesStartedLate = 0;
    std::int32_t FailedDriftZonesStoppedEarly = 0;
    std::int32_t FailedDriftZonesCollision = 0;
    float LargestDriftAngle = 0.0f;
    float LargestSteerDeceleration = 0.0f;
    float TotalDriftSteeringDeceleration = 0.0f;
    std::int32_t FramesSpentDrifting = 0;

    kiln::CheckpointTracker CheckpointTracker;
    // The track's reset volume; a zero size switches the out-of-bounds test off.
    engine::Bounds TrackBounds;
    engine::Ref<kiln::Vehicle> Vehicle;
    engine::Ref<VehicleController> Controller;
    // The chassis collider's local box.
    engine::Bounds Bounds;
    engine::Vector3 LastPosition;
    // The ray Respawn casts; none finds no track.
    RespawnRaycast Raycast;

    float OffTrackTimeRemaining() const { return IsOffTrack ? OffTrackGraceTime - mOffTrackTime : OffTrackGraceTime; }
    bool HasActiveChargedGate() const;
    float ChargedGateCharge() const;
    bool InputEnabled() const { return mInputEnabled; }
    bool InDriftZone() const { return mInDriftZone; }

    void OnVehicleLoaded(kiln::Vehicle& vehicle) override;
    void OnRaceLoaded(std::span<BoxShape* const> checkpointTriggers) override;
    void OnRaceReset() override;
    void Reset() override;
    virtual void ApplyInputs() {}
    virtual void UpdateInputs() {}
    void PreTransformUpdateFixedUpdate() override;
    void PostTransformUpdateFixedUpdate() override;
    void FrameUpdate() override;
    void OnCollisionStart(const CollisionInfo& collisionInfo) override;
    void OnTriggerEnter(CollisionShape& trigger) override;
    // The loader's touch-control settings for the car's class go to its control scheme.
    void SetControlSchemeSettings(engine::DataAsset* controlSchemeCommonSettings) override;

    void EnableInput();
    void DisableInput(bool forceBrake);
    bool IsCarWithinTrackBounds() const;
    void SnapToTrackAtPosition(engine::Vector3 position, bool maintainOffset);
    void Respawn();

protected:
    bool mInputEnabled = false;

private:
    void FailDriftZone(std::int32_t& cause);
    // The charged boost gate of a drift zone (the track's side of it).
    void StartChargingGate(const engine::GameObject& driftZoneStart);
    void UpdateActiveGateCharge();
    void FireActiveGate(float lengthSeconds);
    void LeaveDriftZone() { mInDriftZone = false; }

    bool mWasDrifting = false;
    float mOffTrackTime = 0.0f;
    bool mInDriftZone = false;
    bool mFailedThisDriftZone = false;
    float mDriftZoneDriftTime = 0.0f;
    float mDriftZoneDriftDist = 0.0f;
    ChargedGate* mActiveChargedGate = nullptr;
};

// The player's car: throttle and brake drive forward and, from standstill, reverse.
class HumanRaceBehaviour : public RaceBehaviour {
    KILN_REFLECT(HumanRaceBehaviour)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<HumanRaceBehaviour>(*this); }

    void ApplyInputs() override;
};

}  // namespace kiln

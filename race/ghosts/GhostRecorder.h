#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/scene/Component.h"
#include "race/RaceConfig.h"
#include "race/RaceManager.h"

namespace kiln {

class PhysicsSimulation;
class Player;
class Skidmarks;
class Vehicle;
class VehicleLoader;

// Where the race root calls the ghost recording and replay. This is only the
// hook the root runs in its fixed order: it records and replays nothing yet,
// and has no replay targets.
class GhostRecorder : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<GhostRecorder>(*this); }

    virtual void OnRaceLoaded(PhysicsSimulation& /*physicsSimulation*/, VehicleLoader* /*vehicleLoader*/,
                              const RaceConfig& /*raceConfig*/, std::span<Vehicle* const> /*ghostVehicles*/,
                              const std::vector<Player*>& /*players*/, Skidmarks* /*racingLine*/) {}
    virtual int ReplayTargetCount() const { return 0; }
    // The car of a replay target, or none.
    virtual Vehicle* ReplayTargetVehicle(int /*index*/) const { return nullptr; }
    virtual void PreTransformUpdateFixedUpdateStart(RaceManager::RaceStage /*stage*/) {}
    virtual void PreTransformUpdateFixedUpdateEnd(RaceManager::RaceStage /*stage*/) {}
    virtual void PostTransformUpdateFixedUpdate(RaceManager::RaceStage /*stage*/) {}
    virtual void OnResetRace() {}
    virtual void OnStartRace() {}
    virtual void OnRaceFinished() {}
};

}  // namespace kiln

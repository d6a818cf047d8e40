#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "physics/PhysicsSimulation.h"
#include "race/RaceConfig.h"

namespace kiln {

class RaceComponents;
class Vehicle;
class VehicleLoader;

// Turns a race config into a loaded, paused race: the track scene, the race
// root, the player's car and the ghost cars one at a time, the collision
// system; then hands everything to the race root and resets it.
class RaceLoader : public engine::Component {
public:
    enum class States : std::int32_t { BeforeLoad = 0, Loading = 1, LoadingFinished = 2 };

    static constexpr const char* RaceComponentsAddress = "RaceComponents";
    static constexpr PhysicsSimulation::CollisionSystems CollisionSystem = PhysicsSimulation::CollisionSystems::BuiltIn;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RaceLoader>(*this); }

    States State = States::BeforeLoad;
    float Progress = 0.0f;
    kiln::VehicleLoader* VehicleLoader = nullptr;
    std::shared_ptr<const kiln::RaceConfig> RaceConfig;
    engine::Ref<kiln::RaceComponents> RaceComponents;
    std::vector<Vehicle*> PlayerVehicles;
    std::optional<std::vector<Vehicle*>> GhostVehicles;

    // A loader on its own object that survives scene loads.
    static RaceLoader* Create();
    // Starts the load routine and returns at once.
    void Load(std::shared_ptr<const kiln::RaceConfig> raceConfig, kiln::VehicleLoader* vehicleLoader);

    // A load that cannot go on (unknown scene, a car that did not load, a
    // track scene without a track) stops with Failed set and a message naming
    // what failed; State stays Loading.
    bool Failed() const { return !mError.empty(); }
    const std::string& Error() const { return mError; }

    // The address of a race's track scene.
    static std::string SceneAddress(const kiln::RaceConfig& raceConfig);

private:
    engine::Routine LoadRoutine();
    engine::Routine LoadPlayerVehicles();
    engine::Routine LoadGhostVehicles();
    void Fail(std::string error);
    void ReleaseLoadedVehicles();

    std::string mError;
    engine::GameObject* mRaceRootObject = nullptr;
};

}  // namespace kiln

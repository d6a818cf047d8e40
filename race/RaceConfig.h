#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "engine/scene/Object.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

class Vehicle;

// The one request by which a screen asks for a race.
class RaceConfig {
public:
    enum class GameOverType : std::int32_t { Automatic = 0, Manual = 1 };

    struct PlayerConfig {
        std::string Id;
        std::string Name;
        std::shared_ptr<const kiln::VehicleSetup> VehicleSetup;
    };

    struct GhostConfig {
        // May be none.
        std::shared_ptr<const kiln::VehicleSetup> VehicleSetup;
        // An already loaded car to reuse, or none.
        engine::Ref<kiln::Vehicle> Vehicle;
        // None means a ghost car.
        std::optional<std::int32_t> VehicleType;
        bool EnableAudio = false;
    };

    GameOverType GameOverCondition = GameOverType::Automatic;
    float RaceStartDuration = 2.0f;
    std::int32_t StartGridOffset = 0;
    std::vector<PlayerConfig> Players;
    // None: no ghost cars.
    std::optional<std::vector<GhostConfig>> Ghosts;
    std::string TrackId;
    std::string SceneName;
    kiln::RaceType RaceType = kiln::RaceType::Campaign;

    static std::shared_ptr<RaceConfig> CreateDefaultConfig(const std::string& trackId, const std::string& sceneName,
                                                           std::shared_ptr<const kiln::VehicleSetup> vehicleSetup,
                                                           kiln::RaceType raceType, const std::string& playerId,
                                                           const std::string& playerDisplayName);
};

}  // namespace kiln

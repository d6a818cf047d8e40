/*
 * Builds a race request for one player on one track, leaving the other settings at their defaults.
 */
#include "race/RaceConfig.h"

namespace kiln {

std::shared_ptr<RaceConfig> RaceConfig::CreateDefaultConfig(const std::string& trackId, const std::string& sceneName,
                                                            std::shared_ptr<const kiln::VehicleSetup> vehicleSetup,
                                                            kiln::RaceType raceType, const std::string& playerId,
                                                            const std::string& playerDisplayName) {
    auto config = std::make_shared<RaceConfig>();
    config->TrackId = trackId;
    config->SceneName = sceneName;
    config->RaceType = raceType;
    // One entry is enough for the race loader, which refuses an empty player list. Ghosts stays
    // unset.
    config->Players.push_back(PlayerConfig{playerId, playerDisplayName, std::move(vehicleSetup)});
    return config;
}

}  // namespace kiln

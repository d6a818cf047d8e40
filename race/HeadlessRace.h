#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "data/Enumerations.h"
#include "engine/loop/Engine.h"

namespace kiln {

class RaceComponents;
class RaceLoader;
class VehicleSetup;

// What a headless race (the `kiln race` command, the race benchmark) needs of
// the title data for one track scene, read from the back end's seed file.
struct HeadlessTrackInfo {
    std::string Id;
    std::string SceneName;
    kiln::RaceType RaceType = kiln::RaceType::Campaign;
    std::int32_t QualifyingTime = -1;
    std::int32_t GoldTime = -1;
    std::string VehicleId;
    std::string VehicleClassId;

    // By track id or scene name (the first track of that scene). std::runtime_error
    // naming it (and the known tracks) when the title data has no such track.
    static HeadlessTrackInfo Find(const std::filesystem::path& titleDataFile, const std::string& sceneName);
};

// The catalogue's default setup of a car (content/Data/VehicleCustomisationData);
// std::runtime_error naming the car when the catalogue has none.
std::shared_ptr<const VehicleSetup> DefaultVehicleSetup(const std::filesystem::path& contentFolder,
                                                        const std::string& vehicleId);

// Runs frames until the loader has handed the race over; std::runtime_error
// with the loader's message when it failed or did not finish within maxFrames.
RaceComponents& RunRaceLoad(engine::Engine& engine, RaceLoader& loader, float frameTime, int maxFrames = 3000);

}  // namespace kiln

/*
 * Prepares and loads a race from files alone. Find picks a track's record out of the title data
 * and takes the default car from the track's region; DefaultVehicleSetup turns such a car id into
 * a setup from the content folder's catalogue. RunRaceLoad then drives the engine frame by frame
 * until the loader is done. An unknown track, an unknown car or a failed load ends in
 * std::runtime_error with a message meant for the user.
 */
#include "race/HeadlessRace.h"

#include <stdexcept>

#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"
#include "engine/storage/TextResources.h"
#include "vehicles/VehicleCustomisationData.h"
#include "engine/storage/Files.h"
#include "race/RaceComponents.h"
#include "race/RaceLoader.h"

namespace kiln {

namespace {

// The seed keeps each title-data key as a JSON text.
engine::Json Section(const engine::Json& titleData, const char* key) {
    // The value is a string that itself holds JSON, so it needs a second parse after the file's
    // own. A key that holds anything but a string counts as missing.
    const auto it = titleData.find(key);
    if (it == titleData.end() || !it->is_string()) throw std::runtime_error(std::string("the title data has no ") + key);
    return engine::ParseJson(it->get<std::string>());
}

}  // namespace

HeadlessTrackInfo HeadlessTrackInfo::Find(const std::filesystem::path& titleDataFile, const std::string& sceneName) {
    engine::Json titleData;
    // Read and parse errors are thrown again with the file's path in front, since the inner
    // message need not name it.
    try {
        titleData = engine::ParseJson(engine::ReadFileText(titleDataFile));
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot read the title data " + titleDataFile.string() + ": " + error.what());
    }
    const engine::Json tracks = Section(titleData, "TrackData");
    const engine::Json regions = Section(titleData, "RegionData");
    std::string known;
    // A track id names one track; a scene name may serve several (the daily
    // races reuse campaign scenes), and then the first listed is taken.
    const engine::Json* chosen = nullptr;
    std::string chosenId;
    // An id match ends the search at once and beats an earlier scene match. Searching for
    // "Harbour", a track t1 with that scene is chosen first, but a later track whose id is
    // "Harbour" replaces it.
    for (const auto& [id, track] : tracks.items()) {
        const std::string scene = track.value("SceneName", std::string());
        known += (known.empty() ? "" : ", ") + id;
        if (id == sceneName) {
            // This points into tracks, which therefore has to stay alive and unchanged until info
            // is filled.
            chosen = &track;
            chosenId = id;
            break;
        }
        if (chosen == nullptr && scene == sceneName) {
            chosen = &track;
            chosenId = id;
        }
    }
    if (chosen != nullptr) {
        const engine::Json& track = *chosen;
        HeadlessTrackInfo info;
        info.Id = chosenId;
        info.SceneName = track.value("SceneName", std::string());
        const std::string raceType = track.value("RaceType", std::string("Campaign"));
        // A race type other than Tutorial or Daily falls back to Campaign.
        info.RaceType = raceType == "Tutorial" ? RaceType::Tutorial
                        : raceType == "Daily"  ? RaceType::Daily
                                               : RaceType::Campaign;
        info.QualifyingTime = track.value("QualifyingTime", -1);
        // Medal times count only as an array of exactly three, with gold last: 60000, 55000, 50000
        // gives a gold time of 50000. In other shapes GoldTime stays -1.
        if (const auto medals = track.find("MedalTimes");
            medals != track.end() && medals->is_array() && medals->size() == 3) {
            info.GoldTime = (*medals)[2].get<std::int32_t>();
        }
        // A track whose region is not listed keeps empty car ids instead of failing here.
        if (const auto region = regions.find(track.value("RegionId", std::string())); region != regions.end()) {
            info.VehicleId = region->value("DefaultVehicleId", std::string());
            info.VehicleClassId = region->value("VehicleClassId", std::string());
        }
        return info;
    }
    throw std::runtime_error("unknown track \"" + sceneName + "\" (the title data's tracks: " + known + ")");
}

std::shared_ptr<const VehicleSetup> DefaultVehicleSetup(const std::filesystem::path& contentFolder,
                                                        const std::string& vehicleId) {
    using Cars = engine::OrderedMap<std::string, VehicleCustomisationData::CustomisationVehicleData>;
    const engine::TextResources resources(contentFolder);
    const auto text = resources.Load("Data/VehicleCustomisationData");
    if (!text) throw std::runtime_error("the car catalogue Data/VehicleCustomisationData is missing");
    const engine::Json json = engine::ParseJson(text->Text);
    // VehicleMetadata is again JSON text inside a JSON string, so the catalogue is parsed in two
    // stages.
    const Cars cars = engine::ClientJsonPlugin::DeserializeObject<Cars>(json.at("VehicleMetadata").get<std::string>());
    const auto found = cars.find(vehicleId);
    if (found == cars.end()) throw std::runtime_error("the car catalogue has no car \"" + vehicleId + "\"");
    return std::make_shared<ReadOnlyVehicleSetup>(vehicleId, found->second.VehicleClassId, found->second);
}

RaceComponents& RunRaceLoad(engine::Engine& engine, RaceLoader& loader, float frameTime, int maxFrames) {
    // The state is tested before each frame, so a loader that has already finished or failed runs
    // none. With the default 3000 frames and a frame time of 0.02 the limit is 60 simulated
    // seconds.
    for (int frame = 0; frame < maxFrames && loader.State != RaceLoader::States::LoadingFinished && !loader.Failed();
         ++frame) {
        engine.RunFrame(frameTime);
    }
    // Failure is checked first so that the loader's own message wins over the general one about
    // the frame limit.
    if (loader.Failed()) throw std::runtime_error(loader.Error());
    if (loader.State != RaceLoader::States::LoadingFinished || !loader.RaceComponents) {
        throw std::runtime_error("the race did not load within " + std::to_string(maxFrames) + " frames");
    }
    return *loader.RaceComponents;
}

}  // namespace kiln

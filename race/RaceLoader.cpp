/*
 * Loads a race over many frames, from a race config to a race root that has been set up and reset.
 * Load stores the inputs and starts LoadRoutine, which brings in the track scene, creates the
 * root, waits for the player cars and then the ghosts, and passes them all to OnRaceLoaded. The
 * two car routines report through PlayerVehicles and GhostVehicles, where null marks a car that
 * did not load. A missing player car ends the load through Fail, while a missing ghost is logged
 * and the load goes on.
 */
#include "race/RaceLoader.h"

#include <algorithm>
#include <utility>

#include "core/log/Logger.h"
#include "engine/assets/AssetSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "race/RaceComponents.h"
#include "engine/rendering/MeshRenderer.h"
#include "tracks/MeshUtils.h"
#include "tracks/Track.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

RaceLoader* RaceLoader::Create() {
    engine::GameObject* object = engine::GameObject::Create("RaceLoader");
    // The track scene is loaded in Single mode, which would otherwise destroy this object while
    // its routine is still running.
    engine::Object::DontDestroyOnLoad(object);
    return object->AddComponent<RaceLoader>();
}

std::string RaceLoader::SceneAddress(const kiln::RaceConfig& raceConfig) {
    // The enum entry's name serves as the folder. A value with no entry falls back to Campaign, so
    // scene "Bay" gives "Assets/Scenes/Tracks/Campaign/Bay".
    const engine::EnumEntry* type = KilnEnumInfo(static_cast<kiln::RaceType*>(nullptr))
                                        .FindValue(static_cast<std::int64_t>(raceConfig.RaceType));
    return "Assets/Scenes/Tracks/" + (type != nullptr ? type->Name : std::string("Campaign")) + "/" +
           raceConfig.SceneName;
}

void RaceLoader::Load(std::shared_ptr<const kiln::RaceConfig> raceConfig, kiln::VehicleLoader* vehicleLoader) {
    RaceConfig = std::move(raceConfig);
    VehicleLoader = vehicleLoader;
    State = States::Loading;
    Progress = 0.0f;
    // Failed() is derived from this string, so clearing it lets a new attempt start as not failed.
    mError.clear();
    StartRoutine(LoadRoutine());
}

// Does not stop the routine by itself: each caller must co_return straight after it. The root is
// destroyed only while mRaceRootObject is set, that is, before the race has been handed over.
void RaceLoader::Fail(std::string error) {
    mError = std::move(error);
    Logger::LogError(mError);
    ReleaseLoadedVehicles();
    if (mRaceRootObject != nullptr) engine::Object::Destroy(mRaceRootObject);
    mRaceRootObject = nullptr;
}

engine::Routine RaceLoader::LoadRoutine() {
    Progress = 0.0f;
    if (!RaceConfig || RaceConfig->Players.empty()) {
        Fail("Race load failed: the race config names no player.");
        co_return;
    }
    engine::AssetSystem& assets = engine::AssetSystem::Current();
    // A track scene that is already open is used as it is, without a catalogue lookup or a load.
    const engine::Scene loaded = engine::SceneManager::GetSceneByName(RaceConfig->SceneName);
    if (loaded.IsValid()) {
        Progress = 0.95f;
        co_await engine::WaitForNextFrame{};
    } else {
        const std::string address = SceneAddress(*RaceConfig);
        // Checked before loading so that an unknown scene gets its own message instead of a
        // general load failure.
        if (assets.Catalogue().Find(address) == nullptr) {
            Fail("Race load failed: no track scene \"" + address + "\".");
            co_return;
        }
        auto scene = assets.LoadSceneAsync(address, engine::LoadSceneMode::Single, true, 100);
        while (!scene.IsDone()) {
            // Capped because root and cars are still to come: 0.5 is shown as 0.5, but a finished
            // scene as 0.95. Only the end of the routine sets 1.
            Progress = std::min(scene.PercentComplete(), 0.95f);
            co_await engine::WaitForNextFrame{};
        }
        if (scene.Status() != engine::AsyncOperationStatus::Succeeded) {
            Fail("Race load failed: the track scene \"" + address + "\" did not load.");
            co_return;
        }
        Progress = 0.95f;
        co_await engine::WaitForNextFrame{};
    }

    auto root = assets.InstantiateAsync(RaceComponentsAddress);
    while (!root.IsDone()) co_await engine::WaitForNextFrame{};
    mRaceRootObject = root.Result();
    if (mRaceRootObject == nullptr) {
        Fail(std::string("Race load failed: the \"") + RaceComponentsAddress + "\" template did not load.");
        co_return;
    }
    // Combining comes before the release of unused assets, so anything it stops using can go in
    // the same sweep.
    for (MeshCombiner* combiner : engine::Object::FindObjectsOfType<MeshCombiner>()) combiner->Combine();
    co_await engine::WaitForNextFrame{};

    auto release = assets.UnloadUnusedAssetsAsync();
    if (!release->IsDone()) co_await engine::WaitForOperation(release);

    kiln::RaceComponents* race = mRaceRootObject->GetComponent<kiln::RaceComponents>();
    Track* track = engine::Object::FindObjectOfType<Track>();
    if (race == nullptr || track == nullptr) {
        Fail(race == nullptr ? "Race load failed: the race root template has no RaceComponents."
                             : "Race load failed: the scene \"" + RaceConfig->SceneName + "\" has no track.");
        co_return;
    }

    if (race->SceneTiering) {
        // Gathered before the car loads below, so the renderers of those cars do not end up in the
        // base scene list.
        race->SceneTiering->BaseSceneRenderers.clear();
        for (engine::MeshRenderer* renderer : engine::Object::FindObjectsOfType<engine::MeshRenderer>()) {
            race->SceneTiering->BaseSceneRenderers.emplace_back(renderer);
        }
    }

    co_await LoadPlayerVehicles();
    // PlayerVehicles has the same order as the config's Players, so index i also finds the setup
    // whose id goes into the message.
    for (std::size_t i = 0; i < PlayerVehicles.size(); ++i) {
        if (PlayerVehicles[i] == nullptr) {
            const auto& setup = RaceConfig->Players[i].VehicleSetup;
            Fail("Race load failed: the car \"" + (setup ? setup->VehicleId().value_or("") : std::string()) +
                 "\" did not load.");
            co_return;
        }
    }
    co_await LoadGhostVehicles();

    PhysicsSimulation::CollisionSystems collisionSystem = CollisionSystem;
    // An override placed in the scene wins over the loader's default collision system.
    if (auto* override = engine::Object::FindObjectOfType<CollisionSystemOverride>()) {
        collisionSystem = override->CollisionSystem;
    }
    // No ghost list becomes an empty one. A list that exists can still hold null entries for
    // ghosts that failed.
    std::vector<Vehicle*> ghosts = GhostVehicles.value_or(std::vector<Vehicle*>{});
    race->OnRaceLoaded(VehicleLoader, RaceConfig, *track, PlayerVehicles, ghosts, collisionSystem);
    race->ResetRace();
    RaceComponents = race;
    // The race now belongs to the scene, and dropping the pointer keeps a later Fail from
    // destroying it. No wait separates this from OnRaceLoaded, so code polling State on a later
    // frame finds RaceComponents already set.
    mRaceRootObject = nullptr;
    State = States::LoadingFinished;
    Progress = 1.0f;
}

engine::Routine RaceLoader::LoadPlayerVehicles() {
    // Sized up front so that each car keeps its player's index even when an earlier one fails.
    PlayerVehicles.assign(RaceConfig->Players.size(), nullptr);
    for (std::size_t i = 0; i < RaceConfig->Players.size(); ++i) {
        const auto& setup = RaceConfig->Players[i].VehicleSetup;
        // Without a setup or a loader the handle stays null, the wait is skipped and the car
        // counts as not loaded.
        std::shared_ptr<VehicleLoadHandle> handle =
            (setup && VehicleLoader != nullptr) ? VehicleLoader->Load(*setup, VehicleLoader::VehicleTypes::Player)
                                                : nullptr;
        while (handle && !handle->Task().IsCompleted()) co_await engine::WaitForNextFrame{};
        Vehicle* vehicle = handle ? handle->Result() : nullptr;
        if (vehicle == nullptr) {
            Logger::LogError("Failed loading vehicle with id {0}.",
                             {setup ? setup->VehicleId().value_or("") : std::string()});
        }
        PlayerVehicles[i] = vehicle;
    }
}

engine::Routine RaceLoader::LoadGhostVehicles() {
    if (!RaceConfig->Ghosts || RaceConfig->Ghosts->empty()) co_return;
    const std::vector<kiln::RaceConfig::GhostConfig>& ghosts = *RaceConfig->Ghosts;
    GhostVehicles = std::vector<Vehicle*>(ghosts.size(), nullptr);
    for (std::size_t i = 0; i < ghosts.size(); ++i) {
        const kiln::RaceConfig::GhostConfig& ghost = ghosts[i];
        if (!ghost.Vehicle) {
            // The config holds the type as a plain integer, so it must be a valid VehicleTypes
            // value.
            const auto type = ghost.VehicleType ? static_cast<VehicleLoader::VehicleTypes>(*ghost.VehicleType)
                                                : VehicleLoader::VehicleTypes::Ghost;
            std::shared_ptr<VehicleLoadHandle> handle =
                (ghost.VehicleSetup && VehicleLoader != nullptr) ? VehicleLoader->Load(*ghost.VehicleSetup, type)
                                                                 : nullptr;
            while (handle && !handle->Task().IsCompleted()) co_await engine::WaitForNextFrame{};
            Vehicle* vehicle = handle ? handle->Result() : nullptr;
            if (vehicle == nullptr) {
                Logger::LogError("Failed loading ghost vehicle with id {0}.",
                                 {ghost.VehicleSetup ? ghost.VehicleSetup->VehicleId().value_or("") : std::string()});
            }
            (*GhostVehicles)[i] = vehicle;
        } else {
            (*GhostVehicles)[i] = ghost.Vehicle.Get();
            // A reused car is not loaded again. A setup, if given, is applied to it, and the
            // routine waits for that before the next ghost.
            if (ghost.VehicleSetup && VehicleLoader != nullptr) {
                std::shared_ptr<VehicleLoadHandle> handle = VehicleLoader->Apply(*ghost.Vehicle, *ghost.VehicleSetup);
                while (handle && !handle->Task().IsCompleted()) co_await engine::WaitForNextFrame{};
            }
        }
    }
}

// Slots are set to null but kept, so a second call unloads nothing twice and the indices still
// match the config.
void RaceLoader::ReleaseLoadedVehicles() {
    for (Vehicle*& vehicle : PlayerVehicles) {
        if (vehicle != nullptr && VehicleLoader != nullptr) VehicleLoader->Unload(vehicle);
        vehicle = nullptr;
    }
    if (GhostVehicles) {
        for (Vehicle*& vehicle : *GhostVehicles) {
            if (vehicle != nullptr && VehicleLoader != nullptr) VehicleLoader->Unload(vehicle);
            vehicle = nullptr;
        }
    }
}

}  // namespace kiln

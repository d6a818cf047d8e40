/*
 * Drives RaceLoader from a config to a race that is ready to start, or to a failure. Load only
 * begins the work; the loader advances as engine frames run, so RunLoad runs them until it
 * finishes, fails or hits a frame limit. The first test checks what a finished load hands over.
 * The two failing loads check that the error names what could not be loaded, that the track
 * already in the scene survives, and that no race root remains.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/AssetSystem.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "physics/BoxShape.h"
#include "physics/BvhTriangleMeshShape.h"
#include "race/HeadlessRace.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceLoader.h"
#include "race/RaceRegistration.h"
#include "tests/vehicles/ReferenceCar.h"
#include "tracks/Track.h"
#include "tracks/TrackComponents.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {
namespace {

// The game's content (race root template, car loader, cars) with a small track
// scene made in code and already loaded, so the loader skips the scene load.
class RaceLoaderTest : public ::testing::Test {
protected:
    RaceLoaderTest() {
        engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
        // Component types are registered before any content is loaded, because templates in the
        // content can refer to them.
        RegisterVehicleComponents();
        RegisterRaceComponents();
        RegisterTrackComponents();
        assets = std::make_unique<engine::AssetSystem>(KILN_CONTENT_DIR);
        loaderAsset = assets->LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        // Waits for the asset here, so the tests start with the vehicle loader in hand and not
        // with a pending handle.
        vehicleLoader = loaderAsset.WaitForCompletion();
        // The scene's name has to match the one given to Config, as this is how the race loader
        // recognises that the scene is already there.
        engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("LoaderTest"));
        engine::GameObject* root = engine::GameObject::Create("Track");
        auto* road = engine::GameObject::Create("Road");
        road->transform()->SetParent(root->transform(), false);
        road->AddComponent<BvhTriangleMeshShape>()->BVH = test::DriveRig::FlatRoadBVH();
        auto* spline = engine::GameObject::Create("Spline")->AddComponent<engine::Spline>();
        engine::SplinePoint start({0.0f, 0.0f, -50.0f});
        engine::SplinePoint end({0.0f, 0.0f, 1950.0f});
        start.size = end.size = 12.0f;
        spline->SetPoints({start, end});
        engine::GameObject* slot = engine::GameObject::Create("Grid0");
        slot->transform()->SetParent(root->transform(), false);
        track = root->AddComponent<Track>();
        track->NavigationSpline = spline;
        track->StartGrid = {slot};
    }

    // Only the reference car's setup is read from the content. Any other id gets an empty setup
    // made in place, so that an unknown car gets as far as the loader and fails there, not here.
    std::shared_ptr<RaceConfig> Config(const std::string& sceneName, const std::string& vehicleId = "reference_muscle") {
        auto setup = vehicleId == "reference_muscle"
                         ? DefaultVehicleSetup(KILN_CONTENT_DIR, vehicleId)
                         : std::make_shared<ReadOnlyVehicleSetup>(NullableText(vehicleId), NullableText("muscle"),
                                                                  VehicleSetupData{});
        return RaceConfig::CreateDefaultConfig("loader_test", sceneName, setup, RaceType::Campaign, "p1", "Player");
    }

    // Frames until the load ends; the progress seen on the way.
    float RunLoad(RaceLoader& loader) {
        float highest = 0.0f;
        // Stops after 600 frames, or 20 seconds of engine time, if the load neither finishes nor
        // fails. Callers therefore check the state themselves afterwards.
        for (int i = 0; i < 600 && loader.State != RaceLoader::States::LoadingFinished && !loader.Failed(); ++i) {
            engine.RunFrame(1.0f / 30.0f);
            // The state is read again after the frame so that the final progress of 1 is left out:
            // highest covers only the frames in which loading was still going on.
            if (loader.State != RaceLoader::States::LoadingFinished) highest = std::max(highest, loader.Progress);
        }
        return highest;
    }

    engine::Engine engine;
    std::unique_ptr<engine::AssetSystem> assets;
    engine::AssetHandle<VehicleLoader> loaderAsset;
    VehicleLoader* vehicleLoader = nullptr;
    Track* track = nullptr;
};

TEST_F(RaceLoaderTest, ALoadedSceneIsUsedAndTheRaceIsHandedOverPausedWithThePlayersCar) {
    ASSERT_NE(vehicleLoader, nullptr);
    RaceLoader* loader = RaceLoader::Create();
    loader->Load(Config("LoaderTest"), vehicleLoader);
    // No frame has run yet, so the load has started but cannot have finished.
    EXPECT_EQ(loader->State, RaceLoader::States::Loading);
    const float highest = RunLoad(*loader);
    ASSERT_FALSE(loader->Failed()) << loader->Error();
    ASSERT_EQ(loader->State, RaceLoader::States::LoadingFinished);
    // Progress stays at or below 0.95 while loading and reaches 1 only with the finished state, so
    // a full bar means that the race is ready.
    EXPECT_LE(highest, 0.95f);
    EXPECT_EQ(loader->Progress, 1.0f);
    // Without ghosts in the config the optional stays empty, which differs from holding an empty
    // list.
    EXPECT_FALSE(loader->GhostVehicles.has_value());
    ASSERT_EQ(loader->PlayerVehicles.size(), 1u);
    RaceComponents& race = *loader->RaceComponents;
    // The race arrives paused and in its game-over stage, so starting it is left to whoever asked
    // for the load.
    EXPECT_TRUE(race.Paused);
    EXPECT_TRUE(race.RaceManager->IsGameOver());
    // The same pointer as the track made in the constructor, which shows that the loader took the
    // existing scene and did not load another.
    EXPECT_EQ(race.Track(), track);
    // Without a CollisionSystemOverride the scene races with the built-in system.
    EXPECT_EQ(race.PhysicsSimulation().CollisionSystem, PhysicsSimulation::CollisionSystems::BuiltIn);
    Player* player = race.LocalPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Vehicle.Get(), loader->PlayerVehicles[0]);
    RaceBehaviour* rules = player->Behaviour();
    // The local player must get the human rules, with a control scheme and both settings objects
    // filled in; plain RaceBehaviour would fail here.
    ASSERT_NE(dynamic_cast<HumanRaceBehaviour*>(rules), nullptr);
    ASSERT_TRUE(rules->ControlScheme);
    EXPECT_TRUE(rules->ControlScheme->Settings);
    EXPECT_TRUE(rules->RaceBehaviourSettings);
}

TEST_F(RaceLoaderTest, AnUnknownSceneStopsTheLoadNamingItAndLeavesTheLoadedSceneAlone) {
    engine::LogCapture capture;
    RaceLoader* loader = RaceLoader::Create();
    loader->Load(Config("NoSuchTrack"), vehicleLoader);
    RunLoad(*loader);
    ASSERT_TRUE(loader->Failed());
    EXPECT_NE(loader->Error().find("Assets/Scenes/Tracks/Campaign/NoSuchTrack"), std::string::npos) << loader->Error();
    // A failed load keeps the state Loading. Code that waits only for LoadingFinished would wait
    // forever, so it must check Failed() as well, as RunLoad does.
    EXPECT_EQ(loader->State, RaceLoader::States::Loading);
    EXPECT_TRUE(track->IsAlive());
    EXPECT_EQ(engine::Object::FindObjectOfType<RaceComponents>(), nullptr);
}

TEST_F(RaceLoaderTest, ACarThatFailsToLoadStopsTheLoadAndRemovesTheRaceRoot) {
    engine::LogCapture capture;
    RaceLoader* loader = RaceLoader::Create();
    // The scene is found this time, so the load gets past the track and fails at the car.
    loader->Load(Config("LoaderTest", "no_such_car"), vehicleLoader);
    RunLoad(*loader);
    ASSERT_TRUE(loader->Failed());
    EXPECT_NE(loader->Error().find("no_such_car"), std::string::npos) << loader->Error();
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "Failed loading vehicle with id no_such_car."));
    // One more frame lets the removal of the race root take effect before the search for it.
    engine.RunFrame(1.0f / 30.0f);
    EXPECT_EQ(engine::Object::FindObjectOfType<RaceComponents>(), nullptr);
    EXPECT_TRUE(track->IsAlive());
}

// The address is built from the config alone, so no loader, engine or content is needed. The race
// type becomes the folder and the scene name the last part, unchanged.
TEST(RaceLoaderAddress, TheSceneAddressNamesTheRaceTypeAndTheScene) {
    RaceConfig config;
    config.SceneName = "alpine_easy_01";
    config.RaceType = RaceType::Daily;
    EXPECT_EQ(RaceLoader::SceneAddress(config), "Assets/Scenes/Tracks/Daily/alpine_easy_01");
}

}  // namespace
}  // namespace kiln

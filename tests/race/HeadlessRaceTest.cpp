#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "race/HeadlessRace.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceLoader.h"
#include "race/RaceRegistration.h"
#include "race/RaceRunner.h"
#include "race/controls/ControlScheme.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "tracks/TrackComponents.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {
namespace {

// A built track and the player's car from the game's content, loaded through
// the race loader as `kiln race` loads them, with the scripted driver.
class HeadlessRaceTest : public ::testing::Test {
protected:
    void Load(const char* trackName) {
        engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
        if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
        RegisterVehicleComponents();
        RegisterRaceComponents();
        RegisterTrackComponents();
        const std::filesystem::path content(KILN_CONTENT_DIR);
        const HeadlessTrackInfo track = HeadlessTrackInfo::Find(content / "backend" / "TitleData.json", trackName);
        vehicleLoader = assets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        ASSERT_NE(vehicleLoader.WaitForCompletion(), nullptr);
        auto config = RaceConfig::CreateDefaultConfig(track.Id, track.SceneName,
                                                      DefaultVehicleSetup(content, track.VehicleId), track.RaceType,
                                                      "test", "Test");
        RaceLoader* loader = RaceLoader::Create();
        loader->Load(config, vehicleLoader.Result());
        race = &RunRaceLoad(engine, *loader, RaceRunner::DefaultFrameTime);
        driver = std::make_unique<ScriptedDriverInputBinding>(*race->LocalPlayer()->Vehicle, *race->Track());
        race->LocalPlayer()->Behaviour()->ControlScheme->AddInputBinding(driver.get());
        runner = std::make_unique<RaceRunner>(engine, *race);
    }

    engine::Engine engine;
    engine::AssetSystem assets{KILN_CONTENT_DIR};
    engine::AssetHandle<VehicleLoader> vehicleLoader;
    RaceComponents* race = nullptr;
    std::unique_ptr<ScriptedDriverInputBinding> driver;
    std::unique_ptr<RaceRunner> runner;
};

// A restart (reset and start, as every further lap of `kiln race --laps N`)
// starts from the state of the first start: wheels, springs and controls keep
// nothing of the lap before, so the laps end in the same bits.
TEST_F(HeadlessRaceTest, ARestartedRaceEndsInTheBitsOfTheFirst) {
    Load("usa_easy_01");
    const RaceRunner::Result first = runner->Run(300.0f);
    ASSERT_TRUE(first.Finished);
    for (int lap = 2; lap <= 3; ++lap) {
        const RaceRunner::Result again = runner->Run(300.0f);
        EXPECT_EQ(again.FinishTime, first.FinishTime) << "lap " << lap;
        EXPECT_EQ(again.Splits, first.Splits) << "lap " << lap;
        EXPECT_EQ(again.Steps, first.Steps) << "lap " << lap;
        EXPECT_EQ(again.StateHash, first.StateHash) << "lap " << lap;
    }
}

}  // namespace
}  // namespace kiln

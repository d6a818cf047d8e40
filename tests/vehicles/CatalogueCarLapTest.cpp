// Every catalogue car, loaded by the race loader as the player's car, drives a
// lap of its class's first easy generated track with the scripted driver.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "race/HeadlessRace.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceLoader.h"
#include "race/RaceRegistration.h"
#include "race/RaceRunner.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "tracks/TrackComponents.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {
namespace {

// One car and track pairing. vehicleId picks the car's setup and also becomes the test's name
// suffix, so it must be unique in the list and hold only letters, digits and underscores.
struct LapCase {
    const char* vehicleId;
    const char* track;
};

class CatalogueCarLap : public ::testing::TestWithParam<LapCase> {};

TEST_P(CatalogueCarLap, TheScriptedDriverFinishesALapInTheCar) {
    const std::filesystem::path content(KILN_CONTENT_DIR);
    engine::LogCapture capture;
    engine::Engine engine;
    // Set before anything is loaded or stepped, so that the whole lap runs on the race's own step.
    engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
    // The sound engine is process-wide state, so a later case in the same process finds it running
    // and must not start it again.
    if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
    RegisterVehicleComponents();
    RegisterRaceComponents();
    RegisterTrackComponents();
    engine::AssetSystem assets(content);
    const HeadlessTrackInfo track = HeadlessTrackInfo::Find(content / "backend" / "TitleData.json", GetParam().track);
    auto vehicleLoader = assets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
    // Fatal, because the loader's result is handed to the race load below.
    ASSERT_NE(vehicleLoader.WaitForCompletion(), nullptr);
    auto config = RaceConfig::CreateDefaultConfig(track.Id, track.SceneName,
                                                  DefaultVehicleSetup(content, GetParam().vehicleId), track.RaceType,
                                                  "test", "Test");
    RaceLoader* loader = RaceLoader::Create();
    loader->Load(config, vehicleLoader.Result());
    RaceComponents& race = RunRaceLoad(engine, *loader, RaceRunner::DefaultFrameTime);
    Vehicle& car = *race.LocalPlayer()->Vehicle;
    EXPECT_EQ(car.VehicleId(), GetParam().vehicleId);
    // The control scheme is given a plain pointer to this local, so the driver has to stay alive
    // until the run is over.
    ScriptedDriverInputBinding driver(car, *race.Track());
    race.LocalPlayer()->Behaviour()->ControlScheme->AddInputBinding(&driver);
    RaceRunner runner(engine, race);
    const RaceRunner::Result result = runner.Run(300.0f);
    std::printf("[ figures  ] %s on %s: %.3f s (gold %.3f s, qualifying %.3f s)\n", GetParam().vehicleId,
                GetParam().track, result.FinishTime / 1000.0, track.GoldTime / 1000.0, track.QualifyingTime / 1000.0);
    // Checked after the print, so the figures come out for an unfinished lap too; the finish time
    // is judged only once the lap is known to have ended.
    ASSERT_TRUE(result.Finished);
    EXPECT_GT(result.FinishTime, 0);
    // Times are in milliseconds, as the print's division by 1000 shows. The bar is the qualifying
    // time; the gold time is only printed for comparison.
    EXPECT_LE(result.FinishTime, track.QualifyingTime);
}

// The last argument names each case after its car, so a failure shows the vehicle instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Cars, CatalogueCarLap,
                         ::testing::Values(LapCase{"reference_muscle", "usa_easy_01"},
                                           LapCase{"muscle_bruiser", "usa_easy_01"},
                                           LapCase{"muscle_stallion", "usa_easy_01"},
                                           LapCase{"reference_rally", "alpine_easy_01"},
                                           LapCase{"rally_hornet", "alpine_easy_01"},
                                           LapCase{"rally_fjord", "alpine_easy_01"}),
                         [](const ::testing::TestParamInfo<LapCase>& info) { return std::string(info.param.vehicleId); });

}  // namespace
}  // namespace kiln

#include "app/kiln/RaceCommand.h"

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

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
#include "race/controls/InputTable.h"
#include "race/controls/ReplayInputBinding.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "tracks/TrackComponents.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

namespace {

std::string Seconds(std::int32_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d s", milliseconds / 1000, milliseconds % 1000);
    return text;
}

}  // namespace

CLI::App* AddRaceCommand(CLI::App& app, RaceCommandOptions& options) {
    CLI::App* race = app.add_subcommand(
        "race", "Loads a track scene and the player's car through the race loader, runs the countdown and the race "
                "in fixed steps as fast as the machine allows, and prints the finish time, the checkpoint splits, "
                "the steps taken and a hash of the final state.");
    race->add_option("--track", options.Track, "the track: a scene name as the title data gives it (usa_easy_01), or a track id (daily_1)")->required();
    race->add_option_function<std::vector<std::string>>(
            "--driver",
            [&options](const std::vector<std::string>& values) {
                options.Driver = values[0];
                if (values.size() > 1) options.ReplayFile = values[1];
            },
            "who drives: \"scripted\" (the track's driving law) or \"replay FILE\" (a table of inputs: one line "
            "\"time_ms steering throttle brake\" per change)")
        ->expected(1, 2);
    race->add_option("--laps", options.Laps, "how many laps to race, each from the start grid")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    return race;
}

int RunRaceCommand(const RaceCommandOptions& options, const std::string& contentFolder) {
    try {
        if (options.Driver != "scripted" && options.Driver != "replay") {
            throw std::runtime_error("unknown driver \"" + options.Driver + "\" (scripted or replay FILE)");
        }
        if (options.Driver == "replay" && options.ReplayFile.empty()) {
            throw std::runtime_error("--driver replay needs the input table's file");
        }
        if (options.Driver == "scripted" && !options.ReplayFile.empty()) {
            throw std::runtime_error("--driver scripted takes no file");
        }
        // Everything that can be refused is checked before the race loads.
        const HeadlessTrackInfo track =
            HeadlessTrackInfo::Find(std::filesystem::path(contentFolder) / "backend" / "TitleData.json", options.Track);
        std::optional<InputTable> inputs;
        if (options.Driver == "replay") inputs = InputTable::Load(options.ReplayFile);

        engine::Engine engine;
        engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
        engine::AssetSystem assets(contentFolder);
        // The application would have started the sound engine; the cars post their sounds to it.
        if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
        RegisterVehicleComponents();
        RegisterRaceComponents();
        RegisterTrackComponents();

        auto config = RaceConfig::CreateDefaultConfig(track.Id, track.SceneName,
                                                      DefaultVehicleSetup(contentFolder, track.VehicleId),
                                                      track.RaceType, "kiln-headless", "Player");
        std::printf("kiln race: track %s (%s), car %s, driver %s\n", track.Id.c_str(),
                    RaceLoader::SceneAddress(*config).c_str(), track.VehicleId.c_str(), options.Driver.c_str());
        std::fflush(stdout);
        auto vehicleLoader = assets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
        if (vehicleLoader.WaitForCompletion() == nullptr) throw std::runtime_error("the car loader Data/VehicleLoader did not load");
        RaceLoader* loader = RaceLoader::Create();
        loader->Load(config, vehicleLoader.Result());
        RaceComponents& race = RunRaceLoad(engine, *loader, RaceRunner::DefaultFrameTime);
        engine::Object::Destroy(loader->gameObject());

        ControlScheme* scheme = race.LocalPlayer()->Behaviour()->ControlScheme.Get();
        if (scheme == nullptr) throw std::runtime_error("the player's car has no control scheme");
        std::unique_ptr<IInputBinding> driver;
        if (inputs) {
            driver = std::make_unique<ReplayInputBinding>(std::move(*inputs),
                                                          [&race] { return race.RaceManager->CurrentRaceTime(); });
        } else {
            driver = std::make_unique<ScriptedDriverInputBinding>(*race.LocalPlayer()->Vehicle, *race.Track());
        }
        scheme->AddInputBinding(driver.get());

        RaceRunner runner(engine, race);
        // A lap that has not finished after three qualifying times is given up.
        const float limit = track.QualifyingTime > 0 ? 3.0f * static_cast<float>(track.QualifyingTime) / 1000.0f : 600.0f;
        int unfinished = 0;
        for (int lap = 1; lap <= options.Laps; ++lap) {
            const RaceRunner::Result result = runner.Run(limit);
            std::printf("kiln race: lap %d: ", lap);
            if (result.Finished) {
                std::printf("finish %s (%d ms)", Seconds(result.FinishTime).c_str(), result.FinishTime);
            } else {
                ++unfinished;
                std::printf("did not finish within %s", Seconds(static_cast<std::int32_t>(limit * 1000.0f)).c_str());
            }
            std::printf(", %" PRId64 " steps (%" PRId64 " in the countdown), %.3f s simulated\n", result.Steps,
                        result.CountdownSteps, result.SimulatedSeconds);
            std::printf("kiln race: lap %d: splits", lap);
            for (std::int32_t split : result.Splits) std::printf(" %s", Seconds(split).c_str());
            std::printf("%s\n", result.Splits.empty() ? " none" : "");
            std::printf("kiln race: lap %d: state hash %016" PRIx64 "\n", lap, result.StateHash);
            if (result.Finished && track.GoldTime > 0 && track.QualifyingTime > 0) {
                const bool within = result.FinishTime >= track.GoldTime && result.FinishTime <= track.QualifyingTime;
                std::printf("kiln race: lap %d: %s gold %s and qualifying %s\n", lap, within ? "between" : "outside",
                            Seconds(track.GoldTime).c_str(), Seconds(track.QualifyingTime).c_str());
            }
            std::fflush(stdout);
        }
        scheme = nullptr;
        return unfinished == 0 ? 0 : 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kiln race: failed: %s\n", error.what());
        return 1;
    }
}

}  // namespace kiln

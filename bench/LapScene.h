#pragma once

// The headless lap of bench/race_lap.cpp and bench/race_lap_ghosts.cpp: the
// track scene usa_easy_01 (content/Assets/Scenes/Tracks/Campaign/) and the
// player's car reference_muscle loaded through the race loader, driven by the
// scripted driver from the countdown to the finish in 1/30 s frames, as
// `kiln race --track usa_easy_01` runs it; optionally with ghost cars of the
// same car, which the race loader loads with the race. The load is not timed.
// Both programs also link the counting operator new of the test programs
// (tests/support/AllocationCounter.cpp), so that their figures mean the same.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
#include "race/controls/ScriptedDriverInputBinding.h"
#include "tests/support/AllocationCounter.h"
#include "tracks/TrackComponents.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"

namespace bench {

constexpr const char* kLapTrack = "usa_easy_01";

// Set by the build: __FILE__ is relative under a ccache base folder.
inline std::filesystem::path ContentRoot() { return KILN_CONTENT_DIR; }

// The loaded race with its driver, kept for the whole program.
class LoadedRace {
public:
    explicit LoadedRace(int ghostCars = 0) : mAssets(ContentRoot()) {
        engine::Time::SetFixedDeltaTime(kiln::RaceComponents::FixedStep);
        if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
        kiln::RegisterVehicleComponents();
        kiln::RegisterRaceComponents();
        kiln::RegisterTrackComponents();
        const kiln::HeadlessTrackInfo track =
            kiln::HeadlessTrackInfo::Find(ContentRoot() / "backend" / "TitleData.json", kLapTrack);
        mVehicleLoader = mAssets.LoadAssetAsync<kiln::VehicleLoader>("Data/VehicleLoader");
        mVehicleLoader.WaitForCompletion();
        auto config = kiln::RaceConfig::CreateDefaultConfig(
            track.Id, track.SceneName, kiln::DefaultVehicleSetup(ContentRoot(), track.VehicleId), track.RaceType,
            "bench", "Bench");
        if (ghostCars > 0) {
            config->Ghosts = std::vector<kiln::RaceConfig::GhostConfig>(
                static_cast<std::size_t>(ghostCars),
                kiln::RaceConfig::GhostConfig{kiln::DefaultVehicleSetup(ContentRoot(), track.VehicleId), {},
                                              std::nullopt, false});
        }
        kiln::RaceLoader* loader = kiln::RaceLoader::Create();
        loader->Load(config, mVehicleLoader.Result());
        Race = &kiln::RunRaceLoad(mEngine, *loader, kiln::RaceRunner::DefaultFrameTime);
        mDriver = std::make_unique<kiln::ScriptedDriverInputBinding>(*Race->LocalPlayer()->Vehicle, *Race->Track());
        Race->LocalPlayer()->Behaviour()->ControlScheme->AddInputBinding(mDriver.get());
        Runner = std::make_unique<kiln::RaceRunner>(mEngine, *Race);
    }

    ~LoadedRace() {
        // The runner unsubscribes from the race: it goes while the engine (and
        // the race in its scene) still lives.
        Runner.reset();
    }

    LoadedRace(const LoadedRace&) = delete;
    LoadedRace& operator=(const LoadedRace&) = delete;

    kiln::RaceComponents* Race = nullptr;
    std::unique_ptr<kiln::RaceRunner> Runner;

private:
    // Outlives the engine: the race's control scheme points at it.
    std::unique_ptr<kiln::ScriptedDriverInputBinding> mDriver;
    engine::Engine mEngine;
    engine::AssetSystem mAssets;
    engine::AssetHandle<kiln::VehicleLoader> mVehicleLoader;
};

// Prints, over five laps, the wall time of a lap, steps per second, simulated
// seconds per wall-clock second and the time a 60 s lap takes at that rate
// against the bar, with the lap's state hash; then the heap allocations per
// fixed step over 10,000 steps after warm-up and per frame over a lap.
inline void PrintLapFigures(LoadedRace& race, const char* name, double barMs) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> wallMs;
    kiln::RaceRunner::Result result;
    for (int lap = 0; lap < 5; ++lap) {
        const auto start = Clock::now();
        result = race.Runner->Run(300.0f);
        wallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!result.Finished) {
            std::fprintf(stderr, "%s: the lap did not finish\n", name);
            std::exit(1);
        }
    }
    std::sort(wallMs.begin(), wallMs.end());
    const double median = wallMs[wallMs.size() / 2];
    const double steps = static_cast<double>(result.Steps);
    const double simulated = result.SimulatedSeconds;
    std::printf("%s: %s, finish %d ms, %lld steps (%.3f s simulated, countdown included), state hash %016llx\n",
                name, kLapTrack, result.FinishTime, static_cast<long long>(result.Steps), simulated,
                static_cast<unsigned long long>(result.StateHash));
    std::printf("%s: wall time per lap: median %.2f ms, best %.2f ms, worst %.2f ms (5 laps)\n", name, median,
                wallMs.front(), wallMs.back());
    std::printf("%s: %.0f steps/s, %.0f simulated s per wall-clock s, a 60 s lap in %.2f ms (bar: %.0f ms)\n", name,
                steps / (median / 1000.0), simulated / (median / 1000.0), median / simulated * 60.0, barMs);

    // One fixed step of the running race, after warm-up.
    race.Race->ResetRace();
    race.Race->StartRace();
    for (int i = 0; i < 600; ++i) race.Race->PhysicsSimulation().Step();
    std::size_t stepAllocations = 0;
    {
        kiln::test::AllocationCounter counter;
        for (int i = 0; i < 10000; ++i) race.Race->PhysicsSimulation().Step();
        stepAllocations = counter.Count();
    }
    std::size_t lapAllocations = 0;
    race.Runner->Run(300.0f);  // warm-up lap
    {
        kiln::test::AllocationCounter counter;
        result = race.Runner->Run(300.0f);
        lapAllocations = counter.Count();
    }
    std::printf("%s: heap allocations: %.3f per step (%zu in 10,000 steps), %.3f per frame (%zu in %lld frames of a "
                "lap)\n",
                name, static_cast<double>(stepAllocations) / 10000.0, stepAllocations,
                static_cast<double>(lapAllocations) / static_cast<double>(result.Frames), lapAllocations,
                static_cast<long long>(result.Frames));
    std::fflush(stdout);
}

}  // namespace bench

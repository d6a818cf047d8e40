// A whole headless race: the track scene usa_easy_01 (content/Assets/Scenes/
// Tracks/Campaign/) and the player's car reference_muscle loaded through the
// race loader, driven by the scripted driver from the countdown to the finish
// in 1/30 s frames, as `kiln race --track usa_easy_01` runs it. The load is not
// timed. Before the Google Benchmark run (BM_RaceLap: one lap per iteration)
// it prints, over five laps, the wall time of a lap, steps per second,
// simulated seconds per wall-clock second and the time a 60 s lap takes at
// that rate (the bar: under 40 ms on one core), with the lap's state hash (the
// same on every lap and before and after a change that keeps the bits); then the heap allocations per
// fixed step over 10,000 steps after warm-up and per frame over a lap.

#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/log/Log.h"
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

// The counting operator new of the test programs, so that the figure means the same here.
#include "tests/support/AllocationCounter.cpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTrack = "usa_easy_01";

// Set by the build: __FILE__ is relative under a ccache base folder.
std::filesystem::path ContentRoot() { return KILN_CONTENT_DIR; }

// The loaded race with its driver, kept for the whole program.
class LoadedRace {
public:
    LoadedRace() : mAssets(ContentRoot()) {
        engine::Time::SetFixedDeltaTime(kiln::RaceComponents::FixedStep);
        if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
        kiln::RegisterVehicleComponents();
        kiln::RegisterRaceComponents();
        kiln::RegisterTrackComponents();
        const kiln::HeadlessTrackInfo track =
            kiln::HeadlessTrackInfo::Find(ContentRoot() / "backend" / "TitleData.json", kTrack);
        mVehicleLoader = mAssets.LoadAssetAsync<kiln::VehicleLoader>("Data/VehicleLoader");
        mVehicleLoader.WaitForCompletion();
        auto config = kiln::RaceConfig::CreateDefaultConfig(
            track.Id, track.SceneName, kiln::DefaultVehicleSetup(ContentRoot(), track.VehicleId), track.RaceType,
            "bench", "Bench");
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

    kiln::RaceComponents* Race = nullptr;
    std::unique_ptr<kiln::RaceRunner> Runner;

private:
    // Outlives the engine: the race's control scheme points at it.
    std::unique_ptr<kiln::ScriptedDriverInputBinding> mDriver;
    engine::Engine mEngine;
    engine::AssetSystem mAssets;
    engine::AssetHandle<kiln::VehicleLoader> mVehicleLoader;
};

LoadedRace& Race() {
    static LoadedRace race;
    return race;
}

void PrintFigures() {
    LoadedRace& race = Race();
    std::vector<double> wallMs;
    kiln::RaceRunner::Result result;
    for (int lap = 0; lap < 5; ++lap) {
        const auto start = Clock::now();
        result = race.Runner->Run(300.0f);
        wallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!result.Finished) {
            std::fprintf(stderr, "race_lap: the lap did not finish\n");
            std::exit(1);
        }
    }
    std::sort(wallMs.begin(), wallMs.end());
    const double median = wallMs[wallMs.size() / 2];
    const double steps = static_cast<double>(result.Steps);
    const double simulated = result.SimulatedSeconds;
    std::printf("race_lap: %s, finish %d ms, %lld steps (%.3f s simulated, countdown included), state hash %016llx\n",
                kTrack, result.FinishTime, static_cast<long long>(result.Steps), simulated,
                static_cast<unsigned long long>(result.StateHash));
    std::printf("race_lap: wall time per lap: median %.2f ms, best %.2f ms, worst %.2f ms (5 laps)\n", median,
                wallMs.front(), wallMs.back());
    std::printf("race_lap: %.0f steps/s, %.0f simulated s per wall-clock s, a 60 s lap in %.2f ms (bar: 40 ms)\n",
                steps / (median / 1000.0), simulated / (median / 1000.0), median / simulated * 60.0);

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
    std::printf("race_lap: heap allocations: %.3f per step (10,000 steps), %.3f per frame (%lld frames of a lap)\n",
                static_cast<double>(stepAllocations) / 10000.0,
                static_cast<double>(lapAllocations) / static_cast<double>(result.Frames),
                static_cast<long long>(result.Frames));
    std::fflush(stdout);
}

void BM_RaceLap(benchmark::State& state) {
    LoadedRace& race = Race();
    for (auto _ : state) {
        const kiln::RaceRunner::Result result = race.Runner->Run(300.0f);
        benchmark::DoNotOptimize(result.FinishTime);
        state.counters["steps"] = static_cast<double>(result.Steps);
    }
}

}  // namespace

BENCHMARK(BM_RaceLap)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The track load reports its hierarchy builds; only errors matter here.
    engine::Log::SetFilter(engine::LogType::Error);
    PrintFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

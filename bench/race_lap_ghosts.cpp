// A whole headless race with four ghost cars: the lap of bench/LapScene.h,
// loaded with four ghost cars of the player's car. A first, untimed lap
// records the player's ghost; all four ghost cars then replay that recorded
// lap (frame replay, through the ghost recorder), starting half a second
// apart, while the player drives it again. Prints the same figures as bench/race_lap.cpp (the bar: a 60 s lap
// under 60 ms on one core), with how far each ghost got, then runs
// BM_RaceLapFourGhosts (one lap per iteration).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/LapScene.h"
#include "engine/log/Log.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostRecorder.h"

// The counting operator new of the test programs, so that the figure means the same here.
#include "tests/support/AllocationCounter.cpp"

#include <benchmark/benchmark.h>

namespace {

constexpr int kGhostCars = 4;

struct GhostRace {
    bench::LoadedRace Loaded{kGhostCars};
    kiln::Ghost Lap;

    GhostRace() {
        kiln::GhostRecorder* recorder = Loaded.Race->GhostRecorder.Get();
        const kiln::RaceRunner::Result first = Loaded.Runner->Run(300.0f);
        const kiln::Ghost* recorded = recorder != nullptr && recorder->RecordingTargetCount() > 0
                                          ? recorder->GetRecordingTarget(0)->LastRecording.get()
                                          : nullptr;
        if (!first.Finished || recorded == nullptr || recorded->Time != first.FinishTime ||
            recorder->ReplayTargetCount() != kGhostCars) {
            std::fprintf(stderr, "race_lap_ghosts: no recorded lap to replay on %d ghost cars\n", kGhostCars);
            std::exit(1);
        }
        // The recorder reuses its recordings lap after lap: the ghosts replay a copy.
        Lap = *recorded;
        // Half a second apart after the countdown, as four laps of different
        // drivers would spread, rather than four cars in one place.
        const float countdown = Loaded.Race->RaceConfig()->RaceStartDuration;
        for (int i = 0; i < kGhostCars; ++i) {
            recorder->SetReplayGhost(i, &Lap, nullptr, std::string(), 0,
                                     kiln::GhostRecorder::ReplayOptions(countdown + 0.5f * static_cast<float>(i)));
        }
    }
};

GhostRace& Race() {
    static GhostRace race;
    return race;
}

void BM_RaceLapFourGhosts(benchmark::State& state) {
    GhostRace& race = Race();
    for (auto _ : state) {
        const kiln::RaceRunner::Result result = race.Loaded.Runner->Run(300.0f);
        benchmark::DoNotOptimize(result.FinishTime);
        state.counters["steps"] = static_cast<double>(result.Steps);
    }
}

}  // namespace

BENCHMARK(BM_RaceLapFourGhosts)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The track load reports its hierarchy builds; only errors matter here.
    engine::Log::SetFilter(engine::LogType::Error);
    GhostRace& race = Race();
    bench::PrintLapFigures(race.Loaded, "race_lap_ghosts", 60.0);
    kiln::GhostRecorder& recorder = *race.Loaded.Race->GhostRecorder.Get();
    std::printf("race_lap_ghosts: ghost of %d frames (%d ms); frames each ghost car reached:", race.Lap.Length(),
                race.Lap.Time);
    for (int i = 0; i < kGhostCars; ++i) {
        std::printf(" %d", recorder.GetReplayTarget(i)->FrameIndex);
    }
    std::printf("\n");
    std::fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

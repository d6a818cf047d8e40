// A whole headless race of one car: the lap of bench/LapScene.h with no ghost
// cars. Before the Google Benchmark run (BM_RaceLap: one lap per iteration)
// it prints, over five laps, the wall time of a lap and the time a 60 s lap
// takes at that rate (the bar: under 40 ms on one core), with the lap's state
// hash (the same on every lap and before and after a change that keeps the
// bits); then the heap allocations per fixed step and per frame.

#include "bench/LapScene.h"
#include "engine/log/Log.h"

// The counting operator new of the test programs, so that the figure means the same here.
#include "tests/support/AllocationCounter.cpp"

#include <benchmark/benchmark.h>

namespace {

bench::LoadedRace& Race() {
    static bench::LoadedRace race;
    return race;
}

void BM_RaceLap(benchmark::State& state) {
    bench::LoadedRace& race = Race();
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
    bench::PrintLapFigures(Race(), "race_lap", 40.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Writing and reading a 90 s ghost (10,800 frames at 120 steps per second);
// the byte rates are the figures to watch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/math/Quaternion.h"
#include "engine/random/Random.h"
#include "race/ghosts/Ghost.h"

namespace {

// The seed is a constant, so the write and read benchmarks work on the same frames and their byte
// rates can be compared.
kiln::Ghost MakeLap() {
    constexpr int kFrames = 90 * 120;
    engine::Random random(90);
    kiln::Ghost ghost(kFrames);
    // The 90000 is the 90 s lap in milliseconds and the 120 its step rate; both have to agree with
    // kFrames, 90 * 120 = 10,800.
    ghost.SetMetadata("0123456789ABCDEF", "Bench Driver", "usa_easy_01", "usa_easy_01_scene", 90000, 120, true);
    for (int i = 0; i < kFrames; ++i) {
        kiln::GhostFrame& f = ghost.Frames.emplace_back();
        f.Position = {random.Range(-1000, 1000), random.Range(0, 50), random.Range(-1000, 1000)};
        f.Rotation = engine::Quaternion::Euler(random.Range(-10, 10), random.Range(0, 360), random.Range(-5, 5));
        f.Speed = random.Range(0, 90);
        f.Deceleration = random.Range(0, 60);
        f.Throttle = kiln::Ghost::ToSByte(random.Range(-1, 1));
        f.SteeringAngle = kiln::Ghost::ToSByte(random.Range(-1, 1));
        f.SetGrounded(true);
    }
    return ghost;
}

// The writer is made anew in each iteration, so growing its buffer from nothing is part of the
// time. The ghost is const, so the size kept from the last pass holds for the others.
void BM_WriteGhost(benchmark::State& state) {
    const kiln::Ghost ghost = MakeLap();
    std::size_t bytes = 0;
    for (auto _ : state) {
        engine::BinaryWriter writer;
        ghost.Serialize(writer);
        bytes = writer.Bytes().size();
        benchmark::DoNotOptimize(writer.Bytes().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteGhost)->Unit(benchmark::kMicrosecond);

// The bytes are made once, outside the timed loop. Each iteration needs a fresh reader to start
// again at the first byte, and making and destroying the ghost counts towards the time.
void BM_ReadGhost(benchmark::State& state) {
    engine::BinaryWriter writer;
    MakeLap().Serialize(writer);
    const std::vector<std::uint8_t> bytes = writer.TakeBytes();
    for (auto _ : state) {
        engine::BinaryReader reader(bytes);
        kiln::Ghost ghost;
        ghost.Deserialize(reader);
        benchmark::DoNotOptimize(ghost.Frames.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadGhost)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

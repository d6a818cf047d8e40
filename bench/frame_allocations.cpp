// Heap allocations per whole engine frame, over 1,000 frames, of the two
// scenes of bench/FrameScenes.h: an idle menu (the screen manager with one
// screen in focus) and the reference car on the reference road with its
// physics stepped once per fixed step (four steps a frame). Counted with the
// test programs' allocation counter, so the figures mean the same as the
// tests'. BM_IdleMenuFrame and BM_ReferenceCarRoadFrame time one frame of each.

#include "bench/FrameScenes.h"
#include "engine/loop/Engine.h"
#include "tests/support/AllocationCounter.h"

// The counting operator new of the test programs, so that the figure means the same here.
#include "tests/support/AllocationCounter.cpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr int Frames = 1000;

std::filesystem::path ContentRoot() { return KILN_CONTENT_DIR; }

template <typename Scene>
void Count(const char* name, Scene& scene) {
    for (int frame = 0; frame < 10; ++frame) {
        scene.Frame();
    }
    std::size_t allocations = 0;
    for (int frame = 0; frame < Frames; ++frame) {
        kiln::test::AllocationCounter counter;
        scene.Frame();
        allocations += counter.Count();
    }
    std::printf("%s, %d frames: %.3f heap allocations per frame\n", name, Frames,
                static_cast<double>(allocations) / Frames);
}

void BM_IdleMenuFrame(benchmark::State& state) {
    engine::Engine engine;
    kiln::reference::IdleMenuScene scene;
    for (auto _ : state) {
        scene.Frame();
    }
}

void BM_ReferenceCarRoadFrame(benchmark::State& state) {
    engine::Engine engine;
    kiln::reference::ReferenceCarRoadScene scene(ContentRoot());
    for (auto _ : state) {
        scene.Frame();
    }
}

BENCHMARK(BM_IdleMenuFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceCarRoadFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    {
        engine::Engine engine;
        kiln::reference::IdleMenuScene scene;
        Count("idle menu (screen manager, one screen in focus)", scene);
    }
    {
        engine::Engine engine;
        kiln::reference::ReferenceCarRoadScene scene(ContentRoot());
        Count("reference car on the reference road, physics each fixed step", scene);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

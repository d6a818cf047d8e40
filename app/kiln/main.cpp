#include <CLI/CLI.hpp>

#include <cstdio>

#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"

namespace {

// Until the game is built, the headless run is a few frames of an empty scene
// at the game's target rate, each with exact time steps.
constexpr int kFrames = 10;
constexpr float kFrameTime = 1.0f / 30.0f;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kiln: the game, headless, against the embedded local back end"};
    CLI11_PARSE(app, argc, argv);
    std::printf("kiln: started\n");

    engine::Engine engine;
    engine::Time::SetFixedDeltaTime(1.0f / 120.0f);
    for (int i = 0; i < kFrames; ++i) {
        engine.RunFrame(kFrameTime, static_cast<double>(kFrameTime));
    }
    engine.SendApplicationQuit();
    std::printf("kiln: ran %d frames (%.3f s of game time)\n", engine::Time::frameCount(),
                static_cast<double>(engine::Time::time()));

    std::printf("kiln: done\n");
    return 0;
}

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "core/app/Bootstrapper.h"
#include "core/app/KilnApplication.h"
#include "engine/device/Device.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace {

// Until the screens are built, the headless run boots the application object
// and runs a few frames at the game's target rate, each with exact time steps.
constexpr float kFrameTime = 1.0f / 30.0f;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kiln: the game, headless, against the embedded local back end"};
    int frames = 10;
    std::string deviceId = "kiln-headless";
    app.add_option("--frames", frames, "Frames to run")->check(CLI::Range(1, 1000000));
    app.add_option("--device-id", deviceId, "The device id the game reads");
    CLI11_PARSE(app, argc, argv);
    std::printf("kiln: started\n");

    engine::Device::SetDeviceUniqueIdentifier(deviceId);
    engine::Engine engine;
    engine::Time::SetFixedDeltaTime(1.0f / 120.0f);

    engine::GameObject* bootstrap = engine::GameObject::Create("Bootstrapper");
    auto* bootstrapper = bootstrap->AddComponent<kiln::Bootstrapper>();

    for (int i = 0; i < frames; ++i) {
        engine.RunFrame(kFrameTime, static_cast<double>(kFrameTime));
    }
    const kiln::KilnApplication* application = bootstrapper->Application();
    const bool initialized = application != nullptr && application->IsInitialized();
    engine.SendApplicationQuit();
    std::printf("kiln: ran %d frames (%.3f s of game time); application %s\n", engine::Time::frameCount(),
                static_cast<double>(engine::Time::time()), initialized ? "started" : "did not start");

    std::printf("kiln: done\n");
    return initialized ? 0 : 1;
}

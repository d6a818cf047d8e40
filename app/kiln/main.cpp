#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "core/app/Bootstrapper.h"
#include "core/app/KilnApplication.h"
#include "engine/assets/AssetSystem.h"
#include "engine/device/Device.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewComponent.h"

namespace {

// Until the screens are built, the headless run boots the application object
// and runs a few frames at the game's target rate, each with exact time steps.
constexpr float kFrameTime = 1.0f / 30.0f;

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kiln: the game, headless, against the embedded local back end"};
    int frames = 10;
    std::string deviceId = "kiln-headless";
    std::string content = "content";
    app.add_option("--frames", frames, "Frames to run")->check(CLI::Range(1, 1000000));
    app.add_option("--device-id", deviceId, "The device id the game reads");
    app.add_option("--content", content, "The content folder: templates, scenes and data by address")
        ->check(CLI::ExistingDirectory);
    CLI11_PARSE(app, argc, argv);
    std::printf("kiln: started\n");

    engine::Device::SetDeviceUniqueIdentifier(deviceId);
    engine::Engine engine;
    engine::Time::SetFixedDeltaTime(1.0f / 120.0f);

    engine::AssetSystem assets(content);
    // The component types the templates name.
    kiln::RegisterApplicationComponents();
    kiln::RegisterUIViewComponents();
    kiln::RegisterPlayablesComponents();

    // The first scene: the bootstrapper, set up before it wakes.
    engine::GameObject* bootstrap = engine::GameObject::Create("Bootstrapper");
    bootstrap->SetActive(false);
    auto* bootstrapper = bootstrap->AddComponent<kiln::Bootstrapper>();
    bootstrapper->_enableViewComponents = kiln::EnableViewComponents;
    bootstrap->SetActive(true);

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

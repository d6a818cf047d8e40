// Boot to the main menu on the embedded back end: a second launch on a
// device whose account exists and has finished the tutorial. Each iteration
// opens the service's database (SQLite, as kiln embeds it), makes the engine
// and the application object through the first scene's bootstrapper, and
// runs the real start-up screens (first-scene loading, login, heartbeat,
// server time, title, player and catalogue data, player set-up, tier choice,
// main-menu loading) until the main menu is reached. Frames are 1/30 s of
// game time run back to back. The first launch (tiering test and tutorial
// race) is made once before timing and is not counted.
//
// The bar is a boot under 300 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "backend/client/PlayFabInProcessTransport.h"
#include "engine/device/Device.h"
#include "engine/log/Log.h"
#include "frontend/CountingEndpoint.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "service/BackendService.h"

namespace {

bool Launch(const std::filesystem::path& folder, bool toTheEnd) {
    backend::BackendServiceSettings serviceSettings;
    serviceSettings.DatabasePath = (folder / "kiln-backend.sqlite3").string();
    serviceSettings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
    backend::BackendService service(serviceSettings);
    kiln::CountingEndpoint endpoint(service);
    bool reached = false;
    {
        kiln::HeadlessGame::Settings settings;
        settings.ContentFolder = KILN_CONTENT_DIR;
        settings.DataFolder = folder;
        settings.DeviceId = "bench-device";
        settings.Transport = [&endpoint](engine::MainThreadDispatcher& dispatcher) {
            return std::make_unique<backend::PlayFabInProcessTransport>(dispatcher, endpoint);
        };
        settings.BackEndBusy = [&endpoint] { return endpoint.InFlight() > 0; };
        kiln::HeadlessGame game(settings);
        kiln::StartupFlow::Options options;
        options.FramePause = std::chrono::microseconds(0);
        options.BackgroundWorkPending = [&game] { return game.BackgroundWorkPending(); };
        kiln::StartupFlow flow(game.Context(), options);
        reached = toTheEnd ? flow.Run() : flow.RunUntil("MainMenu");
        if (!reached) throw std::runtime_error(flow.FailureReason());
    }
    engine::Device::Reset();
    engine::Log::SetFilter(engine::LogType::Info);
    return reached;
}

void BM_BootToMainMenu(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kiln-bench-boot-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    try {
        Launch(folder, true);  // the first launch: tiering test and tutorial race
        for (auto _ : state) {
            benchmark::DoNotOptimize(Launch(folder, false));
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BootToMainMenu)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The scripted menu walk of the game's second launch through the daily race
// landing the game places behind the menu's exit, with the running race's preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backend/client/PlayFabInProcessTransport.h"
#include "engine/log/Log.h"
#include "engine/storage/Files.h"
#include "frontend/CountingEndpoint.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "screens/MenuScreens.h"
#include "service/BackendService.h"
#include "tests/engine/StorageTestSupport.h"

namespace kiln::test {
namespace {

struct Walk {
    bool Passed = false;
    std::string Failure;
    std::vector<std::string> Lines;
};

Walk Launch(const std::filesystem::path& folder, const std::string& script) {
    Walk walk;
    backend::BackendServiceSettings serviceSettings;
    serviceSettings.DatabasePath = (folder / "kiln-backend.sqlite3").string();
    serviceSettings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
    backend::BackendService service(serviceSettings);
    CountingEndpoint endpoint(service);
    {
        HeadlessGame::Settings settings;
        settings.ContentFolder = KILN_CONTENT_DIR;
        settings.DataFolder = folder;
        settings.DeviceId = "walk-device";
        settings.Transport = [&endpoint](engine::MainThreadDispatcher& dispatcher)
            -> std::unique_ptr<backend::IPlayFabTransport> {
            return std::make_unique<backend::PlayFabInProcessTransport>(dispatcher, endpoint);
        };
        settings.BackEndBusy = [&endpoint] { return endpoint.InFlight() > 0; };
        HeadlessGame game(settings);
        RegisterDeliveredMenuScreenTypes();
        game.Context().MenuScreens = MakeMenuScreenFactory();
        StartupFlow::Options options;
        options.FramePause = std::chrono::microseconds(0);
        options.BackgroundWorkPending = [&game] { return game.BackgroundWorkPending(); };
        options.MaximumRetries = 2;
        options.Report = [&walk](const std::string& line) { walk.Lines.push_back(line); };
        options.Script = StartupFlow::ParseScript(script);
        StartupFlow flow(game.Context(), options);
        walk.Passed = flow.Run();
        walk.Failure = flow.FailureReason();
    }
    engine::Log::SetFilter(engine::LogType::Info);  // the bootstrap let only errors through
    return walk;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(EventsMenuWalkTest, TheWalkOpensTheRealEventScreensAndComesBack) {
    engine::TemporaryFolder folder;
    const Walk first = Launch(folder.Path(), "InitialAuthentication NewGame\nMainMenu Quit\n");
    ASSERT_TRUE(first.Passed) << first.Failure;

    const std::string script =
        engine::ReadFileText(std::filesystem::path(KILN_CONTENT_DIR).parent_path() / "scripts" / "menu-walk.txt");
    const Walk second = Launch(folder.Path(), script);
    ASSERT_TRUE(second.Passed) << second.Failure << "\n" << ::testing::PrintToString(second.Lines);
    // A placeholder offers no event button: the landing is the real one.
    // The challenges stay locked for this new player, and the league table is a root screen left by
    // the device's back key, which the walk does not press: the walk goes to the daily race only.
    for (const char* press : {"press GameModeSelect DailyRaceButton", "press DailyRace DailyRaceButton",
                              "press DailyRaceTrackInfo Back", "press DailyRace Home"}) {
        EXPECT_TRUE(Has(second.Lines, press)) << press;
    }
}

}  // namespace
}  // namespace kiln::test

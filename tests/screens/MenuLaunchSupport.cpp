/*
 * Plays the whole game in one process against an embedded service and returns what it reported.
 * LaunchMenu opens the service on the folder's database, puts a counting endpoint in front of it,
 * gives the game transports that call these directly, and runs the script through a StartupFlow.
 * Both the game's data and the service's records live in the folder, so a later launch on the same
 * folder carries on from the earlier one. The remaining functions supply a script or search the
 * reported lines.
 */
#include "tests/screens/MenuLaunchSupport.h"

#include <memory>

#include "backend/client/GhostWebTransport.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "engine/log/Log.h"
#include "engine/storage/Files.h"
#include "frontend/CountingEndpoint.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "screens/MenuScreens.h"
#include "service/BackendService.h"

namespace kiln::test {

MenuLaunch LaunchMenu(const std::filesystem::path& folder, const std::string& script,
                      const MenuLaunchSettings& launchSettings) {
    MenuLaunch launch;
    backend::BackendServiceSettings serviceSettings;
    serviceSettings.DatabasePath = (folder / "kiln-backend.sqlite3").string();
    serviceSettings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
    serviceSettings.Clock = launchSettings.ServerClock;
    backend::BackendService service(serviceSettings);
    // What Between returns is kept by reference, so it must stay alive until this function ends.
    backend::IPlayFabEndpoint& reached = launchSettings.Between ? launchSettings.Between(service) : service;
    // Counts in front of Between, so a call that a recorder or lossy link is holding is still in
    // flight for BackEndBusy. The service and this endpoint are declared outside the block below
    // because the game's transports refer to them: the game must be destroyed first.
    CountingEndpoint endpoint(reached);
    {
        HeadlessGame::Settings settings;
        settings.ContentFolder = KILN_CONTENT_DIR;
        settings.DataFolder = folder;
        settings.DeviceId = launchSettings.DeviceId;
        settings.Transport = [&endpoint](engine::MainThreadDispatcher& dispatcher)
            -> std::unique_ptr<backend::IPlayFabTransport> {
            return std::make_unique<backend::PlayFabInProcessTransport>(dispatcher, endpoint);
        };
        settings.BackEndBusy = [&endpoint] { return endpoint.InFlight() > 0; };
        if (launchSettings.GhostService) {
            static constexpr const char* GhostBase = "http://127.0.0.1/";
            settings.GhostServiceAddress = GhostBase;
            // Ghost requests go straight to the service. They pass neither Between nor the
            // counting endpoint, so a recorder doesn't see them and BackEndBusy doesn't count
            // them.
            settings.GhostWeb = [&service](engine::MainThreadDispatcher& dispatcher)
                -> std::unique_ptr<backend::IGhostWebTransport> {
                return std::make_unique<backend::GhostInProcessTransport>(
                    dispatcher, GhostBase,
                    [&service](const backend::GhostEndpointRequest& request) -> std::optional<backend::GhostEndpointReply> {
                        backend::GhostServiceReply reply = service.ProcessGhost(
                            backend::GhostRequest{request.Method, request.Path, request.Headers, request.Body});
                        // No reply at all is passed on as none, apart from a reply with an error
                        // status, which keeps its status and body.
                        if (!reply.Reply) return std::nullopt;
                        return backend::GhostEndpointReply{reply.Reply->Status, std::move(reply.Reply->Body)};
                    });
            };
        }
        HeadlessGame game(settings);
        RegisterDeliveredMenuScreenTypes();
        game.Context().MenuScreens = MakeMenuScreenFactory();
        StartupFlow::Options options;
        options.FramePause = std::chrono::microseconds(0);
        options.BackgroundWorkPending = [&game] { return game.BackgroundWorkPending(); };
        options.MaximumRetries = 2;
        // The report callback is made before the flow it refers to. Lines reported while the flow
        // is being constructed are kept in Lines but not passed to OnLine, as there is no flow to
        // give it yet.
        StartupFlow* running = nullptr;
        options.Report = [&](const std::string& line) {
            launch.Lines.push_back(line);
            if (launchSettings.OnLine && running != nullptr) launchSettings.OnLine(line, game, *running);
        };
        options.Script = StartupFlow::ParseScript(script);
        StartupFlow flow(game.Context(), options);
        running = &flow;
        launch.Passed = flow.Run();
        launch.Failure = flow.FailureReason();
    }
    engine::Log::SetFilter(engine::LogType::Info);  // the bootstrap let only errors through
    return launch;
}

std::string MenuWalkScript() {
    // The scripts folder stands beside the content folder, not inside it.
    return engine::ReadFileText(std::filesystem::path(KILN_CONTENT_DIR).parent_path() / "scripts" / "menu-walk.txt");
}

std::string LaunchedPlayerId(const MenuLaunch& launch) {
    const std::size_t at = FindLine(launch.Lines, "MainMenu: player ");
    if (at == std::string::npos) return {};
    const std::string& line = launch.Lines[at];
    // 17 is the length of "MainMenu: player ". The id runs to the next space, or to the end of the
    // line if there is none.
    const std::string rest = line.substr(line.find("MainMenu: player ") + 17);
    return rest.substr(0, rest.find(' '));
}

std::size_t FindLine(const std::vector<std::string>& lines, const std::string& text, std::size_t from) {
    // A `from` at or past the end, npos included, finds nothing. A search that starts from an
    // earlier failed one therefore fails too.
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return i;
    }
    return std::string::npos;
}

}  // namespace kiln::test

#pragma once

// One launch of the headless game on an embedded back end, as `kiln` runs it
// with a script, for the tests that play the menu.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/time/DateTime.h"
#include "service/BackendService.h"
#include "service/ServiceStore.h"

namespace backend {
class IPlayFabEndpoint;
}
namespace kiln {
class HeadlessGame;
class StartupFlow;
}  // namespace kiln

namespace kiln::test {

struct MenuLaunch {
    bool Passed = false;
    std::string Failure;
    std::vector<std::string> Lines;
};

struct MenuLaunchSettings {
    std::string DeviceId = "walk-device";
    // Stands between the game and the service (a recorder, a lossy link);
    // given the service, it returns the endpoint the game calls.
    std::function<backend::IPlayFabEndpoint&(backend::IPlayFabEndpoint& service)> Between;
    // The service's clock (and so the game's server time); none: the wall clock.
    std::function<engine::DateTime()> ServerClock;
    // Told every line the run reports, with the game as it stands then (to
    // send what the device would through its engine: a lost focus, a pause).
    std::function<void(const std::string& line, HeadlessGame& game, StartupFlow& flow)> OnLine;
    // The service's ghost routes in process, as `kiln` reaches them: laps are
    // uploaded and verified. Without them uploads end unanswered.
    bool GhostService = false;
};

// The game started on `folder` (its data and the service's database) and
// played with `script` until it ends.
MenuLaunch LaunchMenu(const std::filesystem::path& folder, const std::string& script,
                      const MenuLaunchSettings& settings = {});

// The first launch of a new player: a new game, then quit at the main menu.
inline constexpr const char* NewPlayerScript = "InitialAuthentication NewGame\nMainMenu Quit\n";

// scripts/menu-walk.txt, the walk of the main job's second launch.
std::string MenuWalkScript();

// The player a launch signed in (its main menu's line), empty when none.
std::string LaunchedPlayerId(const MenuLaunch& launch);

// The service's own records on `folder`, read between launches: `read` gets
// a transaction on the database the launches used.
template <typename TRead>
auto ReadService(const std::filesystem::path& folder, TRead read,
                 const std::function<engine::DateTime()>& clock = {}) {
    backend::BackendServiceSettings service;
    service.DatabasePath = (folder / "kiln-backend.sqlite3").string();
    service.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
    service.Clock = clock;
    backend::BackendService backend(service);
    auto tx = backend.Store().Begin();
    return read(tx);
}

// The index of the first line containing `text` at or after `from`; npos for none.
std::size_t FindLine(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0);

}  // namespace kiln::test

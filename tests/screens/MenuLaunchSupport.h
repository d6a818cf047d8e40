#pragma once

// One launch of the headless game on an embedded back end, as `kiln` runs it
// with a script, for the tests that play the menu.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/time/DateTime.h"

namespace backend {
class IPlayFabEndpoint;
}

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

// The index of the first line containing `text` at or after `from`; npos for none.
std::size_t FindLine(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0);

}  // namespace kiln::test

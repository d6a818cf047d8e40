#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kiln {

struct StartupContext;

// What `kiln state` prints of the signed-in player, one "key value" line each,
// read through the game's own login and player data: level, points,
// balances, bought cars and items, the equipped cars and their looks, each
// track's best time and medal, the claimed challenge rewards, and whether the
// best lap's ghost file is on the device and reads.
std::vector<std::string> PlayerStateLines(StartupContext& context);

}  // namespace kiln

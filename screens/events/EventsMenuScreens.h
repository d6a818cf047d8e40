#pragma once

#include <memory>

#include "frontend/menu/MenuSession.h"

namespace kiln {

// The challenges, the daily race landing with the screens behind it and the
// experience leaderboard, behind the menu's exits of those names.
std::unique_ptr<IMenuScreens> MakeEventsMenuScreens(const MenuScreenContext& context);

}  // namespace kiln

#pragma once

#include <memory>

#include "frontend/menu/MenuSession.h"

namespace kiln {

// The menu's claim of what a race left owed: "ClaimRewards" (a finished run
// the back end has not taken yet, or a completed challenge still to claim,
// sent by the post-race claim with a retry dialog on failure) and
// "ResolveGhosts" (the tracks whose ghost file is missing on this device,
// whose times the player rolls back).
std::unique_ptr<IMenuScreens> MakePostRaceMenuScreens(const MenuScreenContext& context);

}  // namespace kiln

#pragma once

#include <memory>

#include "frontend/menu/MenuSession.h"

namespace kiln {

// The race behind the menu's "RaceRoot" exit: once the load screen has
// loaded a campaign or daily race, its root screen shows the mode's pre-race
// screen, whose start opens the race screen over the race HUD (the scripted
// driver drives, the HUD's pause opens the pause screen), then the post-race
// screens submit and show the result (results, session summary, the mode's
// race again); racing again runs the same race once more, ending the session
// unloads the race and gives the menu its focus back.
std::unique_ptr<IMenuScreens> MakeRaceMenuScreens(const MenuScreenContext& context);

// Registers the types the race's screens load by name. Safe to call again.
void RegisterRaceMenuScreenTypes();

}  // namespace kiln

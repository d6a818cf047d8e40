#pragma once

namespace kiln {

// Registers the race cameras, HUD widgets and race screen views by type
// name, so that scene and view files can hold them. Safe to call again.
void RegisterRaceHudComponents();

}  // namespace kiln

#pragma once

namespace kiln {

// Registers the race's components and data assets by type name, so that the
// "RaceComponents" template and the race settings assets can name them. Safe
// to call more than once.
void RegisterRaceComponents();

}  // namespace kiln

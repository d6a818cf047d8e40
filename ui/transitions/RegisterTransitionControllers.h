#pragma once

namespace kiln {

// Registers the six transition kinds with the type registry, so that
// templates can be authored as data asset files. Safe to call again.
void RegisterTransitionControllers();

}  // namespace kiln

#pragma once

namespace kiln {

// Registers the race-selection screens' view components by type name, so
// that view templates can create them. Safe to call more than once.
void RegisterMenuScreenTypes();

}  // namespace kiln

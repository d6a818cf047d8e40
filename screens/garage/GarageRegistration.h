#pragma once

namespace kiln {

// Registers the garage and store views, widgets and screens by type name, so
// that view templates and controller assets can hold them. Safe to call again.
void RegisterGarageTypes();

}  // namespace kiln

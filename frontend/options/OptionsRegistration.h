#pragma once

namespace kiln {

// Registers the options area's views, widgets and controllers so that view
// templates and *.asset.json files can name them. Safe to call again.
void RegisterOptionsTypes();

}  // namespace kiln

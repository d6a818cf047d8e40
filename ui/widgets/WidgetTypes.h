#pragma once

namespace kiln {

// Registers the widget components by type name, so view files can hold them
// and set their editor fields. Once; later calls do nothing.
void RegisterWidgetTypes();

}  // namespace kiln

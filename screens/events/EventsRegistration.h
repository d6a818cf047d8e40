#pragma once

namespace kiln {

// Makes the event, rating and league widgets and screens loadable from
// templates and asset files. Safe to call more than once.
void RegisterEventsTypes();

}  // namespace kiln

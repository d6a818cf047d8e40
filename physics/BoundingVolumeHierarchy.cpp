#include "physics/BoundingVolumeHierarchy.h"

#include "engine/log/Log.h"

namespace kiln {

// Straight to the engine's error log, not through the game's logging path.
void LogIntersectingItemsFull() { engine::Log::Error("Intersecting items full - will be missing collision items!"); }

}  // namespace kiln

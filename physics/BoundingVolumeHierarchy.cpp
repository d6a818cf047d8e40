#include "physics/BoundingVolumeHierarchy.h"

#include "physics/PhysicsLog.h"

namespace kiln {

void LogIntersectingItemsFull() { PhysicsLog::LogError("Intersecting items full - will be missing collision items!"); }

}  // namespace kiln

#pragma once

// The reference workload in Bullet, a general physics engine, through its
// documented API only: the road as a triangle-mesh shape, the walls as convex
// hull shapes, the car as its raycast vehicle and the ghosts as kinematic
// bodies. Built only when Bullet is found.

#include "bench/peer/ReferenceFigures.h"

namespace kiln::reference {

// The steps only when steps is set; the rays only when the sets are not empty.
ReferenceFigures MeasureBullet(const ReferenceRoad& road, const RaySets& rays, bool steps);

}  // namespace kiln::reference

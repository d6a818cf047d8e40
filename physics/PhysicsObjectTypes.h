#pragma once

namespace kiln {

// The kinds of contact a car is told about. The step driver exposes this as
// PhysicsSimulation::PhysicsObjectTypes.
enum class PhysicsObjectTypes { Ground = 0, Wall = 1, BumpStop = 2, Count = 3 };

}  // namespace kiln

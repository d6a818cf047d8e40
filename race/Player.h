#pragma once

#include <cstdint>
#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"
#include "vehicles/Vehicle.h"

namespace kiln {

class RaceBehaviour;
class Vehicle;
class VehicleController;

// One racing player inside a loaded race.
class Player {
public:
    explicit Player(kiln::Vehicle* vehicle) : Vehicle(vehicle) {}

    std::string Id;
    std::string Name;
    std::int32_t PlayerIndex = 0;
    bool Finished = false;
    // Milliseconds; -1 while not finished.
    std::int32_t FinishTime = -1;
    engine::Ref<kiln::Vehicle> Vehicle;

    // Each is none once the car is gone.
    engine::Transform* Transform() const;
    RaceBehaviour* Behaviour() const;
    VehicleController* Controller() const;
};

}  // namespace kiln

/*
 * Reaches through the Vehicle reference afresh on each call; Behaviour is also none when the car's
 * behaviour is not a RaceBehaviour.
 */
#include "race/Player.h"

#include "race/RaceBehaviour.h"
#include "vehicles/Vehicle.h"

namespace kiln {

engine::Transform* Player::Transform() const { return Vehicle ? &Vehicle->transform() : nullptr; }

RaceBehaviour* Player::Behaviour() const {
    return Vehicle ? dynamic_cast<RaceBehaviour*>(Vehicle->Behaviour()) : nullptr;
}

VehicleController* Player::Controller() const { return Vehicle ? &Vehicle->Controller() : nullptr; }

}  // namespace kiln

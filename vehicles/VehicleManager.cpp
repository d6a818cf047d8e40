/*
 * Keeps the race's car list and passes each race event or fixed step to the cars in list order.
 * Calls meant for running cars go through ForEachActive, while reset and tier changes walk the
 * list directly so that inactive cars get them too. The calls run inside a loop over the list, so
 * they must not add or remove cars.
 */
#include "vehicles/VehicleManager.h"

#include <algorithm>
#include <stdexcept>

namespace kiln {

void VehicleManager::AddVehicle(Vehicle* vehicle) {
    if (vehicle == nullptr) throw std::invalid_argument("VehicleManager::AddVehicle: vehicle is null");
    mVehicles.emplace_back(vehicle);
}

// An unlisted car changes nothing. Erasing keeps the order of the rest, and a car listed twice
// needs two calls.
void VehicleManager::RemoveVehicle(Vehicle* vehicle) {
    const auto found = std::find(mVehicles.begin(), mVehicles.end(), vehicle);
    if (found != mVehicles.end()) mVehicles.erase(found);
}

// Defined here because its callers are all in this source file.
template <typename Call>
void VehicleManager::ForEachActive(Call call) {
    for (const engine::Ref<Vehicle>& vehicle : mVehicles) {
        if (vehicle && vehicle->isActiveAndEnabled()) call(*vehicle);
    }
}

void VehicleManager::OnRaceReset() {
    for (const engine::Ref<Vehicle>& vehicle : mVehicles) {
        if (vehicle) vehicle->OnRaceReset();
    }
}

void VehicleManager::ApplyPerformanceTier(const PerformanceTier& tier) {
    for (const engine::Ref<Vehicle>& vehicle : mVehicles) {
        if (vehicle) vehicle->ApplyPerformanceTier(tier);
    }
}

void VehicleManager::OnRacePaused() {
    ForEachActive([](Vehicle& vehicle) { vehicle.OnRacePaused(); });
}

void VehicleManager::OnRaceResumed() {
    ForEachActive([](Vehicle& vehicle) { vehicle.OnRaceResumed(); });
}

void VehicleManager::OnRaceFinished() {
    ForEachActive([](Vehicle& vehicle) { vehicle.OnRaceFinished(); });
}

void VehicleManager::PreTransformUpdateFixedUpdate() {
    ForEachActive([](Vehicle& vehicle) { vehicle.PreTransformUpdateFixedUpdate(); });
}

void VehicleManager::PostTransformUpdateFixedUpdate() {
    ForEachActive([](Vehicle& vehicle) { vehicle.PostTransformUpdateFixedUpdate(); });
}

}  // namespace kiln

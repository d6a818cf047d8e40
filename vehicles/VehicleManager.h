#pragma once

#include <vector>

#include "vehicles/Vehicle.h"

namespace kiln {

// The race's cars in insertion order. Reset and the performance tier reach
// every listed car; the step halves, pause, resume and finish only the active,
// enabled ones. A car added twice is listed (and stepped) twice; a car
// destroyed while listed is skipped.
class VehicleManager {
public:
    // A live view of the list.
    const std::vector<engine::Ref<Vehicle>>& Vehicles() const { return mVehicles; }

    void AddVehicle(Vehicle* vehicle);
    // The first occurrence.
    void RemoveVehicle(Vehicle* vehicle);

    void OnRaceReset();
    void ApplyPerformanceTier(const PerformanceTier& tier);
    void OnRacePaused();
    void OnRaceResumed();
    void OnRaceFinished();
    void PreTransformUpdateFixedUpdate();
    void PostTransformUpdateFixedUpdate();

private:
    template <typename Call>
    void ForEachActive(Call call);

    std::vector<engine::Ref<Vehicle>> mVehicles;
};

}  // namespace kiln

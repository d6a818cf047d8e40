/*
 * Picks where the options screens get their settings and tiers: a pointer set on the struct wins,
 * and the application is asked only when that pointer is null.
 */
#include "frontend/options/OptionsServices.h"

#include "core/app/KilnApplication.h"
#include "data/ApplicationState.h"
#include "vehicles/PerformanceSettings.h"

namespace kiln {

ApplicationState* OptionsServices::Settings(const KilnApplication* application) const {
    // With both null this returns null, so callers must check.
    if (DeviceSettings != nullptr || application == nullptr) return DeviceSettings;
    return application->GetSerializable<ApplicationState>();
}

PerformanceSettings* OptionsServices::Tiers(const KilnApplication* application) const {
    if (Performance != nullptr || application == nullptr) return Performance;
    return application->GetObject<PerformanceSettings>();
}

}  // namespace kiln

#pragma once

namespace kiln {

class ApplicationState;
class KilnApplication;
class LocalisationData;
class PerformanceSettings;

// What the options screens read and write. The opener (or a test) sets the
// pointers; the device settings and tiers otherwise come from the
// application's data and registry.
struct OptionsServices {
    ApplicationState* DeviceSettings = nullptr;
    LocalisationData* Localisation = nullptr;
    PerformanceSettings* Performance = nullptr;

    ApplicationState* Settings(const KilnApplication* application) const;
    PerformanceSettings* Tiers(const KilnApplication* application) const;
};

}  // namespace kiln

#pragma once

#include "core/records/Serializable.h"
#include "data/Enumerations.h"
#include "engine/fields/FieldTable.h"
#include "vehicles/PerformanceTier.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiln {


// The settings of the device rather than of a player: performance tier,
// language, units, how the player last logged in and the three volumes.
// Saved under the device id + "-Preferences".
class ApplicationState : public Serializable {
    KILN_REFLECT(ApplicationState)

public:
    static constexpr float MinimumVolume = 0.0f;
    static constexpr float MaximumVolume = 100.0f;

    std::int32_t DefaultPerformanceTierIndex = -1;
    std::int32_t AutoPerformanceTierIndex = -1;
    std::int32_t AutoTierDatabaseVersion = -1;
    std::optional<PerformanceTier> CustomPerformanceTier;
    bool HasCustomTier = false;
    std::optional<std::string> Language;
    bool HasSetPreferredUnits = false;
    UnitSystem Units = UnitSystem::Metric;
    std::int32_t PreferredAuthenticator = -1;  // -1 none, 0 device id, 1 e-mail account
    float Volume = 100.0f;
    float SFXVolume = 100.0f;
    float MusicVolume = 100.0f;

    // Every field back to the values of a new record.
    void Clear();

    static std::string FileNameFor(const std::string& deviceId);

    // Loads the record. A file that does not read leaves a new record, and
    // values no screen could have set (a volume out of range, a tier index
    // below -1) are put back to their new-record values; both with a logged
    // warning. False when the file did not read.
    bool LoadOrReset(const std::string& fileName);

    // The performance-tier decision after login, given the title's tiering
    // table version and the tier the device table names for this model
    // (none: not listed). Returns the index of the tier to apply (-1 for the
    // custom tier) and whether the tiering test is wanted; changes the
    // record as the decision does and tells whether it must be saved.
    struct TierDecision {
        std::int32_t TierIndex = 0;
        bool UseCustomTier = false;
        bool RunTieringTest = false;
        bool Save = false;
    };
    TierDecision DecidePerformanceTier(std::int32_t tierDatabaseVersion, std::optional<std::int32_t> deviceTableTier,
                                       std::int32_t tierCount, const std::vector<PerformanceTier>& tiers);
};

}  // namespace kiln

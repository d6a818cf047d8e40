/*
 * Fills the device's settings record from its file, mends the values it read, and then settles
 * which performance tier the device runs at. LoadOrReset comes first, because
 * DecidePerformanceTier works from the tier indices and table version it leaves behind. A
 * DefaultPerformanceTierIndex of -1 means that a tier still has to be chosen. Neither method
 * writes the file; the decision's Save flag tells the caller to.
 */
#include "data/ApplicationState.h"

#include "core/log/Logger.h"

#include <cmath>

namespace kiln {

KILN_FIELD_TABLE(ApplicationState, Serializable, KILN_FIELD(DefaultPerformanceTierIndex),
                 KILN_FIELD(AutoPerformanceTierIndex), KILN_FIELD(AutoTierDatabaseVersion),
                 KILN_FIELD(CustomPerformanceTier), KILN_FIELD(HasCustomTier), KILN_FIELD(Language),
                 KILN_FIELD(HasSetPreferredUnits), KILN_FIELD(Units), KILN_FIELD(PreferredAuthenticator),
                 KILN_FIELD(Volume), KILN_FIELD(SFXVolume), KILN_FIELD(MusicVolume))

void ApplicationState::Clear() {
    // These values have to match the member initialisers in the class, because LoadOrReset relies
    // on Clear to turn a failed read into a new record.
    DefaultPerformanceTierIndex = -1;
    AutoPerformanceTierIndex = -1;
    AutoTierDatabaseVersion = -1;
    CustomPerformanceTier.reset();
    HasCustomTier = false;
    Language.reset();
    HasSetPreferredUnits = false;
    Units = UnitSystem::Metric;
    PreferredAuthenticator = -1;
    Volume = 100.0f;
    SFXVolume = 100.0f;
    MusicVolume = 100.0f;
}

std::string ApplicationState::FileNameFor(const std::string& deviceId) { return deviceId + "-Preferences"; }

namespace {

// A bad volume goes to 100 and not to the nearest limit, so 150 and -5 both become 100. NaN and
// infinity fail the finite test and are replaced as well.
bool MendVolume(float& volume, const char* name) {
    if (std::isfinite(volume) && volume >= ApplicationState::MinimumVolume &&
        volume <= ApplicationState::MaximumVolume) {
        return false;
    }
    Logger::LogWarning(std::string("The saved ") + name + " is out of range; using 100.");
    volume = 100.0f;
    return true;
}

}  // namespace

bool ApplicationState::LoadOrReset(const std::string& fileName) {
    if (!Deserialize(fileName)) {
        Logger::LogWarning("The device settings " + fileName + " could not be read; using the defaults.");
        Clear();
        return false;
    }
    MendVolume(Volume, "Volume");
    MendVolume(SFXVolume, "SFXVolume");
    MendVolume(MusicVolume, "MusicVolume");
    // One bad index resets both, because DecidePerformanceTier compares the two to tell whether
    // the tier in use is still the automatic one.
    if (DefaultPerformanceTierIndex < -1 || AutoPerformanceTierIndex < -1) {
        Logger::LogWarning("The saved performance tier is out of range; it is chosen again.");
        DefaultPerformanceTierIndex = -1;
        AutoPerformanceTierIndex = -1;
        AutoTierDatabaseVersion = -1;
        HasCustomTier = false;
    }
    if (PreferredAuthenticator < -1 || PreferredAuthenticator > 1) {
        Logger::LogWarning("The saved login choice is unknown; the first-launch login runs.");
        PreferredAuthenticator = -1;
    }
    if (HasCustomTier && !CustomPerformanceTier) {
        HasCustomTier = false;
    }
    return true;
}

ApplicationState::TierDecision ApplicationState::DecidePerformanceTier(std::int32_t tierDatabaseVersion,
                                                                       std::optional<std::int32_t> deviceTableTier,
                                                                       std::int32_t tierCount,
                                                                       const std::vector<PerformanceTier>& tiers) {
    TierDecision decision;
    // A newer table only overrules a tier that was chosen automatically. With stored version 3 and
    // table version 4, Auto 1 and Default 1 are decided again, while Auto 1 and Default 2 keep
    // tier 2 and just record version 4, so the next call skips this step.
    if (AutoTierDatabaseVersion < tierDatabaseVersion) {
        if (AutoPerformanceTierIndex == -1 || AutoPerformanceTierIndex == DefaultPerformanceTierIndex) {
            DefaultPerformanceTierIndex = -1;
        } else {
            AutoTierDatabaseVersion = tierDatabaseVersion;
            decision.Save = true;
        }
    }
    // A stored index beyond the known tiers is decided again rather than applied.
    if (DefaultPerformanceTierIndex >= tierCount) {
        DefaultPerformanceTierIndex = -1;
    }
    if (DefaultPerformanceTierIndex != -1) {
        decision.UseCustomTier = HasCustomTier && CustomPerformanceTier.has_value();
        decision.TierIndex = DefaultPerformanceTierIndex;
        return decision;
    }
    // Without a usable table entry tier 0 applies for now and the tiering test is requested; with
    // 4 tiers, an entry of 4 counts as unusable.
    std::int32_t tier = 0;
    if (deviceTableTier && *deviceTableTier >= 0 && *deviceTableTier < tierCount) {
        tier = *deviceTableTier;
    } else {
        decision.RunTieringTest = true;
    }
    DefaultPerformanceTierIndex = tier;
    AutoPerformanceTierIndex = tier;
    AutoTierDatabaseVersion = tierDatabaseVersion;
    if (static_cast<std::size_t>(tier) < tiers.size()) {
        CustomPerformanceTier = tiers[static_cast<std::size_t>(tier)];
    }
    decision.TierIndex = tier;
    decision.Save = true;
    return decision;
}

}  // namespace kiln

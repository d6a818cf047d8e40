#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "vehicles/PerformanceTier.h"

namespace kiln {

// One entry of the tier list as the settings asset holds it.
struct PerformanceTierObject : engine::Reflected {
    KILN_REFLECT(PerformanceTierObject)
    PerformanceTier Tier;
};

// The device quality tiers, lowest first, and the tier in force. Applying a
// tier sets the engine's quality level and tells every subscriber (the race
// root, the menu scene), which switch their cars, cameras and effects on it.
// An application data asset, found by type. Main thread, except that the
// subscriber list may be changed while it is being raised.
class PerformanceSettings : public engine::DataAsset {
    KILN_REFLECT(PerformanceSettings)

public:
    using TierHandler = std::function<void(const PerformanceTier& tier)>;

    // Class-wide, as every owner subscribes at creation; the id removes it.
    static int SubscribeApplyTiering(TierHandler handler);
    static void UnsubscribeApplyTiering(int id);

    std::vector<PerformanceTierObject> _performanceTierObjects;

    PerformanceSettings() = default;

    // None until a tier is applied.
    const std::optional<PerformanceTier>& CurrentTier() const { return mCurrentTier; }
    // The first entry whose name is the current tier's; -1 when none is.
    std::int32_t CurrentTierIndex() const;
    std::int32_t TierCount() const { return static_cast<std::int32_t>(_performanceTierObjects.size()); }
    // Null at or past the end (or below 0).
    const PerformanceTier* GetTier(std::int32_t index) const;
    // The tier exists and the device's graphics tier and memory reach it.
    bool DeviceTierIsAvailable(std::int32_t index) const;
    // The highest tier i such that tiers 0 to i are all available; tier 0
    // when even that one is not.
    void AutoDetectDeviceTier();
    // An index outside the list changes nothing.
    void ApplyTier(std::int32_t index);
    // Null logs the error and changes nothing. The quality level is set only
    // when it differs; the subscribers hear the tier in subscription order.
    void ApplyTier(const PerformanceTier* tier);

private:
    std::optional<PerformanceTier> mCurrentTier;
};

}  // namespace kiln

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

namespace kiln {

// One device quality tier: what the engine's quality level, the cars, the
// race scene and the menu scene switch on. The front end's performance
// settings own the ordered list of tiers; the device settings keep a copy of
// the one in use, so the record is saved whole.
struct PerformanceTier : engine::Reflected {
    KILN_REFLECT(PerformanceTier)

    static constexpr int LayersSize = 32;

    enum class QualityLevels { VeryLow = 0, Low = 1, Medium = 2, High = 3, VeryHigh = 4 };
    enum class ReflectionTiers { Static = 0, Dynamic = 1 };
    enum class EffectUpdateTiers { Disabled = 0, UpdateNormal = 1, UpdatePhysicsHalf = 2, UpdatePhysicsFull = 3 };

    // Tiers are matched by name.
    std::string DisplayName;
    QualityLevels QualityLevel = QualityLevels::VeryLow;
    // The device's graphics tier must be at least this (0 is the lowest).
    std::int32_t AutoDetectGraphicsTier = 0;
    ReflectionTiers ReflectionTier = ReflectionTiers::Static;
    EffectUpdateTiers SmokeUpdateTier = EffectUpdateTiers::Disabled;
    EffectUpdateTiers SkidUpdateTier = EffectUpdateTiers::UpdateNormal;
    // Whether scene video players play (enabled = true).
    bool VideoTier = true;
    bool PostEffectsEnabled = true;
    bool LensFlareEnabled = false;
    bool UseRealTimeLightingRig = false;
    bool SphericalCulling = false;
    bool FadeoutGhostUsingAlpha = true;
    bool PlanarReflections = true;
    std::int32_t RequiredSystemMemorySize = 2048;  // MB
    std::int32_t CullingMask = 2147483647;
    // Per-layer tables, LayersSize entries each; 1 marks a layer.
    std::vector<std::uint8_t> CulledLayers = std::vector<std::uint8_t>(LayersSize, 0);
    std::vector<float> CullingLayerDistances = std::vector<float>(LayersSize, 0.0f);
    std::vector<std::uint8_t> CulledShadowLayers = std::vector<std::uint8_t>(LayersSize, 0);
    std::vector<float> ShadowCullingLayerDistances = std::vector<float>(LayersSize, 0.0f);
    float DynamicReflectionFarPlaneDistance = 80.0f;
    float DynamicReflectionShadowDistance = 80.0f;
    std::int32_t DynamicReflectionCullingMask = 2147483647;
    std::vector<std::uint8_t> DynamicReflectionCulledLayers = std::vector<std::uint8_t>(LayersSize, 0);

    // The shadow table as the scene reads it; a short saved table counts its
    // missing layers as not culled.
    std::array<bool, LayersSize> ShadowCulledLayerMask() const;
};
KILN_ENUM(PerformanceTier::QualityLevels, VeryLow, Low, Medium, High, VeryHigh)
KILN_ENUM(PerformanceTier::ReflectionTiers, Static, Dynamic)
KILN_ENUM(PerformanceTier::EffectUpdateTiers, Disabled, UpdateNormal, UpdatePhysicsHalf, UpdatePhysicsFull)

}  // namespace kiln

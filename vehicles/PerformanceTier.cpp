/*
 * Lists the fields of a performance tier for its field table and turns its shadow culling entries
 * into a fixed-size mask of booleans, one per layer.
 */
#include "vehicles/PerformanceTier.h"

namespace kiln {

KILN_FIELD_TABLE(PerformanceTier, engine::Reflected, KILN_FIELD(DisplayName), KILN_FIELD(QualityLevel),
                 KILN_FIELD(AutoDetectGraphicsTier), KILN_FIELD(ReflectionTier), KILN_FIELD(SmokeUpdateTier),
                 KILN_FIELD(SkidUpdateTier), KILN_FIELD(VideoTier), KILN_FIELD(PostEffectsEnabled),
                 KILN_FIELD(LensFlareEnabled), KILN_FIELD(UseRealTimeLightingRig), KILN_FIELD(SphericalCulling),
                 KILN_FIELD(FadeoutGhostUsingAlpha), KILN_FIELD(PlanarReflections),
                 KILN_FIELD(RequiredSystemMemorySize), KILN_FIELD(CullingMask), KILN_FIELD(CulledLayers),
                 KILN_FIELD(CullingLayerDistances), KILN_FIELD(CulledShadowLayers),
                 KILN_FIELD(ShadowCullingLayerDistances), KILN_FIELD(DynamicReflectionFarPlaneDistance),
                 KILN_FIELD(DynamicReflectionShadowDistance), KILN_FIELD(DynamicReflectionCullingMask),
                 KILN_FIELD(DynamicReflectionCulledLayers))

std::array<bool, PerformanceTier::LayersSize> PerformanceTier::ShadowCulledLayerMask() const {
    // Starts all false, so a layer without an entry is not marked as culled.
    std::array<bool, LayersSize> mask{};
    // Bounded by both sizes, so neither is read or written past its end. Entries 0, 1, 0 would
    // mark layer 1 alone.
    for (std::size_t layer = 0; layer < mask.size() && layer < CulledShadowLayers.size(); ++layer) {
        mask[layer] = CulledShadowLayers[layer] != 0;
    }
    return mask;
}

}  // namespace kiln

#pragma once

#include <array>

namespace kiln {

// One device quality tier as the cars and the race scene read it. The front
// end owns the ordered list of tiers and the device settings keep a custom one.
class PerformanceTier {
public:
    enum class EffectUpdateTiers { Disabled = 0, UpdateNormal = 1, UpdatePhysicsHalf = 2, UpdatePhysicsFull = 3 };

    EffectUpdateTiers SmokeUpdateTier = EffectUpdateTiers::UpdateNormal;
    EffectUpdateTiers SkidUpdateTier = EffectUpdateTiers::UpdateNormal;
    // Whether video screens play.
    bool VideoTier = true;
    // One per scene layer: true where objects of that layer cast no shadow.
    std::array<bool, 32> CulledShadowLayers{};
    // What the race cameras draw: layer bits, per-layer cull distances (0:
    // the far plane) and whether those distances are spherical.
    int CullingMask = 2147483647;
    std::array<float, 32> CullingLayerDistances{};
    bool SphericalCulling = false;
};

}  // namespace kiln

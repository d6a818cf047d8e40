#pragma once

#include <memory>
#include <optional>

#include "engine/math/Bounds.h"
#include "engine/rendering/MaterialPropertyBlock.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

namespace engine {

enum class ShadowCastingMode : int { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 };
enum class ReflectionProbeUsage : int { Off = 0, BlendProbes = 1, BlendProbesAndSkybox = 2, Simple = 3 };

// What draws an object, reduced to what the game reads and sets without a
// GPU: its axis-aligned box in world space (whoever produces the geometry
// sets it), shadow casting, how it looks reflection probes up (and from which
// anchor), whether a camera sees it, and its property-block overrides.
class Renderer : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Renderer>(*this); }

    // World space.
    const Bounds& bounds() const { return mBounds; }
    void SetBounds(const Bounds& bounds) { mBounds = bounds; }

    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
    bool receiveShadows = true;
    ReflectionProbeUsage reflectionProbeUsage = ReflectionProbeUsage::BlendProbes;
    // Where probe lookups are made from; null: the renderer's own box centre.
    Ref<Transform> probeAnchor;
    // Whether some camera sees it; headless, whoever renders sets it.
    bool isVisible = true;

    // Copies the block in (null removes the overrides).
    void SetPropertyBlock(const MaterialPropertyBlock* block) {
        if (block == nullptr) {
            mPropertyBlock.reset();
        } else {
            mPropertyBlock = *block;
        }
    }
    // The overrides set last, or an empty block.
    void GetPropertyBlock(MaterialPropertyBlock& block) const {
        block = mPropertyBlock ? *mPropertyBlock : MaterialPropertyBlock();
    }
    bool HasPropertyBlock() const { return mPropertyBlock.has_value(); }
    const MaterialPropertyBlock* propertyBlock() const { return mPropertyBlock ? &*mPropertyBlock : nullptr; }

private:
    Bounds mBounds;
    std::optional<MaterialPropertyBlock> mPropertyBlock;
};

}  // namespace engine

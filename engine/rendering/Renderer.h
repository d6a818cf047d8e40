#pragma once

#include <memory>

#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"

namespace engine {

// What draws an object, reduced to what the game reads without a GPU: its
// axis-aligned box in world space. Whoever produces the geometry sets it.
class Renderer : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Renderer>(*this); }

    // World space.
    const Bounds& bounds() const { return mBounds; }
    void SetBounds(const Bounds& bounds) { mBounds = bounds; }

private:
    Bounds mBounds;
};

}  // namespace engine

#pragma once

#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"

#include <memory>

namespace engine {

// The engine's box collider, reduced to its geometry: a box of size in the
// object's local space around center. The engine's own collision is never
// run here; only debug views read it.
class BoxCollider : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<BoxCollider>(*this); }

    Vector3 center = Vector3::Zero();
    Vector3 size = Vector3::One();
};

}  // namespace engine

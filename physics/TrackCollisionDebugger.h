#pragma once

#include "engine/scene/Component.h"

#include <memory>

namespace kiln {

// Tags a collision test scene; it does nothing else.
class TrackCollisionDebugger : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackCollisionDebugger>(*this); }
};

}  // namespace kiln

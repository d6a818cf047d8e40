#pragma once

#include <memory>

#include "engine/scene/Component.h"

namespace kiln {

// Base of the race cameras. A car template may carry camera overrides below
// it; the vehicle loader keeps them only on the player's car, so it needs the
// base here, below the race code that derives the cameras from it.
class CameraController : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CameraController>(*this); }
};

}  // namespace kiln

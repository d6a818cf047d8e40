#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace kiln {

class VehicleController;

// The on-car telemetry indicator, as the vehicle root drives it.
class VehicleTelemetryDisplay : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<VehicleTelemetryDisplay>(*this);
    }

    engine::Ref<VehicleController> Controller;

    virtual void FrameUpdate() {}
};

}  // namespace kiln

#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "vehicles/VehicleEffects.h"

namespace kiln {

class VehicleController;

// The root of a wheel rims template.
class WheelVisuals : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<WheelVisuals>(*this); }

    // Follows the wheel without spinning.
    engine::Ref<engine::GameObject> NonRotatingVisuals;
};

// What the car looks like while it runs, as the vehicle root drives it.
class VehicleVisuals : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleVisuals>(*this); }

    // The car's effects; may be none.
    engine::Ref<VehicleEffects> Effects;
    // Set by the track lighting (in tunnels, or always on some tracks).
    bool DrivingLightsOn = false;

    virtual void OnVehicleLoaded(VehicleController& /*controller*/) {}
    virtual void SetWheelVisuals(int /*index*/, WheelVisuals* /*wheelVisuals*/) {}
    // The mesh update, then the proximity fade-out.
    virtual void FrameUpdate() {}
};

}  // namespace kiln

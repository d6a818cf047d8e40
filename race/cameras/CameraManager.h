#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace kiln {

class PerformanceTier;

// Where the race root calls the race cameras. Only the hook the root runs in
// its fixed order: no cameras are registered yet, so there is no active camera.
class CameraManager : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CameraManager>(*this); }

    virtual void PreTransformUpdateFixedUpdate() {}
    virtual void PostTransformUpdateFixedUpdate() {}
    virtual void OnResetRace() {}
    virtual void OnStartRace() {}
    virtual void OnRaceFinished() {}
    virtual void ApplyCullingSettings(const PerformanceTier& /*tier*/) {}
    // The transform of the active camera's object, or none.
    virtual engine::Transform* ActiveCameraTransform() const { return nullptr; }
};

}  // namespace kiln

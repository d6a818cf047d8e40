#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "physics/CollisionInfo.h"

namespace kiln {

class VehicleController;

// The car's engine sound, as the vehicle root drives it.
class VehicleAudio : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<VehicleAudio>(*this); }

    engine::Ref<VehicleController> Controller;

    virtual void Resume() {}
    virtual void Stop() {}
    virtual void FrameUpdate() {}
    virtual void OnCollisionStart(const CollisionInfo& /*collisionInfo*/) {}
};

}  // namespace kiln

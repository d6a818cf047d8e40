#pragma once

#include <memory>

#include "engine/rendering/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

namespace kiln {

// Base of the race cameras: it holds the camera it moves and the object it
// follows, and offers the hooks the camera manager calls. A car template may
// carry its own chase camera below it; the vehicle loader keeps those only on
// the player's car, so the base lives here, below the race code that derives
// the cameras from it.
class CameraController : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CameraController>(*this); }

    // The camera among the controller object's children (inactive ones
    // included), found when the controller wakes.
    engine::Ref<engine::Camera> Camera;
    // What the camera follows; none until set.
    engine::Ref<engine::Transform> Target;

    void SetActive() { OnBecameActive(); }
    // A different target is stored and announced; the same one changes nothing.
    void SetTarget(engine::Transform* target) {
        if (target == Target.Get()) return;
        Target = target;
        OnTargetSet();
    }
    // Starts the camera at a scene marker.
    void SetTransform(const engine::Transform& node) {
        if (!Camera) return;
        Camera->transform()->SetPosition(node.position());
        Camera->transform()->SetRotation(node.rotation());
    }

    virtual void PreTransformUpdateFixedUpdate() {}
    virtual void PostTransformUpdateFixedUpdate() {}
    virtual void OnBecameActive() {}
    virtual void OnRaceFinished() {}
    virtual void OnResetRace() {}
    virtual void OnStartRace() {}
    virtual void OnTargetSet() {}

    // The camera lookup, for controllers made in code after they woke.
    void FindCamera() { Camera = GetComponentInChildren<engine::Camera>(true); }

protected:
    void Awake() override { FindCamera(); }
};

}  // namespace kiln

#pragma once

#include <memory>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

namespace engine {

// A camera pose that follows and looks at targets; a blender maps the
// strongest live one onto a real camera. Authored sequences animate them.
class VirtualCamera : public Component {
public:
    VirtualCamera() = default;
    VirtualCamera(const VirtualCamera& other)
        : Component(other), Follow(other.Follow), LookAt(other.LookAt), FollowOffset(other.FollowOffset),
          Priority(other.Priority) {}
    // Leaves the live list also when its world goes away without disabling it.
    ~VirtualCamera() override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<VirtualCamera>(*this); }

    Ref<Transform> Follow;
    Ref<Transform> LookAt;
    // Offset from the followed object, in its frame turned by the orbit.
    Vector3 FollowOffset{0.0f, 2.0f, -6.0f};
    int Priority = 10;

    // Places the pose from the targets; without a follow target the pose is
    // where the object stands.
    void UpdatePose();

    // The enabled virtual cameras on active objects, in the order they were
    // enabled; kept as they come and go, so a blender walks it without allocating.
    static const std::vector<VirtualCamera*>& Live();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// The horizontal orbit axis of a virtual camera: the input turns the value
// by up to MaxSpeed degrees per second.
class OrbitalFollow : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<OrbitalFollow>(*this); }

    struct Axis {
        float Value = 0.0f;       // degrees
        float InputValue = 0.0f;  // -1..1
        float MaxSpeed = 0.0f;    // degrees per second
    };
    Axis HorizontalAxis;

    void Step(float deltaTime) { HorizontalAxis.Value += HorizontalAxis.InputValue * HorizontalAxis.MaxSpeed * deltaTime; }

protected:
    void Update() override;
};

enum class BlenderUpdateMethod { LateUpdate, Manual };

// Puts the camera on its object at the pose of the live virtual camera with
// the highest priority (the first of equals in scene order).
class CameraBlender : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<CameraBlender>(*this); }

    BlenderUpdateMethod UpdateMethod = BlenderUpdateMethod::LateUpdate;
    int updateCount() const { return mUpdateCount; }

    void ManualUpdate();

protected:
    void LateUpdate() override {
        if (UpdateMethod == BlenderUpdateMethod::LateUpdate) ManualUpdate();
    }

private:
    int mUpdateCount = 0;
};

}  // namespace engine

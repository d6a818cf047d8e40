#pragma once

#include <memory>
#include <vector>

#include "engine/animation/SequenceDirector.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/rendering/Camera.h"
#include "engine/rendering/VirtualCamera.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "vehicles/CameraController.h"

namespace kiln {

// The authored fly-bys before a race and behind the post-race screens: a
// sequence director drives virtual cameras, which a blender maps onto the
// real camera; all of them look at the race target. With manual update
// modes it steps in the race's fixed step, so it stays in step with the race.
class CutsceneCameraController : public CameraController {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CutsceneCameraController>(*this);
    }

    engine::Ref<engine::SequenceDirector> Director;
    engine::Ref<engine::CameraBlender> Blender;

    void PostTransformUpdateFixedUpdate() override;
    void OnBecameActive() override;
    void OnResetRace() override { Restart(); }
    void OnStartRace() override { Restart(); }
    void OnTargetSet() override;
    const std::vector<engine::Ref<engine::VirtualCamera>>& VirtualCameras() const { return mCameras; }

protected:
    void Awake() override;

private:
    void Restart();
    std::vector<engine::Ref<engine::VirtualCamera>> mCameras;
};

// A free orbit camera for looking at a scene: orbit, drag the look-at point
// and dolly, by mouse on desktops and consoles and by touch on handhelds.
class ReviewCamera : public engine::Component {
public:
    enum class InputMode { Mouse = 0, Touch = 1 };
    enum class States { Idle = 0, DragPitchYaw = 1, DragLookAt = 2, Pinch = 3 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ReviewCamera>(*this); }

    engine::Vector3 LookAt;
    float MouseDragPitchSpeed = 0.15f;
    float MouseDragYawSpeed = 0.15f;
    float MouseDragPosSpeed = 1.5f / 1000.0f;
    float MouseWheelDollySpeed = 0.15f;
    float TouchDragPitchSpeed = 0.15f;
    float TouchDragYawSpeed = 0.15f;
    float TouchDragPosSpeed = 1.5f / 1000.0f;
    float TouchDollySpeed = 0.15f;

    States State() const { return m_State; }
    InputMode Mode() const { return m_InputMode; }
    float Dolly() const { return m_Dolly; }
    float Pitch() const { return m_Pitch; }
    float Yaw() const { return m_Yaw; }
    // One frame's input and placement; the engine calls it through Update.
    void Step();

protected:
    void Awake() override;
    void Update() override { Step(); }

private:
    void MouseInput();
    void TouchInput();
    engine::Vector3 CameraLocalToWorld(engine::Vector2 direction) const;

    float m_Dolly = 0.0f;
    float m_Yaw = 0.0f;
    float m_Pitch = 0.0f;
    InputMode m_InputMode = InputMode::Mouse;
    States m_State = States::Idle;
    engine::Vector2 m_MousePos;
};

// Turns a set of virtual cameras about their horizontal orbit axis at a fixed
// input, and puts them back on the R key.
class OrbitAnimator : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<OrbitAnimator>(*this); }

    float _resetXVal = 0.0f;
    float _setAxisVal = 0.0f;
    float _maxRotationSpeed = 0.0f;
    std::vector<engine::Ref<engine::VirtualCamera>> _cameras;
    engine::Ref<engine::SequenceDirector> _director;
    bool _reset = false;

    void Step();

protected:
    void Update() override { Step(); }

private:
    void Apply(bool reset);
};

// Turns an object toward whichever camera is rendering.
class CameraAlign : public engine::Component {
public:
    enum class AlignModes { FaceForwards = 0, FaceBackwards = 1, PivotYForwards = 2, PivotYBackwards = 3 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CameraAlign>(*this); }

    AlignModes Mode = AlignModes::FaceForwards;
    engine::Ref<engine::Transform> ApplyTo;

    // 90 minus the angle of (to - from) in the x-z plane, in degrees: the yaw
    // that points the forward axis from `from` toward `to`.
    static float GetPivotYawDeg(engine::Vector3 from, engine::Vector3 to);

    // The render pipeline's per-camera calls.
    void OnBeginCameraRendering(engine::Camera& camera);
    void OnEndCameraRendering(engine::Camera& camera);
    // Turns the object toward the camera being rendered, if any.
    void Align();
    engine::Camera* RenderingCamera() const { return m_Camera.Get(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Ref<engine::Camera> m_Camera;
    std::uint64_t mBeginToken = 0;
    std::uint64_t mEndToken = 0;
};

}  // namespace kiln

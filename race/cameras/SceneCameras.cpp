/*
 * Four independent components that place cameras or react to them. The cutscene controller hands
 * the race target to its virtual cameras and steps a director and then a blender by hand when they
 * are in manual mode. The review camera turns pointer or touch movement into pitch, yaw, distance
 * and a look-at point, from which each step rebuilds its whole pose. The orbit animator writes
 * axis settings into virtual cameras and rewinds them on request. The aligner subscribes to the
 * rendering events and turns its object just before each camera draws.
 */
#include "race/cameras/SceneCameras.h"

#include <cmath>

#include "core/math/Vector3Utils.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Input.h"
#include "engine/ui/Touchscreen.h"

namespace kiln {

// ---- CutsceneCameraController ----

void CutsceneCameraController::Awake() {
    CameraController::Awake();
    // A clone starts with a copy of the source's list, so it is emptied before this object's own
    // children are collected.
    mCameras.clear();
    for (engine::VirtualCamera* camera : GetComponentsInChildren<engine::VirtualCamera>(true)) mCameras.emplace_back(camera);
}

// Plays without touching the time, whereas Restart rewinds to zero first.
void CutsceneCameraController::OnBecameActive() {
    if (Director) Director->Play();
}

void CutsceneCameraController::Restart() {
    if (!Director) return;
    Director->SetTime(0.0);
    Director->Play();
}

// Works on the list built in Awake, so a target set earlier does not reach those cameras. A null
// target clears both links.
void CutsceneCameraController::OnTargetSet() {
    for (const engine::Ref<engine::VirtualCamera>& camera : mCameras) {
        if (!camera) continue;
        camera->Follow = Target;
        camera->LookAt = Target;
    }
}

void CutsceneCameraController::PostTransformUpdateFixedUpdate() {
    if (!isActiveAndEnabled()) return;
    // Other update modes are advanced by the engine itself, not a second time here.
    if (Director && Director->timeUpdateMode == engine::DirectorUpdateMode::Manual) {
        // The director moves before the blender, so the blender works from this step's virtual
        // cameras and not the previous step's.
        Director->Advance(engine::Time::fixedDeltaTime());
    }
    if (Blender && Blender->UpdateMethod == engine::BlenderUpdateMethod::Manual) Blender->ManualUpdate();
}

// ---- ReviewCamera ----

void ReviewCamera::Awake() {
    const engine::DeviceType device = engine::Input::deviceType();
    m_InputMode = device == engine::DeviceType::Handheld ? InputMode::Touch : InputMode::Mouse;
    // The orbit is derived from where the camera was placed, so the first step keeps that position
    // if its distance is within limits; one placed 40 units away is pulled in to 25.
    const engine::Vector3 toLookAt = LookAt - transform()->position();
    m_Dolly = toLookAt.Magnitude();
    const engine::Vector2 pitchYaw = Vector3Utils::ToPitchYaw(toLookAt);
    m_Pitch = pitchYaw.x;
    m_Yaw = pitchYaw.y;
}

engine::Vector3 ReviewCamera::CameraLocalToWorld(engine::Vector2 direction) const {
    // With z at zero the movement stays in the camera's view plane, so dragging never changes
    // depth.
    return transform()->TransformDirection({direction.x, direction.y, 0.0f});
}

void ReviewCamera::MouseInput() {
    const engine::Vector2 pointer = engine::Input::mousePosition();
    const engine::Vector2 delta = pointer - m_MousePos;
    // Stored in every state, idle included, so a drag's first delta covers one frame and not the
    // whole way since the last drag.
    m_MousePos = pointer;
    const bool left = engine::Input::GetMouseButton(0);
    const bool right = engine::Input::GetMouseButton(1);
    switch (m_State) {
        case States::Idle:
            // The press frame only changes state; movement counts from the next frame. Left wins
            // if both buttons are down.
            if (left) {
                m_State = States::DragPitchYaw;
            } else if (right) {
                m_State = States::DragLookAt;
            }
            break;
        case States::DragPitchYaw:
            if (left) {
                m_Yaw += delta.x * MouseDragYawSpeed;
                m_Pitch -= delta.y * MouseDragPitchSpeed;
            } else {
                m_State = States::Idle;
            }
            break;
        case States::DragLookAt:
            if (right) {
                // The look-at point moves against the drag, so the scene follows the pointer.
                // Scaling by distance keeps the feel alike near and far: 100 pixels at distance 10
                // move it 100 * 0.0015 * 10 = 1.5 units.
                LookAt = LookAt - CameraLocalToWorld(delta) * (MouseDragPosSpeed * m_Dolly);
            } else {
                m_State = States::Idle;
            }
            break;
        case States::Pinch: m_State = States::Idle; break;
    }
    m_Dolly -= engine::Input::mouseScrollDelta() * MouseWheelDollySpeed;
}

void ReviewCamera::TouchInput() {
    int count = 0;
    engine::Vector2 p[2], d[2];
    const int touches = engine::Touchscreen::touchCount();
    for (int i = 0; i < touches; ++i) {
        const engine::Touch touch = engine::Touchscreen::GetTouch(i);
        // Fingers that have just landed or lifted are not counted, so they join or leave the
        // gesture without a jump.
        if (touch.phase != engine::TouchPhase::Moved && touch.phase != engine::TouchPhase::Stationary) continue;
        if (count < 2) {
            p[count] = touch.position;
            d[count] = touch.deltaPosition;
        }
        // Counting goes on past the two stored fingers, so a third one matches no gesture and
        // drops the state back to idle.
        ++count;
    }
    switch (m_State) {
        case States::Idle:
            if (count == 2) {
                m_State = States::Pinch;
            } else if (count == 1) {
                m_State = States::DragPitchYaw;
            }
            break;
        case States::DragPitchYaw:
            if (count == 1) {
                m_Yaw += d[0].x * TouchDragYawSpeed;
                m_Pitch -= d[0].y * TouchDragPitchSpeed;
            } else {
                m_State = States::Idle;
            }
            break;
        case States::Pinch:
            if (count == 2) {
                // Last frame's positions are the current ones minus their deltas. Fingers now at x
                // 100 and 300 with deltas -10 and +10 were 180 apart and are now 200, so the
                // distance falls by 20 * 0.15 = 3, while the unmoved midpoint leaves the look-at
                // point alone.
                const float before = ((p[0] - d[0]) - (p[1] - d[1])).Magnitude();
                const float now = (p[0] - p[1]).Magnitude();
                const engine::Vector2 move = (p[0] + p[1]) * 0.5f - ((p[0] - d[0]) + (p[1] - d[1])) * 0.5f;
                LookAt = LookAt - CameraLocalToWorld(move) * (TouchDragPosSpeed * m_Dolly);
                m_Dolly -= (now - before) * TouchDollySpeed;
            } else {
                m_State = States::Idle;
            }
            break;
        case States::DragLookAt: m_State = States::Idle; break;
    }
}

void ReviewCamera::Step() {
    if (m_InputMode == InputMode::Mouse) {
        MouseInput();
    } else {
        TouchInput();
    }
    // The lower limit keeps the camera off the look-at point and keeps panning, which scales with
    // this distance, from stalling.
    m_Dolly = engine::Mathf::Clamp(m_Dolly, 0.1f, 25.0f);
    m_Pitch = engine::Mathf::Clamp(m_Pitch, -90.0f, 90.0f);
    // The remainder keeps its sign, so -370 becomes -10 and yaw stays between -360 and 360.
    m_Yaw = std::fmod(m_Yaw, 360.0f);
    const engine::Vector3 direction = Vector3Utils::FromPitchYaw({m_Pitch, m_Yaw});
    transform()->SetPosition(LookAt - direction * m_Dolly);
    transform()->SetLocalRotation(engine::Quaternion::Euler(m_Pitch, m_Yaw, 0.0f));
}

// ---- OrbitAnimator ----

void OrbitAnimator::Apply(bool reset) {
    for (const engine::Ref<engine::VirtualCamera>& camera : _cameras) {
        if (!camera) continue;
        auto* orbit = camera->GetComponent<engine::OrbitalFollow>();
        if (orbit == nullptr) continue;
        // Written again on every step, so changes to the public settings take effect at once.
        orbit->HorizontalAxis.InputValue = _setAxisVal;
        orbit->HorizontalAxis.MaxSpeed = _maxRotationSpeed;
        if (reset) orbit->HorizontalAxis.Value = _resetXVal;
    }
}

void OrbitAnimator::Step() {
    Apply(false);
    if (engine::Input::GetKeyDown(engine::KeyCode::R)) _reset = true;
    // The flag is public, so other code can request the same reset as the key; it is cleared after
    // one use.
    if (_reset) {
        Apply(true);
        if (_director) _director->SetTime(0.0);
        _reset = false;
    }
}

// ---- CameraAlign ----

float CameraAlign::GetPivotYawDeg(engine::Vector3 from, engine::Vector3 to) {
    // Height is ignored. A point straight along +z gives 90 - 90 = 0, one along +x gives 90 - 0 =
    // 90.
    return 90.0f - std::atan2(to.z - from.z, to.x - from.x) * engine::Mathf::Rad2Deg;
}

void CameraAlign::Awake() {
    if (!ApplyTo) ApplyTo = transform();
    // The callbacks capture this object, so the tokens are kept for OnDestroy to remove them;
    // otherwise they would outlive it.
    mBeginToken = engine::Camera::BeginCameraRendering().Subscribe([this](engine::Camera& c) { OnBeginCameraRendering(c); });
    mEndToken = engine::Camera::EndCameraRendering().Subscribe([this](engine::Camera& c) { OnEndCameraRendering(c); });
}

void CameraAlign::OnDestroy() {
    engine::Camera::BeginCameraRendering().Unsubscribe(mBeginToken);
    engine::Camera::EndCameraRendering().Unsubscribe(mEndToken);
}

void CameraAlign::OnBeginCameraRendering(engine::Camera& camera) {
    m_Camera = &camera;
    // Aligning per camera lets several cameras in one frame each see the object turned to them.
    Align();
}

void CameraAlign::OnEndCameraRendering(engine::Camera& camera) {
    // An end call for some other camera leaves the current one in place.
    if (m_Camera.Get() == &camera) m_Camera = nullptr;
}

void CameraAlign::Align() {
    engine::Camera* camera = m_Camera.Get();
    if (camera == nullptr) return;
    engine::Transform* target = ApplyTo ? ApplyTo.Get() : transform();
    const engine::Vector3 c = camera->transform()->position();
    const engine::Vector3 p = target->position();
    switch (Mode) {
        case AlignModes::FaceForwards: target->SetRotation(engine::Quaternion::LookRotation((c - p).Normalized())); break;
        case AlignModes::FaceBackwards: target->SetRotation(engine::Quaternion::LookRotation(-(c - p).Normalized())); break;
        // The pivot modes turn about the vertical axis only, so the object stays upright when the
        // camera is above or below it.
        case AlignModes::PivotYForwards: target->SetRotation(engine::Quaternion::Euler(0.0f, GetPivotYawDeg(p, c), 0.0f)); break;
        case AlignModes::PivotYBackwards:
            target->SetRotation(engine::Quaternion::Euler(0.0f, GetPivotYawDeg(p, c) + 180.0f, 0.0f));
            break;
    }
}

}  // namespace kiln

/*
 * Places a ghost car's marker on the screen each frame, choosing between one drawn over the car
 * and an arrow at the screen's edge. Setup stores the camera manager and target and leaves both
 * markers transparent. Each update then finds the active camera, projects a point near the ghost
 * and shows one marker while hiding the other. Distance drives size and opacity through each
 * marker's own curves. Without a target, an active ghost or a camera, both markers stay hidden.
 */
#include "race/ui/PlayerMarker.h"

#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/rendering/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Screen.h"
#include "race/cameras/CameraManager.h"

namespace kiln {

// ---------------------------------------------------------------------------
// Markers

float PlayerMarker::Marker::T(float distance) const {
    // Turns a distance into the position on the scale and alpha curves. With the default range of
    // 15 to 65, a distance of 40 gives 0.5.
    return engine::Mathf::InverseLerp(_distanceMin, _distanceMax, distance);
}

void PlayerMarker::Marker::Name(const std::string& text) {
    if (LocalisedText* name = _name.Get()) name->SetText(text);
}

void PlayerMarker::Marker::Position(engine::Vector3 localPosition) {
    if (engine::RectTransform* rect = _transform.Get()) rect->SetLocalPosition(localPosition);
}

void PlayerMarker::Marker::Scale(float distance) {
    if (engine::RectTransform* rect = _transform.Get()) {
        const float scale = _scaleCurve.Evaluate(T(distance));
        rect->SetLocalScale(engine::Vector3(scale, scale, scale));
    }
}

void PlayerMarker::Marker::Rotate(engine::Quaternion rotation) {
    if (engine::Transform* turning = _rotationTransform.Get()) turning->SetLocalRotation(rotation);
}

void PlayerMarker::Marker::Fade(float distance) {
    if (engine::CanvasGroup* canvas = _canvas.Get()) canvas->alpha = _alphaCurve.Evaluate(T(distance));
}

// Hides through opacity and leaves the object active, so the next Fade brings the marker back.
// Which objects are active is decided by Setup alone.
void PlayerMarker::Marker::Hide() {
    if (engine::CanvasGroup* canvas = _canvas.Get()) canvas->alpha = 0.0f;
}

engine::GameObject* PlayerMarker::Marker::gameObject() const {
    engine::RectTransform* rect = _transform.Get();
    return rect != nullptr ? rect->gameObject() : nullptr;
}

// The world-record flag matters only without a medal: a silver ghost with the flag set still shows
// the silver avatar.
void PlayerMarker::PlayerAheadMarker::SetupAvatar(Medal medal, bool isWorldRecord) {
    PlayablesController* avatar = _avatarImagePlayablesController.Get();
    if (avatar == nullptr) return;
    switch (medal) {
        case Medal::Bronze: avatar->Play(BronzeAnimationState); break;
        case Medal::Silver: avatar->Play(SilverAnimationState); break;
        case Medal::Gold: avatar->Play(GoldAnimationState); break;
        case Medal::None: avatar->Play(isWorldRecord ? WorldRecordAnimationState : PlayerAnimationState); break;
    }
}

// ---------------------------------------------------------------------------
// Placement

bool PlayerMarker::OnScreen(engine::Vector3 s, float width, float height) {
    // The depth test is needed because a point behind the camera can also project inside the
    // screen's rectangle. The borders themselves count as off screen, so x = 0 fails.
    return s.z > 0.0f && s.x > 0.0f && s.x < width && s.y > 0.0f && s.y < height;
}

// Follows the line from the screen's centre towards the point until it meets a rectangle at 95% of
// the half width and half height, which keeps the arrow slightly inside the screen.
PlayerMarker::EdgePlacement PlayerMarker::PlaceOnEdge(engine::Vector3 s, float width, float height) {
    float x = s.x;
    float y = s.y;
    if (s.z < 0.0f) {
        x = -x;
        y = -y;
    }
    const float cx = width / 2.0f;
    const float cy = height / 2.0f;
    // Measured from straight up, counter-clockwise: a point directly above the centre gives 0, one
    // to the right -90 degrees and one to the left 90 degrees.
    const float a = std::atan2(y - cy, x - cx) - engine::Mathf::PI / 2.0f;
    const float cosine = std::cos(a);
    // Float division: a zero sine gives an infinite slope, which the clamps below handle.
    const float m = cosine / -std::sin(a);
    // Tries the top or bottom edge first and gets x from the slope. On a 1000 by 500 screen, a
    // point at (600, 650) has slope 4, so py is 237.5, px is 59.375 and the arrow sits at
    // (559.375, 487.5).
    float py = cosine > 0.0f ? 0.95f * cy : -0.95f * cy;
    float px = py / m;
    // The line leaves through a side instead, so x is pinned there and y recomputed from the
    // slope. For a point at (1500, 250) on the same screen, px is pinned at 475 and py is about 0,
    // giving roughly (975, 250).
    if (px > 0.95f * cx) {
        px = 0.95f * cx;
        py = px * m;
    } else if (px < -0.95f * cx) {
        px = -0.95f * cx;
        py = px * m;
    }
    EdgePlacement placement;
    placement.Position = engine::Vector2(cx + px, cy + py);
    placement.AngleDegrees = a * engine::Mathf::Rad2Deg;
    return placement;
}

// ---------------------------------------------------------------------------
// The component

void PlayerMarker::Setup(CameraManager* cameraManager, DisplayModes mode, engine::Transform* target,
                         const std::string& targetName, Medal targetMedal, bool isWorldRecord) {
    mDisplayMode = mode;
    mCameraManager = cameraManager;
    mTargetTransform = target;
    // The display mode takes effect only here, by switching objects on or off. Later updates go on
    // choosing between the two markers without asking for the mode.
    if (engine::GameObject* ahead = _aheadMarker.gameObject()) ahead->SetActive(mode != DisplayModes::Behind);
    if (engine::GameObject* behind = _behindMarker.gameObject()) behind->SetActive(mode != DisplayModes::Ahead);
    _aheadMarker.Name(targetName);
    _behindMarker.Name(targetName);
    _aheadMarker.SetupAvatar(targetMedal, isWorldRecord);
    // Both stay transparent until an update has placed one, so neither appears at a stale
    // position.
    _aheadMarker.Hide();
    _behindMarker.Hide();
}

void PlayerMarker::OnDisable() {
    // No updates run while the component is disabled, so a visible marker would otherwise stay
    // frozen on the screen.
    _aheadMarker.Hide();
    _behindMarker.Hide();
}

void PlayerMarker::Update() {
    engine::Transform* target = mTargetTransform.Get();
    CameraManager* cameras = mCameraManager.Get();
    // Looked up again each frame, since the active camera can change during a race.
    engine::Transform* cameraTransform = cameras != nullptr ? cameras->ActiveCameraTransform() : nullptr;
    const engine::Camera* camera =
        cameraTransform != nullptr ? cameraTransform->gameObject()->GetComponent<engine::Camera>() : nullptr;
    if (target == nullptr || !target->gameObject()->activeInHierarchy() || camera == nullptr) {
        _aheadMarker.Hide();
        _behindMarker.Hide();
        return;
    }
    // The camera manager does not name the car it follows yet; the camera stands in for it.
    UpdateMarkers(*camera, cameraTransform->position(), static_cast<float>(engine::Screen::width()),
                  static_cast<float>(engine::Screen::height()));
}

void PlayerMarker::UpdateMarkers(const engine::Camera& camera, engine::Vector3 followed, float screenWidth,
                                 float screenHeight) {
    engine::Transform* target = mTargetTransform.Get();
    // Repeated from Update because this method is public and can be called directly with a camera.
    if (target == nullptr || !target->gameObject()->activeInHierarchy()) {
        _aheadMarker.Hide();
        _behindMarker.Hide();
        return;
    }
    const engine::Vector3 ghost = target->position();
    // One distance serves the height offset, the scale and the fade, so they change together. The
    // offsets follow the ghost's own up and right directions, so the anchor tilts with the car.
    const float d = engine::Vector3::Distance(followed, ghost);
    const engine::Vector3 anchor =
        ghost + target->up() * _offsetYDistanceCurve.Evaluate(d) + target->right() * static_cast<float>(_offsetX);
    const engine::Vector3 s = camera.WorldToScreenPoint(anchor);
    if (OnScreen(s, screenWidth, screenHeight)) {
        _behindMarker.Hide();
        _aheadMarker.Scale(d);
        _aheadMarker.Fade(d);
        // Starts as the raw pixel position, which is what the marker gets when no canvas is set.
        engine::Vector2 local(s.x, s.y);
        if (engine::RectTransform* canvas = _canvasTransform.Get()) {
            engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*canvas, engine::Vector2(s.x, s.y), local);
        }
        _aheadMarker.Position(engine::Vector3(local.x, local.y, 0.0f));
        return;
    }
    _aheadMarker.Hide();
    const EdgePlacement placement = PlaceOnEdge(s, screenWidth, screenHeight);
    _behindMarker.Rotate(engine::Quaternion::Euler(engine::Vector3(0.0f, 0.0f, placement.AngleDegrees)));
    _behindMarker.Scale(d);
    _behindMarker.Fade(d);
    _behindMarker.Position(engine::Vector3(placement.Position.x, placement.Position.y, 0.0f));
}

}  // namespace kiln

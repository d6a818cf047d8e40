/*
 * Turns raw touches into an orbit around a look-at point. Each frame the input state machine runs
 * first and leaves a gesture state with finger speeds in pixels per second. The controller then
 * maps those speeds through lookup curves to turning and zoom velocities, integrates and clamps
 * yaw, pitch and distance, damps the velocities and places the camera. Velocities outlive the
 * gesture: a release sets them from an averaged finger speed, and after that damping alone changes
 * them until the next gesture.
 */
#include "race/cameras/CarPreviewCameraController.h"

#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/ui/Touchscreen.h"

namespace kiln {

namespace {

bool Began(const engine::Touch& touch) { return touch.phase == engine::TouchPhase::Began; }
bool Over(const engine::Touch& touch) {
    return touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled;
}

// A requested touch that is not there reads as cancelled.
engine::Touch TouchAt(int index) {
    if (index < engine::Touchscreen::touchCount()) return engine::Touchscreen::GetTouch(index);
    engine::Touch none;
    none.phase = engine::TouchPhase::Canceled;
    return none;
}

}  // namespace

// ---- CarPreviewCameraInput ----

void CarPreviewCameraInput::StartZooming() {
    State = States::StartedZooming;
    // The starting gap is the baseline for the next update's pinch speed; without it the first
    // zooming frame would measure against an older gesture.
    mPinchDistance = (TouchAt(0).position - TouchAt(1).position).Magnitude();
}

void CarPreviewCameraInput::Update(float frameTime) {
    // Speeds are cleared every frame, so a branch that sets none reports no movement.
    TouchVelocity = {0.0f, 0.0f};
    PinchSpeed = 0.0f;
    const int count = engine::Touchscreen::touchCount();
    switch (State) {
        case States::LookingForInput: {
            if (count >= 1) {
                const engine::Touch first = TouchAt(0);
                if (Began(first) && TouchValid(first.position)) State = States::StartedRotating;
            }
            // Tested after the first finger, so two fingers landing in the same frame start a
            // zoom, not a rotation.
            if (count >= 2) {
                const engine::Touch second = TouchAt(1);
                if (Began(second) && TouchValid(second.position)) StartZooming();
            }
            break;
        }
        case States::StartedRotating:
        case States::Rotating: {
            State = States::Rotating;
            const engine::Touch first = TouchAt(0);
            if (Over(first)) {
                State = States::FinishedRotating;
            } else if (count >= 2 && Began(TouchAt(1)) && TouchValid(TouchAt(1).position)) {
                StartZooming();
            } else if (frameTime > 0.0f) {
                // The zero check on the frame time avoids a division by zero and leaves the
                // velocity at zero.
                TouchVelocity = first.deltaPosition / frameTime;
            }
            break;
        }
        case States::StartedZooming:
        case States::Zooming: {
            State = States::Zooming;
            const engine::Touch a = TouchAt(0);
            const engine::Touch b = TouchAt(1);
            if (count < 2 || Over(a) || Over(b)) {
                State = States::FinishedZoom;
            } else {
                const float distance = (a.position - b.position).Magnitude();
                // A gap shrinking from 200 to 180 pixels in 0.02 s gives +1000, a widening one a
                // negative speed.
                if (frameTime > 0.0f) PinchSpeed = -(distance - mPinchDistance) / frameTime;
                mPinchDistance = distance;
            }
            break;
        }
        // A finished state lasts one update, long enough for the controller to see the release
        // once.
        case States::FinishedRotating:
        case States::FinishedZoom: State = States::LookingForInput; break;
        case States::SnapZooming: State = States::FinishedZoom; break;
    }
}

// ---- CarPreviewCameraController ----

CarPreviewCameraController::CarPreviewCameraController() = default;

void CarPreviewCameraController::SnapToInitialTransform() {
    mRotation = {_initialTransform.Yaw, _initialTransform.Pitch};
    mDistance = _initialTransform.Distance;
}

// Sets the orbit without clamping it or moving the camera; both happen in the next Step, and any
// remaining velocity still applies.
void CarPreviewCameraController::SetFromOrbitalTransform(const OrbitalTransform& transform) {
    mRotation = {transform.Yaw, transform.Pitch};
    mDistance = transform.Distance;
}

void CarPreviewCameraController::Update() { Step(engine::Time::deltaTime()); }

void CarPreviewCameraController::Step(float dt) {
    mInput.Update(dt);
    using S = CarPreviewCameraInput::States;
    const S state = mInput.State;
    const engine::Vector2 v = mInput.TouchVelocity;
    if (state == S::StartedRotating || state == S::Rotating) {
        // A new gesture overwrites the average, so speeds from the previous one cannot leak into
        // its release.
        if (state == S::StartedRotating) {
            mXPixelSpeedAverage.SetAverage(v.x);
            mYPixelSpeedAverage.SetAverage(v.y);
        } else {
            mXPixelSpeedAverage.AddValue(v.x);
            mYPixelSpeedAverage.AddValue(v.y);
        }
        // The curve is read by magnitude and the sign put back: -300 pixels/s gives minus the
        // curve's value at 300.
        mRotationVelocity = {Signed(v.x, _pixelToWorldSpeedLookup), Signed(v.y, _pixelToWorldSpeedLookup)};
    } else if (state == S::FinishedRotating) {
        // The average stands in for the last frame's speed, which is zero on the frame the finger
        // lifts.
        mRotationVelocity = {Signed(mXPixelSpeedAverage.Average, _pixelToWorldSpeedLookup),
                             Signed(mYPixelSpeedAverage.Average, _pixelToWorldSpeedLookup)};
    }
    const float p = mInput.PinchSpeed;
    if (state == S::StartedZooming || state == S::SnapZooming || state == S::Zooming) {
        if (state == S::Zooming) {
            mPinchSpeedAverage.AddValue(p);
        } else {
            mPinchSpeedAverage.SetAverage(p);
        }
        mZoomSpeed = Signed(p, _pinchToWorldSpeedLookup);
    } else if (state == S::FinishedZoom) {
        mZoomSpeed = Signed(mPinchSpeedAverage.Average, _pinchToWorldSpeedLookup);
    }

    mRotation = mRotation + mRotationVelocity * dt;
    // The stored pitch is negative, which puts the camera above the car.
    mRotation.y = engine::Mathf::Clamp(mRotation.y, -_maxPitch, -_minPitch);
    mDistance = engine::Mathf::Clamp(mDistance + mZoomSpeed * dt, _minDistance, _maxDistance);
    // Damping is applied once per step, after the move; a factor of 0.95 leaves about half the
    // velocity after 14 steps.
    mRotationVelocity.x *= _yawDamping;
    mRotationVelocity.y *= _pitchDamping;
    mZoomSpeed *= _zoomDamping;

    // Without a camera the orbit state has still advanced; only the placement is skipped.
    if (!_camera) return;
    const engine::Vector3 offset =
        engine::Quaternion::Euler(mRotation.y, mRotation.x, 0.0f) * engine::Vector3(0.0f, 0.0f, mDistance);
    engine::Transform* camera = _camera->transform();
    // The offset is in the look-at object's own space, so the orbit turns with it; with no object
    // it circles the world origin.
    const engine::Vector3 position = _lookAt ? _lookAt->TransformPoint(offset) : offset;
    const engine::Vector3 target = _lookAt ? _lookAt->position() : engine::Vector3();
    camera->SetPosition(position);
    camera->SetRotation(engine::Quaternion::LookRotation(target - position, engine::Vector3::Up()));
}

}  // namespace kiln

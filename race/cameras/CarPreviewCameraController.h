#pragma once

#include <memory>

#include "engine/curves/AnimationCurve.h"
#include "engine/math/Vector2.h"
#include "engine/rendering/Camera.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "race/ui/AverageTracker.h"
#include "ui/widgets/LayoutWidgets.h"

namespace kiln {

// Raw touches as a small state machine of rotating (one finger) and zooming
// (two fingers); only gestures that begin inside the touch area count.
class CarPreviewCameraInput {
public:
    enum class States {
        LookingForInput = 0,
        StartedRotating = 1,
        Rotating = 2,
        FinishedRotating = 3,
        StartedZooming = 4,
        Zooming = 5,
        FinishedZoom = 6,
        SnapZooming = 7
    };

    // None: the whole screen.
    engine::Ref<RectTransformCollection> TouchArea;
    States State = States::LookingForInput;
    engine::Vector2 TouchVelocity;  // pixels/s this frame
    float PinchSpeed = 0.0f;        // pixels/s, positive while the fingers close

    bool IsRotating() const { return State == States::StartedRotating || State == States::Rotating; }
    bool IsZooming() const {
        return State == States::StartedZooming || State == States::Zooming || State == States::SnapZooming;
    }
    bool TouchValid(engine::Vector2 point) const { return !TouchArea || TouchArea->Contains(point); }
    void Update(float frameTime);

private:
    void StartZooming();
    float mPinchDistance = 0.0f;
};

// The garage's orbit camera around the player's car: one finger turns it,
// two pinch it nearer or farther, and a released gesture carries on and dies away.
class CarPreviewCameraController : public engine::Component {
public:
    struct OrbitalTransform {
        float Yaw = 0.0f;
        float Pitch = 0.0f;
        float Distance = 0.0f;
    };
    static constexpr int BufferLength = 7;

    CarPreviewCameraController();
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<CarPreviewCameraController>(*this);
    }

    engine::Ref<engine::Camera> _camera;
    engine::Ref<engine::Transform> _lookAt;
    float _minPitch = 10.0f;
    float _maxPitch = 85.0f;
    float _minDistance = 7.0f;
    float _maxDistance = 10.0f;
    float _yawDamping = 0.985f;
    float _pitchDamping = 0.95f;
    float _zoomDamping = 0.95f;
    OrbitalTransform _initialTransform;
    engine::AnimationCurve _pixelToWorldSpeedLookup;
    engine::AnimationCurve _pinchToWorldSpeedLookup;

    CarPreviewCameraInput& Input() { return mInput; }
    float Yaw() const { return mRotation.x; }
    float Pitch() const { return mRotation.y; }
    float Distance() const { return mDistance; }
    engine::Vector2 RotationVelocity() const { return mRotationVelocity; }
    float ZoomSpeed() const { return mZoomSpeed; }

    void SnapToInitialTransform();
    void SetFromOrbitalTransform(const OrbitalTransform& transform);
    // One frame; the engine calls it through Update.
    void Step(float frameTime);

protected:
    void Start() override { SnapToInitialTransform(); }
    void Update() override;

private:
    static float Signed(float v, const engine::AnimationCurve& lookup) {
        return (v >= 0.0f ? 1.0f : -1.0f) * lookup.Evaluate(v >= 0.0f ? v : -v);
    }

    engine::Vector2 mRotation;
    engine::Vector2 mRotationVelocity;
    float mZoomSpeed = 0.0f;
    float mDistance = 0.0f;
    AverageTracker mXPixelSpeedAverage{BufferLength};
    AverageTracker mYPixelSpeedAverage{BufferLength};
    AverageTracker mPinchSpeedAverage{BufferLength};
    CarPreviewCameraInput mInput;
};

}  // namespace kiln

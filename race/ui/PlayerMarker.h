#pragma once

#include <memory>
#include <string>

#include "data/Enumerations.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/fields/Reflected.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "race/cameras/CameraManager.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/widgets/LocalisedText.h"

namespace engine {
class Camera;
}

namespace kiln {


// The race HUD's marker of a ghost car: over the car while it is on screen,
// otherwise an arrow on the screen's edge pointing toward it. Both grow and
// fade in with the distance from the followed car.
class PlayerMarker : public engine::Component, public engine::Reflected {
    KILN_REFLECT(PlayerMarker)

public:
    enum class DisplayModes { Ahead = 0, Behind = 1, Both = 2 };

    // One of the two markers. Each operation skips a missing part.
    class Marker {
    public:
        engine::Ref<LocalisedText> _name;
        engine::Ref<engine::RectTransform> _transform;
        engine::Ref<engine::Transform> _rotationTransform;
        engine::Ref<engine::CanvasGroup> _canvas;
        engine::AnimationCurve _scaleCurve;
        engine::AnimationCurve _alphaCurve;
        float _distanceMin = 15.0f;
        float _distanceMax = 65.0f;

        void Name(const std::string& text);
        void Position(engine::Vector3 localPosition);
        void Scale(float distance);
        void Rotate(engine::Quaternion rotation);
        void Fade(float distance);
        void Hide();
        engine::GameObject* gameObject() const;

    private:
        float T(float distance) const;
    };

    class PlayerAheadMarker : public Marker {
    public:
        engine::Ref<PlayablesController> _avatarImagePlayablesController;
        std::string WorldRecordAnimationState = "WorldRecord";
        std::string PlayerAnimationState = "Player";
        std::string GoldAnimationState = "Gold";
        std::string SilverAnimationState = "Silver";
        std::string BronzeAnimationState = "Bronze";

        void SetupAvatar(Medal medal, bool isWorldRecord);
    };

    // Where the edge arrow goes for a screen point (pixels from the lower-left
    // corner, z the depth): its position in screen pixels and its turn in
    // degrees about the screen's axis.
    struct EdgePlacement {
        engine::Vector2 Position;
        float AngleDegrees = 0.0f;
    };
    static bool OnScreen(engine::Vector3 screenPoint, float width, float height);
    static EdgePlacement PlaceOnEdge(engine::Vector3 screenPoint, float width, float height);

    PlayerMarker() = default;
    PlayerMarker(const PlayerMarker& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PlayerMarker>(*this); }

    engine::AnimationCurve _offsetYDistanceCurve;
    engine::Ref<engine::RectTransform> _canvasTransform;
    PlayerAheadMarker _aheadMarker;
    Marker _behindMarker;
    int _offsetX = 0;

    void Setup(CameraManager* cameraManager, DisplayModes mode, engine::Transform* target,
               const std::string& targetName, Medal targetMedal, bool isWorldRecord);
    DisplayModes DisplayMode() const { return mDisplayMode; }

    // One frame's placement, seen by `camera` from the followed car at `followed`.
    void UpdateMarkers(const engine::Camera& camera, engine::Vector3 followed, float screenWidth, float screenHeight);

protected:
    void Update() override;
    void OnDisable() override;

private:
    engine::Ref<CameraManager> mCameraManager;
    engine::Ref<engine::Transform> mTargetTransform;
    DisplayModes mDisplayMode = DisplayModes::Both;
};

}  // namespace kiln

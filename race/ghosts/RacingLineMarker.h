#pragma once

#include <memory>
#include <vector>

#include "engine/curves/AnimationCurve.h"
#include "engine/math/Vector3.h"
#include "engine/rendering/Material.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Transform.h"

namespace kiln {

// A braking marker on a ghost's racing line: it rises and fades in as the
// player's car comes near, and never sinks back until it is reset, so a
// marker the player has passed stays up.
class RacingLineMarker : public engine::Component {
public:
    RacingLineMarker() = default;
    RacingLineMarker(const RacingLineMarker& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RacingLineMarker>(*this); }

    // Editor-set.
    engine::Ref<engine::Transform> _targetTransform;
    engine::Ref<engine::MeshRenderer> _targetRenderer;
    float _minDistance = 5.0f;
    float _maxDistance = 40.0f;
    engine::AnimationCurve _translationCurve;
    engine::AnimationCurve _scaleCurve;
    engine::AnimationCurve _opacityCurve;

    void Reset() { SetForTime(-1.0f); }
    // Acts only for t < 0 or past the last time set.
    void SetForTime(float t);
    // 0 at _maxDistance or beyond, 1 at _minDistance or nearer.
    void UpdateForPosition(engine::Vector3 position);
    // "_Alpha" when a material has it, else the alpha of "_Color".
    void SetAlpha(float alpha);

    float LastTime() const { return mLastTime; }

private:
    float mLastTime = -1.0f;
};

}  // namespace kiln

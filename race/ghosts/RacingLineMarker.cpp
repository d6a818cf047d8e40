/*
 * Drives a marker's height, uniform scale and opacity from one progress value. UpdateForPosition
 * turns the distance to the player into that value and hands it to SetForTime, which samples three
 * curves and stores the value as the new high mark.
 */
#include "race/ghosts/RacingLineMarker.h"

#include "engine/math/Mathf.h"

namespace kiln {

void RacingLineMarker::SetForTime(float t) {
    // A negative t passes whatever the mark is, so Reset brings it back to -1 and even t = 0
    // counts as progress again.
    if (!(t < 0.0f || t > mLastTime)) return;
    if (engine::Transform* target = _targetTransform.Get()) {
        engine::Vector3 position = target->localPosition();
        position.y = _translationCurve.Evaluate(t);
        target->SetLocalPosition(position);
        const float scale = _scaleCurve.Evaluate(t);
        target->SetLocalScale(engine::Vector3(scale, scale, scale));
    }
    SetAlpha(_opacityCurve.Evaluate(t));
    mLastTime = t;
}

void RacingLineMarker::UpdateForPosition(engine::Vector3 position) {
    const float distance = engine::Vector3::Distance(position, transform()->position());
    // The larger distance starts the range, so progress grows as the gap shrinks: with 40 and 5, a
    // distance of 22.5 gives 0.5.
    SetForTime(engine::Mathf::InverseLerp(_maxDistance, _minDistance, distance));
}

void RacingLineMarker::SetAlpha(float alpha) {
    engine::MeshRenderer* renderer = _targetRenderer.Get();
    if (renderer == nullptr) return;
    // The renderer holds its own copies of its materials, so these are the marker's own.
    for (engine::Material& material : renderer->materials()) {
        if (material.HasProperty("_Alpha")) {
            material.SetFloat("_Alpha", alpha);
        } else if (material.HasProperty("_Color")) {
            engine::Color color = material.GetColor("_Color");
            color.a = alpha;
            material.SetColor("_Color", color);
        }
    }
}

}  // namespace kiln

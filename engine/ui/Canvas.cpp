/*
 * Resolves canvas nesting by walking up the transforms, fits root canvases to the screen and
 * combines group settings over ancestors. Parents are looked up on every call instead of cached,
 * so moving a canvas in the hierarchy needs no notification. The scaler derives a factor from the
 * screen size and passes it to the root canvas, which refits itself at once.
 */
#include "engine/ui/Canvas.h"

#include <cmath>
#include <stdexcept>

#include "engine/math/Mathf.h"
#include "engine/ui/Screen.h"

namespace engine {

Canvas* Canvas::Of(const GameObject& object) { return object.GetComponentInParent<Canvas>(true); }

// The search starts at the parent transform, since starting at this object would find this canvas
// again.
Canvas* Canvas::ParentCanvas() const {
    Transform* parent = transform()->parent();
    return parent == nullptr ? nullptr : Of(*parent->gameObject());
}

bool Canvas::isRootCanvas() const { return ParentCanvas() == nullptr; }

Canvas* Canvas::rootCanvas() {
    Canvas* canvas = this;
    while (Canvas* parent = canvas->ParentCanvas()) {
        canvas = parent;
    }
    return canvas;
}

// The nearest overriding canvas wins: under a root at 0 and a middle canvas overriding with 5, a
// plain leaf draws at 5.
int Canvas::EffectiveSortingOrder() const {
    const Canvas* parent = ParentCanvas();
    if (parent == nullptr || mOverrideSorting) {
        return mSortingOrder;
    }
    return parent->EffectiveSortingOrder();
}

float Canvas::scaleFactor() const {
    const Canvas* parent = ParentCanvas();
    return parent == nullptr ? mScaleFactor : parent->scaleFactor();
}

void Canvas::SetScaleFactor(float factor) {
    // The negated comparison also catches NaN, which would pass a plain test for factor <= 0.
    if (!(factor > 0.0f) || !std::isfinite(factor)) {
        throw std::invalid_argument("Canvas: the scale factor must be positive and finite");
    }
    mScaleFactor = factor;
    FitToScreen();
}

void Canvas::FitToScreen() {
    auto* rect = dynamic_cast<RectTransform*>(transform());
    if (rect == nullptr || !isRootCanvas()) {
        return;
    }
    const float width = static_cast<float>(Screen::width());
    const float height = static_cast<float>(Screen::height());
    // On a 1920x1080 screen with factor 2 the rectangle is 960x540, scaled back up to 1920x1080
    // pixels and centred at (960, 540).
    rect->SetAnchorMin(Vector2::Zero());
    rect->SetAnchorMax(Vector2::Zero());
    rect->SetPivot(Vector2(0.5f, 0.5f));
    rect->SetSizeDelta(Vector2(width / mScaleFactor, height / mScaleFactor));
    rect->SetLocalScale(Vector3(mScaleFactor, mScaleFactor, mScaleFactor));
    rect->SetRotation(Quaternion::Identity());
    rect->SetPosition(Vector3(width * 0.5f, height * 0.5f, 0.0f));
}

float CanvasScaler::ComputeScaleFactor(Vector2 screenSize) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) {
        return scaleFactor;
    }
    if (!(referenceResolution.x > 0.0f) || !(referenceResolution.y > 0.0f)) {
        throw std::invalid_argument("CanvasScaler: the reference resolution must be positive");
    }
    // Blending logarithms makes doubling and halving cancel out: a 1600x300 screen against 800x600
    // gives 1 and -1, so a match of 0.5 yields 2^0 = 1. Blending the plain ratios 2 and 0.5 would
    // give 1.25.
    const float logWidth = std::log2(screenSize.x / referenceResolution.x);
    const float logHeight = std::log2(screenSize.y / referenceResolution.y);
    return std::exp2(Mathf::Lerp(logWidth, logHeight, matchWidthOrHeight));
}

void CanvasScaler::Handle() {
    Canvas* canvas = GetComponent<Canvas>();
    if (canvas == nullptr || !canvas->isRootCanvas()) {
        return;
    }
    canvas->SetScaleFactor(ComputeScaleFactor(
        Vector2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()))));
}

namespace {

// Visits the groups that apply to an object, nearest first, until one
// ignores its parents or `visit` returns false.
template <typename Visit>
void ForEachGroup(const GameObject& object, Visit visit) {
    for (const Transform* at = object.transform(); at != nullptr; at = at->parent()) {
        bool stop = false;
        // By index, not GetComponents: a HUD asks every frame and must not allocate.
        const GameObject& owner = *at->gameObject();
        for (int i = 0; i < owner.componentCount(); ++i) {
            auto* group = dynamic_cast<CanvasGroup*>(owner.GetComponentAtIndex(i));
            if (group == nullptr || !group->IsAlive() || !group->enabled()) {
                continue;
            }
            if (!visit(*group)) {
                return;
            }
            // Only noted here, so the remaining groups on the same object are still visited before
            // the walk ends.
            stop = stop || group->ignoreParentGroups;
        }
        if (stop) {
            return;
        }
    }
}

}  // namespace

float CanvasGroup::EffectiveAlpha(const GameObject& object) {
    float alpha = 1.0f;
    // The visitor never stops the walk itself; two nested groups at 0.5 give 0.25, and no group at
    // all leaves 1.
    ForEachGroup(object, [&alpha](const CanvasGroup& group) {
        alpha *= group.alpha;
        return true;
    });
    return alpha;
}

bool CanvasGroup::EffectiveInteractable(const GameObject& object) {
    bool result = true;
    // Overwriting works as an AND because the walk ends at the first false; true survives only if
    // every visited group is true.
    ForEachGroup(object, [&result](const CanvasGroup& group) {
        result = group.interactable;
        return result;
    });
    return result;
}

bool CanvasGroup::EffectiveBlocksRaycasts(const GameObject& object) {
    bool result = true;
    ForEachGroup(object, [&result](const CanvasGroup& group) {
        result = group.blocksRaycasts;
        return result;
    });
    return result;
}

}  // namespace engine

#pragma once

#include <memory>

#include "engine/math/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"

namespace engine {

// A screen-space overlay canvas. A root canvas (no canvas above it) covers the
// screen: its rectangle is the screen size divided by the scale factor and its
// scale is the scale factor, so world units are screen pixels. Canvases below
// it are nested: they draw in their parent's space and inherit its sort order
// unless they override sorting.
class Canvas : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Canvas>(*this); }

    bool isRootCanvas() const;
    Canvas* rootCanvas();

    bool overrideSorting() const { return mOverrideSorting; }
    void SetOverrideSorting(bool value) { mOverrideSorting = value; }
    int sortingOrder() const { return mSortingOrder; }
    void SetSortingOrder(int order) { mSortingOrder = order; }
    // The order this canvas draws at: its own for a root canvas or one that
    // overrides sorting, otherwise its parent canvas's.
    int EffectiveSortingOrder() const;

    // A nested canvas reads its root's.
    float scaleFactor() const;
    void SetScaleFactor(float factor);

    // Fits a root canvas's rectangle to the screen; nested canvases ignore it.
    // Runs on enable, every frame and before every hit test.
    void FitToScreen();

    // The nearest canvas at or above the object, or null.
    static Canvas* Of(const GameObject& object);

protected:
    void OnEnable() override { FitToScreen(); }
    void Update() override { FitToScreen(); }

private:
    Canvas* ParentCanvas() const;

    bool mOverrideSorting = false;
    int mSortingOrder = 0;
    float mScaleFactor = 1.0f;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

// Sets the scale factor of the root canvas on its object.
class CanvasScaler : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<CanvasScaler>(*this); }

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    // ConstantPixelSize.
    float scaleFactor = 1.0f;
    // ScaleWithScreenSize: 2^lerp(log2(w / refW), log2(h / refH), match).
    Vector2 referenceResolution{800.0f, 600.0f};
    float matchWidthOrHeight = 0.0f;

    // The factor for a screen of this size.
    float ComputeScaleFactor(Vector2 screenSize) const;
    // Applies the factor for the current screen to the canvas.
    void Handle();

protected:
    void OnEnable() override { Handle(); }
    void Update() override { Handle(); }
};

// Fades and locks a subtree. Groups combine over ancestors: the effective
// alpha is the product, interactable and blocksRaycasts are ANDed, up to and
// including a group that ignores its parents. Disabled groups do not count.
class CanvasGroup : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<CanvasGroup>(*this); }

    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static float EffectiveAlpha(const GameObject& object);
    static bool EffectiveInteractable(const GameObject& object);
    static bool EffectiveBlocksRaycasts(const GameObject& object);
};

}  // namespace engine

#pragma once

#include "engine/curves/AnimationCurve.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "ui/views/UIView.h"

namespace kiln {

// The root canvas's view: it fits the canvas scaler's match value to the
// screen's aspect ratio and is never made non-interactive by the
// interaction calls.
class UICanvasView : public UIView {
    KILN_REFLECT(UICanvasView)

public:
    UICanvasView();
    UICanvasView(const UICanvasView& other) : UIView(other), CanvasScaleCurve(other.CanvasScaleCurve) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<UICanvasView>(*this); }

    engine::CanvasScaler* CanvasScaler() const { return mCanvasScaler.Get(); }
    // From width / height to the match value (0 matches width, 1 height).
    engine::AnimationCurve CanvasScaleCurve;

    void DisableInteraction() override {}
    void RestoreInteraction() override {}

protected:
    void Awake() override;
    void Update() override;

private:
    engine::Ref<engine::CanvasScaler> mCanvasScaler;
    float mCurrentAspect = 0.0f;
};

// Keeps a panel inside the screen's safe area.
class UISafeArea : public engine::Component, public engine::Reflected {
    KILN_REFLECT(UISafeArea)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<UISafeArea>(*this); }

    bool ConformX = true;
    bool ConformY = true;
    bool Logging = false;
    engine::Ref<engine::RectTransform> Panel;
    engine::Rect LastSafeArea;
    int LastScreenWidth = 0;
    int LastScreenHeight = 0;
    // Never reported by the screen, so the first check always applies.
    engine::ScreenOrientation LastOrientation = engine::ScreenOrientation::AutoRotation;

protected:
    void Awake() override;
    void Update() override;

private:
    void Refresh();
    void ApplySafeArea(engine::Rect area);
};

}  // namespace kiln

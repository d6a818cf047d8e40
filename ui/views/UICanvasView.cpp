/*
 * Fits the interface to the screen, in two independent parts, and finds the players of the
 * animated views. The root canvas turns the aspect ratio into a match value through a curve, while
 * the safe area panel turns the reported safe rectangle into anchors. Both poll the screen in
 * Update but write only when what they last saw has changed, so altering the curve or the conform
 * flags has no effect until the next such change.
 */
#include "ui/views/UICanvasView.h"

#include "core/log/Logger.h"
#include "engine/math/Mathf.h"
#include "ui/views/UIAnimatedView.h"

namespace kiln {

KILN_FIELD_TABLE(UIAnimatedView, UIView)
KILN_FIELD_TABLE(UIAnimatedTabView, UITabView)
KILN_FIELD_TABLE(UICanvasView, UIView)
KILN_FIELD_TABLE(UISafeArea, engine::Reflected, KILN_FIELD(ConformX), KILN_FIELD(ConformY), KILN_FIELD(Logging))

void UIAnimatedView::Awake() {
    UIView::Awake();
    mPlayablesController = GetComponent<kiln::PlayablesController>();
}

void UIAnimatedTabView::Awake() {
    UITabView::Awake();
    mPlayablesController = GetComponent<kiln::PlayablesController>();
}

// --- root canvas ---

UICanvasView::UICanvasView()
    : CanvasScaleCurve({
          engine::Keyframe(1.333f, 0.0f, 1.308261f, 1.126126f, 0.0f, 0.2105773f, engine::WeightedMode::None),
          engine::Keyframe(1.777f, 0.5f, 1.126126f, 1.28866f),
          engine::Keyframe(2.165f, 1.0f, 1.28866f, 0.5f),
      }) {}

void UICanvasView::Awake() {
    UIView::Awake();
    engine::CanvasScaler* scaler = GetComponent<engine::CanvasScaler>();
    if (scaler == nullptr) {
        scaler = gameObject()->AddComponent<engine::CanvasScaler>();
    }
    mCanvasScaler = scaler;
}

void UICanvasView::Update() {
    if (engine::Screen::height() <= 0) {
        return;
    }
    // Height is known to be positive here, so the division holds. For example, 1920 by 1080 gives
    // about 1.778, which the curve maps to about 0.5, an even mix of matching width and height.
    const float aspect = static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
    if (aspect == mCurrentAspect) {
        return;
    }
    mCurrentAspect = aspect;
    if (engine::CanvasScaler* scaler = mCanvasScaler.Get()) {
        scaler->matchWidthOrHeight = engine::Mathf::Clamp01(CanvasScaleCurve.Evaluate(aspect));
    }
}

// --- safe area ---

void UISafeArea::Awake() {
    Panel = dynamic_cast<engine::RectTransform*>(transform());
    if (!Panel) {
        Logger::LogError("Cannot apply the safe area: " + gameObject()->name() + " has no RectTransform.");
        // The whole object goes, not just this component; until it does, the null Panel keeps
        // Update from reaching ApplySafeArea, which uses Panel unchecked.
        engine::Object::Destroy(gameObject());
        return;
    }
    Refresh();
}

void UISafeArea::Update() {
    if (Panel) {
        Refresh();
    }
}

void UISafeArea::Refresh() {
    const engine::Rect area = engine::Screen::safeArea();
    const int width = engine::Screen::width();
    const int height = engine::Screen::height();
    const engine::ScreenOrientation orientation = engine::Screen::orientation();
    if (area.x == LastSafeArea.x && area.y == LastSafeArea.y && area.width == LastSafeArea.width &&
        area.height == LastSafeArea.height && width == LastScreenWidth && height == LastScreenHeight &&
        orientation == LastOrientation) {
        return;
    }
    LastScreenWidth = width;
    LastScreenHeight = height;
    LastOrientation = orientation;
    ApplySafeArea(area);
}

void UISafeArea::ApplySafeArea(engine::Rect area) {
    // Kept as reported, before the conform flags change the local copy; otherwise Refresh could
    // see a difference in every frame.
    LastSafeArea = area;
    const float width = static_cast<float>(engine::Screen::width());
    const float height = static_cast<float>(engine::Screen::height());
    if (width <= 0.0f || height <= 0.0f) {
        return;  // no screen to fit yet
    }
    if (!ConformX) {
        area.x = 0.0f;
        area.width = width;
    }
    if (!ConformY) {
        area.y = 0.0f;
        area.height = height;
    }
    // Anchors are fractions of the screen. On 1000 by 2000 with a safe area at y 100 and height
    // 1800, y runs from 0.05 to 0.95; with ConformY off it runs from 0 to 1.
    Panel->SetAnchorMin(engine::Vector2(area.x / width, area.y / height));
    Panel->SetAnchorMax(engine::Vector2((area.x + area.width) / width, (area.y + area.height) / height));
    if (Logging) {
        Logger::Log("New safe area applied to {0}: x={1}, y={2}, w={3}, h={4} on full extents w={5}, h={6}",
                    {gameObject()->name(), area.x, area.y, area.width, area.height,
                     std::to_string(engine::Screen::width()), std::to_string(engine::Screen::height())});
    }
}

}  // namespace kiln

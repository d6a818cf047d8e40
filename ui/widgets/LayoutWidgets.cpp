/*
 * Tests points against a set of rectangles, lays children out in a grid, lets a panel be dragged
 * and resized on a snapping grid, and switches a widget between expanded and collapsed. For the
 * panel, a press chooses between moving and resizing, drags apply whole grid steps, and the end of
 * the drag requests a full re-snap from the next update. The last seen position and size tell that
 * update whether something else has changed the panel. The expandable widget keeps one flag, which
 * its button flips while the matching transition plays.
 */
#include "ui/widgets/LayoutWidgets.h"

#include <algorithm>
#include <cmath>

#include "core/scene/RectTransformUtils.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransformUtility.h"

namespace kiln {

// ---- RectTransformCollection ----

bool RectTransformCollection::Contains(engine::Vector2 point) const {
    for (const engine::Ref<engine::RectTransform>& entry : _transforms) {
        const engine::RectTransform* rect = entry.Get();
        if (rect == nullptr) {
            continue;
        }
        // The point is taken into the rectangle's own space, so rotation and scale need no special
        // handling. Points on an edge count as inside.
        const engine::Vector3 local = rect->InverseTransformPoint({point.x, point.y, 0.0f});
        const engine::Rect box = rect->rect();
        if (local.x >= box.x && local.x <= box.x + box.width && local.y >= box.y && local.y <= box.y + box.height) {
            return true;
        }
    }
    return false;
}

// ---- FlexibleGrid ----

void FlexibleGrid::CalculateLayoutInputHorizontal() {
    // Every child object counts, inactive ones too; only the laid-out ones are placed.
    const int children = transform()->childCount();
    if (_fitType == FitType::Uniform || _fitType == FitType::Width || _fitType == FitType::Height) {
        mFitX = true;
        mFitY = true;
        // The smallest square that holds all children is the starting point. Five children give
        // 3x3; the Width fit then keeps 3 columns and needs 2 rows, while the Height fit keeps 3
        // rows and needs 2 columns.
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(children))));
        _rows = side;
        _columns = side;
    }
    if ((_fitType == FitType::FixedColumns || _fitType == FitType::Width) && _columns > 0) {
        _rows = static_cast<int>(std::ceil(static_cast<float>(children) / static_cast<float>(_columns)));
    }
    if ((_fitType == FitType::Height || _fitType == FitType::FixedRows) && _rows > 0) {
        _columns = static_cast<int>(std::ceil(static_cast<float>(children) / static_cast<float>(_rows)));
    }
    // Fixed fits need at least one row and column; without them there is no cell to size.
    if (_rows <= 0 || _columns <= 0) {
        return;
    }
    const engine::Rect box = static_cast<engine::RectTransform*>(transform())->rect();
    const float columns = static_cast<float>(_columns);
    const float rows = static_cast<float>(_rows);
    // A fitted axis derives its cell from the box; an unfitted one keeps the configured size. With
    // 3 columns, width 330, spacing 10 and 5 of padding on both sides, a cell is 100 wide and the
    // columns start at 5, 115 and 225.
    const float cellWidth = mFitX ? box.width / columns - (_spacing.x / columns) * 2.0f - padding.left / columns -
                                        padding.right / columns
                                  : _cellSize.x;
    const float cellHeight = mFitY ? box.height / rows - (_spacing.y / rows) * 2.0f - padding.top / rows -
                                         padding.bottom / rows
                                   : _cellSize.y;
    _cellSize = {cellWidth, cellHeight};

    const std::vector<engine::RectTransform*> laidOut = rectChildren();
    for (std::size_t i = 0; i < laidOut.size(); ++i) {
        // Cells fill row by row: with 3 columns, index 4 lands in column 1 of row 1.
        const int column = static_cast<int>(i) % _columns;
        const int row = static_cast<int>(i) / _columns;
        const float x = (cellWidth + _spacing.x) * static_cast<float>(column) + padding.left;
        const float y = (cellHeight + _spacing.y) * static_cast<float>(row) + padding.top;
        SetChildAlongAxis(*laidOut[i], 0, x, cellWidth);
        SetChildAlongAxis(*laidOut[i], 1, y, cellHeight);
    }
}

// ---- DraggablePanel ----

void DraggablePanel::Awake() {
    engine::RectTransform* panel = _targetPanel.Get();
    // Without an explicit target, the panel is the object this component sits on.
    if (panel == nullptr) {
        panel = dynamic_cast<engine::RectTransform*>(transform());
    }
    mRectTransform = panel;
    mCanvas = engine::Canvas::Of(*gameObject());
    if (panel != nullptr && panel->parent() != nullptr) {
        mParentRectTransform = dynamic_cast<engine::RectTransform*>(panel->parent());
    }
    auto controllerUnder = [](const engine::Ref<engine::RectTransform>& handle) -> PlayablesController* {
        return handle ? handle->gameObject()->GetComponentInChildren<PlayablesController>(true) : nullptr;
    };
    mResizeTopLeftPlayable = controllerUnder(_resizeTopLeft);
    mResizeTopRightPlayable = controllerUnder(_resizeTopRight);
    mResizeBottomLeftPlayable = controllerUnder(_resizeBottomLeft);
    mResizeBottomRightPlayable = controllerUnder(_resizeBottomRight);
}

float DraggablePanel::GridStep() const {
    const engine::Canvas* canvas = mCanvas.Get();
    // Flooring keeps the step a whole number: a grid of 10 at scale 1.25 gives 12.
    return std::floor(_gridSizePixels * (canvas != nullptr ? canvas->scaleFactor() : 1.0f));
}

// A step below 1 cannot snap: values are left as they are rather than divided by zero.
engine::Vector2 DraggablePanel::Snap(engine::Vector2 value) const {
    const float g = GridStep();
    if (g < 1.0f) {
        return value;
    }
    // Goes to the nearest grid line: with a step of 12, 17 becomes 12 and 19 becomes 24.
    return {std::nearbyint(value.x / g) * g, std::nearbyint(value.y / g) * g};
}

engine::Vector2 DraggablePanel::SnapUp(engine::Vector2 value) const {
    const float g = GridStep();
    if (g < 1.0f) {
        return value;
    }
    // Rounds towards the larger multiple, so a positive size does not shrink: with a step of 12,
    // 25 becomes 36.
    return {std::ceil(value.x / g) * g, std::ceil(value.y / g) * g};
}

engine::Vector2 DraggablePanel::ClampSize(engine::Vector2 size) const {
    const engine::Vector2 maximum{mMaximumGridRect.width, mMaximumGridRect.height};
    // std::clamp needs its bounds in order, so the upper one is raised to the minimum when the
    // available area is smaller. The minimum size then wins.
    return {std::clamp(size.x, _minimumSize.x, std::max(_minimumSize.x, maximum.x)),
            std::clamp(size.y, _minimumSize.y, std::max(_minimumSize.y, maximum.y))};
}

// Call this after the last write to the panel. Otherwise Update would take the class's own move
// for an outside change and snap the panel again.
void DraggablePanel::Settle() {
    engine::RectTransform* panel = mRectTransform.Get();
    mChanged = false;
    if (panel != nullptr) {
        mSeenPosition = panel->anchoredPosition();
        mSeenSize = panel->sizeDelta();
    }
}

void DraggablePanel::Update() {
    engine::RectTransform* panel = mRectTransform.Get();
    if (panel == nullptr) {
        return;
    }
    if (!mChanged && panel->anchoredPosition() == mSeenPosition && panel->sizeDelta() == mSeenSize) {
        return;
    }
    const float g = GridStep();
    _minimumSize = SnapUp(_minimumSize);
    const engine::RectTransform* parent = mParentRectTransform.Get();
    if (parent != nullptr) {
        const engine::Vector2 parentSize{parent->rect().width, parent->rect().height};
        // Half the parent's size goes to the nearest grid line, so both edges of the centred
        // bounds lie on the grid. A parent 970 wide with a step of 12 gives 480, and bounds from
        // -480 to 480.
        engine::Vector2 half = Snap(parentSize * 0.5f);
        if (g >= 1.0f) {
            while (half.x > parentSize.x) {
                half.x -= g;
            }
            while (half.y > parentSize.y) {
                half.y -= g;
            }
        }
        half = Snap(half);
        mMaximumGridRect = engine::Rect(-half.x, -half.y, 2.0f * half.x, 2.0f * half.y);
    }
    // The order matters: the size is limited by the bounds just computed, and the final clamp has
    // to see the snapped size and position together.
    panel->SetSizeDelta(ClampSize(SnapUp(panel->sizeDelta())));
    panel->SetAnchoredPosition(Snap(panel->anchoredPosition()));
    RectTransformUtils::ClampToBounds(*panel, mMaximumGridRect);
    Settle();
}

void DraggablePanel::OnPointerDown(engine::PointerEventData& data) {
    engine::RectTransform* panel = mRectTransform.Get();
    if (panel == nullptr) {
        return;
    }
    panel->SetAsLastSibling();
    // A zero direction means the drag moves the panel; a press on a handle below replaces it.
    mResizeDirection = {0.0f, 0.0f};
    struct Handle {
        const engine::Ref<engine::RectTransform>& Rect;
        const engine::Ref<PlayablesController>& Controller;
        engine::Vector2 Pivot;
        engine::Vector2 Direction;
    };
    // A handle's pivot is the opposite corner, so that corner stays fixed as the size changes. The
    // direction turns drag movement into growth: at the top left, moving left by 12 gives -12 *
    // -1, which is 12 more width.
    const Handle handles[] = {
        {_resizeTopLeft, mResizeTopLeftPlayable, {1.0f, 0.0f}, {-1.0f, 1.0f}},
        {_resizeTopRight, mResizeTopRightPlayable, {0.0f, 0.0f}, {1.0f, 1.0f}},
        {_resizeBottomLeft, mResizeBottomLeftPlayable, {1.0f, 1.0f}, {-1.0f, -1.0f}},
        {_resizeBottomRight, mResizeBottomRightPlayable, {0.0f, 1.0f}, {1.0f, -1.0f}},
    };
    // There is no early exit, so where handles overlap under the press the last match decides the
    // pivot and direction.
    for (const Handle& handle : handles) {
        const engine::RectTransform* rect = handle.Rect.Get();
        if (rect == nullptr || !engine::RectTransformUtility::RectangleContainsScreenPoint(*rect, data.pressPosition)) {
            continue;
        }
        RectTransformUtils::SetPivot(*panel, handle.Pivot);
        mResizeDirection = handle.Direction;
        if (PlayablesController* controller = handle.Controller.Get(); controller != nullptr) {
            controller->Play(PressedAnimation);
        }
    }
    Settle();
}

void DraggablePanel::OnDrag(engine::PointerEventData& data) {
    engine::RectTransform* panel = mRectTransform.Get();
    if (panel == nullptr) {
        return;
    }
    const engine::Canvas* canvas = mCanvas.Get();
    const float scale = canvas != nullptr ? canvas->scaleFactor() : 1.0f;
    // The pointer moves in screen pixels, while the panel's size and position are in canvas units.
    const engine::Vector2 movement = data.delta / scale;
    // Movement too small to reach the next grid line is carried over. With a step of 12, a drag of
    // 4 rounds to 0 and is kept; another 4 makes 8, which rounds to 12 and is applied, and the
    // carry restarts at zero.
    const engine::Vector2 step = Snap(movement + mUnappliedDelta);
    if (step.x == 0.0f && step.y == 0.0f) {
        mUnappliedDelta += movement;
        return;
    }
    mUnappliedDelta = {0.0f, 0.0f};
    if (mResizeDirection.x != 0.0f || mResizeDirection.y != 0.0f) {
        const engine::Vector2 size = panel->sizeDelta();
        panel->SetSizeDelta(ClampSize({size.x + step.x * mResizeDirection.x, size.y + step.y * mResizeDirection.y}));
    } else {
        panel->SetAnchoredPosition(panel->anchoredPosition() + step);
    }
    RectTransformUtils::ClampToBounds(*panel, mMaximumGridRect);
    mIsDragging = true;
    Settle();
}

void DraggablePanel::OnEndDrag(engine::PointerEventData& /*data*/) {
    // Drags settle the panel as they go, so this flag is what makes the next Update run its full
    // snap even if nothing has moved since.
    mChanged = true;
    mIsDragging = false;
    mUnappliedDelta = {0.0f, 0.0f};
}

void DraggablePanel::OnPointerUp(engine::PointerEventData& /*data*/) {
    // The pressed handle is not remembered, so all four return to idle.
    for (const engine::Ref<PlayablesController>* controller :
         {&mResizeTopLeftPlayable, &mResizeTopRightPlayable, &mResizeBottomLeftPlayable, &mResizeBottomRightPlayable}) {
        if (PlayablesController* alive = controller->Get(); alive != nullptr) {
            alive->Play(IdleAnimation);
        }
    }
}

// ---- ExpandableWidget ----

// A copy listens to its own button once it is made.
ExpandableWidget::ExpandableWidget(const ExpandableWidget& other)
    : engine::Component(other),
      _expandButton(other._expandButton),
      _playablesController(other._playablesController),
      mIsExpanded(other.mIsExpanded) {}

void ExpandableWidget::Awake() {
    if (engine::Button* button = _expandButton.Get(); button != nullptr) {
        // The listener captures this object, so OnDestroy has to remove it before the button can
        // call into a destroyed widget. An id of 0 there means none was registered.
        mClickListener = button->onClick.AddListener([this] { ToggleExpand(); });
    }
}

void ExpandableWidget::OnDestroy() {
    if (engine::Button* button = _expandButton.Get(); button != nullptr && mClickListener != 0) {
        button->onClick.RemoveListener(mClickListener);
    }
}

void ExpandableWidget::Play(const char* name) {
    if (PlayablesController* controller = _playablesController.Get(); controller != nullptr) {
        controller->Play(name);
    }
}

bool ExpandableWidget::IsAnimating() const {
    PlayablesController* controller = _playablesController.Get();
    return controller != nullptr && !controller->IsFinished();
}

// Plays the resting clip for the chosen side rather than a transition, so the widget starts in
// place.
void ExpandableWidget::Setup(bool startExpanded) {
    mIsExpanded = startExpanded;
    Play(startExpanded ? ExpandAnimationState : CollapseAnimationState);
}

void ExpandableWidget::ToggleExpand() {
    // The clip is chosen from the old state, so the flag flips afterwards. A click during an
    // animation is not held back; it starts the opposite transition.
    Play(mIsExpanded ? CollapseTransitionAnimation : ExpandTransitionAnimation);
    mIsExpanded = !mIsExpanded;
}

}  // namespace kiln

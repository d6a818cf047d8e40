/*
 * Declares interface components for combined touch areas, child-fitting grids, draggable panels
 * and collapsible sections. Settings sit in public fields with a leading underscore, while state
 * that changes at run time is kept in private members. The grid does its work in one layout pass,
 * the panel is driven by pointer events and Update, and the collapsible section by its button,
 * Setup and ToggleExpand. Each component is duplicated through Clone, which hands the caller an
 * owning pointer to the base type.
 */
#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Selectable.h"
#include "ui/sequences/PlayablesController.h"

namespace kiln {

// Several rectangles used as one touch area.
class RectTransformCollection : public engine::Component, public engine::Reflected {
    KILN_REFLECT(RectTransformCollection)

public:
    // The implicit copy constructor does the work, so a field added to the class is copied without
    // a change to this method.
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<RectTransformCollection>(*this);
    }

    std::vector<engine::Ref<engine::RectTransform>> _transforms;

    // The screen point (z = 0) lies in one of the rectangles that still exist.
    bool Contains(engine::Vector2 point) const;
};

// A grid layout that fits its rows and columns to the number of children.
class FlexibleGrid : public engine::LayoutGroup, public engine::Reflected {
    KILN_REFLECT(FlexibleGrid)

public:
    // The explicit numbers keep each name on its value when the entries are reordered, which
    // matters wherever the setting is held as a number.
    enum class FitType { Uniform = 0, Width = 1, Height = 2, FixedRows = 3, FixedColumns = 4 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<FlexibleGrid>(*this); }

    FitType _fitType = FitType::Uniform;
    int _rows = 0;
    int _columns = 0;
    engine::Vector2 _cellSize;
    engine::Vector2 _spacing;

    void Enable() { SetEnabled(true); }
    void Disable() { SetEnabled(false); }

    // The other three layout overrides are empty, so whatever the grid arranges through these
    // passes has to happen in this one.
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override {}
    void SetLayoutHorizontal() override {}
    void SetLayoutVertical() override {}

private:
    bool mFitX = false;
    bool mFitY = false;
};

// Repeats the enumerators by name, so a new fit type is not in this list until it is added here
// too.
KILN_ENUM(FlexibleGrid::FitType, Uniform, Width, Height, FixedRows, FixedColumns)

// A panel the player moves, and resizes by its corner handles, on a pixel grid.
class DraggablePanel : public engine::Component,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler,
                       public engine::IDragHandler,
                       public engine::IEndDragHandler,
                       public engine::Reflected {
    KILN_REFLECT(DraggablePanel)

public:
    static constexpr const char* IdleAnimation = "Idle";
    static constexpr const char* PressedAnimation = "Pressed";

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DraggablePanel>(*this); }

    float _gridSizePixels = 10.0f;
    engine::Vector2 _minimumSize;
    engine::Ref<engine::RectTransform> _targetPanel;
    engine::Ref<engine::RectTransform> _resizeTopLeft;
    engine::Ref<engine::RectTransform> _resizeTopRight;
    engine::Ref<engine::RectTransform> _resizeBottomLeft;
    engine::Ref<engine::RectTransform> _resizeBottomRight;

    bool IsDragging() const { return mIsDragging; }
    // Returns mRectTransform, not _targetPanel: the two are separate references, and a caller that
    // wants the configured target must read the public field.
    engine::RectTransform* RectTransform() const { return mRectTransform.Get(); }
    // The reference points into this component, so it shows later changes and must not outlive the
    // panel.
    const engine::Rect& MaximumGridRect() const { return mMaximumGridRect; }

    void OnPointerDown(engine::PointerEventData& data) override;
    void OnPointerUp(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;

protected:
    void Awake() override;
    void Update() override;

private:
    // The const helpers from here to ClampSize return their result and cannot alter the panel's
    // fields; Settle is not const and can.
    float GridStep() const;
    engine::Vector2 Snap(engine::Vector2 value) const;
    engine::Vector2 SnapUp(engine::Vector2 value) const;
    engine::Vector2 ClampSize(engine::Vector2 size) const;
    void Settle();

    engine::Ref<PlayablesController> mResizeTopLeftPlayable;
    engine::Ref<PlayablesController> mResizeTopRightPlayable;
    engine::Ref<PlayablesController> mResizeBottomLeftPlayable;
    engine::Ref<PlayablesController> mResizeBottomRightPlayable;
    engine::Ref<engine::RectTransform> mParentRectTransform;
    engine::Ref<engine::RectTransform> mRectTransform;
    engine::Ref<engine::Canvas> mCanvas;
    engine::Vector2 mResizeDirection;
    engine::Vector2 mUnappliedDelta;
    engine::Rect mMaximumGridRect;
    bool mIsDragging = false;
    // The panel's change report: set when made and at the end of a drag, and
    // raised by any move or resize from outside; cleared once settled.
    bool mChanged = true;
    engine::Vector2 mSeenPosition;
    engine::Vector2 mSeenSize;
};

// A button that toggles a section between expanded and collapsed.
class ExpandableWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(ExpandableWidget)

public:
    static constexpr const char* ExpandAnimationState = "State_Expanded";
    static constexpr const char* CollapseAnimationState = "State_Collapsed";
    static constexpr const char* ExpandTransitionAnimation = "Transition_Expanding";
    static constexpr const char* CollapseTransitionAnimation = "Transition_Collapsing";

    // Declaring a copy constructor removes the implicit default one, so it has to be asked for by
    // name.
    ExpandableWidget() = default;
    // Clone goes through this constructor. The other components here rely on the implicit copy;
    // this one declares its own, so a new field has to be considered in its definition.
    ExpandableWidget(const ExpandableWidget& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ExpandableWidget>(*this); }

    engine::Ref<engine::Button> _expandButton;
    engine::Ref<PlayablesController> _playablesController;

    bool IsExpanded() const { return mIsExpanded; }
    bool IsAnimating() const;
    void Setup(bool startExpanded);
    void ToggleExpand();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Play(const char* name);

    // IsExpanded reports false until this is changed, so a new widget counts as collapsed.
    bool mIsExpanded = false;
    int mClickListener = 0;
};

}  // namespace kiln

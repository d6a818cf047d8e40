#pragma once

#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/RectTransform.h"

namespace engine {

struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// Per-child layout overrides; a negative preferred size means unset.
class LayoutElement : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<LayoutElement>(*this); }
    bool ignoreLayout = false;
    float preferredWidth = -1.0f;
    float preferredHeight = -1.0f;
};

// Places the active child rectangles of its object. Layout runs in passes
// per axis, horizontal first: the input pass measures (children before
// parents), the set pass places (parents before children). Children are
// placed from the top-left corner (anchors at (0, 1)).
class LayoutGroup : public Component {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Active children with a rect transform that do not ignore layout, in sibling order.
    std::vector<RectTransform*> rectChildren() const;

    virtual void CalculateLayoutInputHorizontal() = 0;
    virtual void CalculateLayoutInputVertical() = 0;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;

    // The size measured by the last input pass on that axis.
    float preferredSize(int axis) const { return mPreferred[axis]; }

    // A child's preferred size on an axis: its LayoutElement's when set, a
    // layout group's measured size, a text's preferred size, else its
    // current size.
    static float GetPreferredSize(const RectTransform& child, int axis);

protected:
    // 0, 0.5 or 1: where surplus space puts the children on an axis.
    float GetAlignmentOnAxis(int axis) const;
    // Sets the child's size on the axis and places its top-left edge `pos`
    // from the group's top-left corner.
    static void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);

    float mPreferred[2] = {0.0f, 0.0f};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0.0f;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;

    void CalculateLayoutInputHorizontal() override { CalculateAlongAxis(0); }
    void CalculateLayoutInputVertical() override { CalculateAlongAxis(1); }
    void SetLayoutHorizontal() override { SetAlongAxis(0); }
    void SetLayoutVertical() override { SetAlongAxis(1); }

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool isVertical) : mIsVertical(isVertical) {}

private:
    void CalculateAlongAxis(int axis);
    void SetAlongAxis(int axis);

    bool mIsVertical;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
    std::unique_ptr<Component> Clone() const override { return std::make_unique<HorizontalLayoutGroup>(*this); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
    std::unique_ptr<Component> Clone() const override { return std::make_unique<VerticalLayoutGroup>(*this); }
};

class LayoutRebuilder {
public:
    // Runs every layout pass of the active groups at and below `root` now.
    static void ForceRebuildLayoutImmediate(RectTransform& root);
};

}  // namespace engine

/*
 * Measures and places child rectangles in a row or column. LayoutRebuilder takes the groups
 * through four passes: measure widths, set widths, measure heights, set heights. Measuring stores
 * a group's total in mPreferred, which its parent reads through GetPreferredSize, so nested groups
 * must be measured first. Measuring and placing use the same child filter and size rules, which
 * keeps their totals in agreement.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>

#include "engine/math/Mathf.h"
#include "engine/ui/Text.h"

namespace engine {

std::vector<RectTransform*> LayoutGroup::rectChildren() const {
    std::vector<RectTransform*> children;
    for (int i = 0; i < transform()->childCount(); ++i) {
        auto* child = dynamic_cast<RectTransform*>(transform()->GetChild(i));
        if (child == nullptr || !child->gameObject()->activeInHierarchy()) {
            continue;
        }
        const auto* element = child->GetComponent<LayoutElement>();
        // A disabled LayoutElement has no say, so its ignoreLayout flag does not take the child
        // out.
        if (element != nullptr && element->enabled() && element->ignoreLayout) {
            continue;
        }
        children.push_back(child);
    }
    return children;
}

float LayoutGroup::GetPreferredSize(const RectTransform& child, int axis) {
    if (const auto* element = child.GetComponent<LayoutElement>(); element != nullptr && element->enabled()) {
        const float preferred = axis == 0 ? element->preferredWidth : element->preferredHeight;
        // Zero is a real preferred size; only a negative one falls through to the next source.
        // Each axis is decided separately, so an element may fix the width and leave the height to
        // a text.
        if (preferred >= 0.0f) {
            return preferred;
        }
    }
    if (const auto* group = child.GetComponent<LayoutGroup>(); group != nullptr && group->isActiveAndEnabled()) {
        // This is the stored result of the group's last measuring, not a fresh one.
        return group->preferredSize(axis);
    }
    if (const auto* text = child.GetComponent<Text>(); text != nullptr && text->isActiveAndEnabled()) {
        return axis == 0 ? text->preferredWidth() : text->preferredHeight();
    }
    return child.rect().Size()[axis];
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    // Relies on TextAnchor listing three columns per row: MiddleRight is 5, giving 5 % 3 = 2, so
    // 1.0 across, and 5 / 3 = 1, so 0.5 down.
    const int index = static_cast<int>(childAlignment);
    return static_cast<float>(axis == 0 ? index % 3 : index / 3) * 0.5f;
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
    child.SetAnchorMin(Vector2(0.0f, 1.0f));
    child.SetAnchorMax(Vector2(0.0f, 1.0f));
    Vector2 sizeDelta = child.sizeDelta();
    sizeDelta[axis] = size;
    child.SetSizeDelta(sizeDelta);
    Vector2 position = child.anchoredPosition();
    // The anchored position refers to the pivot, and y grows upwards while pos counts downwards.
    // With pos 10, size 20 and pivot 0.5, x becomes 20 and y becomes -20.
    position[axis] = axis == 0 ? pos + size * child.pivot()[axis] : -pos - size * (1.0f - child.pivot()[axis]);
    child.SetAnchoredPosition(position);
}

namespace {

float PaddingOn(const RectOffset& padding, int axis) {
    return static_cast<float>(axis == 0 ? padding.left + padding.right : padding.top + padding.bottom);
}
float PaddingStart(const RectOffset& padding, int axis) {
    return static_cast<float>(axis == 0 ? padding.left : padding.top);
}

}  // namespace

void HorizontalOrVerticalLayoutGroup::CalculateAlongAxis(int axis) {
    // The main axis is the one the children are lined up on: sizes add up there, while across it
    // the largest child decides.
    const bool mainAxis = (axis == 1) == mIsVertical;
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    float total = 0.0f;
    const std::vector<RectTransform*> children = rectChildren();
    for (const RectTransform* child : children) {
        const float size = control ? GetPreferredSize(*child, axis) : child->rect().Size()[axis];
        total = mainAxis ? total + size : Mathf::Max(total, size);
    }
    // There is one gap fewer than children. The empty test matters because size() is unsigned and
    // 0 - 1 would wrap to a huge number.
    if (mainAxis && !children.empty()) {
        total += spacing * static_cast<float>(children.size() - 1);
    }
    mPreferred[axis] = total + PaddingOn(padding, axis);
}

void HorizontalOrVerticalLayoutGroup::SetAlongAxis(int axis) {
    const bool mainAxis = (axis == 1) == mIsVertical;
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const auto* self = dynamic_cast<const RectTransform*>(transform());
    const std::vector<RectTransform*> children = rectChildren();
    // Leaving on an empty list also protects the size() - 1 and the division by the child count
    // below.
    if (self == nullptr || children.empty()) {
        return;
    }
    const float inner = self->rect().Size()[axis] - PaddingOn(padding, axis);
    std::vector<float> sizes;
    for (const RectTransform* child : children) {
        sizes.push_back(control ? GetPreferredSize(*child, axis) : child->rect().Size()[axis]);
    }
    const float alignment = GetAlignmentOnAxis(axis);
    if (!mainAxis) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            // Across the main axis each child is placed on its own. It fills the inner size only
            // when the group both controls and expands that axis; otherwise it keeps its size and
            // is aligned in what is left.
            const float size = control && expand ? inner : sizes[i];
            SetChildAlongAxis(*children[i], axis, PaddingStart(padding, axis) + (inner - size) * alignment, size);
        }
        return;
    }
    float used = spacing * static_cast<float>(children.size() - 1);
    for (float size : sizes) used += size;
    float surplus = inner - used;
    // Shares the spare room equally. With inner 100, spacing 10 and sizes 20 and 30, 60 is used
    // and 40 is spare, so the sizes become 40 and 50. Surplus is then zeroed so that alignment
    // does not shift children that already fill the space.
    if (control && expand && surplus > 0.0f) {
        const float share = surplus / static_cast<float>(children.size());
        for (float& size : sizes) size += share;
        surplus = 0.0f;
    }
    // When the children overflow, the negative surplus counts as 0, so they start at the padding
    // and run past the far end whatever the alignment.
    float pos = PaddingStart(padding, axis) + Mathf::Max(surplus, 0.0f) * alignment;
    for (std::size_t i = 0; i < children.size(); ++i) {
        SetChildAlongAxis(*children[i], axis, pos, sizes[i]);
        pos += sizes[i] + spacing;
    }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    const std::vector<LayoutGroup*> groups = root.GetComponentsInChildren<LayoutGroup>();
    std::vector<LayoutGroup*> running;
    std::copy_if(groups.begin(), groups.end(), std::back_inserter(running),
                 [](const LayoutGroup* group) { return group->enabled(); });
    // Measure children before parents, place parents before children.
    std::for_each(running.rbegin(), running.rend(), [](LayoutGroup* g) { g->CalculateLayoutInputHorizontal(); });
    // Widths are set before any height is measured, so the vertical passes work with the new
    // widths.
    for (LayoutGroup* group : running) group->SetLayoutHorizontal();
    std::for_each(running.rbegin(), running.rend(), [](LayoutGroup* g) { g->CalculateLayoutInputVertical(); });
    for (LayoutGroup* group : running) group->SetLayoutVertical();
}

}  // namespace engine

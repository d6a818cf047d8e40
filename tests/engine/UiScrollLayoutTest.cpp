/*
 * Checks the arithmetic of scroll views, layout groups and sliders against values worked out by
 * hand. Each test builds a small tree of rectangles under the fixture's root, sets the component's
 * properties, and reads back positions, sizes or notifications. Layout is rebuilt explicitly
 * before it is measured, while scroll notifications need frames to run.
 */
#include "UiTestSupport.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace engine::test {
namespace {

using UiScrollLayout = UiTest;

TEST_F(UiScrollLayout, ScrollNormalizedPositionAndContentPosition) {
    GameObject* view = Element(rootObject, "View", {}, {200.0f, 100.0f});
    auto* scroll = view->AddComponent<ScrollRect>();
    GameObject* content = Element(view, "Content", {}, {0.0f, 0.0f});
    RectTransform* c = RectOf(content);
    // A vertical list: full width, 500 high, hanging from the view's top.
    c->SetAnchorMin({0.0f, 1.0f});
    c->SetAnchorMax({1.0f, 1.0f});
    c->SetPivot({0.5f, 1.0f});
    // The anchors span the parent's width, so a width delta of 0 means equal width; vertically
    // they coincide, so 500 is the height itself.
    c->SetSizeDelta({0.0f, 500.0f});
    // With pivot and anchors at the top, y is the distance the content has been scrolled up.
    c->SetAnchoredPosition({0.0f, 0.0f});
    scroll->content = c;

    // Top edge at the view's top: scrolled fully up.
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);
    // Fits horizontally and does not sit left of the view: 0.
    EXPECT_EQ(scroll->horizontalNormalizedPosition(), 0.0f);

    struct Case {
        float normalized;
        float anchoredY;
    };
    // 400 hidden: the bottom (0) is 400 units up.
    for (const Case& k : {Case{0.0f, 400.0f}, Case{0.25f, 300.0f}, Case{1.0f, 0.0f}, Case{1.5f, -200.0f}}) {
        // With 400 hidden, y is (1 - n) * 400: 0.25 gives 300. Values outside 0..1 are not
        // clamped, so 1.5 gives -200, below the view's top.
        scroll->SetVerticalNormalizedPosition(k.normalized);
        EXPECT_FLOAT_EQ(c->anchoredPosition().y, k.anchoredY) << k.normalized;
        EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), k.normalized) << k.normalized;
    }

    // One change notification per frame that moved the content.
    std::vector<Vector2> changes;
    scroll->onValueChanged.AddListener([&changes](Vector2 v) { changes.push_back(v); });
    // The first frame reports the position left by the loop, the second finds no movement, and the
    // third reports the move to 200, which is 1 - 200 / 400 = 0.5.
    Frame();
    Frame();
    c->SetAnchoredPosition({0.0f, 200.0f});
    Frame();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FLOAT_EQ(changes[1].y, 0.5f);

    // A separate viewport is the measure.
    GameObject* port = Element(view, "Viewport", {}, {200.0f, 300.0f});
    scroll->viewport = RectOf(port);
    // Passing false keeps the local values, so the content is laid out against its new parent. The
    // viewport is 300 high, which leaves 500 - 300 = 200 hidden.
    content->transform()->SetParent(port->transform(), false);
    c->SetAnchoredPosition({0.0f, 0.0f});
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);
    scroll->SetVerticalNormalizedPosition(0.0f);
    EXPECT_FLOAT_EQ(c->anchoredPosition().y, 200.0f);
}

TEST_F(UiScrollLayout, VerticalGroupPlacesChildrenWithPaddingSpacingAndAlignment) {
    GameObject* panel = Element(rootObject, "Panel", {}, {300.0f, 400.0f});
    auto* group = panel->AddComponent<VerticalLayoutGroup>();
    // The order is left, right, top, bottom: 300 - 10 - 20 = 270 and 400 - 30 - 40 = 330.
    group->padding = {10, 20, 30, 40};
    group->spacing = 5.0f;
    group->childAlignment = TextAnchor::LowerCenter;
    GameObject* a = Element(panel, "A", {}, {100.0f, 50.0f});
    GameObject* hidden = Element(panel, "Hidden", {}, {100.0f, 50.0f});
    // An inactive child takes neither room nor spacing, so the content is 50 + 5 + 70 = 125.
    hidden->SetActive(false);
    GameObject* b = Element(panel, "B", {}, {60.0f, 70.0f});
    GameObject* skipped = Element(panel, "Skipped", {7.0f, 7.0f}, {10.0f, 10.0f});
    skipped->AddComponent<LayoutElement>()->ignoreLayout = true;

    LayoutRebuilder::ForceRebuildLayoutImmediate(*RectOf(panel));
    // Inner area 270 x 330 from (10, 30) below the top-left; content 125 high,
    // so 205 of surplus goes below the top edge; x centred.
    auto topLeft = [](GameObject* o) {
        // Corner 1 is the top-left one, relative to the object's own pivot; adding the local
        // position moves it into the panel's space.
        std::array<Vector3, 4> corners;
        RectOf(o)->GetLocalCorners(corners);
        const Vector3 p = RectOf(o)->localPosition();
        return Vector2(corners[1].x + p.x, corners[1].y + p.y);
    };
    // Panel-local: the top-left corner is (-150, 200).
    EXPECT_EQ(topLeft(a), Vector2(-150.0f + 10.0f + 85.0f, 200.0f - 30.0f - 205.0f));
    EXPECT_EQ(topLeft(b), Vector2(-150.0f + 10.0f + 105.0f, 200.0f - 30.0f - 205.0f - 55.0f));
    EXPECT_EQ(RectOf(b)->rect().Size(), Vector2(60.0f, 70.0f));
    EXPECT_EQ(RectOf(skipped)->anchoredPosition(), Vector2(7.0f, 7.0f));
    // Axis 1 is vertical, and the preferred size adds the top and bottom padding of 30 + 40.
    EXPECT_EQ(group->preferredSize(1), 125.0f + 70.0f);
}

TEST_F(UiScrollLayout, HorizontalGroupControlsAndExpandsChildren) {
    GameObject* row = Element(rootObject, "Row", {}, {400.0f, 100.0f});
    auto* group = row->AddComponent<HorizontalLayoutGroup>();
    group->childControlWidth = true;
    group->childControlHeight = true;
    group->childForceExpandHeight = true;
    group->spacing = 10.0f;
    // The 1 x 1 sizes are placeholders that the group overwrites, since it controls both axes.
    GameObject* label = Element(row, "Label", {}, {1.0f, 1.0f});
    auto* text = label->AddComponent<Text>();
    text->SetFontSize(20.0f);
    text->SetText("abcd");  // 40 wide
    GameObject* fixed = Element(row, "Fixed", {}, {1.0f, 1.0f});
    fixed->AddComponent<LayoutElement>()->preferredWidth = 150.0f;

    LayoutRebuilder::ForceRebuildLayoutImmediate(*RectOf(row));
    EXPECT_EQ(RectOf(label)->rect().Size(), Vector2(40.0f, 100.0f));
    EXPECT_EQ(RectOf(fixed)->rect().Size(), Vector2(150.0f, 100.0f));
    // The position is measured from the row's left edge to the centre: label 40, spacing 10, half
    // of 150.
    EXPECT_EQ(RectOf(fixed)->anchoredPosition().x, 40.0f + 10.0f + 75.0f);

    // The spare width is 400 - 40 - 10 - 150 = 200.
    group->childForceExpandWidth = true;  // 200 spare, 100 each
    LayoutRebuilder::ForceRebuildLayoutImmediate(*RectOf(row));
    EXPECT_EQ(RectOf(label)->rect().width, 140.0f);
    EXPECT_EQ(RectOf(fixed)->rect().width, 250.0f);
}

TEST_F(UiScrollLayout, SliderNormalizedValue) {
    auto* slider = Element(rootObject, "Slider", {}, {100.0f, 10.0f})->AddComponent<Slider>();
    std::vector<float> values;
    slider->onValueChanged.AddListener([&values](float v) { values.push_back(v); });
    // Raising the minimum to 10 lifts the current value to it, which is the first notification in
    // the list.
    slider->SetRange(10.0f, 20.0f);
    slider->SetNormalizedValue(0.25f);
    EXPECT_EQ(slider->value(), 12.5f);
    EXPECT_EQ(slider->normalizedValue(), 0.25f);
    // 99 is clamped to the maximum, so listeners see 20.
    slider->SetValue(99.0f);
    EXPECT_EQ(slider->value(), 20.0f);
    slider->SetValue(20.0f);  // no change, no call
    slider->SetWholeNumbers(true);
    slider->SetValue(12.5f);  // halves to even
    EXPECT_EQ(slider->value(), 12.0f);
    EXPECT_EQ(values, (std::vector<float>{10.0f, 12.5f, 20.0f, 12.0f}));
    EXPECT_THROW(slider->SetRange(5.0f, 1.0f), std::invalid_argument);
    EXPECT_THROW(slider->SetValue(std::nanf("")), std::invalid_argument);
    // An empty range has no width to divide by, so the normalized value is defined as 0.
    slider->SetRange(3.0f, 3.0f);
    EXPECT_EQ(slider->normalizedValue(), 0.0f);
}

}  // namespace
}  // namespace engine::test

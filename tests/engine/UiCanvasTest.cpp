/*
 * Checks the UI layer on a 1000 by 2000 pixel screen, from canvas scaling and rectangle placement
 * to group inheritance, text bookkeeping and selection states. Rectangles are measured in canvas
 * units, while world corners and screen points are in pixels, so the scale factor links the two in
 * most of the expected numbers. Some settings are read back directly; others are checked after
 * Frame has let the engine apply them.
 */
#include <array>

#include "UiTestSupport.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine::test {
namespace {

using UiCanvas = UiTest;

TEST_F(UiCanvas, RootCanvasCoversTheScreenInPixels) {
    canvas->SetScaleFactor(2.0f);
    // The rectangle shrinks by the factor, 1000 / 2 by 2000 / 2, while the corners still span the
    // full screen in pixels.
    const Rect r = RectOf(rootObject)->rect();
    EXPECT_EQ(r.width, 500.0f);
    EXPECT_EQ(r.height, 1000.0f);
    std::array<Vector3, 4> corners;
    RectOf(rootObject)->GetWorldCorners(corners);
    EXPECT_EQ(corners[0], Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(corners[2], Vector3(1000.0f, 2000.0f, 0.0f));
}

TEST_F(UiCanvas, WorldCornersFollowAnchorsPivotAndParentScale) {
    canvas->SetScaleFactor(2.0f);  // canvas space 500 x 1000
    GameObject* panel = Element(rootObject, "Panel", {0.0f, 0.0f}, {0.0f, 0.0f});
    RectTransform* rect = RectOf(panel);
    // Right half of the canvas, 20 units short at the top, pivot at the bottom left.
    rect->SetAnchorMin({0.5f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetPivot({0.0f, 0.0f});
    rect->SetSizeDelta({0.0f, -20.0f});
    // Half of 500 is 250 wide, and 1000 - 20 is 980 high. In pixels the left edge is at 250 * 2 =
    // 500 and the top at 980 * 2 = 1960.
    EXPECT_EQ(rect->rect(), Rect(0.0f, 0.0f, 250.0f, 980.0f));
    std::array<Vector3, 4> corners;
    rect->GetWorldCorners(corners);
    // Bottom-left, top-left, top-right, bottom-right, in screen pixels.
    EXPECT_EQ(corners[0], Vector3(500.0f, 0.0f, 0.0f));
    EXPECT_EQ(corners[1], Vector3(500.0f, 1960.0f, 0.0f));
    EXPECT_EQ(corners[2], Vector3(1000.0f, 1960.0f, 0.0f));
    EXPECT_EQ(corners[3], Vector3(1000.0f, 0.0f, 0.0f));

    // The left and bottom edges belong to the rectangle but the right one does not, so neighbours
    // that share an edge do not both claim a point.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*rect, {500.0f, 0.0f}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*rect, {1000.0f, 10.0f}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*rect, {499.0f, 10.0f}));
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, {600.0f, 100.0f}, local));
    // The offset from the pivot is (100, 100) pixels, which the factor 2 turns into (50, 50)
    // units.
    EXPECT_EQ(local, Vector2(50.0f, 50.0f));
}

TEST_F(UiCanvas, ScreenPointToLocalFollowsRotationAndFailsEdgeOn) {
    GameObject* panel = Element(rootObject, "Panel", {0.0f, 0.0f}, {200.0f, 100.0f});
    panel->transform()->SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
    Vector2 local;
    // The screen centre is the panel's pivot; 10 px up is along the panel's -x
    // (positive angles turn clockwise).
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*RectOf(panel), {500.0f, 1010.0f}, local));
    // The 10 pixels above the pivot come out as +10 along the panel's local x axis, since the
    // quarter turn swaps the axes.
    EXPECT_NEAR(local.x, 10.0f, 1e-3f);
    EXPECT_NEAR(local.y, 0.0f, 1e-3f);
    panel->transform()->SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
    // Turned edge-on, the panel gives no usable intersection. The preset value shows that a failed
    // call leaves the output untouched.
    local = {7.0f, 7.0f};
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*RectOf(panel), {500.0f, 1000.0f}, local));
    EXPECT_EQ(local, Vector2(7.0f, 7.0f));
}

TEST_F(UiCanvas, ScalerFactors) {
    auto* scaler = rootObject->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {500.0f, 500.0f};
    struct Case {
        float match;
        float expected;
    };
    // Screen 1000 x 2000 against 500 x 500: width ratio 2, height ratio 4.
    for (const Case& c : {Case{0.0f, 2.0f}, Case{1.0f, 4.0f}, Case{0.5f, 2.8284271f}, Case{-1.0f, 2.0f},
                          Case{2.0f, 4.0f}}) {
        scaler->matchWidthOrHeight = c.match;
        EXPECT_FLOAT_EQ(scaler->ComputeScaleFactor({1000.0f, 2000.0f}), c.expected) << c.match;
    }
    scaler->matchWidthOrHeight = 1.0f;
    // ComputeScaleFactor only returns a number; the frame applies it to the canvas. At factor 4
    // the canvas measures 1000 / 4 by 2000 / 4.
    Frame();
    EXPECT_EQ(canvas->scaleFactor(), 4.0f);
    EXPECT_EQ(RectOf(rootObject)->rect().Size(), Vector2(250.0f, 500.0f));

    scaler->uiScaleMode = ScaleMode::ConstantPixelSize;
    scaler->scaleFactor = 1.5f;
    Frame();
    EXPECT_EQ(canvas->scaleFactor(), 1.5f);
    // A zero reference width has no valid ratio, so the computation throws instead of yielding
    // infinity.
    scaler->referenceResolution = {0.0f, 500.0f};
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    EXPECT_THROW(scaler->ComputeScaleFactor({1000.0f, 2000.0f}), std::invalid_argument);
    EXPECT_THROW(canvas->SetScaleFactor(0.0f), std::invalid_argument);
}

TEST_F(UiCanvas, NestedCanvasInheritsScaleAndSortingUnlessOverridden) {
    canvas->SetSortingOrder(3);
    canvas->SetScaleFactor(2.0f);
    GameObject* view = Element(rootObject, "View", {0.0f, 0.0f}, {10.0f, 10.0f});
    auto* nested = view->AddComponent<Canvas>();
    EXPECT_FALSE(nested->isRootCanvas());
    EXPECT_EQ(nested->rootCanvas(), canvas);
    EXPECT_EQ(nested->scaleFactor(), 2.0f);
    EXPECT_EQ(nested->EffectiveSortingOrder(), 3);
    // The nested order is stored but stays without effect until overriding is switched on, after
    // which 99 replaces the inherited 3.
    nested->SetSortingOrder(99);
    EXPECT_EQ(nested->EffectiveSortingOrder(), 3);
    nested->SetOverrideSorting(true);
    EXPECT_EQ(nested->EffectiveSortingOrder(), 99);
    // Nested rectangles are left where their parent puts them.
    EXPECT_EQ(RectOf(view)->rect().Size(), Vector2(10.0f, 10.0f));
}

// Alpha multiplies along the chain, 0.5 * 0.5 = 0.25 at C, while one blocking group is enough to
// switch a flag off for everything below it. An object with no group, such as B, takes its
// ancestors' result.
TEST_F(UiCanvas, GroupChains) {
    GameObject* a = Element(rootObject, "A", {}, {10.0f, 10.0f});
    GameObject* b = Element(a, "B", {}, {10.0f, 10.0f});
    GameObject* c = Element(b, "C", {}, {10.0f, 10.0f});
    auto* ga = a->AddComponent<CanvasGroup>();
    auto* gc = c->AddComponent<CanvasGroup>();
    ga->alpha = 0.5f;
    gc->alpha = 0.5f;
    EXPECT_EQ(CanvasGroup::EffectiveAlpha(*c), 0.25f);
    EXPECT_EQ(CanvasGroup::EffectiveAlpha(*b), 0.5f);
    EXPECT_EQ(CanvasGroup::EffectiveAlpha(*rootObject), 1.0f);

    ga->interactable = false;
    EXPECT_FALSE(CanvasGroup::EffectiveInteractable(*c));
    EXPECT_TRUE(CanvasGroup::EffectiveBlocksRaycasts(*c));
    // Cuts off the groups above C but keeps C's own, so alpha is 0.5 and not 1. B lies above the
    // cut and still follows A.
    gc->ignoreParentGroups = true;
    EXPECT_TRUE(CanvasGroup::EffectiveInteractable(*c));
    EXPECT_EQ(CanvasGroup::EffectiveAlpha(*c), 0.5f);
    EXPECT_FALSE(CanvasGroup::EffectiveInteractable(*b));
    gc->ignoreParentGroups = false;
    gc->blocksRaycasts = false;
    EXPECT_FALSE(CanvasGroup::EffectiveBlocksRaycasts(*c));
    EXPECT_TRUE(CanvasGroup::EffectiveBlocksRaycasts(*b));
    // A disabled group does not count.
    ga->SetEnabled(false);
    EXPECT_TRUE(CanvasGroup::EffectiveInteractable(*c));
    EXPECT_EQ(CanvasGroup::EffectiveAlpha(*c), 0.5f);
}

TEST_F(UiCanvas, TextKeepsTheLastTextAndCountsSets) {
    auto* text = Element(rootObject, "Label", {}, {10.0f, 10.0f})->AddComponent<Text>();
    text->SetText("12:00");
    text->ClearContentChanged();
    // Setting equal text counts as a set but does not mark the content as changed.
    text->SetText("12:00");
    EXPECT_FALSE(text->contentChanged());
    EXPECT_EQ(text->setCount(), 2);
    const char buffer[8] = {'4', '2', '\0', 'x', 'x', 'x', 'x', 'x'};
    // Reading stops at the terminator, or at the given length if that comes first: 8 yields "42"
    // and 1 yields "4".
    text->SetCharArray(buffer, sizeof buffer);
    EXPECT_EQ(text->text(), "42");
    EXPECT_TRUE(text->contentChanged());
    text->SetCharArray(buffer, 1);
    EXPECT_EQ(text->text(), "4");
    EXPECT_EQ(text->setCount(), 4);
    EXPECT_THROW(text->SetCharArray(nullptr, 3), std::invalid_argument);

    text->SetFontSize(20.0f);
    text->SetText("h\xC3\xA9llo");  // five code points
    // Each code point is half the font size wide: 5 * 20 * 0.5 = 50. Counting the six bytes would
    // give 60.
    EXPECT_EQ(text->preferredWidth(), 50.0f);
    text->SetAlpha(0.25f);
    EXPECT_EQ(text->alpha(), 0.25f);
}

// Records each transition and its instant flag in place of the base reaction. A clone copies the
// recorded list too.
class RecordingSelectable : public Selectable {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<RecordingSelectable>(*this); }
    std::vector<std::pair<SelectionState, bool>> transitions;

protected:
    void DoStateTransition(SelectionState state, bool instant) override { transitions.emplace_back(state, instant); }
};

TEST_F(UiCanvas, SelectableStates) {
    GameObject* object = Element(rootObject, "Sel", {}, {10.0f, 10.0f});
    auto* group = object->AddComponent<CanvasGroup>();
    auto* selectable = object->AddComponent<RecordingSelectable>();
    PointerEventData data;
    EXPECT_EQ(selectable->currentSelectionState(), SelectionState::Normal);
    selectable->OnPointerEnter(data);
    EXPECT_EQ(selectable->currentSelectionState(), SelectionState::Highlighted);
    // Pressing also selects the object, which is why releasing leads to Selected although the
    // pointer is still inside.
    selectable->OnPointerDown(data);
    EXPECT_EQ(selectable->currentSelectionState(), SelectionState::Pressed);
    EXPECT_EQ(Selectable::currentSelected(), selectable);
    selectable->OnPointerUp(data);
    EXPECT_EQ(selectable->currentSelectionState(), SelectionState::Selected);

    // Selecting another deselects the first.
    auto* other = Element(rootObject, "Other", {}, {10.0f, 10.0f})->AddComponent<Selectable>();
    other->Select();
    // The pointer never left, so losing the selection falls back to Highlighted rather than
    // Normal.
    EXPECT_EQ(selectable->currentSelectionState(), SelectionState::Highlighted);

    group->interactable = false;
    Frame();
    EXPECT_EQ(selectable->currentSelectionState(), SelectionState::Disabled);
    EXPECT_FALSE(selectable->IsInteractable());
    group->interactable = true;
    // Cleared so that the last entry belongs to the focus loss, which must drop the highlight at
    // once, without a gradual transition.
    selectable->transitions.clear();
    engine.SendApplicationFocus(false);
    EXPECT_EQ(selectable->currentSelectionState(), SelectionState::Normal);
    ASSERT_FALSE(selectable->transitions.empty());
    EXPECT_EQ(selectable->transitions.back(), std::make_pair(SelectionState::Normal, true));
}

}  // namespace
}  // namespace engine::test

/*
 * Runs a touch layout designer, its view and its controller, on a real canvas built in code. The
 * tests open the view with a saved custom layout and a preset index, move containers directly or
 * through simulated pointer events, and call Refresh where the error state has to be recomputed
 * before it is read. Apply then carries the layout into a MenuState whose saves are counted, and
 * Cancel leaves without saving. The fixture wires all fields while the view's object is inactive
 * and activates it last.
 */
#include <gtest/gtest.h>

#include "core/records/Serializer.h"
#include "engine/loop/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "race/ui/ControlSchemeDesigner.h"

namespace kiln {
namespace {

// Stores nothing and reports success, so Saves alone shows whether Apply went through: 0 after a
// refused one, 1 after the first accepted one.
struct NullSerializer : Serializer {
    bool Serialize(Serializable&) override { ++Saves; return true; }
    bool Deserialize(Serializable&) override { return true; }
    int Saves = 0;
};

// Both anchors sit at the parent's centre and the pivot is the lower left corner, so rect.x and
// rect.y are the offset of that corner from the centre. On a 1280 px wide parent, x = -600 lies 40
// px from the left edge. Because the anchors coincide, the size delta is the size itself and not a
// margin on the parent's.
engine::RectTransform* MakeRect(const char* name, engine::Transform* parent, engine::Rect rect) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
    object->transform()->SetParent(parent, false);
    auto* rt = static_cast<engine::RectTransform*>(object->transform());
    rt->SetAnchorMin({0.5f, 0.5f});
    rt->SetAnchorMax({0.5f, 0.5f});
    rt->SetPivot({0.0f, 0.0f});
    rt->SetSizeDelta({rect.width, rect.height});
    rt->SetAnchoredPosition({rect.x, rect.y});
    return rt;
}

// A 1280 x 720 canvas with the designer view: four containers (each with its
// state button and draggable panel), two presets and the custom slot.
class DesignerTest : public ::testing::Test {
protected:
    DesignerTest() {
        engine::Input::Reset();
        engine::Screen::SetResolution(1280, 720);
        engine::GameObject* canvas = engine::GameObject::Create<engine::RectTransform>("Canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::GraphicRaycaster>();
        input = canvas->AddComponent<engine::InputModule>();
        engine::GameObject* viewObject = engine::GameObject::Create<engine::RectTransform>("Designer");
        // Kept inactive until the containers, buttons and presets are wired, so that nothing that
        // starts on activation meets null fields.
        viewObject->SetActive(false);
        viewObject->transform()->SetParent(canvas->transform(), false);
        auto* viewRect = static_cast<engine::RectTransform*>(viewObject->transform());
        // Stretched anchors with a zero size delta make the view as large as the canvas, so
        // offsets from its centre are offsets from the screen centre.
        viewRect->SetAnchorMin({0.0f, 0.0f});
        viewRect->SetAnchorMax({1.0f, 1.0f});
        viewRect->SetSizeDelta({0.0f, 0.0f});
        engine::Transform* root = viewObject->transform();
        view = viewObject->AddComponent<ControlSchemeDesignerView>();
        // The 100 x 100 start rect never shows up in a check: the tests call Setup or Prepare
        // first, which moves the containers to the chosen layout.
        auto container = [&](const char* name) {
            engine::RectTransform* rect = MakeRect(name, root, {0, 0, 100, 100});
            rect->gameObject()->AddComponent<engine::Image>();
            rect->gameObject()->AddComponent<PlayablesButton>()->_buttonStates = {
                {"Default", "Idle", "", "", "", ""}, {"Alert", "Alert", "", "", "", ""}};
            auto* panel = rect->gameObject()->AddComponent<DraggablePanel>();
            // A grid of one pixel leaves whole-number positions such as -340 where they are, which
            // the exact comparisons below need.
            panel->_gridSizePixels = 1.0f;
            return rect;
        };
        view->_leftContainer = container("Left");
        view->_rightContainer = container("Right");
        view->_brakeContainer = container("Brake");
        view->_acceleratorContainer = container("Accelerator");
        engine::GameObject* apply = engine::GameObject::Create("Apply");
        view->ApplyButton = apply->AddComponent<PlayablesButton>();
        // The view switches between these two: Locked while containers overlap, Default otherwise.
        view->ApplyButton->_buttonStates = {{"Default", "Idle", "", "", "", ""}, {"Locked", "Locked", "", "", "", ""}};
        engine::GameObject* toggle = engine::GameObject::Create("Toggle");
        view->_acceleratorToggle = toggle->AddComponent<AnimatedToggle>();
        view->_optionsWidget = engine::GameObject::Create("Picker")->AddComponent<OptionsWidget>();
        // Puts the four rects in one row at height y. With a width of 150 they span -600 to -450,
        // -440 to -290, 290 to 440 and 450 to 600, so neighbours are at least 10 px apart and no
        // layout starts with an overlap.
        auto preset = [&](const char* id, bool accelerator, float y) {
            ControlSchemeDesignerView::ControlSchemePreset p;
            p.StringId = id;
            p.ShowAccelerator = accelerator;
            p.Left = MakeRect("PL", root, {-600, y, 150, 150});
            p.Right = MakeRect("PR", root, {-440, y, 150, 150});
            p.Brake = MakeRect("PB", root, {290, y, 150, 150});
            p.Accelerator = MakeRect("PA", root, {450, y, 150, 150});
            return p;
        };
        // The heights tell the layouts apart in the checks: -340 is preset 0, -300 is preset 1 and
        // -200 is the custom slot.
        view->_presets = {preset("PRESET_A", false, -340), preset("PRESET_B", true, -300)};
        view->_customControlScheme = preset("CUSTOM", true, -200);
        viewObject->SetActive(true);
        menu.SetSerializer(saves);
        controller.Menu = &menu;
        // Apply and Cancel both leave through this callback, so backs counts how often the screen
        // was left.
        controller.GoBack = [this] { ++backs; };
    }
    // Input state is static, so it is cleared here as well as in the constructor; a pointer still
    // down would otherwise reach the next test.
    ~DesignerTest() override { engine::Input::Reset(); }
    engine::Vector2 Anchored(const engine::Ref<engine::RectTransform>& rect) const { return rect->anchoredPosition(); }

    // Declared first, so the engine exists before the constructor body creates objects and is
    // destroyed after the menu and the controller.
    engine::Engine engine;
    engine::InputModule* input = nullptr;
    ControlSchemeDesignerView* view = nullptr;
    std::shared_ptr<NullSerializer> saves = std::make_shared<NullSerializer>();
    MenuState menu;
    ControlSchemeDesignerController controller;
    int backs = 0;
};

// Index 7 with two presets becomes 1, visible in the -300 row and the accelerator toggle being on.
// Index -1 stands for the custom slot.
TEST_F(DesignerTest, SavedIndexPastThePresetsOpensTheLastOneAndNoSavedCustomShowsItsAuthoredRects) {
    view->Setup(std::nullopt, 7);
    EXPECT_EQ(view->PresetIndex(), 1);
    EXPECT_EQ(Anchored(view->_leftContainer), engine::Vector2(-600.0f, -300.0f));
    EXPECT_TRUE(view->_acceleratorToggle->Toggled());
    view->Setup(std::nullopt, -1);
    EXPECT_TRUE(view->EditingCustom());
    EXPECT_EQ(Anchored(view->_brakeContainer), engine::Vector2(290.0f, -200.0f));
    // A saved custom layout replaces the authored one.
    UserTouchInputControlScheme saved;
    // This is the inverse of showing the accelerator button: true here means that the toggle ends
    // up off.
    saved.AutoAccelerate = true;
    saved.Left = {-500, -100, 120, 130};
    view->Setup(saved, -1);
    EXPECT_EQ(Anchored(view->_leftContainer), engine::Vector2(-500.0f, -100.0f));
    EXPECT_EQ(view->_leftContainer->sizeDelta(), engine::Vector2(120.0f, 130.0f));
    EXPECT_FALSE(view->_acceleratorToggle->Toggled());
}

// With an empty list there is no last preset to clamp to, so index 2 ends in the custom slot,
// recognisable by its height of -200.
TEST_F(DesignerTest, WithoutPresetsAnySavedIndexMeansTheCustomSlot) {
    view->_presets.clear();
    view->Setup(std::nullopt, 2);
    EXPECT_TRUE(view->EditingCustom());
    EXPECT_EQ(Anchored(view->_leftContainer), engine::Vector2(-600.0f, -200.0f));
}

TEST_F(DesignerTest, SharedEdgesDoNotOverlapAndAHiddenAcceleratorIsNotTested) {
    view->Setup(std::nullopt, 0);  // preset A: no accelerator
    view->Refresh();
    EXPECT_FALSE(view->HasError());
    // Right now starts exactly where left ends.
    view->_rightContainer->SetAnchoredPosition({-450.0f, -340.0f});
    view->Refresh();
    EXPECT_FALSE(view->HasError());
    // Left spans -600 to -450, so a start at -451 shares one pixel with it, which is already an
    // error.
    view->_rightContainer->SetAnchoredPosition({-451.0f, -340.0f});
    view->Refresh();
    EXPECT_TRUE(view->HasError());
    EXPECT_EQ(view->ApplyButton->ActiveState(), "Locked");
    // Applying a layout with an error has no effect: the screen stays open and nothing is saved.
    controller.Apply(view);
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(saves->Saves, 0);
    // Moved back to its authored place first, so that the accelerator is the only possible cause
    // of an error in the next check.
    view->_rightContainer->SetAnchoredPosition({-440.0f, -340.0f});
    // The hidden accelerator lies under the brake: no lock.
    view->_acceleratorContainer->SetAnchoredPosition({300.0f, -340.0f});
    view->Refresh();
    EXPECT_FALSE(view->HasError());
    EXPECT_FALSE(view->_acceleratorContainer->gameObject()->activeSelf());
    EXPECT_EQ(view->ApplyButton->ActiveState(), "Default");
}

TEST_F(DesignerTest, DraggingAPresetMakesItCustomAndApplyStoresTheMovedLayout) {
    menu.ActiveControlSchemeIndex = 1;
    controller.Prepare(view);
    ASSERT_EQ(view->PresetIndex(), 1);
    engine.RunFrame(1.0f / 30.0f);  // the panels settle on their grid
    // A finger drags the brake rectangle 100 px up.
    const engine::Vector2 start{640.0f + 290.0f + 75.0f, 360.0f - 300.0f + 75.0f};
    // The finger lands on the centre of the brake rect in screen pixels: 640 + 290 + 75 = 1005
    // across and 360 - 300 + 75 = 135 up.
    input->PointerDown(start);
    input->PointerMove(start + engine::Vector2(0.0f, 50.0f));
    input->PointerMove(start + engine::Vector2(0.0f, 100.0f));
    engine.RunFrame(1.0f / 30.0f);
    // The layout turns custom during the drag; it does not wait for the finger to lift.
    EXPECT_TRUE(view->EditingCustom());
    input->PointerUp(start + engine::Vector2(0.0f, 100.0f));
    engine.RunFrame(1.0f / 30.0f);
    const float movedY = Anchored(view->_brakeContainer).y;
    // Only a lower bound, more than 50 of the 100 px, is asked of the drag. The height actually
    // reached is then what the stored layout has to match exactly.
    EXPECT_GT(movedY, -300.0f + 50.0f);
    controller.Apply(view);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(saves->Saves, 1);
    EXPECT_EQ(menu.ActiveControlSchemeIndex, -1);
    ASSERT_TRUE(menu.CustomControlScheme.has_value());
    EXPECT_EQ(menu.CustomControlScheme->Brake.y, movedY);
    EXPECT_EQ(menu.CustomControlScheme->Brake.x, 290.0f);
    // Preset 1 shows the accelerator, and the custom layout made from it keeps that.
    EXPECT_FALSE(menu.CustomControlScheme->AutoAccelerate);

    // Back to the default preset: Apply stores it as the default layout.
    view->_optionsWidget->CycleToIndex(0);
    // The change is reported to the view by hand after the widget has been moved to the preset.
    view->_optionsWidget->OnOptionChanged(0);
    view->Refresh();
    controller.Apply(view);
    EXPECT_EQ(menu.ActiveControlSchemeIndex, 0);
    ASSERT_TRUE(menu.DefaultControlScheme.has_value());
    EXPECT_TRUE(menu.DefaultControlScheme->AutoAccelerate);
    EXPECT_EQ(menu.DefaultControlScheme->Left.x, -600.0f);
    controller.Cancel();
    // Two from the Apply calls and one from Cancel, which saves nothing, so the saves stay at two.
    EXPECT_EQ(backs, 3);
    EXPECT_EQ(saves->Saves, 2);
}

}  // namespace
}  // namespace kiln

/*
 * These tests check an overlay that lays a mask over a control found by name in the menu. The
 * fixture builds the overlay's view in code, starts the screen manager and adds two buttons both
 * named "Play". Each test but the last shows that overlay through Show, lets the transitions
 * settle, then checks the target, the mask, the focus or the click counters. The last test loads
 * the authored overlay asset instead and runs it against the same buttons.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetSystem.h"
#include "engine/assets/DataAsset.h"
#include "engine/scene/ComponentRegistry.h"
#include "frontend/options/OptionsRegistration.h"
#include "ui/views/UIView.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Input.h"
#include "engine/ui/Touchscreen.h"
#include "frontend/options/CalloutOverlay.h"
#include "tests/frontend/OptionsTestSupport.h"

namespace kiln::test {
namespace {

class CalloutOverlayTest : public OptionsTest {
protected:
    CalloutOverlayTest() {
        CalloutOverlay* view = MakeView<CalloutOverlay>("Overlays/Callout");
        view->gameObject()->AddComponent<engine::Image>();
        // The mask starts at 10 by 10, unlike either button, so a later width of 100 or 120 can
        // only come from the overlay fitting it to a control.
        view->_mask = static_cast<engine::RectTransform*>(Rect("Mask", view->transform(), {10.0f, 10.0f})->transform());
        callout._viewObject = view;
        callout._loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(callout);
        // The menu below hangs under manager->RootView(), so the start has to come first.
        Start();
        // Two controls of one name in the menu, told apart by their size.
        engine::GameObject* menu = Rect("Menu", manager->RootView()->transform(), {0.0f, 0.0f});
        first = AddButton("Play", menu->transform(), {100.0f, 50.0f}, {-200.0f, 0.0f});
        last = AddButton("Play", menu->transform(), {120.0f, 60.0f}, {200.0f, 0.0f});
        first->onClick.AddListener([this] { ++firstClicks; });
        last->onClick.AddListener([this] { ++lastClicks; });
    }

    // Hiding the overlay clears ControlId, so the id is set anew before each showing. The run to
    // idle lets the opening transition end before the caller checks anything.
    void Show(const std::string& id) {
        callout.ControlId = id;
        manager->ShowOverlay(callout);
        RunUntilIdle();
    }
    engine::RectTransform* Mask() const { return callout.View()->_mask.Get(); }
    // Returns what the input reported for the click itself. The run afterwards only settles its
    // effects, such as a closing overlay.
    bool ClickAt(engine::Vector2 point) {
        const bool dispatched = input->Click(point);
        RunUntilIdle();
        return dispatched;
    }

    CalloutOverlayController callout;
    engine::Button* first = nullptr;
    engine::Button* last = nullptr;
    int firstClicks = 0;
    int lastClicks = 0;
};

// Both buttons match the name, so _findLast alone decides the target. The expected x is the
// button's offset from a centre at 500: -200 gives 300 for the first, 200 gives 700 for the last.
TEST_F(CalloutOverlayTest, TheMaskCoversTheFirstOrTheLastControlOfTheName) {
    struct Case {
        bool findLast;
        float width;
        float x;
    };
    for (const Case& c : {Case{false, 100.0f, 300.0f}, Case{true, 120.0f, 700.0f}}) {
        SCOPED_TRACE(c.findLast);
        callout._findLast = c.findLast;
        Show("Play");
        ASSERT_EQ(callout.State(), UIOverlayController::ViewState::HasFocus);
        EXPECT_EQ(callout.View()->Target(), (c.findLast ? last : first)->gameObject());
        EXPECT_EQ(Mask()->sizeDelta().x, c.width);
        EXPECT_FLOAT_EQ(Mask()->position().x, c.x);
        manager->HideOverlay(callout);
        RunUntilIdle();
        EXPECT_EQ(callout.ControlId, "");
    }
}

TEST_F(CalloutOverlayTest, WithoutPassThroughTheFirstPressAnywhereCloses) {
    Show("Play");
    // One frame without input must leave the overlay open, so that the closing below is due to the
    // press.
    Step();
    EXPECT_TRUE(callout.HasFocus());
    // The point (5, 5) is far from both buttons; the first one spans x 250 to 350. The press
    // closes the overlay all the same.
    engine::Touchscreen::Press(0, {5.0f, 5.0f});
    RunUntilIdle();
    EXPECT_TRUE(callout.Hidden());
    // Lifts the finger so that the second showing doesn't begin with a touch still held, and
    // Escape is the only input it gets.
    engine::Touchscreen::Release(0);

    Show("Play");
    engine::Input::PressKey(engine::KeyCode::Escape);
    RunUntilIdle();
    EXPECT_TRUE(callout.Hidden());
    EXPECT_EQ(firstClicks, 0);
}

TEST_F(CalloutOverlayTest, WithPassThroughOnlyPressesInsideTheMaskReachTheControl) {
    callout._passThroughEvents = true;
    Show("Play");
    ASSERT_TRUE(callout.View()->PassthroughInput());

    EXPECT_TRUE(ClickAt({300.0f, 1000.0f}));  // inside the mask over the first Play
    EXPECT_EQ(firstClicks, 1);
    // The mask spans x 250 to 350 and the last button 640 to 760, so this click would hit a button
    // if the overlay let it through.
    ClickAt({700.0f, 1000.0f});  // the other Play lies outside the mask
    ClickAt({20.0f, 20.0f});
    EXPECT_EQ(firstClicks, 1);
    EXPECT_EQ(lastClicks, 0);
    EXPECT_TRUE(callout.HasFocus());
}

// The first showing puts the mask over a real control, which gives a known position to compare
// with once the search fails.
TEST_F(CalloutOverlayTest, AMissingControlWarnsAndLeavesTheMaskWhereItWas) {
    Show("Play");
    const engine::Vector3 before = Mask()->position();
    manager->HideOverlay(callout);
    RunUntilIdle();

    // The editor's id serves when the opener gives none; a search root narrows the search.
    callout._controlId = "Store";
    // An empty ControlId makes the overlay fall back to _controlId, and the warning names that id.
    // With no match the mask isn't moved.
    Show("");
    EXPECT_EQ(Mask()->position(), before);
    EXPECT_EQ(Lines(engine::LogType::Warning), std::vector<std::string>{"No control found matching id Store"});
    manager->HideOverlay(callout);
    RunUntilIdle();

    // The root is the button itself, so the search has to include its root. _findLast is still
    // false here, and without the root the first "Play" would win.
    callout.SearchRoot = last->transform();
    Show("Play");
    EXPECT_EQ(callout.View()->Target(), last->gameObject());
    manager->HideOverlay(callout);
    RunUntilIdle();
    // The root lasts for one showing, like ControlId, so a later opener doesn't inherit it.
    EXPECT_EQ(callout.SearchRoot.Get(), nullptr);
}

TEST_F(CalloutOverlayTest, TheAuthoredCalloutLoadsAndHighlightsTheNamedControl) {
    // The registry is shared by the tests of one process, so the name may already be taken by an
    // earlier one.
    if (!engine::ComponentRegistry::IsRegistered("Image")) engine::ComponentRegistry::Register<engine::Image>("Image");
    RegisterUIViewComponents();
    RegisterOptionsTypes();
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    auto authored = assets.LoadAssetAsync<CalloutOverlayController>("UI/Options/CalloutOverlay");
    CalloutOverlayController* overlay = authored.WaitForCompletion();
    ASSERT_NE(overlay, nullptr);
    overlay->ControlId = "Play";
    manager->ShowOverlay(*overlay);
    RunUntilIdle();
    ASSERT_NE(overlay->View(), nullptr);
    EXPECT_EQ(overlay->View()->Target(), first->gameObject());
    EXPECT_EQ(overlay->View()->_mask->sizeDelta().x, 100.0f);
    engine::Input::PressKey(engine::KeyCode::Escape);
    RunUntilIdle();
    EXPECT_TRUE(overlay->Hidden());
    // The asset system and the loaded overlay are locals that end before the fixture does, so the
    // manager is shut down while they still exist.
    manager->Shutdown();
}

}  // namespace
}  // namespace kiln::test

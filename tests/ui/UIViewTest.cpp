/*
 * Exercises UI views built from templates or from bare game objects, covering loading, enabling,
 * interaction, dependencies, managed routines, tab buttons, aspect matching and safe-area anchors.
 * A template instance starts unloaded; the first Enable loads it, which is what fills its lists of
 * child views and components, so tests enable a view before they inspect those lists. Work that
 * waits for the engine loop becomes visible after Frame. Log checks with ElementsAre compare the
 * whole captured list, so an unexpected extra message fails the test too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/views/UICanvasView.h"
#include "tests/ui/UITestSupport.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;

// A reference whose view is gone tests false, so it is listed as a placeholder instead of being
// dereferenced. The order of the views is kept, because callers match it with ElementsAre.
std::vector<std::string> Ids(const std::vector<engine::Ref<UIView>>& views) {
    std::vector<std::string> ids;
    for (const engine::Ref<UIView>& view : views) {
        ids.push_back(view ? view->UniqueId() : "<destroyed>");
    }
    return ids;
}

class UIViewTest : public UITest {
protected:
    // A live, never-loaded copy of a template under the root canvas.
    UIView* Instance(const std::string& address) {
        return engine::Object::Instantiate(Template(address), rootObject->transform());
    }
    static TestViewComponent* Widget(UIView& view, const std::string& path) {
        // Walks one path segment at a time through direct children. For "Inner/InnerWidget" the
        // first pass looks for "Inner" and leaves "InnerWidget", and the second leaves an empty
        // rest and ends the loop. An empty path gives the component on the view's own object.
        engine::Transform* node = view.transform();
        std::string rest = path;
        while (!rest.empty()) {
            const std::string part = rest.substr(0, rest.find('/'));
            rest = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1);
            engine::Transform* next = nullptr;
            // There is no early exit, so among siblings with the same name the last one is taken.
            for (int i = 0; i < node->childCount(); ++i) {
                if (node->GetChild(i)->gameObject()->name() == part) {
                    next = node->GetChild(i);
                }
            }
            if (next == nullptr) {
                return nullptr;
            }
            node = next;
        }
        return node->gameObject()->GetComponent<TestViewComponent>();
    }
};

// One Enable on the outer view loads it and leaves the nested views switched off, each with its
// own list of children and components.
TEST_F(UIViewTest, EnablingAnUnloadedViewLoadsItsNestedViewsDisabled) {
    UIView* view = Instance("Views/Nested");
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->IsLoaded());
    view->Enable();
    EXPECT_TRUE(view->IsLoaded());

    // The innermost view is found by both views above it.
    EXPECT_THAT(Ids(view->Children()), ElementsAre("Views/Inner", "Views/Innermost"));
    UIView* inner = view->Children()[0].Get();
    EXPECT_THAT(Ids(inner->Children()), ElementsAre("Views/Innermost"));
    EXPECT_FALSE(inner->enabled());
    EXPECT_FALSE(inner->HitTester()->enabled());
    // A disabled view stays in the hierarchy, hidden by zero alpha and with its hit tester off, so
    // all of these states have to agree.
    EXPECT_EQ(inner->CanvasGroup()->alpha, 0.0f);
    EXPECT_FALSE(inner->Interactable());

    // Only the outer widget is the outer view's; the inner one is the inner view's.
    TestViewComponent* outerWidget = Widget(*view, "Widget");
    TestViewComponent* innerWidget = Widget(*view, "Inner/InnerWidget");
    // The size is asserted first because the next line indexes the list. A size of 2 would mean
    // the outer view had also claimed the inner view's widget.
    ASSERT_EQ(view->UIViewComponents().size(), 1u);
    EXPECT_EQ(view->UIViewComponents()[0].Get(), outerWidget);
    ASSERT_EQ(inner->UIViewComponents().size(), 1u);
    EXPECT_EQ(inner->UIViewComponents()[0].Get(), innerWidget);
    EXPECT_EQ(outerWidget->loads, 1);
    EXPECT_TRUE(outerWidget->enabled());
    EXPECT_FALSE(innerWidget->enabled());
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(UIViewTest, EnableAndDisableSwitchComponentsAlphaAndHitTesting) {
    UIView* view = Instance("Views/Screen");
    view->Enable();
    TestViewComponent* widget = Widget(*view, "Widget");
    int changed = 0;
    // Subscribed after the first Enable, so changes raised while loading are not counted. The
    // later count of 1 therefore comes from AddManagedComponents alone, and switching the view off
    // and on must not raise the event.
    view->OnViewComponentsChanged.Subscribe([&](UIView&) { ++changed; });

    view->Disable();
    EXPECT_FALSE(view->enabled());
    EXPECT_FALSE(view->HitTester()->enabled());
    EXPECT_EQ(view->CanvasGroup()->alpha, 0.0f);
    EXPECT_FALSE(widget->enabled());

    view->Enable();
    EXPECT_TRUE(view->enabled());
    EXPECT_TRUE(view->HitTester()->enabled());
    EXPECT_EQ(view->CanvasGroup()->alpha, 1.0f);
    EXPECT_TRUE(widget->enabled());

    // Components added later are registered on request, and only after loading.
    engine::GameObject* extra = engine::GameObject::Create("Extra");
    extra->transform()->SetParent(view->transform(), false);
    TestViewComponent* late = extra->AddComponent<TestViewComponent>();
    view->AddManagedComponents(*extra->transform());
    EXPECT_EQ(view->UIViewComponents().size(), 2u);
    // The view is enabled at this point, and a component registered with it takes on that state.
    EXPECT_TRUE(late->enabled());
    EXPECT_EQ(changed, 1);

    // This instance is never enabled, so it is still unloaded when components are added, which is
    // reported as an error.
    UIView* fresh = Instance("Views/Popup");
    fresh->AddManagedComponents(*fresh->transform());
    EXPECT_THAT(Errors(), ElementsAre("Views/Popup adding managed components prior to loading is unnecessary."));
}

// RestoreInteraction returns to the view's authored setting and does not simply switch interaction
// on. The first object is authored as locked and stays so; the second is authored as open and
// comes back after being disabled.
TEST_F(UIViewTest, RestoreInteractionKeepsAnAuthoredNonInteractiveView) {
    engine::GameObject* object = engine::GameObject::Create("Locked");
    // Set before the view is added, so the view never sees the group in an interactive state.
    object->AddComponent<engine::CanvasGroup>()->interactable = false;
    UIView* view = object->AddComponent<UIView>();
    view->RestoreInteraction();
    EXPECT_FALSE(view->Interactable());

    UIView* open = Instance("Views/Screen");
    open->DisableInteraction();
    EXPECT_FALSE(open->Interactable());
    open->RestoreInteraction();
    EXPECT_TRUE(open->Interactable());
}

// Enabling the view reports the broken dependency but does not create the popup; an explicit
// LoadDependency does that.
TEST_F(UIViewTest, DependenciesLoadUnderTheirDeclaredParent) {
    UIView* view = Instance("Views/WithDependency");
    view->Enable();
    // The second dependency has no parent; the first is not preloaded.
    EXPECT_THAT(Errors(), ElementsAre("Views/WithDependency has an invalid dependency."));
    EXPECT_FALSE(view->HasChild("Views/Popup"));
    engine::Transform* slot = view->GetTransformForDependency("Views/Popup");
    EXPECT_EQ(slot->gameObject()->name(), "Slot");
    // An address that is not a declared dependency falls back to the view's own transform, so
    // callers get a usable parent instead of null.
    EXPECT_EQ(view->GetTransformForDependency("Views/Unknown"), view->transform());

    view->LoadDependency("Views/Popup");
    ASSERT_TRUE(view->HasChild("Views/Popup"));
    // A newly loaded dependency is appended, so it is the last child.
    UIView* popup = view->Children().back().Get();
    EXPECT_EQ(popup->transform()->parent(), slot);
    EXPECT_TRUE(popup->IsLoaded());
    EXPECT_FALSE(popup->enabled());

    // A second instance with the same id is kept, with a warning.
    view->LoadDependency("Views/Popup");
    EXPECT_THAT(Warnings(), ElementsAre("Duplicate child UIView (Views/Popup) in parent (WithDependency) hierarchy."));
    EXPECT_EQ(view->Children().size(), 2u);
}

// Waits before it counts, so starting the routine adds nothing until a frame has passed. The
// counter is held by reference and must outlive the routine.
engine::Routine Frames(int count, int& ran) {
    for (int i = 0; i < count; ++i) {
        co_await engine::WaitForNextFrame{};
        ++ran;
    }
}

// The first routine counts one frame and is then replaced under the same name. Over the next three
// frames the second counts to 2 and finishes, while the first stays at 1; had it kept running it
// would have reached 4.
TEST_F(UIViewTest, ManagedRoutinesAreReplacedByNameAndStopWithTheView) {
    UIView* view = Instance("Views/Screen");
    view->Enable();
    int first = 0;
    int second = 0;
    view->StartManagedCoroutine("count", Frames(5, first));
    Frame();
    view->StartManagedCoroutine("count", Frames(2, second));
    EXPECT_THAT(Warnings(), ElementsAre("Replacing existing coroutine count"));
    EXPECT_TRUE(view->IsManagedCoroutineRunning("count"));
    Frame(3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(view->IsManagedCoroutineRunning("count"));

    int third = 0;
    view->StartManagedCoroutine("other", Frames(5, third));
    // Disabled before any frame has run, so the third counter must stay at 0.
    view->Disable();
    Frame(2);
    EXPECT_EQ(third, 0);
    EXPECT_FALSE(view->IsManagedCoroutineRunning("other"));
}

TEST_F(UIViewTest, TabViewBindsItsButtonsByIdAndReportsPresses) {
    auto* view = dynamic_cast<RecordingTabView*>(Instance("Views/Tabs"));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Buttons().size(), 3u);
    EXPECT_EQ(view->Buttons()[2]->gameObject()->name(), "Tab2");
    std::vector<int> pressed;
    view->Buttons()[1]->onClick.Invoke();  // no handler yet: nothing happens
    view->TabButtonHandler = [&](int index) { pressed.push_back(index); };
    view->Buttons()[2]->onClick.Invoke();
    view->Buttons()[0]->onClick.Invoke();
    // The handler receives the button's position in Buttons, in press order. The earlier press of
    // button 1 is lost, not queued until a handler is set.
    EXPECT_THAT(pressed, ElementsAre(2, 0));

    // Taken before the view goes away. Only the view component is destroyed, so the button
    // survives and can show that the view removed its listener.
    engine::Button* button = view->Buttons()[0].Get();
    engine::Object::DestroyImmediate(view);
    EXPECT_EQ(button->onClick.listenerCount(), 0);
}

TEST_F(UIViewTest, RootCanvasMatchFollowsTheAspectRatioAndIgnoresInteractionCalls) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Canvas");
    object->AddComponent<engine::Canvas>();
    auto* view = object->AddComponent<UICanvasView>();
    // The test adds no scaler itself, so one has to be there once the canvas view has been added.
    ASSERT_NE(view->CanvasScaler(), nullptr);
    struct Row {
        int width;
        int height;
        float match;
    };
    // The ratios are about 1.33, 1.78, 2.17, 3 and 1. The last two lie outside the range and clamp
    // to 1 and 0. A single straight line from 1.33 to 2.17 would give about 0.53 at 1920x1080,
    // which is outside the tolerance, so the middle value is a point of its own.
    for (const Row& row : {Row{1600, 1200, 0.0f}, Row{1920, 1080, 0.5f}, Row{2340, 1080, 1.0f}, Row{3000, 1000, 1.0f},
                           Row{1000, 1000, 0.0f}}) {
        engine::Screen::SetResolution(row.width, row.height);
        Frame();
        EXPECT_NEAR(view->CanvasScaler()->matchWidthOrHeight, row.match, 0.01f) << row.width << "x" << row.height;
    }
    view->DisableInteraction();
    EXPECT_TRUE(view->Interactable());
    // Screen settings are global, so they are put back before another test runs.
    engine::Screen::Reset();
}

TEST_F(UIViewTest, SafeAreaAnchorsFollowTheSafeAreaAndOrientation) {
    engine::Screen::SetResolution(1000, 500);
    engine::Screen::SetSafeArea(engine::Rect(50, 20, 900, 460));
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Panel");
    auto* safeArea = object->AddComponent<UISafeArea>();
    auto* panel = dynamic_cast<engine::RectTransform*>(object->transform());
    // Each anchor is a safe-area edge divided by the screen size: 50/1000, 20/500, (50+900)/1000
    // and (20+460)/500. They are checked without running a frame, so adding the component must
    // apply them at once.
    EXPECT_NEAR(panel->anchorMin().x, 0.05f, 1e-6f);
    EXPECT_NEAR(panel->anchorMin().y, 0.04f, 1e-6f);
    EXPECT_NEAR(panel->anchorMax().x, 0.95f, 1e-6f);
    EXPECT_NEAR(panel->anchorMax().y, 0.96f, 1e-6f);

    // Horizontal conforming off: the panel spans the width. It is re-applied
    // on the orientation change alone.
    safeArea->ConformX = false;
    safeArea->Logging = true;
    engine::Screen::SetOrientation(engine::ScreenOrientation::LandscapeRight);
    Frame();
    EXPECT_EQ(panel->anchorMin().x, 0.0f);
    EXPECT_EQ(panel->anchorMax().x, 1.0f);
    EXPECT_NEAR(panel->anchorMin().y, 0.04f, 1e-6f);
    EXPECT_THAT(Lines(engine::LogType::Info), ::testing::Contains(
                                 "New safe area applied to Panel: x=0, y=20, w=1000, h=460 on full extents w=1000, h=500"));

    // Without a rectangle transform the object is taken away.
    engine::GameObject* plain = engine::GameObject::Create("Plain");
    // The handle turns false when its object is destroyed, which lets the test check for
    // destruction without touching the raw pointer.
    const engine::Ref<engine::GameObject> plainHandle(plain);
    plain->AddComponent<UISafeArea>();
    Frame();
    EXPECT_FALSE(plainHandle);
    EXPECT_THAT(Errors(), ElementsAre("Cannot apply the safe area: Plain has no RectTransform."));
    engine::Screen::Reset();
}

TEST_F(UIViewTest, AnimatedViewCachesThePlayerOfItsObject) {
    engine::GameObject* object = engine::GameObject::Create("Animated");
    // Added before the view, so the player is already there whenever the view looks for it.
    auto* player = object->AddComponent<PlayablesController>();
    auto* view = object->AddComponent<UIAnimatedView>();
    EXPECT_EQ(view->PlayablesController(), player);
    IUIAnimatedView* animated = view;
    EXPECT_EQ(animated->PlayablesController(), player);
}

}  // namespace
}  // namespace kiln::test

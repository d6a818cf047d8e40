#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Canvas.h"
#include "tests/ui/UITestSupport.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;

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
        engine::Transform* node = view.transform();
        std::string rest = path;
        while (!rest.empty()) {
            const std::string part = rest.substr(0, rest.find('/'));
            rest = rest.find('/') == std::string::npos ? "" : rest.substr(rest.find('/') + 1);
            engine::Transform* next = nullptr;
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
    EXPECT_EQ(inner->CanvasGroup()->alpha, 0.0f);
    EXPECT_FALSE(inner->Interactable());

    // Only the outer widget is the outer view's; the inner one is the inner view's.
    TestViewComponent* outerWidget = Widget(*view, "Widget");
    TestViewComponent* innerWidget = Widget(*view, "Inner/InnerWidget");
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
    EXPECT_TRUE(late->enabled());
    EXPECT_EQ(changed, 1);

    UIView* fresh = Instance("Views/Popup");
    fresh->AddManagedComponents(*fresh->transform());
    EXPECT_THAT(Errors(), ElementsAre("Views/Popup adding managed components prior to loading is unnecessary."));
}

TEST_F(UIViewTest, RestoreInteractionKeepsAnAuthoredNonInteractiveView) {
    engine::GameObject* object = engine::GameObject::Create("Locked");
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

TEST_F(UIViewTest, DependenciesLoadUnderTheirDeclaredParent) {
    UIView* view = Instance("Views/WithDependency");
    view->Enable();
    // The second dependency has no parent; the first is not preloaded.
    EXPECT_THAT(Errors(), ElementsAre("Views/WithDependency has an invalid dependency."));
    EXPECT_FALSE(view->HasChild("Views/Popup"));
    engine::Transform* slot = view->GetTransformForDependency("Views/Popup");
    EXPECT_EQ(slot->gameObject()->name(), "Slot");
    EXPECT_EQ(view->GetTransformForDependency("Views/Unknown"), view->transform());

    view->LoadDependency("Views/Popup");
    ASSERT_TRUE(view->HasChild("Views/Popup"));
    UIView* popup = view->Children().back().Get();
    EXPECT_EQ(popup->transform()->parent(), slot);
    EXPECT_TRUE(popup->IsLoaded());
    EXPECT_FALSE(popup->enabled());

    // A second instance with the same id is kept, with a warning.
    view->LoadDependency("Views/Popup");
    EXPECT_THAT(Warnings(), ElementsAre("Duplicate child UIView (Views/Popup) in parent (WithDependency) hierarchy."));
    EXPECT_EQ(view->Children().size(), 2u);
}

engine::Routine Frames(int count, int& ran) {
    for (int i = 0; i < count; ++i) {
        co_await engine::WaitForNextFrame{};
        ++ran;
    }
}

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
    EXPECT_THAT(pressed, ElementsAre(2, 0));

    engine::Button* button = view->Buttons()[0].Get();
    engine::Object::DestroyImmediate(view);
    EXPECT_EQ(button->onClick.listenerCount(), 0);
}

}  // namespace
}  // namespace kiln::test

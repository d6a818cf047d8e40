/*
 * Tests how the view cache hands out, keeps and destroys view instances. A view is requested for a
 * load option and a template, comes back enabled under the wanted parent, and on release is parked
 * under the root object, destroyed or just disabled in place, depending on that option. Views are
 * filed under a text key for their scope, and the scene key follows CurrentScene, so the effect of
 * a release depends on the scene current at that moment. Destruction after a release completes in
 * Frame(), so the tests step a frame before checking that a view is gone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/UITestSupport.h"
#include "ui/views/ComponentReferenceUIView.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;
using Option = UIViewCache::UIViewLoadOption;

// Exists only to run routines: DestroyAll returns an engine::Routine, which needs a component to
// start it.
class Host : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Host>(*this); }
};

class UIViewCacheTest : public UITest {
protected:
    UIViewCacheTest() {
        // A parent other than rootObject, so a view parked under the root can be told from one
        // still in use under the panel.
        panel = engine::GameObject::Create<engine::RectTransform>("Panel");
        panel->transform()->SetParent(rootObject->transform(), false);
        // This object is not put under rootObject, which keeps it out of the child count checked
        // after DestroyAll(false).
        host = engine::GameObject::Create("Host")->AddComponent<Host>();
    }
    // Steps frames until the routine ends. The limit of 20 turns a routine that never finishes
    // into a failed expectation instead of an endless loop.
    void RunToEnd(engine::Routine routine) {
        engine::RoutineHandle handle = host->StartRoutine(std::move(routine));
        for (int i = 0; i < 20 && handle.IsRunning(); ++i) {
            Frame();
        }
        EXPECT_FALSE(handle.IsRunning());
    }

    engine::GameObject* panel = nullptr;
    Host* host = nullptr;
};

TEST_F(UIViewCacheTest, EachScopeKeepsOrDestroysItsViews) {
    UIView* screen = Template("Views/Screen");
    struct Row {
        Option option;
        std::string key;
        // True if a release keeps the instance for reuse, false if it destroys it.
        bool parked;
    };
    const std::vector<Row> rows = {
        {Option::Scene, "Scene_Main", true},
        {Option::Global, "Global", true},
        {Option::DestroyOnRelease, "Temp", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cache->LoadOptionToString(row.option), row.key);
        // Drops the warnings of the previous row, because the ElementsAre check below expects
        // exactly one.
        capture.Clear();
        UIView* view = cache->GetReference(row.option, *screen, panel->transform());
        ASSERT_NE(view, nullptr) << row.key;
        EXPECT_EQ(view->gameObject()->name(), "Views/Screen");
        EXPECT_EQ(view->transform()->parent(), panel->transform());
        EXPECT_TRUE(view->enabled());
        EXPECT_EQ(cache->FindCachedView(row.key, "Views/Screen"), view) << row.key;

        // Taken while the view is alive; it turns false once the view is destroyed, which a raw
        // pointer could not show.
        const engine::Ref<UIView> handle(view);
        cache->ReleaseReference(row.option, *view);
        Frame();
        if (row.parked) {
            ASSERT_TRUE(handle) << row.key;
            EXPECT_EQ(view->transform()->parent(), rootObject->transform());
            EXPECT_FALSE(view->enabled());
            EXPECT_THAT(Warnings(), ElementsAre("(ReleaseReference) SetParent calls can be very expensive. Consider "
                                                "structuring your view Views/Screen with LoadOption: Parent"));
            // A parked view must come back as the same instance. Moving it out of the parking
            // place costs a second SetParent, hence the second warning.
            EXPECT_EQ(cache->GetReference(row.option, *screen, panel->transform()), view);
            EXPECT_EQ(Warnings().back(), "(GetReference) SetParent calls can be very expensive. Consider structuring "
                                         "your view Views/Screen with LoadOption: Parent");
        } else {
            EXPECT_FALSE(handle) << row.key;
            EXPECT_EQ(cache->FindCachedView(row.key, "Views/Screen"), nullptr);
            UIView* again = cache->GetReference(row.option, *screen, panel->transform());
            ASSERT_NE(again, nullptr);
            // Compares handles rather than addresses, since a new view may be allocated where the
            // destroyed one was.
            EXPECT_NE(engine::Ref<UIView>(again), handle);
        }
    }
    // A view given back under a scope that does not hold it is destroyed.
    UIView* global = cache->FindCachedView("Global", "Views/Screen");
    // Both the Scene and the Global view are in use at this point, because the loop fetched each
    // of them again after its release.
    const engine::Ref<UIView> globalHandle(global);
    cache->ReleaseReference(Option::Scene, *cache->FindCachedView("Scene_Main", "Views/Screen"));
    // The Scene_Main table has a view under the same template key, but a different instance. A
    // match by key alone is therefore not enough: the Global view must be destroyed and must also
    // leave its own table.
    cache->ReleaseReference(Option::Scene, *global);
    Frame();
    EXPECT_FALSE(globalHandle);
    EXPECT_EQ(cache->FindCachedView("Global", "Views/Screen"), nullptr);
}

TEST_F(UIViewCacheTest, ParentScopedViewsLiveInsideTheirParentView) {
    // The owner's template already contains a Views/Popup view under an object named "Slot".
    // Parent scope finds that nested view instead of instantiating one.
    UIView* owner = cache->GetReference(Option::Global, *Template("Views/WithDependency"), panel->transform());
    UIView* popupTemplate = Template("Views/Popup");
    capture.Clear();

    UIView* popup = cache->GetReference(Option::Parent, *popupTemplate, owner->transform());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->transform()->parent()->gameObject()->name(), "Slot");
    EXPECT_TRUE(popup->enabled());
    EXPECT_TRUE(owner->HasChild("Views/Popup"));
    EXPECT_EQ(cache->GetReference(Option::Parent, *popupTemplate, owner->transform()), popup);

    // Release only disables the view and leaves it in its slot, so no reparenting takes place.
    cache->ReleaseReference(Option::Parent, *popup);
    EXPECT_FALSE(popup->enabled());
    EXPECT_EQ(popup->transform()->parent()->gameObject()->name(), "Slot");

    // Parent scope has nothing to create from: the view has to exist inside the owner already.
    // Both a create and a get for a view the owner lacks give null and a warning.
    EXPECT_EQ(cache->CreateReference(Option::Parent, *popupTemplate), nullptr);
    EXPECT_EQ(cache->GetReference(Option::Parent, *Template("Views/Screen"), owner->transform()), nullptr);
    EXPECT_THAT(Warnings(), ElementsAre("Attempted to create reference to Views/Popup with Parent Load Option.",
                                        "Could not find UIView child (Views/Screen) in parent (Views/WithDependency) "
                                        "hierarchy."));
}

TEST_F(UIViewCacheTest, SceneViewsFollowTheCurrentSceneAndDestroyAllClearsStaleScopes) {
    UIView* screen = Template("Views/Screen");
    UIView* popup = Template("Views/Popup");
    UIView* mainView = cache->GetReference(Option::Scene, *screen, panel->transform());
    cache->ReleaseReference(Option::Scene, *mainView);
    // From here the Scene option maps to the key Scene_Race, so the next get cannot see the view
    // parked under Scene_Main and makes another.
    cache->CurrentScene = "Race";
    UIView* raceView = cache->GetReference(Option::Scene, *screen, panel->transform());
    EXPECT_NE(raceView, mainView);
    cache->GetReference(Option::Global, *popup, panel->transform());
    cache->GetReference(Option::DestroyOnRelease, *popup, panel->transform());
    cache->DeferReleaseReference(Option::Scene, *mainView);  // its view is destroyed below
    const engine::Ref<UIView> mainHandle(mainView);

    // With true, only scopes of scenes other than the current one are emptied: Scene_Main drops to
    // 0, while Scene_Race, Global and Temp keep their one view each, even though none of them was
    // released.
    RunToEnd(cache->DestroyAll(true));
    EXPECT_FALSE(mainHandle);
    EXPECT_EQ(cache->CachedViewCount("Scene_Main"), 0);
    EXPECT_EQ(cache->CachedViewCount("Scene_Race"), 1);
    EXPECT_EQ(cache->CachedViewCount("Global"), 1);
    EXPECT_EQ(cache->CachedViewCount("Temp"), 1);

    // The deferred entry outlives its view. Processing it must warn and skip it instead of
    // touching the destroyed object.
    cache->ReleaseDeferredViews();
    EXPECT_THAT(Warnings(), ::testing::Contains("Trying to release a view that has already been destroyed."));

    // With false, the current scene, Global and Temp are emptied as well.
    RunToEnd(cache->DestroyAll(false));
    for (const char* key : {"Scene_Race", "Global", "Temp"}) {
        EXPECT_EQ(cache->CachedViewCount(key), 0) << key;
    }
    EXPECT_EQ(rootObject->transform()->childCount(), 1);  // only the panel is left
}

TEST_F(UIViewCacheTest, AGetCancelsTheLatestDeferredReleaseOnly) {
    UIView* screen = Template("Views/Screen");
    UIView* view = cache->GetReference(Option::Global, *screen, rootObject->transform());

    cache->DeferReleaseReference(Option::Global, *view);
    // Asking for the view again means it is still wanted, so the pending release is withdrawn and
    // the later flush leaves the view enabled.
    EXPECT_EQ(cache->GetReference(Option::Global, *screen, rootObject->transform()), view);
    EXPECT_EQ(cache->DeferredReleaseCount(), 0);
    cache->ReleaseDeferredViews();
    EXPECT_TRUE(view->enabled());

    cache->DeferReleaseReference(Option::Global, *view);
    cache->DeferReleaseReference(Option::Scene, *view);  // another scope: not cancelled by a Global get
    cache->DeferReleaseReference(Option::Global, *view);
    cache->GetReference(Option::Global, *screen, rootObject->transform());
    // Three entries were queued, Global, Scene, Global. The get removes one Global entry, not
    // both, which leaves two.
    EXPECT_EQ(cache->DeferredReleaseCount(), 2);
    cache->DeferReleaseReference(Option::Global, *view);
    // Again one is queued and one cancelled, so the flush below starts with a Global and a Scene
    // entry for the same view.
    cache->GetReference(Option::Global, *screen, rootObject->transform());
    capture.Clear();
    cache->ReleaseDeferredViews();
    Frame();
    // The first Global entry parks it; the Scene entry finds it uncached there and destroys it.
    EXPECT_EQ(cache->DeferredReleaseCount(), 0);
    EXPECT_EQ(cache->FindCachedView("Global", "Views/Screen"), nullptr);
}

TEST_F(UIViewCacheTest, ReferencedTemplatesAreHeldUntilAViewOfThemIsDestroyed) {
    ComponentReferenceUIView reference("Views/Popup");
    EXPECT_EQ(reference.UniqueId(), "Views/Popup");  // from the asset's location, before any load
    EXPECT_EQ(assetSystem->ReferenceCount("Views/Popup"), 0);

    // A synchronous get loads the asset on demand; the cache then holds a handle that keeps the
    // template's reference count above zero.
    UIView* view = cache->GetReference(Option::DestroyOnRelease, reference, rootObject->transform());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(cache->HasTemplateHandle("Views/Popup"));
    EXPECT_GT(assetSystem->ReferenceCount("Views/Popup"), 0);

    cache->ReleaseReference(Option::DestroyOnRelease, *view);
    // The handle is dropped when the view is destroyed, so the count is back at 0 after this
    // frame.
    Frame();
    EXPECT_FALSE(cache->HasTemplateHandle("Views/Popup"));
    EXPECT_EQ(assetSystem->ReferenceCount("Views/Popup"), 0);

    // Loading must work a second time after the handle was given up.
    UIView* again = cache->GetReference(Option::DestroyOnRelease, reference, rootObject->transform());
    ASSERT_NE(again, nullptr);
    EXPECT_GT(assetSystem->ReferenceCount("Views/Popup"), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UIViewCacheTest, AsyncCreationCompletesOnALaterFrameWithADisabledInstance) {
    ComponentReferenceUIView reference("Views/Screen");
    auto operation = cache->CreateReferenceAsync(Option::Global, reference);
    EXPECT_FALSE(operation->IsDone());
    // Bounded wait: an operation that never completes fails the assertion below instead of hanging
    // the test.
    for (int i = 0; i < 5 && !operation->IsDone(); ++i) {
        Frame();
    }
    ASSERT_TRUE(operation->IsDone());
    UIView* view = operation->Result();
    ASSERT_NE(view, nullptr);
    // An asynchronously created view waits disabled under the root until a get claims it. That get
    // returns the same instance and enables it.
    EXPECT_FALSE(view->enabled());
    EXPECT_EQ(view->transform()->parent(), rootObject->transform());
    EXPECT_EQ(cache->GetReference(Option::Global, reference, rootObject->transform()), view);
    EXPECT_TRUE(view->enabled());

    ComponentReferenceUIView missing("Views/Missing");
    auto failed = cache->CreateReferenceAsync(Option::Global, missing);
    for (int i = 0; i < 5 && !failed->IsDone(); ++i) {
        Frame();
    }
    // A failed load still ends the operation, with a null result and a logged error. The
    // synchronous path for the same asset reports its failure as a warning about the UniqueId.
    EXPECT_EQ(failed->Result(), nullptr);
    EXPECT_THAT(Errors(), ::testing::Contains(
                              "Could not load the view template Views/Missing; is the asset registered with the asset system?"));
    EXPECT_EQ(cache->GetReference(Option::Global, missing, rootObject->transform()), nullptr);
    EXPECT_EQ(Warnings().back(), "Could not resolve UniqueId for Views/Missing.");
}

TEST_F(UIViewCacheTest, NoTableHandsOutADestroyedView) {
    UIView* screen = Template("Views/Screen");
    UIView* view = cache->GetReference(Option::Global, *screen, rootObject->transform());
    cache->DeferReleaseReference(Option::Global, *view);
    // Destroys the view behind the cache's back, while both the Global table and the deferred list
    // still refer to it.
    engine::Object::DestroyImmediate(view->gameObject());

    // The dead entry must not be handed out: the get builds a new view and files it under the same
    // key.
    UIView* fresh = cache->GetReference(Option::Global, *screen, rootObject->transform());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsAlive());
    EXPECT_EQ(cache->FindCachedView("Global", "Views/Screen"), fresh);
    cache->ReleaseDeferredViews();
    EXPECT_THAT(Warnings(), ElementsAre("Trying to release a view that has already been destroyed."));
    // The stale deferred entry belongs to the old instance, so flushing it must not release the
    // new one that shares its key.
    EXPECT_TRUE(fresh->enabled());

    // Released after the scene changed: the view is destroyed (at the end of
    // the frame) and its old scene's table lets go of it at once.
    UIView* sceneView = cache->GetReference(Option::Scene, *screen, rootObject->transform());
    cache->CurrentScene = "Race";
    // The scene key is now Scene_Race, whose table does not hold this view, so it is destroyed
    // rather than parked.
    cache->ReleaseReference(Option::Scene, *sceneView);
    EXPECT_EQ(cache->FindCachedView("Scene_Main", "Views/Screen"), nullptr);
    cache->CurrentScene = "Main";
    // Runs before Frame(), while the old view still awaits destruction. The get must not pick it
    // up again.
    UIView* replacement = cache->GetReference(Option::Scene, *screen, rootObject->transform());
    EXPECT_NE(replacement, sceneView);
    Frame();
    EXPECT_TRUE(replacement->IsAlive());
    // The old view's destruction at the end of the frame must not take the replacement's table
    // entry with it, although both have the same key.
    EXPECT_EQ(cache->FindCachedView("Scene_Main", "Views/Screen"), replacement);
}

TEST_F(UIViewCacheTest, NestedViewsAreReportedBeforeTheirTemplateView) {
    std::vector<std::string> created;
    cache->OnViewCreated.Subscribe([&](UIView& view) { created.push_back(view.UniqueId()); });
    UIView* view = cache->CreateReference(Option::Global, *Template("Views/Nested"));
    // Views nested in the template are announced too, Inner before Innermost, and the template's
    // own view comes last.
    EXPECT_THAT(created, ElementsAre("Views/Inner", "Views/Innermost", "Views/Nested"));
    EXPECT_FALSE(view->enabled());
    EXPECT_EQ(view->transform()->GetSiblingIndex(), 0);
    // Creating a view that the scope already holds returns that one and raises no further events,
    // so the count stays at 3.
    EXPECT_EQ(cache->CreateReference(Option::Global, *Template("Views/Nested")), view);
    EXPECT_EQ(created.size(), 3u);
}

}  // namespace
}  // namespace kiln::test

/*
 * Drives the asset system through whole load cycles and checks what a caller sees at each point. A
 * test requests an asset or a copy by address, receives a handle at once, and then either steps
 * the fixture's `Frame()` or calls `WaitForCompletion()` before it reads a result. Handles share
 * counted operations: releasing one lowers the count, while a loaded asset leaves memory only
 * through `UnloadUnusedAssetsAsync()` and a further frame, or when the system itself is destroyed.
 * `Ref` values watch objects across that destruction, and `Reports()` collects the failures and
 * misuse that no custom handler takes. Expected names, sizes and positions must agree with the
 * assets the fixture supplies.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/AssetTestTypes.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"

namespace kiln::test {
namespace {

using engine::AssetHandle;
using engine::AsyncOperationStatus;
using engine::GameObject;
using engine::LoadFault;
using engine::Object;
using engine::Ref;
using engine::ResourceLocation;
using engine::Texture2D;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An exception_ptr gives no direct access to its message, so it is rethrown and caught here. The
// pointer must not be null. Something not derived from std::exception is not caught and leaves the
// function as it is.
std::string What(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Keeps the order and any duplicates of the locations, so an ElementsAre on the result checks the
// listing order as well as its content.
std::vector<std::string> Keys(const std::vector<ResourceLocation>& locations) {
    std::vector<std::string> keys;
    for (const ResourceLocation& location : locations) {
        keys.push_back(location.PrimaryKey);
    }
    return keys;
}

using AssetSystemTest = AssetTest;

TEST_F(AssetSystemTest, CatalogueAddressesAreDeclaredOrThePathWithoutTheExtension) {
    const engine::AssetCatalogue& catalogue = assetSystem->Catalogue();
    EXPECT_THAT(Keys(catalogue.Locations()), ElementsAre("Palette", "coin", "gem", "star", "Menu", "Scenes/Track",
                                                         "Holder", "Widget", "Text/notes"));
    // ASSERT rather than EXPECT, because the next lines dereference the result of the same lookup.
    ASSERT_NE(catalogue.Find("Widget"), nullptr);
    EXPECT_EQ(catalogue.Find("Widget")->InternalId, "Templates/Widget.template.json");
    EXPECT_EQ(catalogue.Find("Widget")->Kind, engine::AssetKind::Template);
    EXPECT_EQ(catalogue.Find("Scenes/Track")->Kind, engine::AssetKind::Scene);
    EXPECT_EQ(catalogue.Find("Text/notes")->Kind, engine::AssetKind::Text);
    EXPECT_THAT(catalogue.Find("coin")->Labels, ElementsAre("Icons"));
    // A declared address replaces the one made from the path: the file
    // Templates/Widget.template.json answers to "Widget" and not to "Templates/Widget" too.
    EXPECT_EQ(catalogue.Find("Templates/Widget"), nullptr);
}

TEST_F(AssetSystemTest, TemplateLoadsOnALaterFrameAsAnInertTreeWithItsReferencesResolved) {
    AssetHandle<GameObject> handle = assetSystem->LoadAssetAsync<GameObject>("Widget");
    // Validity means that the handle refers to an operation, not that the asset is there. Until a
    // frame has run the handle is valid, its status is None and its result is null.
    EXPECT_TRUE(handle.IsValid());
    EXPECT_FALSE(handle.IsDone());
    EXPECT_EQ(handle.Status(), AsyncOperationStatus::None);
    EXPECT_EQ(handle.Result(), nullptr);

    Frame();
    ASSERT_TRUE(handle.IsDone());
    EXPECT_EQ(handle.Status(), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(handle.PercentComplete(), 1.0f);
    GameObject* root = handle.Result();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "Widget");
    EXPECT_EQ(root->tag(), "Player");
    EXPECT_EQ(root->layer(), 5);
    EXPECT_EQ(root->transform()->localPosition(), engine::Vector3(1, 2, 3));
    EXPECT_EQ(root->transform()->localScale(), engine::Vector3(2, 2, 2));
    const engine::Quaternion rotation = root->transform()->localRotation();
    const engine::Quaternion expected = engine::Quaternion::Normalize(engine::Quaternion::Euler(engine::Vector3(0, 90, 0)));
    // Compares the four components exactly. The expected value is normalised first because the
    // loaded rotation has to match it to the last bit, and in sign: the negated quaternion is the
    // same rotation but would fail here.
    EXPECT_EQ(std::vector<float>({rotation.x, rotation.y, rotation.z, rotation.w}),
              std::vector<float>({expected.x, expected.y, expected.z, expected.w}));

    // A template is in no scene: nothing of it runs, no query finds it.
    EXPECT_FALSE(root->activeInHierarchy());
    EXPECT_FALSE(root->scene().IsValid());
    EXPECT_EQ(root->GetComponent<TestLabel>()->awakeCount, 0);
    EXPECT_TRUE(Object::FindObjectsOfType<TestLabel>(true).empty());

    auto* widget = root->GetComponent<TestWidget>();
    ASSERT_NE(widget, nullptr);
    // References inside the template must point into this very tree, whether they name a
    // component, a child object, a child's component or the root's own transform.
    EXPECT_EQ(widget->_label.Get(), root->GetComponent<TestLabel>());
    GameObject* child = root->transform()->GetChild(0)->gameObject();
    EXPECT_EQ(widget->_child.Get(), child);
    EXPECT_EQ(widget->_childLabel.Get(), child->GetComponent<TestLabel>());
    EXPECT_EQ(widget->_self.Get(), root->transform());
    EXPECT_EQ(widget->_speed, 2.5f);
    // A reference meant for later loading carries only its key. It stays invalid until someone
    // loads through it, so loading the template does not pull in "gem".
    EXPECT_EQ(widget->_later.AssetGUID(), "gem");
    EXPECT_FALSE(widget->_later.IsValid());
    EXPECT_FALSE(assetSystem->IsLoaded("gem"));  // loaded only when asked
    EXPECT_FALSE(child->activeSelf());
    EXPECT_FALSE(child->GetComponent<TestLabel>()->enabled());
    // The child's own flag alone is not enough: its root is in no scene, so the child stays
    // inactive in the hierarchy and is not woken. The flag is put back afterwards because this is
    // the loaded template itself, not a copy.
    child->SetActive(true);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_EQ(child->GetComponent<TestLabel>()->awakeCount, 0);
    child->SetActive(false);
    EXPECT_EQ(child->GetComponent<TestLabel>()->_text, "Child");

    // The asset it refers to came with it.
    ASSERT_NE(widget->_icon.Get(), nullptr);
    EXPECT_EQ(widget->_icon->width(), 2);
    EXPECT_EQ(widget->_icon->pixels()[0], 255);
    EXPECT_TRUE(assetSystem->IsLoaded("coin"));

    // The second child's transform must have been built as the derived type; with a plain
    // transform the cast gives null and the test stops here.
    auto* panel = dynamic_cast<engine::RectTransform*>(root->transform()->GetChild(1));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->anchorMax(), engine::Vector2(1, 1));
    EXPECT_EQ(panel->sizeDelta(), engine::Vector2(-10, -20));
    handle.Release();
}

TEST_F(AssetSystemTest, TemplateWithInternalReferencesInstantiatedTwiceGivesIndependentCopies) {
    AssetHandle<GameObject> first = assetSystem->InstantiateAsync("Widget");
    AssetHandle<GameObject> second = assetSystem->InstantiateAsync("Widget");
    Frame();
    GameObject* a = first.Result();
    GameObject* b = second.Result();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->scene(), engine::SceneManager::GetActiveScene());

    auto* widgetA = a->GetComponent<TestWidget>();
    auto* widgetB = b->GetComponent<TestWidget>();
    // Each copy's internal references must lead to its own objects. If they still pointed into the
    // template or the other copy, a change through one widget would show up elsewhere.
    EXPECT_EQ(widgetA->_label.Get(), a->GetComponent<TestLabel>());
    EXPECT_EQ(widgetB->_label.Get(), b->GetComponent<TestLabel>());
    EXPECT_EQ(widgetA->_child.Get(), a->transform()->GetChild(0)->gameObject());
    EXPECT_EQ(widgetB->_childLabel.Get(), b->transform()->GetChild(0)->gameObject()->GetComponent<TestLabel>());
    EXPECT_EQ(widgetA->_icon.Get(), widgetB->_icon.Get());  // another asset: shared
    EXPECT_EQ(a->GetComponent<TestLabel>()->awakeCount, 1);
    EXPECT_EQ(b->GetComponent<TestLabel>()->awakeCount, 1);

    // A reference to load later loads for its copy alone.
    widgetA->_later.LoadAssetAsync<Texture2D>().WaitForCompletion();
    EXPECT_NE(widgetA->_later.Asset(), nullptr);
    EXPECT_EQ(widgetB->_later.Asset(), nullptr);
    EXPECT_EQ(widgetB->_later.AssetGUID(), "gem");
    // One, not two: both copies hold the key "gem", but only the first has loaded through it.
    EXPECT_EQ(assetSystem->ReferenceCount("gem"), 1);

    widgetA->_label->_text = "changed";
    EXPECT_EQ(widgetB->_label->_text, "Title");
    // Each instantiation holds its own count on the template, so two live copies give 2.
    EXPECT_EQ(assetSystem->ReferenceCount("Widget"), 2);

    // Releasing a copy's handle destroys it at the end of the frame.
    first.Release();
    EXPECT_FALSE(first.IsValid());
    // The count falls as soon as the handle is released, while the object itself lives on until
    // the frame below has run.
    EXPECT_EQ(assetSystem->ReferenceCount("Widget"), 1);
    Frame();
    EXPECT_EQ(first.Result(), nullptr);
    EXPECT_EQ(Object::FindObjectsOfType<TestWidget>().size(), 1u);
    EXPECT_EQ(assetSystem->ReferenceCount("gem"), 0);  // the destroyed copy's reference gave its load back
    second.Release();
}

TEST_F(AssetSystemTest, InstantiateUnderAParentKeepsTheLocalPose) {
    GameObject* parent = GameObject::Create("Parent");
    // The offset makes the two possible outcomes differ. Keeping the local pose leaves (1, 2, 3),
    // whereas keeping the world pose would give (-9, 2, 3); with the parent at the origin both
    // would read the same.
    parent->transform()->SetPosition(engine::Vector3(10, 0, 0));
    AssetHandle<GameObject> handle = assetSystem->InstantiateAsync("Widget", parent->transform());
    GameObject* copy = handle.WaitForCompletion();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->transform()->parent(), parent->transform());
    EXPECT_EQ(copy->transform()->localPosition(), engine::Vector3(1, 2, 3));
    handle.Release();
}

TEST_F(AssetSystemTest, LoadsShareOneCountedOperationAndUnusedAssetsGoOnlyWhenUnloaded) {
    AssetHandle<GameObject> first = assetSystem->LoadAssetAsync<GameObject>("Widget");
    AssetHandle<GameObject> second = assetSystem->LoadAssetAsync<GameObject>("Widget");
    // Equal handles mean one shared operation, not two loads of the same asset. Each request still
    // adds to the count, so each handle needs its own release.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.ReferenceCount(), 2);
    Frame();
    // This reference does not keep the object alive. It reads null once the object is destroyed,
    // which is how the test sees the unload happen.
    const Ref<GameObject> root = first.Result();

    first.Release();
    EXPECT_TRUE(second.IsValid());
    EXPECT_EQ(assetSystem->ReferenceCount("Widget"), 1);
    second.Release();
    EXPECT_FALSE(second.IsValid());
    // The object still exists at this point, but a released handle no longer gives access to it.
    EXPECT_EQ(second.Result(), nullptr);
    EXPECT_EQ(assetSystem->ReferenceCount("Widget"), 0);

    // Released, yet in memory until unused assets are unloaded.
    EXPECT_TRUE(assetSystem->IsLoaded("Widget"));
    EXPECT_NE(root.Get(), nullptr);
    std::shared_ptr<engine::IAsyncOperation> unload = assetSystem->UnloadUnusedAssetsAsync();
    // Unloading is an operation too and takes effect during a frame, not at the call.
    EXPECT_FALSE(unload->IsDone());
    Frame();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FALSE(assetSystem->IsLoaded("Widget"));
    EXPECT_FALSE(assetSystem->IsLoaded("coin"));  // only the template used it
    EXPECT_EQ(root.Get(), nullptr);

    // A stale copy of a handle reports its misuse and changes nothing.
    second.Release();
    EXPECT_THAT(Reports(), ElementsAre(HasSubstr("AssetHandle::Release: the handle is invalid")));
}

TEST_F(AssetSystemTest, AnAssetInUseSurvivesTheUnloadOfWhatReferredToIt) {
    AssetHandle<Texture2D> coin = assetSystem->LoadAssetAsync<Texture2D>("coin");
    AssetHandle<GameObject> widget = assetSystem->LoadAssetAsync<GameObject>("Widget");
    Frame();
    // The template's icon and the separately loaded texture are the same object, so "coin" has two
    // users: the template and the handle.
    EXPECT_EQ(widget.Result()->GetComponent<TestWidget>()->_icon.Get(), coin.Result());
    widget.Release();
    // The returned operation may be dropped; the unload still runs in the next frame. "coin" is
    // spared because its own handle is still held.
    assetSystem->UnloadUnusedAssetsAsync();
    Frame();
    EXPECT_FALSE(assetSystem->IsLoaded("Widget"));
    EXPECT_TRUE(assetSystem->IsLoaded("coin"));
    EXPECT_NE(coin.Result(), nullptr);
    coin.Release();
}

TEST_F(AssetSystemTest, CompletionCallbacksRunOnceInOrderAndCanBeRemoved) {
    std::vector<std::string> calls;
    AssetHandle<Texture2D> handle = assetSystem->LoadAssetAsync<Texture2D>("gem");
    handle.AddCompleted([&](const AssetHandle<Texture2D>& done) { calls.push_back("a " + done.Result()->name()); });
    // The returned number identifies this one callback, so it can be removed without disturbing
    // those added before or after it.
    const int removed = handle.AddCompleted([&](const AssetHandle<Texture2D>&) { calls.push_back("removed"); });
    handle.AddCompleted([&](const AssetHandle<Texture2D>&) { calls.push_back("b"); });
    handle.RemoveCompleted(removed);
    EXPECT_TRUE(calls.empty());
    Frame();
    // The second frame would expose a callback that ran again after completion.
    Frame();
    EXPECT_THAT(calls, ElementsAre("a gem", "b"));
    // Added once done: runs at once.
    handle.AddCompleted([&](const AssetHandle<Texture2D>&) { calls.push_back("late"); });
    EXPECT_THAT(calls, ElementsAre("a gem", "b", "late"));
    handle.Release();
}

TEST_F(AssetSystemTest, WaitForCompletionFinishesALoadAtOnceAndCallbacksRunThen) {
    AssetHandle<engine::TextAsset> handle = assetSystem->LoadAssetAsync<engine::TextAsset>("Text/notes");
    bool called = false;
    handle.AddCompleted([&](const AssetHandle<engine::TextAsset>&) { called = true; });
    engine::TextAsset* text = handle.WaitForCompletion();
    ASSERT_NE(text, nullptr);
    // No frame has been stepped, so the callback must have run inside the wait.
    EXPECT_TRUE(called);
    EXPECT_EQ(text->Text, "Some notes.\n");
    // The object is named after the last part of its address, "notes", and not the full
    // "Text/notes".
    EXPECT_EQ(text->name(), "notes");
    handle.Release();
}

TEST_F(AssetSystemTest, ARoutineWaitsForALoadThroughItsOperation) {
    class Host : public engine::Component {
    public:
        std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Host>(*this); }
    };
    Host* host = GameObject::Create("Host")->AddComponent<Host>();
    AssetHandle<Texture2D> handle = assetSystem->LoadAssetAsync<Texture2D>("star");
    int seenWidth = -1;
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine keeps
    // its parameters in its own frame, while captures stay in the lambda object. The width pointer
    // must still outlive the routine.
    auto wait = [](AssetHandle<Texture2D> loading, int* width) -> engine::Routine {
        co_await engine::WaitForOperation(loading.Operation());
        *width = loading.Result()->width();
    };
    host->StartRoutine(wait(handle, &seenWidth));
    // Two frames leave room for the load to finish and for the waiting routine to resume after it.
    Frame();
    Frame();
    EXPECT_EQ(seenWidth, 1);
    handle.Release();
}

TEST_F(AssetSystemTest, ADelayedLoadReportsProgressAndCompletesLater) {
    // The delay has to be set before the load is requested. A delay of 2 makes the load take three
    // frames, so progress reads 1/3 after the first, 2/3 after the second, and the third completes
    // it.
    assetSystem->SetLoadDelay("Palette", 2);
    AssetHandle<TestPalette> handle = assetSystem->LoadAssetAsync<TestPalette>("Palette");
    Frame();
    EXPECT_FALSE(handle.IsDone());
    EXPECT_FLOAT_EQ(handle.PercentComplete(), 1.0f / 3.0f);
    Frame();
    EXPECT_FALSE(handle.IsDone());
    EXPECT_FLOAT_EQ(handle.PercentComplete(), 2.0f / 3.0f);
    Frame();
    ASSERT_TRUE(handle.IsDone());
    EXPECT_NE(handle.Result(), nullptr);
    handle.Release();
}

TEST_F(AssetSystemTest, InjectedFaultsGiveANullResultAFailureOrAnInvalidHandle) {
    assetSystem->SetLoadFault("coin", LoadFault::NullResult);
    assetSystem->SetLoadFault("gem", LoadFault::Exception);
    assetSystem->SetLoadFault("star", LoadFault::InvalidHandle);
    std::vector<std::string> completed;
    auto track = [&](const char* name) {
        // The name is captured by value because it is a parameter of the outer lambda and is gone
        // once that returns. The vector is captured by reference and outlives the callbacks.
        return [&completed, name](const AssetHandle<Texture2D>&) { completed.push_back(name); };
    };
    AssetHandle<Texture2D> none = assetSystem->LoadAssetAsync<Texture2D>("coin");
    AssetHandle<Texture2D> failed = assetSystem->LoadAssetAsync<Texture2D>("gem");
    AssetHandle<Texture2D> invalid = assetSystem->LoadAssetAsync<Texture2D>("star");
    none.AddCompleted(track("none"));
    failed.AddCompleted(track("failed"));
    invalid.AddCompleted(track("invalid"));
    Frame();

    // Success does not promise an object: here the load succeeds with a null result, so callers
    // have to check both.
    EXPECT_EQ(none.Status(), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(none.Result(), nullptr);
    EXPECT_EQ(failed.Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(failed.Result(), nullptr);
    EXPECT_THAT(What(failed.OperationException()), HasSubstr("injected failure"));
    EXPECT_FALSE(invalid.IsValid());
    // An invalid handle counts as done, so code that polls for completion does not wait forever.
    // Its status stays None, and the callback added to it is dropped, as the list below shows.
    EXPECT_TRUE(invalid.IsDone());
    EXPECT_EQ(invalid.Status(), AsyncOperationStatus::None);
    EXPECT_THAT(completed, ElementsAre("none", "failed"));
    // The adjacent literals join into one expected report. Only the exception is reported; the
    // null result and the invalid handle pass silently.
    EXPECT_THAT(Reports(), ElementsAre("LoadAssetAsync<Texture2D>(\"gem\"): injected failure of "
                                       "LoadAssetAsync<Texture2D>(\"gem\")"));
    EXPECT_FALSE(assetSystem->IsLoaded("coin"));
    // The third handle is left out because it is invalid, and releasing an invalid handle is
    // itself reported as misuse.
    none.Release();
    failed.Release();
}

TEST_F(AssetSystemTest, LoadsOfUnknownAddressesOrOfTheWrongTypeFailWithTheReason) {
    std::vector<std::string> caught;
    // With a handler installed, failures go to it in the order of the requests and no longer reach
    // the reports, which is why those are expected to be empty below.
    assetSystem->SetExceptionHandler([&](const AssetHandle<>& handle, std::exception_ptr exception) {
        caught.push_back(handle.DebugName() + " | " + What(exception));
    });
    AssetHandle<GameObject> unknown = assetSystem->LoadAssetAsync<GameObject>("Nowhere");
    AssetHandle<Texture2D> wrongKind = assetSystem->LoadAssetAsync<Texture2D>("Widget");
    AssetHandle<TestPalette> notThatClass = assetSystem->LoadAssetAsync<TestPalette>("Holder");
    AssetHandle<TestWidget> component = assetSystem->LoadAssetAsync<TestWidget>("Holder");
    Frame();
    EXPECT_EQ(unknown.Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(wrongKind.Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(notThatClass.Status(), AsyncOperationStatus::Failed);
    ASSERT_NE(component.Result(), nullptr);  // a template loaded as its root's component
    EXPECT_NE(component.Result()->_prefab.Get(), nullptr);
    EXPECT_THAT(caught, ElementsAre("LoadAssetAsync<GameObject>(\"Nowhere\") | no asset has the address \"Nowhere\"",
                                    "LoadAssetAsync<Texture2D>(\"Widget\") | \"Widget\" (Templates/Widget.template.json) "
                                    "is a template, which does not load as a Texture2D",
                                    "LoadAssetAsync<TestPalette>(\"Holder\") | \"Holder\" (Templates/Holder.template.json) "
                                    "is a template, which does not load as a TestPalette"));
    EXPECT_TRUE(Reports().empty());
    // The element type is spelled out because the four pointers have different types and meet only
    // in the untyped handle. Failed loads hold a count like successful ones and are released the
    // same way.
    for (AssetHandle<>* handle : std::vector<AssetHandle<>*>{&unknown, &wrongKind, &notThatClass, &component}) {
        handle->Release();
    }
}

TEST_F(AssetSystemTest, LocationListsByKeyOrLabelWithPrimaryKeysAndTypeFilter) {
    auto icons = assetSystem->LoadResourceLocationsAsync<Texture2D>("Icons");
    auto templates = assetSystem->LoadResourceLocationsAsync<Object>("Templates");
    auto byAddress = assetSystem->LoadResourceLocationsAsync<GameObject>("Widget");
    auto wrongType = assetSystem->LoadResourceLocationsAsync<GameObject>("Icons");
    // Counts the lists that have not been released, including the one that will turn out empty.
    EXPECT_EQ(assetSystem->LocationListCount(), 4);
    Frame();
    EXPECT_THAT(Keys(icons.Result()), ElementsAre("coin", "gem", "star"));
    EXPECT_EQ(icons.Result()[1].InternalId, "Icons/gem.png");
    EXPECT_THAT(Keys(templates.Result()), ElementsAre("Holder", "Widget"));
    EXPECT_THAT(Keys(byAddress.Result()), ElementsAre("Widget"));
    // "Icons" exists but holds no game objects, so the type filter removes everything. That is an
    // empty success, not a failure.
    EXPECT_TRUE(wrongType.Result().empty());
    EXPECT_EQ(wrongType.Status(), AsyncOperationStatus::Succeeded);
    icons.Release();
    templates.Release();
    byAddress.Release();
    wrongType.Release();
    EXPECT_EQ(assetSystem->LocationListCount(), 0);
}

TEST_F(AssetSystemTest, DataAssetsAreNamedEnabledAndCloneDeeplySharingOtherAssets) {
    AssetHandle<TestPalette> handle = assetSystem->LoadAssetAsync<TestPalette>("Palette");
    TestPalette* palette = handle.WaitForCompletion();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->name(), "MainPalette");
    EXPECT_THAT(palette->_colors, ElementsAre("red", "blue"));
    EXPECT_EQ(palette->enableCount, 1);
    ASSERT_NE(palette->_icon.Get(), nullptr);
    EXPECT_EQ(palette->_icon->width(), 3);

    std::unique_ptr<TestPalette> clone = engine::DataAsset::Instantiate(*palette);
    EXPECT_EQ(clone->name(), "MainPalette");
    // The clone is enabled once on its own account; a counter copied from the palette and then
    // raised would read 2.
    EXPECT_EQ(clone->enableCount, 1);
    EXPECT_EQ(clone->_icon.Get(), palette->_icon.Get());
    clone->_colors.push_back("green");
    EXPECT_EQ(palette->_colors.size(), 2u);

    // Destruction runs the disable step and marks the object dead, but the memory still belongs to
    // the unique_ptr, so the clone can be inspected afterwards.
    Object::DestroyImmediate(clone.get());
    EXPECT_FALSE(clone->IsAlive());
    EXPECT_EQ(clone->disableCount, 1);
    EXPECT_TRUE(palette->IsAlive());

    // Unloading destroys the loaded one the same way.
    const Ref<TestPalette> loaded = palette;
    handle.Release();
    assetSystem->UnloadUnusedAssetsAsync();
    Frame();
    EXPECT_EQ(loaded.Get(), nullptr);
    // The palette's icon is "gem": it is 3 wide, while "coin" is 2 and "star" is 1. Nothing else
    // holds it, so it goes in the same unload as the palette.
    EXPECT_FALSE(assetSystem->IsLoaded("gem"));
}

TEST_F(AssetSystemTest, DestroyingTheSystemDestroysItsAssetsAndInvalidatesHandles) {
    AssetHandle<GameObject> handle = assetSystem->LoadAssetAsync<GameObject>("Holder");
    const Ref<GameObject> root = handle.WaitForCompletion();
    ASSERT_NE(root.Get(), nullptr);
    // Copied out before the system is destroyed, because afterwards the root reads null and its
    // component can no longer be reached.
    const Ref<TestPalette> palette = root->GetComponent<TestWidget>()->_palette;
    ASSERT_NE(palette.Get(), nullptr);
    assetSystem.reset();
    // A held handle does not keep the system or its assets alive. It turns invalid, so there is
    // nothing left to release at the end.
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(root.Get(), nullptr);
    EXPECT_EQ(palette.Get(), nullptr);
}

}  // namespace
}  // namespace kiln::test

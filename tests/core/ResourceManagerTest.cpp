/*
 * Drives asset loads through a resource interface and checks what the manager then stores, finds,
 * releases and logs. The fixture registers one interface with the manager; a test starts a load
 * routine on a host component, lets frames pass and reads the outcome from a recording callback.
 * Reference counts in the asset system show whether a handle was kept, shared or given back. Log
 * lines add up over a test, so a later expectation repeats the warnings of earlier steps. The
 * tests at the end turn to component references and a scene field, which do not go through the
 * manager.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/resources/AddressableAssetResourceInterface.h"
#include "core/resources/ComponentReference.h"
#include "core/resources/ResourceManager.h"
#include "core/resources/SceneField.h"
#include "engine/json/JsonObjectSerializer.h"
#include "tests/support/AssetTestTypes.h"

namespace kiln::test {
namespace {

using engine::Texture2D;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// A bare component that exists to run load routines, since a routine is started on a component.
class Host : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Host>(*this); }
};

// What a load's callback was given.
struct Loaded {
    std::string key;
    std::string path;
    Texture2D* asset = nullptr;
    // A failed load also calls back with a null asset, so this count is what tells "failed" from
    // "not finished yet".
    int calls = 0;

    // The lambda writes through this, so the Loaded must stay alive and in place until its load
    // has ended.
    std::function<void(const std::string&, const std::string&, Texture2D*)> Callback() {
        return [this](const std::string& k, const std::string& p, Texture2D* a) {
            key = k;
            path = p;
            asset = a;
            ++calls;
        };
    }
};

class ResourceManagerTest : public AssetTest {
protected:
    ResourceManagerTest() {
        host = engine::GameObject::Create("Host")->AddComponent<Host>();
        // The interface is registered before Initialize, because that call sets the manager
        // pointer on the interfaces in the list.
        manager._resourceInterfaces.push_back(resources);
        manager.Initialize();
    }

    // Starts a load on the host and runs frames until it has ended.
    void Run(engine::Routine routine, int frames = 6) {
        // Six frames are enough for the loads that have no delay set. Tests about timing or
        // overlap start the routine themselves, so that they can look at the state between frames.
        host->StartRoutine(std::move(routine));
        Frame(frames);
    }
    void Load(const std::string& path, Loaded& loaded) { Run(resources->Load<Texture2D>(path, loaded.Callback())); }
    // Asks only whether the collection exists; the pointer that the lookup fills in is dropped.
    bool HasCollection(const std::string& key) const {
        ResourceManager::ResourceCollection* collection = nullptr;
        return manager.TryGetCollection(key, collection);
    }
    // Keeps the order of logging, which the ElementsAre checks rely on, and leaves out lines of
    // other types.
    std::vector<std::string> Warnings() const {
        std::vector<std::string> lines;
        for (const engine::LogLine& line : capture.Lines()) {
            if (line.Type == engine::LogType::Warning) {
                lines.push_back(line.Message);
            }
        }
        return lines;
    }

    Host* host = nullptr;
    std::shared_ptr<AddressableAssetResourceInterface> resources = std::make_shared<AddressableAssetResourceInterface>();
    ResourceManager manager;
};

TEST_F(ResourceManagerTest, InitializePointsEveryInterfaceAtTheManagerAndLookupIsByExactType) {
    EXPECT_EQ(resources->ResourceManager, &manager);
    EXPECT_EQ(manager.DefaultCollection, "Default");
    EXPECT_EQ(manager.GetInterface<AddressableAssetResourceInterface>(), resources.get());
    // An interface is registered, yet asking for the general ResourceInterface type finds none and
    // is reported: a lookup does not accept a derived type in its place.
    EXPECT_EQ(manager.GetInterface<ResourceManager::ResourceInterface>(), nullptr);
    EXPECT_THAT(Reports(), ElementsAre("Missing resource interface of type kiln::ResourceManager::ResourceInterface"));
}

TEST_F(ResourceManagerTest, ALoadStoresUnderItsDirectoryAndBareNameAndLoadsThatNameAsTheAddress) {
    Loaded loaded;
    // The path splits into collection "Icons" and key "coin"; the extension is dropped. The key
    // doubles as the address, which is why the reference count below is asked for "coin".
    Load("Icons/coin.png", loaded);
    ASSERT_EQ(loaded.calls, 1);
    EXPECT_EQ(loaded.key, "coin");
    EXPECT_EQ(loaded.path, "Icons/coin.png");
    ASSERT_NE(loaded.asset, nullptr);
    EXPECT_EQ(loaded.asset->width(), 2);
    EXPECT_TRUE(HasCollection("Icons"));
    EXPECT_EQ(manager.GetResource<Texture2D>("Icons/coin.png"), loaded.asset);
    // Lookups cut the path the same way as loads, so the extension makes no difference.
    EXPECT_EQ(manager.GetResource<Texture2D>("Icons/coin"), loaded.asset);
    EXPECT_EQ(assetSystem->ReferenceCount("coin"), 1);
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ResourceManagerTest, ASecondLoadOfAStoredKeyHandsItOverAndOneUnloadReleasesIt) {
    Loaded first;
    Loaded second;
    Load("Icons/coin.png", first);
    // Started without running a frame, so the callback can have been called only if the routine
    // reached it inside StartRoutine.
    host->StartRoutine(resources->Load<Texture2D>("Icons/coin.png", second.Callback()));
    // No second load: the stored asset comes at once.
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.asset, first.asset);
    EXPECT_THAT(Warnings(), ElementsAre("Collection already contains key coin."));
    // The reuse took no second reference. With a count of 2, the single Unload below would leave
    // the asset loaded.
    EXPECT_EQ(assetSystem->ReferenceCount("coin"), 1);

    manager.Unload("Icons/coin.png");
    EXPECT_EQ(assetSystem->ReferenceCount("coin"), 0);
    EXPECT_FALSE(HasCollection("Icons"));
    // Unloading the last key also removed its collection, so this call finds nothing and adds a
    // second warning.
    manager.UnloadAll("Icons");
    EXPECT_THAT(Warnings(), ElementsAre("Collection already contains key coin.", "No resources loaded for key Icons"));
}

TEST_F(ResourceManagerTest, APathWithoutADirectoryIsStoredAndFoundInTheDefaultCollection) {
    Loaded loaded;
    Load("coin.png", loaded);
    ASSERT_NE(loaded.asset, nullptr);
    // With no slash in the path, the file name must not be taken for a directory.
    EXPECT_FALSE(HasCollection("coin.png"));
    EXPECT_TRUE(HasCollection(""));
    EXPECT_TRUE(HasCollection("Default"));
    EXPECT_EQ(manager.GetResource<Texture2D>("coin.png"), loaded.asset);
    manager.Unload("coin.png");
    EXPECT_EQ(assetSystem->ReferenceCount("coin"), 0);
    // The default collection gets no special treatment: it goes away with its last resource like a
    // named one.
    EXPECT_FALSE(HasCollection("Default"));
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ResourceManagerTest, LookupsOfMissingCollectionsAndKeysWarnAndGiveNothing) {
    Loaded loaded;
    Load("Icons/coin.png", loaded);
    EXPECT_EQ(manager.GetResource<Texture2D>("Nowhere/coin"), nullptr);
    EXPECT_EQ(manager.GetResource<Texture2D>("Icons/ruby.png"), nullptr);
    manager.Unload("Nowhere/coin");
    manager.Unload("Icons/ruby");
    // A missing collection is reported with the full path, a missing key with the bare key.
    // GetResource says "resources" and Unload says "resource", so the text also shows which of the
    // two calls failed.
    EXPECT_THAT(Warnings(), ElementsAre("No resources loaded at path Nowhere/coin", "No resources exists for key ruby",
                                        "No resource loaded at path Nowhere/coin", "No resource exists for key ruby"));
    // The failed unloads must leave the stored coin and its reference alone.
    EXPECT_EQ(assetSystem->ReferenceCount("coin"), 1);
}

TEST_F(ResourceManagerTest, TryGetResourceOfAnotherTypeIsTrueWithNothingAndLogsNothing) {
    Loaded loaded;
    Load("Icons/coin.png", loaded);
    engine::TextAsset sentinel;
    // Starts out non-null, so the null check below proves that the call wrote to it.
    engine::TextAsset* text = &sentinel;
    EXPECT_TRUE(manager.TryGetResource("Icons/coin.png", text));
    EXPECT_EQ(text, nullptr);
    Texture2D* texture = nullptr;
    EXPECT_TRUE(manager.TryGetResource("Icons/coin", texture));
    EXPECT_EQ(texture, loaded.asset);
    // texture still holds the coin from the lookup above, so the null check after these two misses
    // shows that a miss clears the output.
    EXPECT_FALSE(manager.TryGetResource("Icons/ruby", texture));
    EXPECT_FALSE(manager.TryGetResource("Nowhere/ruby", texture));
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(manager.GetResource<engine::TextAsset>("Icons/coin"), nullptr);
    // Looks at the whole log and not just warnings, and so also covers the GetResource call of the
    // wrong type just above.
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(ResourceManagerTest, LoadAllReusesStoredKeysLoadsTheOthersAndReleasesTheLocationList) {
    Loaded gem;
    // Stores one member of the group beforehand, so that LoadAll meets both a stored key and new
    // ones.
    Load("Icons/gem.png", gem);
    engine::OrderedMap<std::string, Texture2D*> group;
    int calls = 0;
    // The lambda captures locals by reference; Run lets the routine finish while they are still in
    // scope.
    Run(resources->LoadAll<Texture2D>("Icons", [&](const engine::OrderedMap<std::string, Texture2D*>& assets) {
        group = assets;
        ++calls;
    }));
    ASSERT_EQ(calls, 1);
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& [key, asset] : group) {
        // Spelling a null asset as "null" turns a failed load into a readable mismatch instead of
        // a crash.
        names.emplace_back(key, asset != nullptr ? asset->name() : "null");
    }
    EXPECT_THAT(names, UnorderedElementsAre(Pair("coin", "coin"), Pair("gem", "gem"), Pair("star", "star")));
    EXPECT_EQ(group.at("gem"), gem.asset);
    EXPECT_THAT(Warnings(), ElementsAre("Collection already contains key gem."));
    for (const char* address : {"coin", "gem", "star"}) {
        // gem was asked for twice but counts once, so the UnloadAll below brings all three to
        // zero.
        EXPECT_EQ(assetSystem->ReferenceCount(address), 1) << address;
    }
    // The list of locations found for the group is a resource of its own and must be released
    // apart from the assets.
    EXPECT_EQ(assetSystem->LocationListCount(), 0);
    EXPECT_EQ(manager.GetResource<Texture2D>("Icons/star"), group.at("star"));

    manager.UnloadAll("Icons");
    for (const char* address : {"coin", "gem", "star"}) {
        EXPECT_EQ(assetSystem->ReferenceCount(address), 0) << address;
    }
    EXPECT_FALSE(HasCollection("Icons"));
}

TEST_F(ResourceManagerTest, FailedLoadsStoreNothingAndKeepNoHandle) {
    // Covers three ways for a load to go wrong; ruby is given no fault and still has to end
    // without an asset.
    assetSystem->SetLoadFault("coin", engine::LoadFault::Exception);
    assetSystem->SetLoadFault("gem", engine::LoadFault::NullResult);
    assetSystem->SetLoadFault("star", engine::LoadFault::InvalidHandle);
    for (const char* path : {"Icons/coin.png", "Icons/gem.png", "Icons/star.png", "Icons/ruby.png"}) {
        SCOPED_TRACE(path);
        Loaded loaded;
        Load(path, loaded);
        // The callback must run on failure too, or a caller waiting for it would never go on.
        EXPECT_EQ(loaded.calls, 1);
        EXPECT_EQ(loaded.asset, nullptr);
        EXPECT_EQ(assetSystem->ReferenceCount(ResourceManager::ResourceKey(path)), 0);
    }
    Texture2D* stored = nullptr;
    EXPECT_FALSE(manager.TryGetResource("Icons/coin", stored));

    // Only coin recovers, while gem and star keep their faults, so the group load has to cope with
    // a mix.
    assetSystem->SetLoadFault("coin", engine::LoadFault::None);
    engine::OrderedMap<std::string, Texture2D*> group;
    Run(resources->LoadAll<Texture2D>("Icons",
                                      [&](const engine::OrderedMap<std::string, Texture2D*>& assets) { group = assets; }));
    // Failed members are left out of the map, not entered with a null asset.
    EXPECT_EQ(group.size(), 1u);
    EXPECT_TRUE(group.contains("coin"));
    EXPECT_FALSE(manager.TryGetResource("Icons/gem", stored));
    EXPECT_FALSE(manager.TryGetResource("Icons/star", stored));
    EXPECT_EQ(assetSystem->ReferenceCount("gem") + assetSystem->ReferenceCount("star"), 0);
    EXPECT_EQ(assetSystem->LocationListCount(), 0);
}

TEST_F(ResourceManagerTest, TwoLoadsOfOneKeyInFlightStoreTheFirstAndReleaseTheSecond) {
    Loaded first;
    Loaded second;
    host->StartRoutine(resources->Load<Texture2D>("Icons/coin.png", first.Callback()));
    // No frame has run yet, so nothing is stored under the key and this load takes a second
    // handle, giving a count of 2.
    host->StartRoutine(resources->Load<Texture2D>("Icons/coin.png", second.Callback()));
    EXPECT_EQ(assetSystem->ReferenceCount("coin"), 2);
    Frame(3);
    EXPECT_EQ(first.asset, second.asset);
    // The clash is noticed on storing, after both loads ran, hence a different text from the
    // warning for a key that was stored beforehand. The extra handle is released, and one Unload
    // is enough again.
    EXPECT_THAT(Warnings(), ElementsAre("Duplicate key exists for resource coin"));
    EXPECT_EQ(assetSystem->ReferenceCount("coin"), 1);
    manager.Unload("Icons/coin");
    EXPECT_EQ(assetSystem->ReferenceCount("coin"), 0);
}

TEST_F(ResourceManagerTest, ADelayedLoadIsStoredWhenItCompletes) {
    assetSystem->SetLoadDelay("coin", 3);
    Loaded loaded;
    host->StartRoutine(resources->Load<Texture2D>("Icons/coin.png", loaded.Callback()));
    // With a delay of 3, the load is still open after three frames and must be stored by the
    // fifth.
    Frame(3);
    EXPECT_EQ(loaded.calls, 0);
    Texture2D* stored = nullptr;
    EXPECT_FALSE(manager.TryGetResource("Icons/coin", stored));
    Frame(2);
    EXPECT_EQ(loaded.calls, 1);
    EXPECT_TRUE(manager.TryGetResource("Icons/coin", stored));
    EXPECT_EQ(stored, loaded.asset);
}

TEST_F(ResourceManagerTest, AComponentReferenceGivesItsTemplatesComponentOnceLoaded) {
    ComponentReference<TestWidget> reference("Widget");
    EXPECT_TRUE(reference.RuntimeKeyIsValid());
    EXPECT_EQ(reference.AssetGUID(), "Widget");
    EXPECT_EQ(reference.Asset(), nullptr);
    engine::AssetHandle<TestWidget> handle = reference.LoadAssetAsync();
    EXPECT_EQ(reference.Asset(), nullptr);
    EXPECT_FALSE(handle.IsDone());
    Frame();
    ASSERT_TRUE(handle.IsDone());
    // The result is a component found on the loaded template, and the speed value shows that it
    // carries the template's data.
    ASSERT_NE(handle.Result(), nullptr);
    EXPECT_EQ(handle.Result()->_speed, 2.5f);
    EXPECT_EQ(reference.Asset(), handle.Result());
    EXPECT_EQ(assetSystem->ReferenceCount("Widget"), 2);  // the reference's load and the chain's use of it

    // A move takes the load along; a copy takes only the address.
    ComponentReference<TestWidget> moved = std::move(reference);
    const ComponentReference<TestWidget> copy = moved;
    EXPECT_EQ(moved.Asset(), handle.Result());
    EXPECT_EQ(copy.Asset(), nullptr);
    EXPECT_EQ(copy.AssetGUID(), "Widget");

    // The caller's handle and the reference's own load are released separately; the count reaches
    // zero after both.
    handle.Release();
    moved.ReleaseAsset();
    EXPECT_EQ(assetSystem->ReferenceCount("Widget"), 0);
    EXPECT_EQ(moved.Asset(), nullptr);

    ComponentReference<TestLabel> none("Holder");
    engine::AssetHandle<TestLabel> missing = none.LoadAssetAsync();
    // A template without the wanted component is no failed load: the status is Succeeded and the
    // result null, so callers must check the result as well.
    EXPECT_EQ(missing.WaitForCompletion(), nullptr);
    EXPECT_EQ(missing.Status(), engine::AsyncOperationStatus::Succeeded);
    EXPECT_FALSE(ComponentReference<TestLabel>("Nowhere").RuntimeKeyIsValid());
    missing.Release();
}

TEST(SceneFieldTest, IsTheSceneNameSetFromContent) {
    SceneField field;
    EXPECT_EQ(field.SceneName(), "");
    engine::JsonObjectSerializer::Overwrite(R"({"_sceneName": "Menu"})", field);
    // Binding the field to a string reference goes through its implicit conversion, which has to
    // agree with the named getter.
    const std::string& name = field;
    EXPECT_EQ(name, "Menu");
    EXPECT_EQ(field.SceneName(), "Menu");
}

}  // namespace
}  // namespace kiln::test

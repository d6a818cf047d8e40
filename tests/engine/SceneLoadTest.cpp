/*
 * Loads scenes by name or key and checks when they come to life, what they replace and when their
 * assets can go. A load call only starts the work; running frames or waiting for completion moves
 * it on, first reading the content and then activating the scene. The tests look at this through
 * handles and through load operations, which differ in what "done" means while activation is held
 * back. The scene called "Main" is there from the start and shows whether a load replaced or
 * added.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/AssetTestTypes.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace kiln::test {
namespace {

using engine::AssetHandle;
using engine::AsyncOperationStatus;
using engine::GameObject;
using engine::LoadSceneMode;
using engine::Object;
using engine::Ref;
using engine::SceneInstance;
using engine::SceneLoadOperation;
using engine::SceneManager;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Lists the scenes in index order. The place where kept objects live is not counted: with one
// alive, a single load still leaves just "Menu".
std::vector<std::string> SceneNames() {
    std::vector<std::string> names;
    for (int i = 0; i < SceneManager::sceneCount(); ++i) {
        names.push_back(SceneManager::GetSceneAt(i).name());
    }
    return names;
}

using SceneLoadTest = AssetTest;

TEST_F(SceneLoadTest, ASingleLoadReplacesTheScenesButNotTheObjectsKeptAcrossLoads) {
    const Ref<GameObject> old = GameObject::Create("Old");
    GameObject* kept = GameObject::Create("Kept");
    Object::DontDestroyOnLoad(kept);

    AssetHandle<SceneInstance> handle = assetSystem->LoadSceneAsync("Menu");
    // Nothing has happened yet at this point; the new scene's label appears only after the next
    // frame.
    EXPECT_FALSE(handle.IsDone());
    EXPECT_TRUE(Object::FindObjectsOfType<TestLabel>().empty());
    Frame();
    ASSERT_TRUE(handle.IsDone());
    EXPECT_EQ(handle.Status(), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(handle.Result().name(), "Menu");
    EXPECT_EQ(handle.Result().scene(), SceneManager::GetActiveScene());
    EXPECT_THAT(SceneNames(), ElementsAre("Menu"));
    EXPECT_EQ(old.Get(), nullptr);
    EXPECT_TRUE(kept->IsAlive());

    const std::vector<TestLabel*> labels = Object::FindObjectsOfType<TestLabel>();
    // An assertion that stops the test, since the lines below index labels[0].
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->_text, "Menu");
    EXPECT_EQ(labels[0]->awakeCount, 1);
    EXPECT_EQ(labels[0]->gameObject()->scene().name(), "Menu");

    // Loading the scene of that name again replaces it.
    const Ref<TestLabel> first = labels[0];
    // A clash of names is no error here, because a single load removes the old scene. The additive
    // load of a loaded name in the failure test does fail.
    AssetHandle<SceneInstance> again = assetSystem->LoadSceneAsync("Menu");
    again.WaitForCompletion();
    EXPECT_THAT(SceneNames(), ElementsAre("Menu"));
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(Object::FindObjectsOfType<TestLabel>().size(), 1u);
    handle.Release();
    again.Release();
}

// Reading fills progress up to 0.9 and activation supplies the rest. One step of delay makes the
// read take two frames, so progress goes 0, 0.45, 0.9 and then stays there, not done and with no
// scene, for as long as activation is held.
TEST_F(SceneLoadTest, HeldActivationStopsProgressAtNineTenthsUntilAllowed) {
    assetSystem->SetLoadDelay("Scenes/Track", 1);
    std::shared_ptr<SceneLoadOperation> load = assetSystem->LoadSceneByNameAsync("Track", LoadSceneMode::Additive);
    load->SetAllowSceneActivation(false);
    EXPECT_EQ(load->progress(), 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(load->progress(), 0.45f);
    Frame();
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    Frame();
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->IsDone());
    EXPECT_FALSE(load->scene().IsValid());
    EXPECT_TRUE(Object::FindObjectsOfType<TestWidget>().empty());

    load->SetAllowSceneActivation(true);
    // Allowing activation does not activate at once; the next frame does.
    EXPECT_FALSE(load->IsDone());
    Frame();
    ASSERT_TRUE(load->IsDone());
    EXPECT_EQ(load->progress(), 1.0f);
    EXPECT_EQ(load->Status(), AsyncOperationStatus::Succeeded);
    EXPECT_EQ(load->scene().name(), "Track");
    // Additive: beside the first scene, which stays the active one.
    EXPECT_THAT(SceneNames(), ElementsAre("Main", "Track"));
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Main");
    ASSERT_EQ(Object::FindObjectsOfType<TestWidget>().size(), 1u);
    // The widget's reference to another asset is already resolved when the scene goes live.
    EXPECT_NE(Object::FindObjectsOfType<TestWidget>()[0]->_prefab.Get(), nullptr);
}

// With activation allowed from the start and no delay, one frame both reads and activates the
// scene.
TEST_F(SceneLoadTest, TheSceneManagerLoadsByNameWithActivationNotHeldBack) {
    std::shared_ptr<SceneLoadOperation> load = SceneManager::LoadSceneAsync("Menu");
    EXPECT_TRUE(load->allowSceneActivation());
    Frame();
    EXPECT_TRUE(load->IsDone());
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Menu");
}

// Here the handle counts as done once the content is read, at 100 percent, although no scene
// exists yet. A load operation held back the same way stays at 0.9 and is not done.
TEST_F(SceneLoadTest, AHandleLoadedWithoutActivationCompletesReadAndActivatesLater) {
    AssetHandle<SceneInstance> handle =
        assetSystem->LoadSceneAsync("Menu", LoadSceneMode::Additive, /*activateOnLoad=*/false);
    Frame();
    ASSERT_TRUE(handle.IsDone());
    EXPECT_EQ(handle.PercentComplete(), 1.0f);
    const SceneInstance& instance = handle.Result();
    EXPECT_EQ(instance.name(), "Menu");
    EXPECT_FALSE(instance.scene().IsValid());
    EXPECT_TRUE(Object::FindObjectsOfType<TestLabel>().empty());

    std::shared_ptr<SceneLoadOperation> activation = instance.ActivateAsync();
    // Asking again returns the same operation, so the scene is not activated twice.
    EXPECT_EQ(instance.ActivateAsync(), activation);
    EXPECT_FALSE(activation->IsDone());
    Frame();
    EXPECT_TRUE(activation->IsDone());
    EXPECT_EQ(instance.scene().name(), "Menu");
    EXPECT_THAT(SceneNames(), ElementsAre("Main", "Menu"));
    EXPECT_EQ(Object::FindObjectsOfType<TestLabel>().size(), 1u);
    // A live scene outlives its handle.
    handle.Release();
    EXPECT_TRUE(instance.scene().IsValid());
    EXPECT_THAT(SceneNames(), ElementsAre("Main", "Menu"));
}

// Failures end as finished loads with status Failed and one report each, in the order the loads
// were requested; they do not throw.
TEST_F(SceneLoadTest, FailedSceneLoadsAreDoneWithTheErrorLogged) {
    std::shared_ptr<SceneLoadOperation> unknown = assetSystem->LoadSceneByNameAsync("Nowhere");
    AssetHandle<SceneInstance> first = assetSystem->LoadSceneAsync("Menu", LoadSceneMode::Additive);
    // Finished first, so that "Menu" is already loaded when the next request for it is carried
    // out.
    first.WaitForCompletion();
    AssetHandle<SceneInstance> twice = assetSystem->LoadSceneAsync("Menu", LoadSceneMode::Additive);
    AssetHandle<SceneInstance> notAScene = assetSystem->LoadSceneAsync("Widget");
    Frame();
    EXPECT_TRUE(unknown->IsDone());
    EXPECT_EQ(unknown->Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(twice.Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(notAScene.Status(), AsyncOperationStatus::Failed);
    EXPECT_THAT(Reports(), ElementsAre("LoadSceneByNameAsync(\"Nowhere\"): no scene of the content is named \"Nowhere\"",
                                       HasSubstr("LoadSceneAsync(\"Menu\"): CreateScene: a scene named 'Menu' is already loaded"),
                                       "LoadSceneAsync(\"Widget\"): \"Widget\" (Templates/Widget.template.json) is a "
                                       "template, not a scene"));
    // The load of "Widget" used the replacing mode, yet its failure left both scenes in place.
    EXPECT_THAT(SceneNames(), ElementsAre("Main", "Menu"));
    EXPECT_EQ(Object::FindObjectsOfType<TestLabel>().size(), 1u);
    // An empty instance still returns an operation, already done, so callers need no null check.
    EXPECT_TRUE(SceneInstance().ActivateAsync()->IsDone());
    for (AssetHandle<SceneInstance>* handle : {&first, &twice, &notAScene}) {
        handle->Release();
    }
}

// Two things can keep the scene's assets in use: the handle and the live scene. Widget becomes
// unloadable when neither is left, whether the scene was never activated or has been unloaded.
TEST_F(SceneLoadTest, ASceneGivesItsAssetsBackWhenReleasedUnactivatedOrOnceUnloaded) {
    AssetHandle<SceneInstance> waiting = assetSystem->LoadSceneAsync("Scenes/Track", LoadSceneMode::Additive, false);
    // Completion means only that the content is read, as activation was turned off in the call
    // above.
    waiting.WaitForCompletion();
    EXPECT_TRUE(assetSystem->IsLoaded("Widget"));
    waiting.Release();
    assetSystem->UnloadUnusedAssetsAsync();
    Frame();
    EXPECT_FALSE(assetSystem->IsLoaded("Widget"));
    EXPECT_THAT(SceneNames(), ElementsAre("Main"));

    AssetHandle<SceneInstance> live = assetSystem->LoadSceneAsync("Scenes/Track", LoadSceneMode::Additive);
    live.WaitForCompletion();
    // Drops the handle first, so that from here on only the live scene holds the assets.
    live.Release();
    assetSystem->UnloadUnusedAssetsAsync();
    Frame();
    EXPECT_TRUE(assetSystem->IsLoaded("Widget"));  // the live scene still refers to it
    SceneManager::UnloadScene(SceneManager::GetSceneByName("Track"));
    assetSystem->UnloadUnusedAssetsAsync();
    Frame();
    EXPECT_FALSE(assetSystem->IsLoaded("Widget"));
}

}  // namespace
}  // namespace kiln::test

/*
 * Turns scene handles into calls on the current World, which holds the scene data. A Scene carries
 * just an integer, so its readers look the data up afresh on each call and fall back to an empty
 * result when the lookup finds nothing. The SceneManager functions keep no state of their own:
 * they unwrap handles, forward to the World and wrap what comes back, while loading by name goes
 * to the AssetSystem.
 */
#include "engine/scene/Scene.h"

#include "engine/assets/AssetSystem.h"
#include "engine/scene/World.h"

namespace engine {

namespace {

// Handle 0 is what a default-constructed Scene holds, so it gives null without asking the World.
const detail::SceneData* Data(int handle) {
    return handle != 0 ? detail::World::Current().GetScene(handle) : nullptr;
}

// name() returns a reference, so the fallback needs an object that outlives the call.
const std::string kNoName;

}  // namespace

bool Scene::IsValid() const { return Data(mHandle) != nullptr; }

const std::string& Scene::name() const {
    const detail::SceneData* data = Data(mHandle);
    return data != nullptr ? data->name : kNoName;
}

int Scene::rootCount() const {
    const detail::SceneData* data = Data(mHandle);
    return data != nullptr ? static_cast<int>(data->roots.size()) : 0;
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    // The pointers are collected into a new vector, so later changes to the scene's root list do
    // not alter a result already returned.
    std::vector<GameObject*> roots;
    if (const detail::SceneData* data = Data(mHandle)) {
        for (Transform* root : data->roots) {
            roots.push_back(root->gameObject());
        }
    }
    return roots;
}

Scene SceneManager::GetActiveScene() { return Scene(detail::World::Current().activeScene()); }

Scene SceneManager::CreateScene(const std::string& name) { return Scene(detail::World::Current().CreateScene(name)); }

Scene SceneManager::CreateScene(const std::string& name, LoadSceneMode mode) {
    detail::World& world = detail::World::Current();
    return Scene(mode == LoadSceneMode::Single ? world.ReplaceScenes(name) : world.CreateScene(name));
}

void SceneManager::MoveGameObjectToScene(GameObject* root, Scene scene) {
    detail::World::Current().MoveRootToScene(root, scene.mHandle);
}

void SceneManager::SetActiveScene(Scene scene) { detail::World::Current().SetActiveScene(scene.mHandle); }

void SceneManager::UnloadScene(Scene scene) { detail::World::Current().UnloadScene(scene.mHandle); }

Scene SceneManager::GetSceneByName(const std::string& name) { return Scene(detail::World::Current().FindScene(name)); }

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
    return AssetSystem::Current().LoadSceneByNameAsync(name, mode);
}

int SceneManager::sceneCount() { return detail::World::Current().sceneCount(); }

Scene SceneManager::GetSceneAt(int index) { return Scene(detail::World::Current().GetSceneAt(index)); }

}  // namespace engine

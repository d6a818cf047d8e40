#include "engine/scene/Scene.h"

#include "engine/scene/World.h"

namespace engine {

namespace {

const detail::SceneData* Data(int handle) {
    return handle != 0 ? detail::World::Current().GetScene(handle) : nullptr;
}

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

void SceneManager::SetActiveScene(Scene scene) { detail::World::Current().SetActiveScene(scene.mHandle); }

void SceneManager::UnloadScene(Scene scene) { detail::World::Current().UnloadScene(scene.mHandle); }

Scene SceneManager::GetSceneByName(const std::string& name) { return Scene(detail::World::Current().FindScene(name)); }

int SceneManager::sceneCount() { return detail::World::Current().sceneCount(); }

Scene SceneManager::GetSceneAt(int index) { return Scene(detail::World::Current().GetSceneAt(index)); }

}  // namespace engine

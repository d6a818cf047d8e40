#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class SceneLoadOperation;

// How a loaded scene joins the others: Single replaces every loaded scene
// (objects kept across loads stay), Additive adds it beside them.
enum class LoadSceneMode { Single, Additive };

// A handle to a loaded scene. It reads as not valid once the scene has been
// unloaded.
class Scene {
public:
    Scene() = default;

    bool IsValid() const;
    const std::string& name() const;
    int handle() const { return mHandle; }
    int rootCount() const;
    std::vector<GameObject*> GetRootGameObjects() const;

    friend bool operator==(const Scene& a, const Scene& b) { return a.mHandle == b.mHandle; }

private:
    friend class SceneManager;
    friend class GameObject;
    explicit Scene(int handle) : mHandle(handle) {}

    int mHandle = 0;
};

// The scenes of the running engine. The engine starts with one empty scene
// named "Main". New objects go to the active scene; objects passed to
// DontDestroyOnLoad live in a scene of their own that is never unloaded and
// that is not counted among the loaded scenes. Loading scenes from content is
// built on these calls.
class SceneManager {
public:
    static Scene GetActiveScene();
    // A new empty scene, added after the loaded ones; the name must be new.
    static Scene CreateScene(const std::string& name);
    // Additive: as above. Single: the new scene becomes the active one and
    // every other loaded scene is unloaded first; its name may be that of a
    // scene it replaces.
    static Scene CreateScene(const std::string& name, LoadSceneMode mode);
    static void SetActiveScene(Scene scene);
    // Destroys every object of the scene (at once, with their OnDisable and
    // OnDestroy) and forgets it; the last loaded scene cannot be unloaded.
    static void UnloadScene(Scene scene);
    // Moves a root object (also one of the template store, which makes it
    // live) to the roots of a loaded scene.
    static void MoveGameObjectToScene(GameObject* root, Scene scene);
    // Invalid when no loaded scene has this name.
    static Scene GetSceneByName(const std::string& name);
    // Loads the content's scene of that name (engine/assets): done on a
    // later frame; activation can be held (SceneLoadOperation).
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name,
                                                              LoadSceneMode mode = LoadSceneMode::Single);
    static int sceneCount();
    static Scene GetSceneAt(int index);
};

}  // namespace engine

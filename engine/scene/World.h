#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine {

class RoutineScheduler;

namespace detail {

struct SceneData {
    int handle = 0;
    std::string name;
    std::vector<Transform*> roots;  // in sibling order
};

// The scene side of the engine: owns every scene object, keeps the scenes and
// their roots, runs the life-cycle hooks and carries out destroys. One lives
// inside the running Engine; game code reaches it through GameObject,
// Component, Transform and SceneManager, never directly.
class World {
public:
    static constexpr const char* kKeptSceneName = "DontDestroyOnLoad";

    World(RoutineScheduler& routines, std::string firstSceneName);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world of the running engine; throws std::logic_error when none runs.
    static World& Current();

    RoutineScheduler& routines() { return mRoutines; }

    // Held by every entry point that runs hooks: memory of objects destroyed
    // inside it is released only when the outermost scope ends, so pointers
    // held by the engine's own loops and by callers up the stack stay valid.
    class Scope {
    public:
        explicit Scope(World& world);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        World& mWorld;
    };

    // Objects and components.
    GameObject* Create(std::string name, std::unique_ptr<Transform> transform);
    // A root object in the template store: it belongs to no scene, is never
    // active in the hierarchy (so its components run no hook) and no query
    // sees it. Loaded templates and scenes waiting for activation live there.
    GameObject* CreateTemplate(std::string name, std::unique_ptr<Transform> transform);
    bool IsTemplate(const GameObject* object) const;
    Component* AddComponent(GameObject* object, std::unique_ptr<Component> component);
    void SetActive(GameObject* object, bool active);
    void SetEnabled(Component* component, bool enabled);
    void Destroy(GameObject* object, bool immediate);
    void Destroy(Component* component, bool immediate);
    void KeepAcrossLoads(GameObject* object);
    // Clones the tree of `original`; `copies` receives original → copy for
    // every object and component of the tree.
    GameObject* Instantiate(const GameObject* original, Transform* parent,
                            std::unordered_map<const Object*, Object*>& copies);

    // Hierarchy.
    void SetParent(Transform* child, Transform* parent, bool worldPositionStays);
    const std::vector<Transform*>& Siblings(const Transform* transform) const;
    int GetSiblingIndex(const Transform* transform) const;
    void SetSiblingIndex(Transform* transform, int index);

    // Scenes. Handles are never reused; 0 is no scene.
    int activeScene() const { return mActiveScene->handle; }
    int CreateScene(const std::string& name);
    // A new empty scene that becomes the active one; every other loaded scene
    // is unloaded (the kept objects stay). The name may be that of a scene
    // being replaced.
    int ReplaceScenes(const std::string& name);
    // Moves a root object, from the template store or a loaded scene, to the
    // roots of a loaded scene; its hooks run as it becomes active.
    void MoveRootToScene(GameObject* root, int handle);
    void SetActiveScene(int handle);
    // Destroys the scene's objects (not the kept ones) and forgets the scene.
    void UnloadScene(int handle);
    int FindScene(const std::string& name) const;
    int sceneCount() const { return static_cast<int>(mScenes.size()); }
    int GetSceneAt(int index) const;
    const SceneData* GetScene(int handle) const;
    int SceneOf(const GameObject* object) const;

    // Visits every object in scene query order: loaded scenes in load order,
    // then the kept scene; roots in order; trees in pre-order. Objects not
    // active in the hierarchy are skipped (with their subtrees) unless
    // includeInactive. The visit returns false to stop.
    template <typename Visit>
    void ForEachObject(bool includeInactive, Visit&& visit) const {
        for (const auto& scene : mScenes) {
            if (!VisitRoots(*scene, includeInactive, visit)) {
                return;
            }
        }
        VisitRoots(mKeptScene, includeInactive, visit);
    }

    // Frame stages (called by the Engine).
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void RunDeferredDestroys();
    void SendApplicationPause(bool paused);
    void SendApplicationFocus(bool focused);
    void SendApplicationQuit();

private:
    friend class engine::GameObject;

    enum class Hook { Awake, OnEnable, Start, FixedUpdate, Update, LateUpdate, OnDisable, OnDestroy, Pause, Focus, Quit };

    // Runs one hook; an exception is logged and goes no further.
    void Call(Component* component, Hook hook, bool flag = false);

    SceneData* FindSceneData(int handle);
    std::vector<Transform*>& SiblingList(const Transform* transform);
    void Detach(Transform* transform);
    void SetSceneOfTree(GameObject* root, SceneData* scene);

    // Recomputes activeInHierarchy below (and at) `root` and runs the enable
    // and disable hooks of the objects whose state changed.
    void RefreshActive(GameObject* root);

    // Scratch lists of RefreshActive, one pair per nesting depth (hooks may
    // activate objects again), kept so that a toggle in a physics step or a
    // frame allocates nothing once the lists have grown.
    struct ActiveScratch {
        std::vector<GameObject*> changed;
        std::vector<Component*> components;
    };
    std::vector<std::unique_ptr<ActiveScratch>> mActiveScratch;
    std::size_t mActiveDepth = 0;
    void ActivateComponent(Component* component);
    void DeactivateComponent(Component* component);
    void DestroyNow(GameObject* object);
    void DestroyNow(Component* component);
    void Release(GameObject* object);
    void ReleaseGraveyard();
    void DestroyEverything();

    std::unique_ptr<GameObject> CloneTree(const GameObject* original,
                                          std::unordered_map<const Object*, Object*>& copies,
                                          std::vector<std::unique_ptr<GameObject>>& made);

    // Runs `hook` on every running component (enabled ones for the
    // application events), in scene query order.
    void RunStage(Hook hook, bool flag = false);
    std::vector<std::unique_ptr<std::vector<Component*>>> mStageScratch;
    std::size_t mStageDepth = 0;

    // Components that are enabled and have started, in scene query order
    // (then by execution order).
    void CollectRunning(std::vector<Component*>& out) const;

    // Bumped by every change that can alter which components a frame stage
    // calls or in what order (objects, components, hierarchy, scenes, the
    // enabled and started states). The per-step and per-frame stages keep
    // their list until it moves, so that a frame does not walk the whole scene
    // when nothing in it changed.
    void StructureChanged() { ++mStructureVersion; }
    std::uint64_t mStructureVersion = 1;
    // The version the outermost stage list was collected at (0: not a list of
    // running components).
    std::uint64_t mRunningVersion = 0;
    // That list's entries whose class replaces FixedUpdate, Update,
    // LateUpdate, one list each, in its order.
    std::vector<Component*> mRunningByHook[3];
    // Stable, by engine::ExecutionOrderOf.
    static void SortByExecutionOrder(std::vector<Component*>& components);
    // Components that may get an application event, in scene query order.
    void CollectEnabled(std::vector<Component*>& out) const;

    template <typename Visit>
    static bool VisitTree(const Transform* transform, bool includeInactive, Visit& visit) {
        GameObject* object = transform->gameObject();
        if (!includeInactive && !object->activeInHierarchy()) {
            return true;
        }
        if (!visit(object)) {
            return false;
        }
        for (const Transform* child : transform->mChildren) {
            if (!VisitTree(child, includeInactive, visit)) {
                return false;
            }
        }
        return true;
    }
    template <typename Visit>
    static bool VisitRoots(const SceneData& scene, bool includeInactive, Visit& visit) {
        for (const Transform* root : scene.roots) {
            if (!VisitTree(root, includeInactive, visit)) {
                return false;
            }
        }
        return true;
    }

    RoutineScheduler& mRoutines;
    std::unordered_map<const GameObject*, std::unique_ptr<GameObject>> mObjects;
    std::vector<std::unique_ptr<SceneData>> mScenes;             // loaded, in load order
    SceneData mKeptScene;
    SceneData mTemplateStore;
    SceneData* mActiveScene = nullptr;
    int mNextSceneHandle = 1;

    std::vector<Ref<Component>> mStartQueue;
    std::vector<Ref<Object>> mDestroyQueue;

    int mScopeDepth = 0;
    std::vector<std::unique_ptr<GameObject>> mDeadObjects;
    std::vector<std::unique_ptr<Component>> mDeadComponents;
};

}  // namespace detail
}  // namespace engine

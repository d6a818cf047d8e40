/*
 * Owns the scene graph at run time: it creates, clones, moves and destroys objects and calls the
 * hooks of their components. Structural changes go through StructureChanged, and RunStage reuses
 * its collected lists while mStructureVersion stays the same. Destroyed things are unlinked and
 * marked at once but only moved to a graveyard, which is freed when the outermost Scope closes, so
 * code further up the stack can still read them. Activation queues components for RunStarts, and
 * the frame stages call only components that have been started. Hooks can re-enter almost
 * everything here, so flags are set before a hook runs and checked again after it.
 */
#include "engine/scene/World.h"

#include "engine/scene/ExecutionOrder.h"

#include "engine/util/TypeName.h"


#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

#include "engine/loop/Report.h"
#include "engine/routines/RoutineScheduler.h"

namespace engine::detail {

namespace {

// The one running world, set as the last step of the constructor and cleared by the destructor. A
// second World throws before it touches this pointer, so the first stays current.
World* sWorld = nullptr;

// typeid on a reference to a polymorphic object gives its dynamic type, so messages name the
// derived class and not Component.
std::string TypeName(const Component& component) { return engine::QualifiedTypeName(typeid(component)); }

// Depth first, parent before children and siblings in order. DestroyNow walks this list, so a
// parent's OnDisable and OnDestroy come before those of its children.
void CollectTree(GameObject* object, std::vector<GameObject*>& out) {
    out.push_back(object);
    Transform* transform = object->transform();
    for (int i = 0; i < transform->childCount(); ++i) {
        CollectTree(transform->GetChild(i)->gameObject(), out);
    }
}

}  // namespace

// The kept scene and the template store get handles but never enter mScenes. Lookups through
// FindSceneData therefore miss them, and they cannot be made active, unloaded or replaced. The
// first named scene becomes the active one, so Create has a target from the start.
World::World(RoutineScheduler& routines, std::string firstSceneName) : mRoutines(routines) {
    if (sWorld != nullptr) {
        throw std::logic_error("World: another engine is already running");
    }
    mKeptScene.handle = mNextSceneHandle++;
    mKeptScene.name = kKeptSceneName;
    mTemplateStore.handle = mNextSceneHandle++;
    auto first = std::make_unique<SceneData>();
    first->handle = mNextSceneHandle++;
    first->name = std::move(firstSceneName);
    mActiveScene = first.get();
    mScenes.push_back(std::move(first));
    sWorld = this;
}

World::~World() {
    // Runs while sWorld is still set, so OnDisable and OnDestroy hooks can still reach this world
    // through Current().
    DestroyEverything();
    sWorld = nullptr;
}

World& World::Current() {
    if (sWorld == nullptr) {
        throw std::logic_error("no engine is running: create an engine::Engine first");
    }
    return *sWorld;
}

// Scopes nest by counting. Only the one that brings the depth back to zero frees the graveyard, so
// a hook that opens its own Scope cannot free objects its callers still hold.
World::Scope::Scope(World& world) : mWorld(world) { ++mWorld.mScopeDepth; }

World::Scope::~Scope() {
    if (--mWorld.mScopeDepth == 0) {
        mWorld.ReleaseGraveyard();
    }
}

// Both lists are moved to locals first, so a destructor that adds to the graveyard does not alter
// a vector being torn down. The loop then picks up what was added. Locals die in reverse order, so
// the loose components go before the objects.
void World::ReleaseGraveyard() {
    while (!mDeadObjects.empty() || !mDeadComponents.empty()) {
        std::vector<std::unique_ptr<GameObject>> objects = std::move(mDeadObjects);
        std::vector<std::unique_ptr<Component>> components = std::move(mDeadComponents);
        mDeadObjects.clear();
        mDeadComponents.clear();
    }
}

// Single gate for all component hooks. An exception is reported with hook, type and object name
// and goes no further, so one failing component does not stop the walk or the destroy that called
// it. The flag reaches only the pause and focus hooks.
void World::Call(Component* component, Hook hook, bool flag) {
    // Indexed by the numeric value of Hook, so the order here must match the enumerators. A new
    // hook needs an entry here as well as a case below.
    static constexpr const char* kNames[] = {"Awake",      "OnEnable",  "Start",     "FixedUpdate",
                                             "Update",     "LateUpdate", "OnDisable", "OnDestroy",
                                             "OnApplicationPause", "OnApplicationFocus", "OnApplicationQuit"};
    try {
        switch (hook) {
            case Hook::Awake: component->Awake(); break;
            case Hook::OnEnable: component->OnEnable(); break;
            case Hook::Start: component->Start(); break;
            case Hook::FixedUpdate: component->FixedUpdate(); break;
            case Hook::Update: component->Update(); break;
            case Hook::LateUpdate: component->LateUpdate(); break;
            case Hook::OnDisable: component->OnDisable(); break;
            case Hook::OnDestroy: component->OnDestroy(); break;
            case Hook::Pause: component->OnApplicationPause(flag); break;
            case Hook::Focus: component->OnApplicationFocus(flag); break;
            case Hook::Quit: component->OnApplicationQuit(); break;
        }
    } catch (...) {
        const GameObject* object = component->gameObject();
        ReportException(std::string(kNames[static_cast<int>(hook)]) + " of " + TypeName(*component) + " on '" +
                            (object != nullptr ? object->name() : std::string()) + "'",
                        std::current_exception());
    }
}

// Objects and components.

GameObject* World::Create(std::string name, std::unique_ptr<Transform> transform) {
    // A transform that already has an object is refused, because two objects would then claim the
    // same one.
    if (!transform || transform->gameObject() != nullptr) {
        throw std::invalid_argument("GameObject::Create: a fresh transform is required");
    }
    std::unique_ptr<GameObject> owner(new GameObject(std::move(name)));
    GameObject* object = owner.get();
    transform->mGameObject = object;
    object->mTransform = transform.get();
    // The transform goes in first and stays at index 0. Loops over components elsewhere start at 1
    // for that reason, and hooks are never called on it.
    object->mComponents.push_back(std::move(transform));
    object->mScene = mActiveScene;
    // A new object is always a root, so its own flag alone decides whether it is active. No hook
    // is due yet, since it holds nothing but its transform.
    object->mActiveInHierarchy = object->mActiveSelf;
    mActiveScene->roots.push_back(object->mTransform);
    mObjects.emplace(object, std::move(owner));
    StructureChanged();
    return object;
}

// Borrows Create by making the template store the active scene for the length of the call. The
// previous scene is put back on both the normal and the throwing path, otherwise later objects
// would land in the store.
GameObject* World::CreateTemplate(std::string name, std::unique_ptr<Transform> transform) {
    SceneData* active = mActiveScene;
    mActiveScene = &mTemplateStore;
    GameObject* object = nullptr;
    try {
        object = Create(std::move(name), std::move(transform));
    } catch (...) {
        mActiveScene = active;
        throw;
    }
    mActiveScene = active;
    // Create has just marked it active. With the flag off, AddComponent attaches components
    // without calling Awake or OnEnable, and RefreshActive treats roots of the store as having an
    // inactive parent.
    object->mActiveInHierarchy = false;
    return object;
}

// Holds for a whole template tree and not just its root, since attaching a child moves its subtree
// to the scene of the parent.
bool World::IsTemplate(const GameObject* object) const { return object->mScene == &mTemplateStore; }

Component* World::AddComponent(GameObject* object, std::unique_ptr<Component> component) {
    if (!component) {
        throw std::invalid_argument("AddComponent: null component");
    }
    if (object == nullptr || !object->IsAlive() || object->mDestroying) {
        throw std::invalid_argument("AddComponent: the object is null or destroyed");
    }
    if (component->mGameObject != nullptr || !component->IsAlive()) {
        throw std::invalid_argument("AddComponent: " + TypeName(*component) + " already belongs to an object");
    }
    if (dynamic_cast<Transform*>(component.get()) != nullptr) {
        throw std::invalid_argument("AddComponent: '" + object->name() + "' already has its transform");
    }
    // Keeps the component's memory valid if its own Awake or OnEnable destroys it, because
    // ActivateComponent still reads its flags after each hook.
    Scope scope(*this);
    Component* added = component.get();
    added->mGameObject = object;
    object->mComponents.push_back(std::move(component));
    StructureChanged();
    // On an inactive object Awake is only postponed: RefreshActive calls ActivateComponent when
    // the object first becomes active.
    if (object->mActiveInHierarchy) {
        ActivateComponent(added);
    }
    return added;
}

// Runs whatever is still due of Awake and OnEnable, then queues Start. It may be called
// repeatedly, since each step has its own flag. Awake needs only an active object, so a disabled
// component is awoken too but gets no OnEnable.
void World::ActivateComponent(Component* component) {
    if (!component->IsAlive() || component->mDestroying) {
        return;
    }
    if (!component->mAwoken) {
        // Set before the call, so that a nested activation from inside Awake does not run Awake a
        // second time.
        component->mAwoken = true;
        Call(component, Hook::Awake);
    }
    // All conditions are read afresh because Awake may have destroyed or disabled the component,
    // switched off its object, or already enabled it through a nested call.
    if (component->IsAlive() && !component->mDestroying && component->mEnabled && !component->mEnableCalled &&
        component->mGameObject->mActiveInHierarchy) {
        // Set before the hook, so that a component that disables itself inside OnEnable gets its
        // matching OnDisable at once.
        component->mEnableCalled = true;
        StructureChanged();
        Call(component, Hook::OnEnable);
        if (!component->mStarted && !component->mStartQueued && component->IsAlive()) {
            // Queued once even if the component goes through several enable and disable rounds
            // before RunStarts. Whether it is still enabled is checked there and not here.
            component->mStartQueued = true;
            mStartQueue.emplace_back(component);
        }
    }
}

// Calls OnDisable only to answer an earlier OnEnable. The flag is cleared first, so a second
// deactivation from inside OnDisable does nothing.
void World::DeactivateComponent(Component* component) {
    if (component->mEnableCalled) {
        component->mEnableCalled = false;
        StructureChanged();
        Call(component, Hook::OnDisable);
    }
}

void World::SetActive(GameObject* object, bool active) {
    if (!object->IsAlive()) {
        throw std::invalid_argument("SetActive: '" + object->name() + "' is destroyed");
    }
    if (object->mActiveSelf == active) {
        return;
    }
    Scope scope(*this);
    // Only the object's own wish changes here. If its parent is inactive, RefreshActive finds the
    // effective state unchanged and no hook runs.
    object->mActiveSelf = active;
    RefreshActive(object);
}

void World::SetEnabled(Component* component, bool enabled) {
    if (component->mEnabled == enabled) {
        return;
    }
    // The flag is stored even when no hook can run now. A component not yet awoken or on an
    // inactive object needs nothing more, since ActivateComponent reads the flag when its turn
    // comes.
    component->mEnabled = enabled;
    GameObject* object = component->mGameObject;
    if (!component->IsAlive() || component->mDestroying || object == nullptr || !component->mAwoken ||
        !object->mActiveInHierarchy) {
        return;
    }
    Scope scope(*this);
    if (enabled) {
        ActivateComponent(component);
    } else {
        // Unlike deactivating the object, disabling a component makes no StopAll call on its
        // routines.
        DeactivateComponent(component);
    }
}

// Brings the effective active state of a subtree in line with its parent and own flags, then calls
// the hooks for the objects that changed. Callers hold a Scope, because the raw pointers gathered
// here must survive destroys made by those hooks.
void World::RefreshActive(GameObject* root) {
    // One scratch entry per nesting depth, since a hook may call SetActive and come back here. The
    // entries are held by pointer, so the reference below stays valid when a nested call grows the
    // pool.
    if (mActiveScratch.size() <= mActiveDepth) {
        mActiveScratch.push_back(std::make_unique<ActiveScratch>());
    }
    ActiveScratch& scratch = *mActiveScratch[mActiveDepth];
    ++mActiveDepth;
    struct DepthGuard {
        std::size_t& depth;
        ~DepthGuard() { --depth; }
    } guard{mActiveDepth};
    std::vector<GameObject*>& changed = scratch.changed;
    changed.clear();
    // Flags first, for the whole subtree, so that hooks see a settled state.
    auto update = [&changed](auto& self, GameObject* object, bool parentActive) -> void {
        // Example: a root is switched on, its child has mActiveSelf false, and a grandchild has it
        // true. The root becomes active, the child stays false and returns early, and the
        // grandchild is never visited, because its flag was already false.
        const bool active = parentActive && object->mActiveSelf && !object->mDestroying;
        if (active == object->mActiveInHierarchy) {
            return;  // then nothing below changes either
        }
        object->mActiveInHierarchy = active;
        changed.push_back(object);
        for (Transform* child : object->mTransform->mChildren) {
            self(self, child->gameObject(), active);
        }
    };
    const GameObject* parent = root->ParentObject();
    // A root has no parent to ask, so its scene decides: every scene counts as active except the
    // template store.
    update(update, root, parent != nullptr ? parent->mActiveInHierarchy : root->mScene != &mTemplateStore);
    if (!changed.empty()) {
        StructureChanged();
    }

    std::vector<Component*>& components = scratch.components;
    // Walks only the objects whose flag flipped, parents before children. An earlier hook may have
    // destroyed a later one, hence the check for alive.
    for (GameObject* object : changed) {
        if (!object->IsAlive()) {
            continue;
        }
        // A snapshot, because a hook may add or remove components and shift mComponents during the
        // walk. A component added to an active object meanwhile is activated by AddComponent
        // itself.
        components.clear();
        for (std::size_t i = 1; i < object->mComponents.size(); ++i) {
            components.push_back(object->mComponents[i].get());
        }
        // A hook may flip the state again; the flag as it stands decides.
        for (Component* component : components) {
            if (object->mActiveInHierarchy) {
                ActivateComponent(component);
            } else {
                // Done before OnDisable, and also for components that were never enabled.
                mRoutines.StopAll(component);
                DeactivateComponent(component);
            }
        }
    }
}

// The immediate form runs the hooks before it returns. The other form only queues, and the object
// stays alive and active until RunDeferredDestroys. The queued flag keeps repeated requests down
// to one entry.
void World::Destroy(GameObject* object, bool immediate) {
    if (!object->IsAlive()) {
        return;
    }
    if (immediate) {
        Scope scope(*this);
        DestroyNow(object);
    } else if (!object->mDestroyQueued && !object->mDestroying) {
        object->mDestroyQueued = true;
        mDestroyQueue.emplace_back(object);
    }
}

void World::Destroy(Component* component, bool immediate) {
    if (!component->IsAlive()) {
        return;
    }
    // An object cannot exist without its transform, as the hierarchy is linked through transforms,
    // so it can only go together with the object.
    if (component->mGameObject != nullptr && component == component->mGameObject->mTransform) {
        throw std::invalid_argument("Destroy: the transform of '" + component->mGameObject->name() +
                                    "' goes with its object; destroy the GameObject");
    }
    if (immediate) {
        Scope scope(*this);
        DestroyNow(component);
    } else if (!component->mDestroyQueued && !component->mDestroying) {
        component->mDestroyQueued = true;
        mDestroyQueue.emplace_back(component);
    }
}

// Destroys a subtree in steps: mark everything, all OnDisable, all OnDestroy, unlink, mark dead,
// move to the graveyard. No OnDestroy runs until the whole tree has been through OnDisable. The
// caller must hold a Scope, since the raw pointers collected here have to outlive immediate
// destroys made by the hooks.
void World::DestroyNow(GameObject* root) {
    // A hook that destroys the same object again, or a child of it, ends here, because the whole
    // tree is marked before the first hook runs.
    if (!root->IsAlive() || root->mDestroying) {
        return;
    }
    std::vector<GameObject*> tree;
    CollectTree(root, tree);
    for (GameObject* object : tree) {
        // From here on AddComponent, Instantiate and SetParent refuse these objects as targets,
        // and RefreshActive counts them as inactive.
        object->mDestroying = true;
    }

    std::vector<Component*> components;
    // Taken anew for each object in each pass, since hooks may have removed components. The one
    // vector is reused, so a snapshot is valid only until the next call.
    auto snapshot = [&components](GameObject* object) -> std::vector<Component*>& {
        components.clear();
        for (std::size_t i = 1; i < object->mComponents.size(); ++i) {
            components.push_back(object->mComponents[i].get());
        }
        return components;
    };
    for (GameObject* object : tree) {
        for (Component* component : snapshot(object)) {
            mRoutines.StopAll(component);
            DeactivateComponent(component);
        }
    }
    for (GameObject* object : tree) {
        for (Component* component : snapshot(object)) {
            // A component that never had Awake gets no OnDestroy. One already marked is being
            // destroyed by an outer call, which gives it the hook itself.
            if (component->IsAlive() && component->mAwoken && !component->mDestroying) {
                component->mDestroying = true;
                Call(component, Hook::OnDestroy);
            }
        }
    }

    // Collected again: the hooks may have added children, which go too.
    tree.clear();
    CollectTree(root, tree);
    // Must come before mScene is cleared below: for a root, the sibling list is found through its
    // scene. Only the top of the tree is detached, and links inside the tree stay as they are.
    Detach(root->mTransform);
    root->mTransform->mParent = nullptr;
    root->mTransform->MarkWorldStale();
    StructureChanged();
    for (GameObject* object : tree) {
        for (const auto& component : object->mComponents) {
            // Asked again because OnDisable and OnDestroy may have started new routines since the
            // first round. This time the transform is included.
            mRoutines.StopAll(component.get());
            component->mEnableCalled = false;
            component->MarkDestroyed();
        }
        object->mDestroying = true;
        object->mActiveInHierarchy = false;
        object->mScene = nullptr;
        object->MarkDestroyed();
    }
    // Ownership moves only after the whole tree is marked dead. Release does not free the memory,
    // it hands it to the graveyard.
    for (GameObject* object : tree) {
        Release(object);
    }
}

// Removes one component and leaves its object alive. The mark comes first, so a hook that destroys
// the component again returns at once and ActivateComponent will not enable it again.
void World::DestroyNow(Component* component) {
    if (!component->IsAlive() || component->mDestroying) {
        return;
    }
    component->mDestroying = true;
    mRoutines.StopAll(component);
    DeactivateComponent(component);
    if (component->mAwoken) {
        Call(component, Hook::OnDestroy);
    }
    // Second round, for routines started by the OnDisable or OnDestroy just called.
    mRoutines.StopAll(component);
    component->MarkDestroyed();
    if (GameObject* object = component->mGameObject) {
        auto& list = object->mComponents;
        auto found = std::find_if(list.begin(), list.end(),
                                  [component](const std::unique_ptr<Component>& c) { return c.get() == component; });
        if (found != list.end()) {
            // Moved out before the erase, which would otherwise free the component while callers
            // may still be reading it. The others keep their order: transform, first, second
            // becomes transform, second when the first is destroyed.
            mDeadComponents.push_back(std::move(*found));
            list.erase(found);
            StructureChanged();
        }
    }
}

// An object that is no longer in the map was released by a nested destroy, and nothing happens.
void World::Release(GameObject* object) {
    auto found = mObjects.find(object);
    if (found != mObjects.end()) {
        mDeadObjects.push_back(std::move(found->second));
        mObjects.erase(found);
    }
}

// Opens no Scope of its own, so the caller has to hold one around it, as DestroyNow requires.
void World::RunDeferredDestroys() {
    // Destroys asked for by OnDestroy hooks are carried out in the same pass.
    while (!mDestroyQueue.empty()) {
        std::vector<Ref<Object>> queue = std::move(mDestroyQueue);
        mDestroyQueue.clear();
        for (const Ref<Object>& entry : queue) {
            // A target destroyed since it was queued comes back as null. Both casts then give null
            // and the entry is skipped.
            Object* target = entry.Get();
            if (auto* object = dynamic_cast<GameObject*>(target)) {
                object->mDestroyQueued = false;
                DestroyNow(object);
            } else if (auto* component = dynamic_cast<Component*>(target)) {
                component->mDestroyQueued = false;
                DestroyNow(component);
            }
        }
    }
}

// Ends all scenes, then the kept scene, then the templates, with hooks where they are due.
// Everything is finished by the second loop and the clears, so no object, root entry or queued
// request is left.
void World::DestroyEverything() {
    Scope scope(*this);
    std::vector<Transform*> roots;
    for (const auto& scene : mScenes) {
        roots.insert(roots.end(), scene->roots.begin(), scene->roots.end());
    }
    roots.insert(roots.end(), mKeptScene.roots.begin(), mKeptScene.roots.end());
    roots.insert(roots.end(), mTemplateStore.roots.begin(), mTemplateStore.roots.end());
    // Held as Refs because the hooks of one root may destroy another root that is still waiting in
    // this list.
    std::vector<Ref<GameObject>> objects(roots.size());
    std::transform(roots.begin(), roots.end(), objects.begin(),
                   [](Transform* root) { return Ref<GameObject>(root->gameObject()); });
    for (const Ref<GameObject>& object : objects) {
        if (GameObject* alive = object.Get()) {
            DestroyNow(alive);
        }
    }
    // Whatever the hooks made meanwhile goes without hooks.
    for (auto& [object, owner] : mObjects) {
        for (const auto& component : owner->mComponents) {
            mRoutines.StopAll(component.get());
            component->MarkDestroyed();
        }
        owner->mScene = nullptr;
        owner->MarkDestroyed();
        mDeadObjects.push_back(std::move(owner));
    }
    mObjects.clear();
    StructureChanged();
    for (const auto& scene : mScenes) {
        scene->roots.clear();
    }
    mKeptScene.roots.clear();
    mTemplateStore.roots.clear();
    mStartQueue.clear();
    mDestroyQueue.clear();
}

// Moves a root into the kept scene, which is not in mScenes, so ReplaceScenes and UnloadScene do
// not touch it. Only roots qualify, because a child would go down with its parent.
void World::KeepAcrossLoads(GameObject* object) {
    if (object->mTransform->mParent != nullptr) {
        throw std::invalid_argument("DontDestroyOnLoad: '" + object->name() + "' is not a root object");
    }
    if (object->mScene == &mKeptScene) {
        return;
    }
    // Detach finds the root list through the object's present scene, so it has to run before
    // SetSceneOfTree.
    Detach(object->mTransform);
    mKeptScene.roots.push_back(object->mTransform);
    SetSceneOfTree(object, &mKeptScene);
    StructureChanged();
}

// Clones a whole tree first and registers it only once complete. If a Clone throws, the partial
// copies are freed by their owners and neither the scene nor mObjects has changed. On return the
// map leads from each original object and component to its copy.
GameObject* World::Instantiate(const GameObject* original, Transform* parent,
                               std::unordered_map<const Object*, Object*>& copies) {
    if (original == nullptr || !original->IsAlive()) {
        throw std::invalid_argument("Instantiate: the original is null or destroyed");
    }
    if (parent != nullptr && (!parent->IsAlive() || parent->gameObject()->mDestroying)) {
        throw std::invalid_argument("Instantiate: the parent is destroyed");
    }
    Scope scope(*this);
    std::vector<std::unique_ptr<GameObject>> made;
    GameObject* root = nullptr;
    {
        // Lives just for the cloning: the block ends before the first hook of the copies can run.
        // Remap gets the map after CloneTree has filled it for the entire tree.
        CloneContext context;
        std::unique_ptr<GameObject> rootOwner = CloneTree(original, copies, made);
        root = rootOwner.get();
        made.insert(made.begin(), std::move(rootOwner));
        context.Remap(copies);
    }

    // A copy of a template lands in the parent's scene or the active one, not in the store, and so
    // can become active.
    SceneData* scene = parent != nullptr ? parent->gameObject()->mScene : mActiveScene;
    for (auto& owner : made) {
        owner->mScene = scene;
        GameObject* object = owner.get();
        mObjects.emplace(object, std::move(owner));
    }
    root->mTransform->mParent = parent;
    root->mTransform->MarkWorldStale();
    (parent != nullptr ? parent->mChildren : scene->roots).push_back(root->mTransform);
    StructureChanged();
    root->mTransform->OnParentChanged(false);
    // The copies were all made with mActiveInHierarchy false. This step raises the flags and so
    // delivers Awake and OnEnable, once the tree is fully linked and registered.
    RefreshActive(root);
    return root;
}

// Returns the copy of the top object to its caller and puts finished descendants in made. Parent
// and child links are set directly, with no hooks or change notices, because the world does not
// know these objects yet.
std::unique_ptr<GameObject> World::CloneTree(const GameObject* original,
                                             std::unordered_map<const Object*, Object*>& copies,
                                             std::vector<std::unique_ptr<GameObject>>& made) {
    std::unique_ptr<GameObject> owner(new GameObject(original->name()));
    GameObject* object = owner.get();
    object->mTag = original->mTag;
    object->mLayer = original->mLayer;
    object->mActiveSelf = original->mActiveSelf;
    object->mActiveInHierarchy = false;
    copies[original] = object;
    for (const auto& component : original->mComponents) {
        std::unique_ptr<Component> copy = component->Clone();
        // Catches a class that inherits Clone from its own base: the copy would be of the base
        // type and lack the derived part.
        if (!copy || typeid(*copy) != typeid(*component)) {
            throw std::logic_error("Instantiate: " + TypeName(*component) + " does not override Clone");
        }
        copy->mGameObject = object;
        // The type check above makes the cast valid. Components are copied in order, so the
        // transform stays at index 0 here too.
        if (component.get() == original->mTransform) {
            object->mTransform = static_cast<Transform*>(copy.get());
        }
        copies[component.get()] = copy.get();
        object->mComponents.push_back(std::move(copy));
    }
    for (const Transform* child : original->mTransform->mChildren) {
        std::unique_ptr<GameObject> childCopy = CloneTree(child->gameObject(), copies, made);
        childCopy->mTransform->mParent = object->mTransform;
        object->mTransform->mChildren.push_back(childCopy->mTransform);
        made.push_back(std::move(childCopy));
    }
    return owner;
}

// Hierarchy.

std::vector<Transform*>& World::SiblingList(const Transform* transform) {
    // Children are listed by their parent and roots by their scene. A destroyed object has no
    // scene, so asking for a dead root's list throws.
    if (transform->mParent != nullptr) {
        return transform->mParent->mChildren;
    }
    SceneData* scene = transform->gameObject()->mScene;
    if (scene == nullptr) {
        throw std::invalid_argument("'" + transform->gameObject()->name() + "' is in no scene");
    }
    return scene->roots;
}

const std::vector<Transform*>& World::Siblings(const Transform* transform) const {
    return const_cast<World*>(this)->SiblingList(transform);
}

// Takes the transform out of its list but leaves mParent and mScene as they were. The caller must
// set both to match the new place.
void World::Detach(Transform* transform) {
    std::vector<Transform*>& list = SiblingList(transform);
    auto found = std::find(list.begin(), list.end(), transform);
    if (found != list.end()) {
        list.erase(found);
        StructureChanged();
    }
}

void World::SetSceneOfTree(GameObject* root, SceneData* scene) {
    root->mScene = scene;
    for (Transform* child : root->mTransform->mChildren) {
        SetSceneOfTree(child->gameObject(), scene);
    }
}

// With worldPositionStays the local values are recomputed so that the object keeps its place in
// the world. Without it they are kept, and the object moves along with its new parent. The child
// goes to the end of the new sibling list.
void World::SetParent(Transform* child, Transform* parent, bool worldPositionStays) {
    GameObject* object = child->gameObject();
    if (object == nullptr || !object->IsAlive()) {
        throw std::invalid_argument("SetParent: the object is destroyed");
    }
    if (parent != nullptr) {
        if (!parent->IsAlive() || parent->gameObject()->mDestroying) {
            throw std::invalid_argument("SetParent: the new parent of '" + object->name() + "' is destroyed");
        }
        // Without this check a transform could become its own ancestor, and recursive walks such
        // as CollectTree would never end.
        if (parent->IsChildOf(child)) {
            throw std::invalid_argument("SetParent: '" + parent->gameObject()->name() + "' lies inside the subtree of '" +
                                        object->name() + "'");
        }
    }
    // Nothing is moved in this case, so the sibling order stays as it was.
    if (parent == child->mParent) {
        return;
    }
    Scope scope(*this);
    // Read before the child is unlinked, because the world values depend on the old parent.
    const Vector3 worldPosition = worldPositionStays ? child->position() : Vector3::Zero();
    const Quaternion worldRotation = worldPositionStays ? child->rotation() : Quaternion::Identity();
    const Vector3 worldScale = worldPositionStays ? child->lossyScale() : Vector3::One();

    Detach(child);
    child->mParent = parent;
    child->MarkWorldStale();
    // An object that loses its parent stays in its scene and becomes a root there. A new parent in
    // another scene takes the whole subtree along.
    SceneData* scene = parent != nullptr ? parent->gameObject()->mScene : object->mScene;
    (parent != nullptr ? parent->mChildren : scene->roots).push_back(child);
    StructureChanged();
    if (scene != object->mScene) {
        SetSceneOfTree(object, scene);
    }

    if (worldPositionStays) {
        if (parent != nullptr) {
            const Vector3 parentScale = parent->lossyScale();
            // World rotation is parent times local, so the local one is the inverse of the parent
            // times the world one. Scale is divided per axis: world 2 under a parent of 4 gives
            // local 0.5.
            child->WriteLocalRotation(Quaternion::Normalize(Quaternion::Inverse(parent->rotation()) * worldRotation));
            child->WriteLocalScale(Vector3(worldScale.x / parentScale.x, worldScale.y / parentScale.y,
                                           worldScale.z / parentScale.z));
        } else {
            child->WriteLocalRotation(worldRotation);
            child->WriteLocalScale(worldScale);
        }
        child->SetPosition(worldPosition);
    }
    child->OnParentChanged(worldPositionStays);
    // Last, so that hooks triggered by moving under an active or inactive parent see the final
    // links and pose.
    RefreshActive(object);
}

// A transform missing from its list gives the length of the list, one past the last valid index.
int World::GetSiblingIndex(const Transform* transform) const {
    const std::vector<Transform*>& list = Siblings(transform);
    return static_cast<int>(std::find(list.begin(), list.end(), transform) - list.begin());
}

void World::SetSiblingIndex(Transform* transform, int index) {
    std::vector<Transform*>& list = SiblingList(transform);
    auto found = std::find(list.begin(), list.end(), transform);
    if (found == list.end()) {
        return;
    }
    list.erase(found);
    // Clamped after the removal, so the index is the final position. With three siblings, moving
    // the first to index 5 leaves two in the list, clamps to 2 and puts it last.
    const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, transform);
    StructureChanged();
}

// Scenes.

SceneData* World::FindSceneData(int handle) {
    for (const auto& scene : mScenes) {
        if (scene->handle == handle) {
            return scene.get();
        }
    }
    return nullptr;
}

const SceneData* World::GetScene(int handle) const {
    if (handle == mKeptScene.handle) {
        return &mKeptScene;
    }
    return const_cast<World*>(this)->FindSceneData(handle);
}

// The new scene does not become active. Names are kept unique here, because FindScene returns the
// first match.
int World::CreateScene(const std::string& name) {
    if (name.empty() || name == kKeptSceneName) {
        throw std::invalid_argument("CreateScene: '" + name + "' is not a usable scene name");
    }
    if (FindScene(name) != 0) {
        throw std::invalid_argument("CreateScene: a scene named '" + name + "' is already loaded");
    }
    auto scene = std::make_unique<SceneData>();
    scene->handle = mNextSceneHandle++;
    scene->name = name;
    const int handle = scene->handle;
    mScenes.push_back(std::move(scene));
    StructureChanged();
    return handle;
}

// Loads the new scene before the old ones go. UnloadScene refuses to remove the last scene, and
// objects created by hooks during the unload need an active scene that stays. The name may equal
// that of a scene being replaced.
int World::ReplaceScenes(const std::string& name) {
    if (name.empty() || name == kKeptSceneName) {
        throw std::invalid_argument("CreateScene: '" + name + "' is not a usable scene name");
    }
    std::vector<int> old;
    for (const auto& scene : mScenes) {
        old.push_back(scene->handle);
    }
    auto scene = std::make_unique<SceneData>();
    scene->handle = mNextSceneHandle++;
    scene->name = name;
    const int handle = scene->handle;
    mActiveScene = scene.get();
    mScenes.push_back(std::move(scene));
    StructureChanged();
    for (int previous : old) {
        // A hook may already have unloaded this scene, so the handle is looked up again. Scenes
        // that hooks create meanwhile are not in the list and remain.
        if (FindSceneData(previous) != nullptr) {
            UnloadScene(previous);
        }
    }
    return handle;
}

void World::MoveRootToScene(GameObject* root, int handle) {
    SceneData* scene = FindSceneData(handle);
    if (scene == nullptr) {
        throw std::invalid_argument("MoveGameObjectToScene: the scene is not loaded");
    }
    if (root == nullptr || !root->IsAlive() || root->mDestroying) {
        throw std::invalid_argument("MoveGameObjectToScene: the object is null or destroyed");
    }
    if (root->mTransform->mParent != nullptr) {
        throw std::invalid_argument("MoveGameObjectToScene: '" + root->name() + "' is not a root object");
    }
    if (root->mScene == scene) {
        return;
    }
    Scope scope(*this);
    Detach(root->mTransform);
    scene->roots.push_back(root->mTransform);
    SetSceneOfTree(root, scene);
    StructureChanged();
    // Leaves the state alone for a move between ordinary scenes, but a root taken out of the
    // template store becomes active here and gets its hooks.
    RefreshActive(root);
}

void World::SetActiveScene(int handle) {
    SceneData* scene = FindSceneData(handle);
    if (scene == nullptr) {
        throw std::invalid_argument("SetActiveScene: the scene is not loaded (or cannot be active)");
    }
    mActiveScene = scene;
}

void World::UnloadScene(int handle) {
    SceneData* scene = FindSceneData(handle);
    if (scene == nullptr) {
        throw std::invalid_argument("UnloadScene: the scene is not loaded");
    }
    // At least one scene must remain, since mActiveScene always has to point at one.
    if (mScenes.size() == 1) {
        throw std::logic_error("UnloadScene: '" + scene->name + "' is the last loaded scene");
    }
    Scope scope(*this);
    // Repeated: hooks may place new objects in the scene while it goes.
    while (!scene->roots.empty()) {
        std::vector<Ref<GameObject>> roots;
        for (Transform* root : scene->roots) {
            roots.emplace_back(root->gameObject());
        }
        // A pass that destroys nothing would leave the roots as they are and the loop would never
        // end, so such a pass is detected.
        bool destroyedAny = false;
        for (const Ref<GameObject>& root : roots) {
            GameObject* object = root.Get();
            if (object != nullptr && !object->mDestroying) {
                DestroyNow(object);
                destroyedAny = true;
            }
        }
        // Only objects whose destroy is under way are left: this call comes
        // from one of their own hooks, and the scene must outlive them.
        if (!destroyedAny) {
            throw std::logic_error("UnloadScene: '" + scene->name +
                                   "' is unloaded from a hook of its own objects' destroy");
        }
    }
    // Matched by pointer, not by a remembered position, because hooks may have added or removed
    // scenes in the meantime.
    std::erase_if(mScenes, [scene](const std::unique_ptr<SceneData>& s) { return s.get() == scene; });
    StructureChanged();
    if (mActiveScene == scene) {
        mActiveScene = mScenes.front().get();
    }
}

int World::FindScene(const std::string& name) const {
    for (const auto& scene : mScenes) {
        if (scene->name == name) {
            return scene->handle;
        }
    }
    return 0;
}

int World::GetSceneAt(int index) const {
    if (index < 0 || index >= sceneCount()) {
        throw std::out_of_range("SceneManager::GetSceneAt: index " + std::to_string(index) + " outside 0.." +
                                std::to_string(sceneCount() - 1));
    }
    return mScenes[static_cast<std::size_t>(index)]->handle;
}

// Gives 0 for a destroyed object, the same value FindScene uses for no match.
int World::SceneOf(const GameObject* object) const {
    return object->mScene != nullptr ? object->mScene->handle : 0;
}

// Frame stages.

namespace {

// Whether the component's class replaces the base (empty) hook: the function a
// virtual call would reach, taken from the object (a GNU extension), against
// the one reached on a class that keeps the base. Should a linker fold an
// empty override into the base, skipping it is still the same no-op. Other
// compilers call every hook.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
using HookFunction = void (*)(Component*);
using HookMember = void (Component::*)();

// Supplies an object that keeps the base hooks for Overrides to compare with. Clone is there only
// to make the class concrete.
class PlainComponent final : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return nullptr; }
};

HookFunction Reached(Component& component, HookMember hook) { return (HookFunction)(component.*hook); }

bool Overrides(Component& component, HookMember hook) {
    static PlainComponent plain;
    return Reached(component, hook) != Reached(plain, hook);
}
#pragma GCC diagnostic pop
#else
using HookMember = void (Component::*)();
bool Overrides(Component&, HookMember) { return true; }
#endif

}  // namespace

// Appends, so callers pass an empty list. A component needs both an answered OnEnable and a Start,
// so no update reaches it before Start has been called.
void World::CollectRunning(std::vector<Component*>& out) const {
    ForEachObject(false, [&out](GameObject* object) {
        for (std::size_t i = 1; i < object->mComponents.size(); ++i) {
            Component* component = object->mComponents[i].get();
            if (component->mEnableCalled && component->mStarted) {
                out.push_back(component);
            }
        }
        return true;
    });
    SortByExecutionOrder(out);
}

void World::SortByExecutionOrder(std::vector<Component*>& components) {
    // With no orders registered the list stays in the order it was collected.
    if (!HasExecutionOrders()) {
        return;
    }
    // Insertion sort: stable, in place (no allocation) and linear when, as
    // nearly always, only a few components have an order of their own.
    for (std::size_t i = 1; i < components.size(); ++i) {
        Component* component = components[i];
        const int order = ExecutionOrderOf(*component);
        std::size_t j = i;
        // The strict comparison leaves equal orders in place. Orders 0, 0, -5 become -5, 0, 0,
        // with the two zeros in their former sequence.
        while (j > 0 && ExecutionOrderOf(*components[j - 1]) > order) {
            components[j] = components[j - 1];
            --j;
        }
        components[j] = component;
    }
}

// Takes enabled components whether or not they have started, and does not sort them by execution
// order. RunStage uses it for pause, focus and quit.
void World::CollectEnabled(std::vector<Component*>& out) const {
    ForEachObject(false, [&out](GameObject* object) {
        for (std::size_t i = 1; i < object->mComponents.size(); ++i) {
            Component* component = object->mComponents[i].get();
            if (component->mEnableCalled) {
                out.push_back(component);
            }
        }
        return true;
    });
}

void World::RunStarts() {
    // Components enabled by a Start start in the same pass.
    while (!mStartQueue.empty()) {
        std::vector<Ref<Component>> queue = std::move(mStartQueue);
        mStartQueue.clear();
        for (const Ref<Component>& entry : queue) {
            Component* component = entry.Get();
            if (component == nullptr) {
                continue;
            }
            // Cleared before the checks: a component that is disabled now is skipped and can be
            // queued again by its next OnEnable.
            component->mStartQueued = false;
            if (!component->mStarted && component->mEnableCalled && !component->mDestroying) {
                // Set before the call, so Start runs once even if it throws or leads back here.
                // The change notice makes RunStage collect again and pick the component up.
                component->mStarted = true;
                StructureChanged();
                Call(component, Hook::Start);
            }
        }
    }
}

// Each stage walks a list of its own, taken from a pool by nesting depth: a
// hook may start another stage (a pause sent from an update, a frame run
// from a test's hook), and the outer walk must keep its list. The lists keep
// their capacity, so once grown a frame allocates nothing here.
void World::RunStage(Hook hook, bool flag) {
    if (mStageDepth == mStageScratch.size()) {
        mStageScratch.push_back(std::make_unique<std::vector<Component*>>());
    }
    // The pool holds pointers to the lists, so this reference stays valid when a nested stage
    // makes the pool grow.
    std::vector<Component*>& list = *mStageScratch[mStageDepth];
    const bool startedOnly = hook == Hook::FixedUpdate || hook == Hook::Update || hook == Hook::LateUpdate;
    const std::size_t slot = hook == Hook::FixedUpdate ? 0 : hook == Hook::Update ? 1 : 2;
    // The outermost stage's lists are kept after it and serve the next stage
    // of the three as they are while nothing in the scenes changed.
    const bool kept = startedOnly && mStageDepth == 0;
    if (!(kept && mRunningVersion == mStructureVersion)) {
        list.clear();
        if (startedOnly) {
            CollectRunning(list);
        } else {
            CollectEnabled(list);
        }
        // A stage that keeps nothing stores 0 and not the current version, because an outermost
        // pause, focus or quit has just overwritten the list the frame stages share.
        mRunningVersion = kept ? mStructureVersion : 0;
        if (kept) {
            // Split once per collection by the hooks each one's class
            // replaces, so that a stage walks only the ones it calls.
            const HookMember members[] = {&Component::FixedUpdate, &Component::Update, &Component::LateUpdate};
            for (std::size_t k = 0; k < 3; ++k) {
                std::vector<Component*>& callees = mRunningByHook[k];
                // Reserving the list's full capacity means the copying below never reallocates,
                // and memory is requested only after the list itself has grown.
                callees.reserve(list.capacity());
                callees.clear();
                for (Component* component : list) {
                    if (Overrides(*component, members[k])) {
                        callees.push_back(component);
                    }
                }
            }
        }
    }
    ++mStageDepth;
    // Runs on every way out, including an exception, so the depth always matches the lists in use.
    struct Leave {
        World& world;
        std::vector<Component*>& list;
        bool keep;
        ~Leave() {
            // Pointers may dangle once the outermost scope releases the dead;
            // kept lists are collected again after any destroy.
            if (!keep) {
                list.clear();
            }
            --world.mStageDepth;
        }
    } leave{*this, list, kept};
    if (kept) {
        // A hook cannot change these lists: only the outermost stage writes them.
        const std::vector<Component*>& callees = mRunningByHook[slot];
        for (Component* component : callees) {
            // Checked for each component right before its call, since an earlier hook of this
            // stage may have destroyed or disabled it. Components that join during the walk wait
            // for a later stage.
            if (component->IsAlive() && component->mEnableCalled) {
                Call(component, hook, flag);
            }
        }
        return;
    }
    const HookMember member = slot == 0 ? &Component::FixedUpdate : slot == 1 ? &Component::Update : &Component::LateUpdate;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* component = list[i];
        // Pause, focus and quit skip the override test and call every enabled component. The
        // member chosen above has no meaning for them.
        const bool replaced = !startedOnly || Overrides(*component, member);
        if (replaced && component->IsAlive() && component->mEnableCalled) {
            Call(component, hook, flag);
        }
    }
}

void World::RunFixedUpdate() { RunStage(Hook::FixedUpdate); }

void World::RunUpdate() { RunStage(Hook::Update); }

void World::RunLateUpdate() { RunStage(Hook::LateUpdate); }

void World::SendApplicationPause(bool paused) { RunStage(Hook::Pause, paused); }

void World::SendApplicationFocus(bool focused) { RunStage(Hook::Focus, focused); }

void World::SendApplicationQuit() { RunStage(Hook::Quit); }

}  // namespace engine::detail

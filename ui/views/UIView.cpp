/*
 * Runs a view's life: Awake finds or adds the canvas parts and notes their defaults, Load gathers
 * the views and components beneath it, and Enable and Disable switch the gathered components.
 * Nested views and preloaded dependencies are loaded first, in turn, and left switched off, then
 * the view's own components are collected. Enable loads on the spot if that has not happened yet.
 * Visibility and interaction are separate: Enable does not restore interaction, so a view that had
 * it disabled needs RestoreInteraction as well. Tab views add click listeners on top of this.
 */
#include "ui/views/UIView.h"

#include "engine/ui/Graphic.h"

#include "core/log/Logger.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/views/UICanvasView.h"
#include "ui/views/UITabView.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

KILN_FIELD_TABLE(UIViewDependency, engine::Reflected, KILN_FIELD(Parent), KILN_FIELD(Prefab), KILN_FIELD(Preload))
KILN_FIELD_TABLE(UIView, engine::Reflected, KILN_SAVED_FIELD(_uniqueId), KILN_FIELD(_dependencies))
KILN_FIELD_TABLE(UITabView, UIView, KILN_FIELD(_tabButton))

namespace {

template <typename T>
T* GetOrAdd(engine::GameObject& object) {
    if (T* found = object.GetComponent<T>()) {
        return found;
    }
    return object.AddComponent<T>();
}

}  // namespace

// Copies only the authored data. Children, components, routines, listeners and the loaded flag
// belong to the source's object, so a clone starts unloaded and collects its own.
UIView::UIView(const UIView& other)
    : engine::Component(other), engine::Reflected(other), _dependencies(other._dependencies), _uniqueId(other._uniqueId) {}

void UIView::Awake() {
    engine::GameObject& object = *gameObject();
    mCanvasGroup = GetOrAdd<engine::CanvasGroup>(object);
    mHitTester = GetOrAdd<engine::GraphicRaycaster>(object);
    mCanvas = GetOrAdd<engine::Canvas>(object);
    // Taken before anything switches the view, since Enable and RestoreInteraction go back to
    // these. An authored alpha of 0.8 becomes 0 in Disable and 0.8 again in Enable; read after a
    // Disable, the default would be 0 and the view would stay unseen.
    mInteractableDefault = mCanvasGroup->interactable;
    mCanvasAlphaDefault = mCanvasGroup->alpha;
    mCreated = true;
}

void UIView::OnDestroy() {
    OnViewWillBeDestroyed.Invoke(*this);
    StopAllManagedCoroutines();
    mUIViewComponents.clear();
}

// --- loading ---

engine::Routine UIView::Load(bool synchronous) {
    mUIViewComponents.clear();
    // Held as handles, because a view may be destroyed while this routine waits between frames;
    // Get then gives null and the view is passed over.
    std::vector<engine::Ref<UIView>> nested;
    for (UIView* view : GetComponentsInChildren<UIView>()) {
        if (view != this) {
            nested.emplace_back(view);
        }
    }
    for (const engine::Ref<UIView>& handle : nested) {
        UIView* view = handle.Get();
        if (view == nullptr) {
            continue;
        }
        AddChild(*view);
        if (synchronous) {
            RunSynchronous(view->Load(true));
        } else {
            co_await view->Load(false);
        }
        if (UIView* loaded = handle.Get()) {
            loaded->DisableInteraction();
            loaded->Disable();
        }
    }
    // A copy, as the loop can be suspended and _dependencies is a public member that may change
    // meanwhile.
    const std::vector<UIViewDependency> dependencies = _dependencies;
    for (const UIViewDependency& dependency : dependencies) {
        if (!dependency.Preload) {
            continue;
        }
        if (synchronous) {
            RunSynchronous(LoadDependencyRoutine(dependency, true));
        } else {
            co_await LoadDependencyRoutine(dependency, false);
        }
    }
    LoadComponentsRecursive(*transform());
    OnLoadComplete();
    // Set last, so OnLoadComplete still sees IsLoaded as false on a first load, and components
    // collected above come in disabled until Enable.
    mIsLoaded = true;
}

void UIView::RunSynchronous(engine::Routine routine) { engine::RunSynchronous(std::move(routine)); }

// The dependency is taken by value: the routine can outlive the call that made it, and a reference
// could dangle once it is suspended.
engine::Routine UIView::LoadDependencyRoutine(UIViewDependency dependency, bool synchronous) {
    if (!dependency.Prefab || !dependency.Parent) {
        Logger::LogError(_uniqueId + " has an invalid dependency.");
        co_return;
    }
    UIView* instance = engine::Object::Instantiate(dependency.Prefab.Get(), dependency.Parent.Get());
    const engine::Ref<UIView> handle(instance);
    AddChild(*instance);
    if (synchronous) {
        RunSynchronous(instance->Load(true));
    } else {
        co_await instance->Load(false);
    }
    if (UIView* loaded = handle.Get()) {
        loaded->DisableInteraction();
        loaded->Disable();
    }
}

// Adds a new instance even if one is there already, so GetReferenceFromParent in the cache asks
// HasChild first. An id that matches no dependency does nothing.
void UIView::LoadDependency(const std::string& uniqueId) {
    const std::vector<UIViewDependency> dependencies = _dependencies;
    for (const UIViewDependency& dependency : dependencies) {
        if (dependency.Prefab && dependency.Prefab->UniqueId() == uniqueId) {
            RunSynchronous(LoadDependencyRoutine(dependency, true));
        }
    }
}

engine::Transform* UIView::GetTransformForDependency(const std::string& uniqueId) const {
    for (const UIViewDependency& dependency : _dependencies) {
        if (dependency.Prefab && dependency.Prefab->UniqueId() == uniqueId) {
            return dependency.Parent ? dependency.Parent.Get() : transform();
        }
    }
    return transform();
}

// --- view components ---

void UIView::LoadComponentsRecursive(engine::Transform& root) {
    const std::size_t before = mUIViewComponents.size();
    LoadComponentsOn(root);
    if (mUIViewComponents.size() > before) {
        OnViewComponentsChanged.Invoke(*this);
    }
}

// Only children are tested for a UIView, not the starting node, since in Load that is the view's
// own object and has one. Preload components load before the view components of the same object
// are switched.
void UIView::LoadComponentsOn(engine::Transform& node) {
    engine::GameObject& object = *node.gameObject();
    for (IUIPreloadViewComponent* preload : object.GetComponents<IUIPreloadViewComponent>()) {
        preload->Load();
    }
    // During a first load this is false, so components start disabled. For a subtree added later
    // it follows the view's present state.
    const bool on = mIsLoaded && enabled();
    for (IUIViewComponent* component : object.GetComponents<IUIViewComponent>()) {
        if (on) {
            component->EnableComponent();
        } else {
            component->DisableComponent();
        }
        mUIViewComponents.emplace_back(component);
    }
    for (int i = 0; i < node.childCount(); ++i) {
        engine::Transform* child = node.GetChild(i);
        // Nested views manage their own components.
        if (child->gameObject()->GetComponent<UIView>() == nullptr) {
            LoadComponentsOn(*child);
        }
    }
}

void UIView::AddManagedComponents(engine::Transform& root) {
    if (!mIsLoaded) {
        Logger::LogError(_uniqueId + " adding managed components prior to loading is unnecessary.");
        return;
    }
    LoadComponentsRecursive(root);
}

// --- switching ---

void UIView::Enable() {
    // Loading must come first: it fills the component list that the loop below switches on.
    if (!mIsLoaded) {
        RunSynchronous(Load(true));
    }
    SetEnabled(true);
    if (engine::GraphicRaycaster* hitTester = mHitTester.Get()) {
        hitTester->SetEnabled(true);
    }
    if (engine::CanvasGroup* group = mCanvasGroup.Get()) {
        group->alpha = mCanvasAlphaDefault;
    }
    for (const engine::Ref<IUIViewComponent>& component : mUIViewComponents) {
        if (IUIViewComponent* live = component.Get(); live != nullptr && !live->ComponentEnabled()) {
            live->EnableComponent();
        }
    }
}

void UIView::Disable() {
    for (const engine::Ref<IUIViewComponent>& component : mUIViewComponents) {
        if (IUIViewComponent* live = component.Get(); live != nullptr && live->ComponentEnabled()) {
            live->DisableComponent();
        }
    }
    StopAllManagedCoroutines();
    SetEnabled(false);
    if (engine::GraphicRaycaster* hitTester = mHitTester.Get()) {
        hitTester->SetEnabled(false);
    }
    if (engine::CanvasGroup* group = mCanvasGroup.Get()) {
        group->alpha = 0.0f;
    }
}

void UIView::DisableInteraction() {
    if (engine::CanvasGroup* group = mCanvasGroup.Get(); group != nullptr && group->interactable) {
        group->interactable = false;
    }
}

void UIView::RestoreInteraction() {
    if (engine::CanvasGroup* group = mCanvasGroup.Get(); group != nullptr && group->interactable != mInteractableDefault) {
        group->interactable = mInteractableDefault;
    }
}

bool UIView::Interactable() const {
    const engine::CanvasGroup* group = mCanvasGroup.Get();
    return group != nullptr && group->interactable;
}

void UIView::SetInteractable(bool interactable) {
    if (engine::CanvasGroup* group = mCanvasGroup.Get()) {
        group->interactable = interactable;
    }
}

// --- children ---

void UIView::AddChild(UIView& view) {
    // A duplicate id is only warned about; the view is added all the same, and searches by id stop
    // at the first live match.
    for (const engine::Ref<UIView>& child : mChildren) {
        if (child && child->UniqueId() == view.UniqueId()) {
            Logger::LogWarning("Duplicate child UIView (" + view.UniqueId() + ") in parent (" + gameObject()->name() +
                               ") hierarchy.");
        }
    }
    mChildren.emplace_back(&view);
    OnViewDidAddChild.Invoke(view);
}

bool UIView::HasChild(const std::string& uniqueId) const {
    for (const engine::Ref<UIView>& child : mChildren) {
        if (child && child->UniqueId() == uniqueId) {
            return true;
        }
    }
    return false;
}

// --- managed routines ---

engine::Routine UIView::ManagedRoutine(std::string name, engine::Routine routine) {
    // A standard exception ends this routine with a log entry and goes no further, so the erase
    // below still runs. The name is a copy because it must last as long as the routine.
    try {
        co_await std::move(routine);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
    }
    mManagedCoroutines.erase(name);
}

void UIView::StartManagedCoroutine(const std::string& name, engine::Routine routine) {
    auto found = mManagedCoroutines.find(name);
    if (found != mManagedCoroutines.end()) {
        Logger::LogWarning("Replacing existing coroutine " + name);
        StopRoutine(found->second);
        mManagedCoroutines.erase(found);
    }
    // ManagedRoutine erases its name when it ends. If that happens inside this call there is no
    // entry yet, so storing the handle afterwards would leave the name marked as running.
    engine::RoutineHandle handle = StartRoutine(ManagedRoutine(name, std::move(routine)));
    // A routine that ended in its first pass is not running any more.
    if (handle.IsRunning()) {
        mManagedCoroutines[name] = handle;
    }
}

bool UIView::IsManagedCoroutineRunning(const std::string& name) const { return mManagedCoroutines.contains(name); }

void UIView::StopAllManagedCoroutines() {
    std::map<std::string, engine::RoutineHandle> running;
    // The map is emptied before the loop, so stopping a routine cannot change the container being
    // walked.
    running.swap(mManagedCoroutines);
    for (auto& [name, handle] : running) {
        StopRoutine(handle);
    }
}

// --- tab views ---

void UITabView::Awake() {
    UIView::Awake();
    for (std::size_t i = 0; i < _tabButton.size(); ++i) {
        if (engine::Button* button = _tabButton[i].Get()) {
            const int index = static_cast<int>(i);
            // The slot number is captured by value, and empty slots keep theirs: with the second
            // of three buttons missing, clicks report 0 and 2.
            button->onClick.AddListener([this, index] { OnTabButtonClicked(index); });
        }
    }
}

void UITabView::OnDestroy() {
    UIView::OnDestroy();
    for (const engine::Ref<engine::Button>& button : _tabButton) {
        if (engine::Button* live = button.Get()) {
            // Removes listeners added by others too; the ones from Awake hold this view's pointer
            // and must not outlast it.
            live->onClick.RemoveAllListeners();
        }
    }
    _tabButton.clear();
}

void UITabView::OnTabButtonClicked(int index) {
    if (TabButtonHandler) {
        TabButtonHandler(index);
    }
}

void RegisterUIViewComponents() {
    // Views are built of images: a button needs one to be hit.
    if (!engine::ComponentRegistry::IsRegistered("Image")) engine::ComponentRegistry::Register<engine::Image>("Image");
    // This one name stands for the whole group below: if it is taken, none of the others is
    // registered.
    if (engine::ComponentRegistry::IsRegistered("UIView")) {
        return;
    }
    engine::ComponentRegistry::Register<UIView>("UIView");
    engine::ComponentRegistry::Register<UITabView>("UITabView");
    engine::ComponentRegistry::Register<UIViewCache>("UIViewCache");
    engine::ComponentRegistry::Register<UIAnimatedView>("UIAnimatedView");
    engine::ComponentRegistry::Register<UIAnimatedTabView>("UIAnimatedTabView");
    engine::ComponentRegistry::Register<UICanvasView>("UICanvasView");
    engine::ComponentRegistry::Register<UISafeArea>("UISafeArea");
}

}  // namespace kiln

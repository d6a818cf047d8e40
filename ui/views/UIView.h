#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/fields/FieldTable.h"
#include "engine/routines/Routine.h"
#include "engine/routines/RoutineScheduler.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/util/MulticastEvent.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {

class UIView;

// Another view template a view instances under itself.
class UIViewDependency : public engine::Reflected {
    KILN_REFLECT(UIViewDependency)

public:
    engine::Ref<engine::Transform> Parent;
    engine::Ref<UIView> Prefab;
    // False: instanced only on request (LoadDependency).
    bool Preload = true;
};

// The visible part of a screen, dialog or overlay: a component on the root
// of an authored template. It loads its nested and dependency views, keeps
// the view components it switches with itself, runs named routines that stop
// with it, and switches the whole view on and off (alpha, hit testing,
// components) without deactivating objects.
class UIView : public engine::Component, public engine::Reflected {
    KILN_REFLECT(UIView)

public:
    UIView() = default;
    UIView(const UIView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<UIView>(*this); }

    const std::string& UniqueId() const { return _uniqueId; }
    void SetUniqueId(std::string uniqueId) { _uniqueId = std::move(uniqueId); }

    std::vector<UIViewDependency> _dependencies;

    // Nested and dependency views, in the order they were added.
    const std::vector<engine::Ref<UIView>>& Children() const { return mChildren; }
    const std::vector<engine::Ref<IUIViewComponent>>& UIViewComponents() const { return mUIViewComponents; }

    engine::MulticastEvent<UIView&> OnViewDidAddChild;
    engine::MulticastEvent<UIView&> OnViewWillBeDestroyed;
    engine::MulticastEvent<UIView&> OnViewComponentsChanged;

    bool IsLoaded() const { return mIsLoaded; }
    void SetIsLoaded(bool loaded) { mIsLoaded = loaded; }

    engine::CanvasGroup* CanvasGroup() const { return mCanvasGroup.Get(); }
    engine::GraphicRaycaster* HitTester() const { return mHitTester.Get(); }
    engine::Canvas* Canvas() const { return mCanvas.Get(); }

    // Run on the view it may take several frames; synchronous does all its
    // work in its first step.
    engine::Routine Load(bool synchronous);
    // Steps a routine to its end, ignoring what it waits for.
    static void RunSynchronous(engine::Routine routine);

    void Enable();
    void Disable();
    virtual void DisableInteraction();
    virtual void RestoreInteraction();
    bool Interactable() const;
    void SetInteractable(bool interactable);

    void AddChild(UIView& view);
    bool HasChild(const std::string& uniqueId) const;
    // Synchronously instances every dependency whose template has this id.
    void LoadDependency(const std::string& uniqueId);
    // The Parent of the first dependency with this id, else the view's own.
    engine::Transform* GetTransformForDependency(const std::string& uniqueId) const;
    // Registers the view components under a transform added after loading.
    void AddManagedComponents(engine::Transform& transform);

    void StartManagedCoroutine(const std::string& name, engine::Routine routine);
    bool IsManagedCoroutineRunning(const std::string& name) const;
    void StopAllManagedCoroutines();

protected:
    // Creation: the canvas group, hit tester and canvas, and the defaults.
    void Awake() override;
    void OnDestroy() override;
    virtual void OnLoadComplete() {}

private:
    engine::Routine LoadDependencyRoutine(UIViewDependency dependency, bool synchronous);
    engine::Routine ManagedRoutine(std::string name, engine::Routine routine);
    void LoadComponentsRecursive(engine::Transform& transform);
    void LoadComponentsOn(engine::Transform& transform);

    std::string _uniqueId;

    std::map<std::string, engine::RoutineHandle> mManagedCoroutines;
    std::vector<engine::Ref<UIView>> mChildren;
    std::vector<engine::Ref<IUIViewComponent>> mUIViewComponents;
    bool mInteractableDefault = true;
    float mCanvasAlphaDefault = 1.0f;
    bool mIsLoaded = false;
    bool mCreated = false;
    engine::Ref<engine::CanvasGroup> mCanvasGroup;
    engine::Ref<engine::GraphicRaycaster> mHitTester;
    engine::Ref<engine::Canvas> mCanvas;
};

// Registers the view components with the component registry so that
// templates can name them ("UIView", "UITabView", ...). Safe to call again.
void RegisterUIViewComponents();

}  // namespace kiln

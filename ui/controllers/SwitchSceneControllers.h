/*
 * Declares the controllers that load scenes while a view of their own is on screen. One base holds
 * the progress, the loading state and the steps that follow activation. Two variants, by scene
 * name and by asset reference, supply the loading and activating steps and keep the operations
 * they wait on. The templates tie a variant to a view type, and the reflected classes are the
 * concrete forms. The work advances from the per-frame update, so it moves only while the
 * controller has focus.
 */
#pragma once

#include <memory>
#include <vector>

#include "core/resources/SceneField.h"
#include "engine/assets/AssetHandle.h"
#include "engine/assets/AssetReference.h"
#include "ui/controllers/UIViewController.h"

namespace engine {
// Forward declarations are enough here, since the types appear only as arguments of shared_ptr and
// AssetHandle.
class SceneLoadOperation;
class SceneInstance;
}  // namespace engine

namespace kiln {

enum class SceneLoadingState {
    Idle = 0,
    Loading = 1,
    Activating = 2,
    Preloading = 3,
    Finalising = 4,
    ClearingCache = 5,
    WaitingForInput = 6,
    Complete = 7,
};

// The steps both scene-switch forms share after their scenes are active:
// preloading views, finalising, clearing the cache, waiting for input and
// queuing the post-load request.
class SceneSwitchControllerBase : public UIViewController {
public:
    float Progress() const { return mProgress; }
    SceneLoadingState LoadingState() const { return mSceneLoadingState; }

    bool _clearSceneViewCache = false;
    std::vector<engine::Ref<UIController>> _preloadControllers;
    bool _requireInput = false;

protected:
    SceneSwitchControllerBase() = default;

    void OnBeforeTransitionIn() override;
    // UIViewController::Update calls this only in HasFocus, so a switch stands still while its
    // controller is transitioning or has lost focus.
    void OnUpdate() override;
    // Holds the switch in Finalising until it returns true.
    virtual bool Finalised() { return true; }

    // The form's own loading steps.
    virtual void UpdateLoading() = 0;
    virtual void UpdateActivating() = 0;
    // Returned by reference, so an implementation must hand back something that outlives the call,
    // such as a member.
    virtual const UITransitionProperties& PostLoadRequest() const = 0;

    // After activation: 0.9, then preload or finalise.
    void ScenesActivated();

    float mProgress = 0.0f;
    SceneLoadingState mSceneLoadingState = SceneLoadingState::Idle;

private:
    // A routine can be suspended across frames while holding these plain pointers, so the manager
    // and the cache must outlive it.
    engine::Routine PreloadControllers(IUIScreenManager* screenManager);
    engine::Routine ClearCache(UIViewCache* viewCache);
    bool mPostLoadQueued = false;
};

// Loads scenes by name.
class SwitchSceneControllerBase : public SceneSwitchControllerBase {
public:
    SceneField _scene;
    std::vector<SceneField> _additiveScenes;
    UITransitionProperties _postLoadTransition;

protected:
    // Runs after TransitionInComplete has set HasFocus, and so ahead of the first OnUpdate of an
    // appearance.
    void OnTransitionInComplete() override;
    // The state is already TransitioningOut here, so no further OnUpdate arrives during this
    // appearance.
    void OnBeforeTransitionOut() override;
    void UpdateLoading() override;
    void UpdateActivating() override;
    const UITransitionProperties& PostLoadRequest() const override { return _postLoadTransition; }

    std::vector<std::shared_ptr<engine::SceneLoadOperation>> mAsyncOperations;
};

// Loads scenes through the asset system by reference.
class SwitchAddressableSceneControllerBase : public SceneSwitchControllerBase {
public:
    engine::AssetReference _scene;
    std::vector<engine::AssetReference> _additiveScenes;

protected:
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void UpdateLoading() override;
    void UpdateActivating() override;

    // Activation is tracked apart from the load handles, where the by-name variant keeps a single
    // list.
    std::vector<std::shared_ptr<engine::SceneLoadOperation>> mActivationOperations;
    std::vector<engine::AssetHandle<engine::SceneInstance>> mAddressableAsyncOperations;
};

template <typename TView>
class SwitchSceneBaseController : public UIViewControllerOf<TView, SwitchSceneControllerBase> {};

class SwitchSceneController : public SwitchSceneBaseController<UIView> {
    KILN_REFLECT(SwitchSceneController)
};

// TTransition must be UITransitionProperties or derive from it. PostLoadRequest returns the member
// by reference, and a type that merely converts would bind that reference to a temporary.
template <typename TView, typename TTransition>
class SwitchAddressableSceneBaseController : public UIViewControllerOf<TView, SwitchAddressableSceneControllerBase> {
public:
    TTransition _postLoadTransition;
    TTransition& PostLoadTransition() { return _postLoadTransition; }

protected:
    const UITransitionProperties& PostLoadRequest() const override { return _postLoadTransition; }
};

class SwitchAddressableSceneController
    : public SwitchAddressableSceneBaseController<UIView, UITransitionProperties> {
    KILN_REFLECT(SwitchAddressableSceneController)
};

template <typename TView>
class SwitchAddressableSceneControllerOf : public SwitchAddressableSceneBaseController<TView, UITransitionProperties> {};

}  // namespace kiln

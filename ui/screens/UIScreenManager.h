#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/ApplicationEvent.h"
#include "core/app/ApplicationServices.h"
#include "engine/scene/Object.h"
#include "ui/controllers/HeirarchyModifiers.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UIOverlayTransitionController.h"
#include "ui/transitions/UITransitionController.h"

namespace engine {
class InputModule;
class Transform;
}  // namespace engine

namespace kiln {

class UICanvasView;
class UIOverlayController;
class UIView;
class UIViewCache;

// The invisible root of one screen hierarchy. Its view is the shared root
// canvas, handed to it when it is pushed.
class UIRootViewController final : public UIViewController {
    KILN_REFLECT(UIRootViewController)

public:
    UIRootViewController();

    UIViewCache::UIViewLoadOption LoadOption() const override { return UIViewCache::UIViewLoadOption::Global; }
    // Waits one frame.
    engine::Routine Preload(IUIScreenManager& screenManager) override;
    UIView* InstanceView(IUIScreenManager&, engine::Transform*) override { return nullptr; }

    // The AddChild request that brings in the root's first screen.
    UITransitionProperties mAddChildTransition;

protected:
    void OnTransitionOutComplete() override;
};

// Owns the screen hierarchy of the running application: the root canvas, the
// stack of root controllers, the shown overlays and their sort priorities, the
// named screen events, the back key, and every transition (pooled clones of
// transition templates, pending until they can start, updated once a frame).
class UIScreenManager final : public IScreenManager, public IUIScreenManager {
public:
    // One named screen event: its name, the screen the new root shows first
    // and the template that brings it in (none: the default).
    struct EventControllerContainer {
        std::string Event;
        UIViewController* DefaultViewController = nullptr;
        const UITransitionController* DefaultTransitionController = nullptr;
    };

    UIScreenManager();
    ~UIScreenManager() override;
    UIScreenManager(const UIScreenManager&) = delete;
    UIScreenManager& operator=(const UIScreenManager&) = delete;

    // ---- Editor data (set before Initialize) ----
    const UITransitionController* _initialTransition = nullptr;
    // The first entry is the default first screen.
    std::vector<UIViewController*> _launchControllers;
    // Off while the application is paused or has lost focus; may be none.
    engine::Ref<engine::InputModule> _inputModule;
    const UITransitionController* _defaultTransition = nullptr;
    const UIOverlayTransitionController* _defaultOverlayTransition = nullptr;
    // The root canvas template.
    UICanvasView* _canvasPrefab = nullptr;
    int _overlaySortIndexStart = 99;
    int _rootViewControllerPoolSize = 2;
    std::vector<EventControllerContainer> _eventControllers;

    // ---- Called by the application ----
    void Initialize(KilnApplication& application, engine::Transform* viewRoot,
                    const std::optional<std::string>& launchControllerName) override;
    // Starts the transitions queued so far.
    void EarlyUpdate() override;
    void Update() override;
    void HandleApplicationEvent(ApplicationEvent applicationEvent) override;
    // Pushes the root configured for `eventName` once no transition runs.
    void PostCustomEvent(const std::string& eventName);
    // Safe to call twice.
    void Shutdown() override;

    // ---- For controllers ----
    KilnApplication* Application() const override { return mApplication; }
    UIViewCache* GetUIViewCache() const override { return mViewCache.Get(); }
    engine::Transform* RootViewTransform() const override { return mRootViewTransform.Get(); }
    void ShowOverlay(UIOverlayController& controller,
                     const UIOverlayTransitionController* overlayTransitionController = nullptr) override;
    void HideOverlay(UIOverlayController& controller,
                     const UIOverlayTransitionController* overlayTransitionController = nullptr) override;

    // The manager's own start of a request (the transitioner forwards here).
    void BeginTransition(IUIViewControllerHeirarchyModifier* actingControllerHeirarchy,
                         const UITransitionProperties& transitionProperties);

    // ---- Observation ----
    UICanvasView* RootView() const { return mUIRootView.Get(); }
    // Bottom first; the last is the current root.
    const std::vector<UIRootViewController*>& RootControllers() const { return mRootControllers; }
    UIRootViewController* CurrentRoot() const { return mRootControllers.empty() ? nullptr : mRootControllers.back(); }
    const std::vector<UIOverlayController*>& OverlayControllers() const { return mOverlayControllers; }
    int PendingTransitionCount() const { return static_cast<int>(mPendingTransitions.size()); }
    int ActiveTransitionCount() const { return static_cast<int>(mActiveTransitions.size()); }
    int PendingTransitionEventCount() const { return static_cast<int>(mPendingTransitionEvents.size()); }
    int PooledTransitionCount() const { return static_cast<int>(mTransitionControllerPool.size()); }
    int PooledRootCount() const { return static_cast<int>(mRootViewControllerPool.size()); }
    bool ApplicationHasFocus() const { return mApplicationHasFocus; }

private:
    class RootHeirarchyModifier final : public IUIRootHeirachyModifier {
    public:
        explicit RootHeirarchyModifier(UIScreenManager& manager) : mManager(manager) {}
        IUIScreenManager& ScreenManager() const override { return mManager; }
        UIViewController* CurrentRoot() const override { return mManager.CurrentRoot(); }
        void Push(UIViewController& initialController, const UITransitionController* transitionController) override {
            mManager.PushRoot(&initialController, transitionController);
        }
        void Pop(IUIViewControllerHeirarchyModifier&) override { mManager.PopRoot(); }

    private:
        UIScreenManager& mManager;
    };

    class OverlayControllerModifier final : public IUIOverlayControllerModifier {
    public:
        explicit OverlayControllerModifier(UIScreenManager& manager) : mManager(manager) {}
        void InsertOverlay(UIOverlayController& overlay) override { mManager.InsertOverlay(overlay); }
        void RemoveOverlay(UIOverlayController& overlay) override { mManager.RemoveOverlay(overlay); }
        IUIScreenManager& ScreenManager() const override { return mManager; }

    private:
        UIScreenManager& mManager;
    };

    class Transitioner final : public ITransitioner {
    public:
        explicit Transitioner(UIScreenManager& manager) : mManager(manager) {}
        void BeginTransition(IUIViewControllerHeirarchyModifier* actingControllerHeirarchy,
                             const UITransitionProperties& transitionProperties) override {
            mManager.BeginTransition(actingControllerHeirarchy, transitionProperties);
        }

    private:
        UIScreenManager& mManager;
    };

    using TransitionList = std::vector<std::unique_ptr<IUITransitionController>>;

    void PushRoot(UIViewController* initialController, const UITransitionController* transitionController);
    void PopRoot();
    UIRootViewController* MakeRootController();
    void HandleEvent(const std::string& eventName);
    void TransitionOverlay(UIOverlayController& controller, bool transitionIn,
                           const UIOverlayTransitionController* overlayTransitionController);
    // The first pooled clone of the template, or a new one.
    template <typename TTransition>
    std::unique_ptr<TTransition> FetchTransition(const TTransition& transitionTemplate);
    void PoolTransition(std::unique_ptr<IUITransitionController> transition);
    void InsertOverlay(UIOverlayController& overlay);
    void RemoveOverlay(UIOverlayController& overlay);
    int GetOverlayPriority(const UIOverlayController& overlay) const;
    void FlushPendingTransitions();
    // Updates the active transitions from index `newest` down to `oldest`,
    // stopping at a blocking one that has not finished.
    void UpdateActiveTransitions(std::size_t oldest);
    static void DestroyTransition(std::unique_ptr<IUITransitionController>& transition);

    KilnApplication* mApplication = nullptr;
    engine::Ref<engine::Transform> mRootViewTransform;
    engine::Ref<UIViewCache> mViewCache;
    engine::Ref<UICanvasView> mUIRootView;
    TransitionList mPendingTransitions;
    TransitionList mActiveTransitions;
    // Named-event requests waiting to be begun; each entry is the shared
    // request, so events that arrive before the queue drains all carry the
    // latest event (a running transition keeps its own copy).
    std::vector<const UITransitionProperties*> mPendingTransitionEvents;
    bool mApplicationHasFocus = true;
    Transitioner mTransitioner{*this};
    RootHeirarchyModifier mRootHeirarchyModifier{*this};
    OverlayControllerModifier mOverlayControllerModifier{*this};
    UITransitionProperties mEventManagerPushRootTransition;
    const std::array<std::string, 5> mApplicationEventStrings{"Pause", "Resume", "FocusLost", "FocusGained", "Quit"};
    std::vector<UIRootViewController*> mRootControllers;
    std::vector<UIOverlayController*> mOverlayControllers;
    std::vector<UIRootViewController*> mRootViewControllerPool;
    TransitionList mTransitionControllerPool;
    // Every root controller made, pooled or pushed.
    std::vector<std::unique_ptr<UIRootViewController>> mOwnedRootControllers;
};

}  // namespace kiln

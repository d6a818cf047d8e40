#pragma once

#include "ui/controllers/UIViewController.h"

namespace kiln {

// A view shown above the screen hierarchy, outside it: no parent, children,
// requests or back key. Shown and hidden only through the screen manager.
class UIOverlayController : public UIController {
    KILN_REFLECT(UIOverlayController)

public:
    enum class ViewState { Hidden = 0, TransitioningIn = 1, HasFocus = 2, TransitioningOut = 3 };

    ViewState State() const { return mState; }
    IUIScreenManager* ScreenManager() const { return mScreenManager; }
    UIView* View() const;
    int Priority() const { return mPriority; }
    KilnApplication* Application() const;

    bool IsTransitioning() const { return mState == ViewState::TransitioningIn || mState == ViewState::TransitioningOut; }
    bool HasFocus() const { return mState == ViewState::HasFocus; }
    bool HasOrGainingFocus() const { return mState == ViewState::TransitioningIn || mState == ViewState::HasFocus; }
    bool Hidden() const { return mState == ViewState::Hidden; }
    bool HiddenOrLosingFocus() const { return mState == ViewState::Hidden || mState == ViewState::TransitioningOut; }

    // Called by the manager's overlay insertion and removal.
    void OnAddedToHeirarchy(IUIScreenManager& screenManager, engine::Transform* viewParent, int viewPriority);
    void OnRemovedFromHeirarchy();

    // Drivers called by the overlay transition controller; Update by the
    // screen manager once a frame.
    void BeforeTransitionIn();
    void TransitionInComplete();
    void BeforeTransitionOut();
    void TransitionOutComplete();
    void Update();

protected:
    UIOverlayController() = default;

    virtual void OnBeforeTransitionIn() {}
    virtual void OnTransitionInComplete() {}
    virtual void OnBeforeTransitionOut() {}
    virtual void OnTransitionOutComplete() {}
    virtual void OnUpdate() {}

private:
    ViewState mState = ViewState::Hidden;
    IUIScreenManager* mScreenManager = nullptr;
    engine::Ref<UIView> mView;
    int mPriority = 0;
};

std::string ToString(UIOverlayController::ViewState state);

template <typename TView>
class UIOverlayControllerOf : public UIOverlayController {
public:
    UIViewCache::UIViewLoadOption LoadOption() const override { return _loadOption; }

    engine::Routine Preload(IUIScreenManager& screenManager) override {
        return detail::PreloadViewFromCache(screenManager, _loadOption, _addressableViewObject, _viewObject.Get());
    }
    // Under the given parent (the root canvas), with no fallback.
    UIView* InstanceView(IUIScreenManager& screenManager, engine::Transform* viewParent) override {
        return detail::InstanceViewFromCache(screenManager, _loadOption, _addressableViewObject, _viewObject.Get(),
                                             viewParent);
    }

    TView* View() const { return dynamic_cast<TView*>(UIOverlayController::View()); }

    engine::Ref<TView> _viewObject;
    ComponentReferenceUIView _addressableViewObject;
    // Overlays are usually always available, unlike screens.
    UIViewCache::UIViewLoadOption _loadOption = UIViewCache::UIViewLoadOption::Global;
};

// Hides itself once it has had focus for more than _showDuration seconds of
// scaled game time.
template <typename TView>
class TimedOverlayBaseController : public UIOverlayControllerOf<TView> {
public:
    float _showDuration = 2.0f;

protected:
    void OnBeforeTransitionIn() override { mDurationShown = 0.0f; }
    void OnUpdate() override;

    float mDurationShown = 0.0f;
};

namespace detail {
float ScaledFrameTime();
}

template <typename TView>
void TimedOverlayBaseController<TView>::OnUpdate() {
    mDurationShown += detail::ScaledFrameTime();
    if (mDurationShown > _showDuration && this->ScreenManager() != nullptr) {
        this->ScreenManager()->HideOverlay(*this);
    }
}

class TimedOverlayController : public TimedOverlayBaseController<UIView> {
    KILN_REFLECT(TimedOverlayController)
};

// Stays until hidden.
template <typename TView>
class PersistentOverlayBaseController : public UIOverlayControllerOf<TView> {};

class PersistentOverlayController : public PersistentOverlayBaseController<UIView> {
    KILN_REFLECT(PersistentOverlayController)
};

// Registers the framework's concrete controllers with the type registry so
// that *.asset.json files can name them. Safe to call again.
void RegisterUIControllerTypes();

}  // namespace kiln

#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/fields/EnumInfo.h"
#include "engine/scene/Object.h"
#include "engine/util/TypeName.h"
#include "ui/controllers/HeirarchyModifiers.h"
#include "ui/controllers/UIController.h"
#include "ui/controllers/UIEvents.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/ComponentReferenceUIView.h"
#include "ui/views/UIView.h"

namespace kiln {

class KilnApplication;

enum class ViewState {
    Orphaned = 0,
    TransitioningIn = 1,
    HasFocus = 2,
    TransitioningLosingFocus = 3,
    LostFocus = 4,
    TransitioningRegainingFocus = 5,
    TransitioningOut = 6,
};
std::string ToString(ViewState state);

enum class BackHandlerType {
    None = 0,        // pass the back key to the children
    Transition = 1,  // queue the back request
    Code = 2,        // HandleTransitionBack
};
KILN_ENUM(BackHandlerType, None, Transition, Code)

class UIViewController;

// The modifier a controller hands to transition controllers.
class HeirarchyModifier final : public IUIViewControllerHeirarchyModifier {
public:
    explicit HeirarchyModifier(UIViewController& self) : mSelf(&self) {}

    IUIViewControllerHeirarchyModifier* Parent() const override { return mParent; }
    void SetParent(IUIViewControllerHeirarchyModifier* parent) { mParent = parent; }
    UIViewController& Self() const override { return *mSelf; }
    UIViewControllerStack* ChildOwner(const UIViewController& child) const override;
    void AddChildAndLoadViews(UIViewController& child, engine::Transform* viewParent) override;
    void PushToChildAndLoadViews(UIViewController& child, UIViewController& controller,
                                 engine::Transform* viewParent) override;
    void RemoveChild(UIViewControllerStack& stack) override;
    void PopFromChild(UIViewController& child) override;

private:
    IUIViewControllerHeirarchyModifier* mParent = nullptr;
    UIViewController* mSelf;
};

class SubControllerHeirarchyModifier final : public IUISubControllerHeirarchyModifier {
public:
    explicit SubControllerHeirarchyModifier(UIViewController& self) : mSelf(&self) {}
    void AddChildAndLoadViews(UIViewController& child, engine::Transform* viewParent) override;

private:
    UIViewController* mSelf;
};

// Base of every screen and dialog. A controller is in the hierarchy between
// OnAddedToHeirarchy and OnRemovedFromHeirarchy: then it has a parent (or is a
// root), one view, and ordered child stacks whose tops are visible. Hooks are
// called guarded: an exception is logged and the driver goes on.
class UIViewController : public UIController {
    KILN_REFLECT(UIViewController)

public:
    ~UIViewController() override;

    BackHandlerType BackHandler() const { return _backHandler; }
    void SetBackHandler(BackHandlerType handler) { _backHandler = handler; }
    UITransitionProperties& BackTransition() { return _backTransition; }
    ViewState State() const { return mState; }
    IUIScreenManager* ScreenManager() const { return mScreenManager; }
    UIViewController* Parent() const { return mParent; }
    UIView* View() const;
    const ReadOnlyStackCollection& Children() const { return mChildrenView; }
    // The screen manager's application; null outside the hierarchy.
    KilnApplication* Application() const;

    bool IsTransitioning() const;
    bool HasFocus() const { return mState == ViewState::HasFocus; }
    bool LostFocus() const { return mState == ViewState::LostFocus; }
    bool LostOrTransitioningFocus() const;
    bool HasOrGainingFocus() const;
    bool Orphaned() const { return mState == ViewState::Orphaned; }
    bool OrphanedOrTransitioningOut() const;

    // --- for screens ---

    // Queues this controller's one request (a copy of `properties`), begun at
    // the next flush once the controller has focus.
    void Transition(const UITransitionProperties& properties);
    // The back key; true means handled.
    bool TransitionBack();
    // Sends the event to the ancestors; the controller's own handlers are not
    // asked. Without a parent the event is dropped with a warning.
    void PostEvent(const UIEvent& uiEvent);
    // One handler per exact event type; a second is std::invalid_argument.
    template <typename T>
    void AddEventHandler(typename UIEventHandlerContext<T>::EventHandlerDelegate handler) {
        const std::type_index key(typeid(T));
        if (mRegisteredEventHandlers.contains(key)) {
            throw std::invalid_argument("Controller " + name() + " already has a handler for " +
                                        engine::TypeName(typeid(T)));
        }
        mRegisteredEventHandlers.emplace(key, std::make_unique<UIEventHandlerContext<T>>(std::move(handler)));
    }
    template <typename T>
    void RemoveEventHandler() {
        RemoveEventHandler(std::type_index(typeid(T)), engine::TypeName(typeid(T)));
    }

    // --- for the framework ---

    void BeforeTransitionIn();
    void TransitionInComplete();
    void BeforeFocusLost();
    void FocusLost(bool wasStolen, const std::string& focusTag);
    void WontRegainFocus();
    void BeforeFocusRegained();
    void FocusRegained();
    void BeforeTransitionOut();
    void TransitionOutComplete();
    void Update();

    void ProcessTransition(ITransitioner& transitioner);
    void ClearTransitions();
    static bool TransitionAffectsChild(const UITransitionProperties& request, const UIViewController& child);
    void HandleEvent(const UIEvent& uiEvent);
    const std::optional<UITransitionProperties>& PendingTransition() const { return mPendingTransition; }

    void AddChildAndLoadViews(UIViewController& child, engine::Transform* viewParent);
    void PushToChildAndLoadViews(UIViewControllerStack& stack, UIViewController& child, engine::Transform* viewParent);
    void RemoveChild(UIViewControllerStack& stack);
    void PopFromChild(UIViewControllerStack& stack);
    void OnAddedToHeirarchy(UIViewController& parent, engine::Transform* viewParent);
    void OnRemovedFromHeirarchy();
    // For root controllers, whose view is handed to them.
    void SetupInstance(IUIScreenManager& screenManager, UIView* view);
    void ClearInstance();

    HeirarchyModifier& GetHeirarchyModifier() { return *mHeirarchyModifier; }
    // The first child stack holding `child`, or null.
    UIViewControllerStack* ChildOwner(const UIViewController& child) const;

protected:
    UIViewController();

    // Hooks a screen overrides; all empty except CanTransitionBack.
    virtual void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy);
    virtual bool CanTransitionBack();
    virtual void HandleTransitionBack();
    virtual void OnFirstTimeAddedToHeirarchy();
    virtual void OnBeforeTransitionIn();
    virtual void OnTransitionInComplete();
    virtual void OnBeforeFocusLost();
    virtual void OnFocusLost(bool wasStolen);
    virtual void OnWontRegainFocus();
    virtual void OnBeforeFocusRegained();
    virtual void OnFocusRegained(const std::string& focusTag);
    virtual void OnBeforeTransitionOut();
    virtual void OnTransitionOutComplete();
    virtual void OnUpdate();

    BackHandlerType _backHandler = BackHandlerType::None;
    UITransitionProperties _backTransition;

private:
    friend class HeirarchyModifier;
    friend class SubControllerHeirarchyModifier;

    UIViewControllerStack& TakeStack();
    void RemoveEventHandler(std::type_index key, const std::string& typeName);
    // Calls every controller of every child stack (stacks in order, each from
    // its top down) or only the top of each.
    template <typename F>
    void ForAllChildren(F&& visit) const;
    template <typename F>
    void ForTopChildren(F&& visit) const;

    ViewState mState = ViewState::Orphaned;
    std::string mFocusTag;
    IUIScreenManager* mScreenManager = nullptr;
    UIViewController* mParent = nullptr;
    engine::Ref<UIView> mView;
    std::vector<std::unique_ptr<UIViewControllerStack>> mOwnedStacks;
    std::vector<UIViewControllerStack*> mChildren;
    std::vector<UIViewControllerStack*> mUIViewControllerStackPool;
    ReadOnlyStackCollection mChildrenView{mChildren};
    std::unique_ptr<HeirarchyModifier> mHeirarchyModifier;
    std::unique_ptr<SubControllerHeirarchyModifier> mSubControllerHeirarchyModifier;
    std::optional<UITransitionProperties> mPendingTransition;
    std::unordered_map<std::type_index, std::unique_ptr<UIEventHandlerContextBase>> mRegisteredEventHandlers;
    bool mInitialized = false;
};

namespace detail {
// The view-instancing and preload steps shared by the typed screen and overlay
// controllers.
UIView* InstanceViewFromCache(IUIScreenManager& screenManager, UIViewCache::UIViewLoadOption loadOption,
                              ComponentReferenceUIView& addressableViewObject, UIView* viewObject,
                              engine::Transform* viewParent);
engine::Routine PreloadViewFromCache(IUIScreenManager& screenManager, UIViewCache::UIViewLoadOption loadOption,
                                     ComponentReferenceUIView& addressableViewObject, UIView* viewObject);
}  // namespace detail

// The typed form every screen derives from. TBase lets the reusable
// controllers (tabs, scene switches) put their logic below the typed form.
template <typename TView, typename TBase = UIViewController>
class UIViewControllerOf : public TBase {
public:
    UIViewCache::UIViewLoadOption LoadOption() const override { return _loadOption; }

    engine::Routine Preload(IUIScreenManager& screenManager) override {
        return detail::PreloadViewFromCache(screenManager, _loadOption, _addressableViewObject, _viewObject.Get());
    }

    // A null viewParent means the parent controller's view.
    UIView* InstanceView(IUIScreenManager& screenManager, engine::Transform* viewParent) override {
        UIViewController* parent = this->Parent();
        if (viewParent == nullptr && parent != nullptr && parent->View() != nullptr) {
            viewParent = parent->View()->transform();
        }
        return detail::InstanceViewFromCache(screenManager, _loadOption, _addressableViewObject, _viewObject.Get(),
                                             viewParent);
    }

    // The view as a TView; null when it is of another type.
    TView* View() const { return dynamic_cast<TView*>(UIViewController::View()); }

protected:
    UIViewControllerOf() = default;

public:

    engine::Ref<TView> _viewObject;
    ComponentReferenceUIView _addressableViewObject;
    UIViewCache::UIViewLoadOption _loadOption = UIViewCache::UIViewLoadOption::Scene;
};

}  // namespace kiln

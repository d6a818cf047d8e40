/*
 * Runs the tree of view controllers. Drivers set a controller's state, call its hook and walk down
 * its child stacks: focus changes and updates visit the top of each stack, while transitions in
 * and out visit every controller in it. Requests are stored by Transition and later handed by
 * ProcessTransition to a transitioner, together with the modifier through which the tree is
 * changed. Events travel the other way, from parent to parent. A controller is added, transitioned
 * in and out, and only then removed, since removal expects the Orphaned state.
 */
#include "ui/controllers/UIViewController.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "core/log/Logger.h"
#include "engine/ui/Canvas.h"
#include "ui/controllers/Guarded.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

KILN_FIELD_TABLE(UIController, engine::DataAsset)
KILN_FIELD_TABLE(UIViewController, UIController, KILN_SAVED_FIELD(_backHandler), KILN_SAVED_FIELD(_backTransition))

using detail::Guarded;

std::string ToString(ViewState state) {
    switch (state) {
        case ViewState::Orphaned: return "Orphaned";
        case ViewState::TransitioningIn: return "TransitioningIn";
        case ViewState::HasFocus: return "HasFocus";
        case ViewState::TransitioningLosingFocus: return "TransitioningLosingFocus";
        case ViewState::LostFocus: return "LostFocus";
        case ViewState::TransitioningRegainingFocus: return "TransitioningRegainingFocus";
        case ViewState::TransitioningOut: return "TransitioningOut";
    }
    return std::to_string(static_cast<int>(state));
}

// --- child stacks ---

bool UIViewControllerStack::Contains(const UIViewController& controller) const {
    return std::find(mControllers.begin(), mControllers.end(), &controller) != mControllers.end();
}

// An empty stack gives null, which PopFromChild takes as nothing to remove.
UIViewController* UIViewControllerStack::Pop() {
    if (mControllers.empty()) {
        return nullptr;
    }
    UIViewController* top = mControllers.back();
    mControllers.pop_back();
    return top;
}

// --- modifiers ---

UIViewControllerStack* HeirarchyModifier::ChildOwner(const UIViewController& child) const {
    return mSelf->ChildOwner(child);
}

void HeirarchyModifier::AddChildAndLoadViews(UIViewController& child, engine::Transform* viewParent) {
    mSelf->AddChildAndLoadViews(child, viewParent);
}

void HeirarchyModifier::PushToChildAndLoadViews(UIViewController& child, UIViewController& controller,
                                                engine::Transform* viewParent) {
    // The child serves as a key for its stack and may sit at any depth in it, not just on top.
    UIViewControllerStack* stack = mSelf->ChildOwner(child);
    if (stack == nullptr) {
        Logger::LogError(mSelf->name() + " does not contain a stack with child " + child.name());
        return;
    }
    mSelf->PushToChildAndLoadViews(*stack, controller, viewParent);
}

void HeirarchyModifier::RemoveChild(UIViewControllerStack& stack) { mSelf->RemoveChild(stack); }

void HeirarchyModifier::PopFromChild(UIViewController& child) {
    UIViewControllerStack* stack = mSelf->ChildOwner(child);
    if (stack == nullptr) {
        Logger::LogError(mSelf->name() + " does not contain a stack with child " + child.name());
        return;
    }
    // Only logged; the pop still goes ahead. Popping a single element leaves an empty stack in
    // mChildren, because RemoveChild is what takes a stack off that list.
    if (stack->Count() < 2) {
        Logger::LogError("Parent " + mSelf->name() + " is popping from a child stack " + child.name() +
                         " with less than 2 elements, this is unlikely desired.");
    }
    mSelf->PopFromChild(*stack);
}

void SubControllerHeirarchyModifier::AddChildAndLoadViews(UIViewController& child, engine::Transform* viewParent) {
    // Sub controllers without a given parent go under this controller's own view. The plain
    // HeirarchyModifier passes a null parent on unchanged.
    if (viewParent == nullptr && mSelf->View() != nullptr) {
        viewParent = mSelf->View()->transform();
    }
    mSelf->AddChildAndLoadViews(child, viewParent);
}

// --- controller ---

UIViewController::UIViewController()
    : _backTransition(UITransitionProperties::Back(nullptr)),
      mHeirarchyModifier(std::make_unique<HeirarchyModifier>(*this)),
      mSubControllerHeirarchyModifier(std::make_unique<SubControllerHeirarchyModifier>(*this)) {}

UIViewController::~UIViewController() = default;

UIView* UIViewController::View() const { return mView.Get(); }

KilnApplication* UIViewController::Application() const {
    return mScreenManager != nullptr ? mScreenManager->Application() : nullptr;
}

bool UIViewController::IsTransitioning() const {
    return mState == ViewState::TransitioningIn || mState == ViewState::TransitioningLosingFocus ||
           mState == ViewState::TransitioningRegainingFocus || mState == ViewState::TransitioningOut;
}

// TransitioningRegainingFocus counts here and in HasOrGainingFocus as well, so the two are not
// opposites.
bool UIViewController::LostOrTransitioningFocus() const {
    return mState == ViewState::TransitioningLosingFocus || mState == ViewState::LostFocus ||
           mState == ViewState::TransitioningRegainingFocus;
}

bool UIViewController::HasOrGainingFocus() const {
    return mState == ViewState::TransitioningIn || mState == ViewState::HasFocus ||
           mState == ViewState::TransitioningRegainingFocus;
}

// The states in which Transition refuses a request and ProcessTransition throws away a pending
// one.
bool UIViewController::OrphanedOrTransitioningOut() const {
    return mState == ViewState::Orphaned || mState == ViewState::TransitioningOut;
}

namespace {

// A copy of the children to visit. Hooks run during the walk may change the
// stacks, so the walk goes over a copy; the screen manager walks several times
// a frame, so the usual handful is copied inline and only a wide fan-out goes
// to the heap.
class ChildSnapshot {
public:
    // Stores plain pointers, so the snapshot guards against changes to the stacks but does not
    // keep a controller alive.
    void Add(UIViewController* child) {
        if (mCount < InlineCapacity) {
            mInline[mCount] = child;
        } else {
            mOverflow.push_back(child);
        }
        ++mCount;
    }

    template <typename F>
    void Visit(F& visit) const {
        for (std::size_t i = 0; i < mCount; ++i) {
            // Entries 0 to 15 are inline and the rest start at overflow index 0, so entry 17 is
            // mOverflow[1].
            visit(*(i < InlineCapacity ? mInline[i] : mOverflow[i - InlineCapacity]));
        }
    }

private:
    static constexpr std::size_t InlineCapacity = 16;
    std::array<UIViewController*, InlineCapacity> mInline{};
    std::vector<UIViewController*> mOverflow;
    std::size_t mCount = 0;
};

}  // namespace

template <typename F>
void UIViewController::ForAllChildren(F&& visit) const {
    ChildSnapshot children;
    for (const UIViewControllerStack* stack : mChildren) {
        // Each stack is walked from its top down, and the stacks in the order they were added.
        for (int i = 0; i < stack->Count(); ++i) {
            children.Add(stack->FromTop(i));
        }
    }
    children.Visit(visit);
}

template <typename F>
void UIViewController::ForTopChildren(F&& visit) const {
    ChildSnapshot children;
    for (const UIViewControllerStack* stack : mChildren) {
        // A stack can be empty after a pop, and then adds nothing to the walk.
        if (UIViewController* top = stack->Peek()) {
            children.Add(top);
        }
    }
    children.Visit(visit);
}

// --- drivers ---

void UIViewController::BeforeTransitionIn() {
    // The state is set before the hook and the walk, so the hook sees this controller's new state
    // while its children still have the old one.
    mState = ViewState::TransitioningIn;
    Guarded([&] { OnBeforeTransitionIn(); });
    // On the way in the parent's hook runs before its children's; on the way out the children's
    // run first.
    ForAllChildren([](UIViewController& child) { child.BeforeTransitionIn(); });
}

void UIViewController::TransitionInComplete() {
    mState = ViewState::HasFocus;
    if (UIView* view = View()) {
        // Interaction returns before the hook, so OnTransitionInComplete can still turn it off.
        view->RestoreInteraction();
    }
    Guarded([&] { OnTransitionInComplete(); });
    ForAllChildren([](UIViewController& child) { child.TransitionInComplete(); });
}

void UIViewController::BeforeFocusLost() {
    mState = ViewState::TransitioningLosingFocus;
    if (UIView* view = View()) {
        view->DisableInteraction();
    }
    // Controllers below a top keep the state they have; BeforeTransitionOut later looks for those
    // in LostFocus.
    ForTopChildren([](UIViewController& child) { child.BeforeFocusLost(); });
    Guarded([&] { OnBeforeFocusLost(); });
}

void UIViewController::FocusLost(bool wasStolen, const std::string& focusTag) {
    mState = ViewState::LostFocus;
    // Kept until FocusRegained passes it to OnFocusRegained. Each top child stores the same tag,
    // and removal clears it.
    mFocusTag = focusTag;
    ForTopChildren([&](UIViewController& child) { child.FocusLost(wasStolen, focusTag); });
    Guarded([&] { OnFocusLost(wasStolen); });
}

// Leaves the state as it is; BeforeTransitionOut calls this first and changes the child's state
// right afterwards.
void UIViewController::WontRegainFocus() {
    Guarded([&] { OnWontRegainFocus(); });
    ForAllChildren([](UIViewController& child) { child.WontRegainFocus(); });
}

void UIViewController::BeforeFocusRegained() {
    // The view's interaction is not touched here, so input disabled when focus was lost stays off
    // until FocusRegained.
    mState = ViewState::TransitioningRegainingFocus;
    Guarded([&] { OnBeforeFocusRegained(); });
    ForTopChildren([](UIViewController& child) { child.BeforeFocusRegained(); });
}

void UIViewController::FocusRegained() {
    mState = ViewState::HasFocus;
    if (UIView* view = View()) {
        view->RestoreInteraction();
    }
    Guarded([&] { OnFocusRegained(mFocusTag); });
    ForTopChildren([](UIViewController& child) { child.FocusRegained(); });
}

void UIViewController::BeforeTransitionOut() {
    mState = ViewState::TransitioningOut;
    if (UIView* view = View()) {
        view->DisableInteraction();
    }
    ForAllChildren([](UIViewController& child) {
        // Must be tested before the child's own BeforeTransitionOut, which overwrites LostFocus
        // with TransitioningOut.
        if (child.State() == ViewState::LostFocus) {
            child.WontRegainFocus();
        }
        child.BeforeTransitionOut();
    });
    Guarded([&] { OnBeforeTransitionOut(); });
}

void UIViewController::TransitionOutComplete() {
    // Marks this controller, and through the walk its whole subtree, as ready for removal;
    // OnRemovedFromHeirarchy logs an error in any other state.
    mState = ViewState::Orphaned;
    ForAllChildren([](UIViewController& child) { child.TransitionOutComplete(); });
    Guarded([&] { OnTransitionOutComplete(); });
}

void UIViewController::Update() {
    // Also stops the children, so nothing below a controller without focus is updated through it.
    if (mState != ViewState::HasFocus) {
        return;
    }
    Guarded([&] { OnUpdate(); });
    // Goes over the live list by index and reads the size again each time, since an update may add
    // or remove stacks and that would invalidate iterators.
    for (std::size_t i = 0; i < mChildren.size(); ++i) {
        if (UIViewController* top = mChildren[i]->Peek()) {
            top->Update();
        }
    }
}

// --- requests ---

void UIViewController::Transition(const UITransitionProperties& properties) {
    if (OrphanedOrTransitioningOut()) {
        Logger::LogWarning("Controller {0} attempted to queue transition ({1}) from an invalid state ({2}).",
                           {name(), properties.ToString(), ToString(mState)});
        return;
    }
    // The first request wins. If one OnUpdate asks for two transitions, the second is logged and
    // dropped.
    if (mPendingTransition) {
        Logger::LogWarning("Controller {0} attempted to queue transition ({1}) with an existing pending transition ({2}).",
                           {name(), properties.ToString(), mPendingTransition->ToString()});
        return;
    }
    // Stores a copy, so the caller may reuse or change its own object afterwards.
    mPendingTransition = properties;
}

void UIViewController::ProcessTransition(ITransitioner& transitioner) {
    if (OrphanedOrTransitioningOut()) {
        ClearTransitions();
        return;
    }
    // A controller that is still gaining or has lost focus keeps its request for a later call, and
    // its children are not visited either.
    if (mState != ViewState::HasFocus) {
        return;
    }
    const std::optional<UITransitionProperties> request = std::move(mPendingTransition);
    // Moving from an optional leaves it holding a value, so it must be reset as well. Doing this
    // before BeginTransition lets code run from there queue a new request without hitting the
    // pending check.
    mPendingTransition.reset();
    if (request) {
        transitioner.BeginTransition(mHeirarchyModifier.get(), *request);
    }
    ForAllChildren([&](UIViewController& child) {
        // The request of a parent takes precedence over that of a child it acts on; unaffected
        // children go on to process their own.
        if (request && TransitionAffectsChild(*request, child)) {
            child.ClearTransitions();
        } else {
            child.ProcessTransition(transitioner);
        }
    });
}

// Tells whether a request reaches an existing child. Adding a child touches none, and removing or
// replacing touches only FromController, so replacing one tab clears that tab's request while a
// sibling's still runs. Other types are taken to affect every child.
bool UIViewController::TransitionAffectsChild(const UITransitionProperties& request, const UIViewController& child) {
    switch (request.TransitionType) {
        case UITransitionType::AddChild: return false;
        case UITransitionType::RemoveChild:
        case UITransitionType::ReplaceChild: return request.FromController == &child;
        default: return true;
    }
}

void UIViewController::ClearTransitions() {
    if (mPendingTransition) {
        Logger::LogWarning("Controller " + name() + " transition was cleared before execution.");
    }
    mPendingTransition.reset();
    // The whole subtree is cleared, with a warning for each controller that had a request waiting.
    ForAllChildren([](UIViewController& child) { child.ClearTransitions(); });
}

// True means the back press is used up, not that something happened. False comes only from a
// controller with handler type None whose children all passed on the press.
bool UIViewController::TransitionBack() {
    // A press during a transition is swallowed, so it cannot reach another controller halfway
    // through the change.
    if (mState != ViewState::HasFocus) {
        return true;
    }
    if (UIView* view = View(); view != nullptr && view->CanvasGroup() != nullptr && !view->CanvasGroup()->interactable) {
        return true;
    }
    // Stays true when CanTransitionBack throws a std::exception, so a failing check does not block
    // going back.
    bool canTransitionBack = true;
    try {
        canTransitionBack = CanTransitionBack();
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
    }
    // A refusal also uses up the press, which keeps it from being offered to anyone else.
    if (!canTransitionBack) {
        return true;
    }
    switch (_backHandler) {
        case BackHandlerType::None: {
            // Newest stack first. The test comes before the decrement, so with three stacks the
            // unsigned index runs 2, 1, 0 and never wraps inside the loop.
            for (std::size_t i = mChildren.size(); i-- > 0;) {
                if (UIViewController* top = mChildren[i]->Peek(); top != nullptr && top->TransitionBack()) {
                    return true;
                }
            }
            return false;
        }
        // The press counts as used even if Transition drops the request because another is
        // pending.
        case BackHandlerType::Transition: Transition(_backTransition); return true;
        case BackHandlerType::Code: Guarded([&] { HandleTransitionBack(); }); return true;
    }
    // Reached only when _backHandler holds a value outside the enum.
    return true;
}

// --- events ---

void UIViewController::PostEvent(const UIEvent& uiEvent) {
    if (mParent == nullptr) {
        // Nobody above to tell; the post is a mistake of the caller.
        Logger::LogWarning("Controller {0} posted event {1} without a parent.", {name(), engine::TypeNameOf(uiEvent)});
        return;
    }
    // Starts at the parent, so a controller's own handlers do not see the events it posts.
    mParent->HandleEvent(uiEvent);
}

void UIViewController::HandleEvent(const UIEvent& uiEvent) {
    // A controller in any other state is passed over, and the event carries on to its parent.
    if (mState == ViewState::TransitioningIn || mState == ViewState::HasFocus ||
        mState == ViewState::TransitioningRegainingFocus) {
        // The lookup uses the event's exact runtime type, so a handler registered for a base class
        // is not found for a derived event.
        auto found = mRegisteredEventHandlers.find(std::type_index(typeid(uiEvent)));
        if (found != mRegisteredEventHandlers.end()) {
            Guarded([&] { found->second->Call(uiEvent); });
            // The nearest ancestor with a handler ends the search; those above it are not told.
            return;
        }
    }
    if (mParent != nullptr) {
        mParent->HandleEvent(uiEvent);
    }
}

void UIViewController::RemoveEventHandler(std::type_index key, const std::string& typeName) {
    if (mRegisteredEventHandlers.erase(key) == 0) {
        Logger::LogWarning("Controller {0} does not contain event of type {1}", {name(), typeName});
    }
}

// --- hierarchy ---

UIViewControllerStack& UIViewController::TakeStack() {
    // Pooled stacks were emptied by RemoveChild before they went into the pool.
    if (!mUIViewControllerStackPool.empty()) {
        UIViewControllerStack* stack = mUIViewControllerStackPool.back();
        mUIViewControllerStackPool.pop_back();
        return *stack;
    }
    // Each stack is allocated on its own, so the plain pointers in mChildren and the pool stay
    // valid when mOwnedStacks grows.
    mOwnedStacks.push_back(std::make_unique<UIViewControllerStack>());
    return *mOwnedStacks.back();
}

UIViewControllerStack* UIViewController::ChildOwner(const UIViewController& child) const {
    for (UIViewControllerStack* stack : mChildren) {
        if (stack->Contains(child)) {
            return stack;
        }
    }
    return nullptr;
}

void UIViewController::AddChildAndLoadViews(UIViewController& child, engine::Transform* viewParent) {
    UIViewControllerStack& stack = TakeStack();
    // The stack is listed before the child is set up, so ChildOwner can already find the child
    // from the hooks that run meanwhile.
    mChildren.push_back(&stack);
    PushToChildAndLoadViews(stack, child, viewParent);
}

void UIViewController::PushToChildAndLoadViews(UIViewControllerStack& stack, UIViewController& child,
                                               engine::Transform* viewParent) {
    stack.Push(child);
    child.OnAddedToHeirarchy(*this, viewParent);
}

void UIViewController::RemoveChild(UIViewControllerStack& stack) {
    auto found = std::find(mChildren.begin(), mChildren.end(), &stack);
    if (found == mChildren.end()) {
        Logger::LogError("Controller " + name() + " does not own the child stack it was asked to remove.");
        return;
    }
    // Removed from the top down. The stack is cleared only afterwards, because FromTop indexes the
    // live stack.
    for (int i = 0; i < stack.Count(); ++i) {
        stack.FromTop(i)->OnRemovedFromHeirarchy();
    }
    stack.Clear();
    // Searched again because the iterator found above would not survive a change to mChildren
    // during the removals.
    mChildren.erase(std::find(mChildren.begin(), mChildren.end(), &stack));
    mUIViewControllerStackPool.push_back(&stack);
}

void UIViewController::PopFromChild(UIViewControllerStack& stack) {
    if (UIViewController* top = stack.Pop()) {
        top->OnRemovedFromHeirarchy();
    }
}

void UIViewController::OnAddedToHeirarchy(UIViewController& parent, engine::Transform* viewParent) {
    mParent = &parent;
    // Links the modifiers in the same shape as the controllers; removal sets the link back to
    // null.
    mHeirarchyModifier->SetParent(parent.mHeirarchyModifier.get());
    // Taken from the parent, so the parent must have its manager before children are added.
    // Without one the child gets no view.
    mScreenManager = parent.mScreenManager;
    UIView* view = nullptr;
    if (mScreenManager != nullptr) {
        Guarded([&] { view = InstanceView(*mScreenManager, viewParent); });
    }
    mView = view;
    // The flag is not reset on removal, so the hook runs once for the controller however often it
    // is added again.
    if (!mInitialized) {
        Guarded([&] { OnFirstTimeAddedToHeirarchy(); });
        mInitialized = true;
    }
    // Comes last because sub controllers inherit the screen manager and are placed under the view,
    // both set above.
    Guarded([&] { AddSubControllers(*mSubControllerHeirarchyModifier); });
}

void UIViewController::OnRemovedFromHeirarchy() {
    // A wrong state is logged but does not stop the removal.
    if (mState != ViewState::Orphaned) {
        Logger::LogError("Removed controller {0} whilst in state {1}.", {name(), ToString(mState)});
    }
    // RemoveChild erases the stack from mChildren, which ends the loop, and repeats this removal
    // for the whole subtree.
    while (!mChildren.empty()) {
        RemoveChild(*mChildren.back());
    }
    if (UIView* view = View(); view != nullptr && mScreenManager != nullptr) {
        if (UIViewCache* cache = mScreenManager->GetUIViewCache()) {
            // Deferred, unlike the release of an overlay's view. It needs the manager, which is
            // cleared just below.
            cache->DeferReleaseReference(LoadOption(), *view);
        }
    }
    // A request still waiting is dropped without the warning that ClearTransitions gives.
    mPendingTransition.reset();
    mFocusTag.clear();
    mScreenManager = nullptr;
    mParent = nullptr;
    mHeirarchyModifier->SetParent(nullptr);
    mView = nullptr;
}

// Puts a controller to use without a parent: the manager and the view are handed in, not inherited
// or taken through InstanceView. The setup hooks run in the same order as in OnAddedToHeirarchy.
void UIViewController::SetupInstance(IUIScreenManager& screenManager, UIView* view) {
    SetName(engine::TypeNameOf(*this));
    mScreenManager = &screenManager;
    mView = view;
    if (!mInitialized) {
        Guarded([&] { OnFirstTimeAddedToHeirarchy(); });
        mInitialized = true;
    }
    Guarded([&] { AddSubControllers(*mSubControllerHeirarchyModifier); });
}

// Undoes SetupInstance. The controller's state is not checked and its own view is not released to
// the cache here, but its children go through the usual removal.
void UIViewController::ClearInstance() {
    while (!mChildren.empty()) {
        RemoveChild(*mChildren.back());
    }
    mPendingTransition.reset();
    mFocusTag.clear();
    mScreenManager = nullptr;
    mParent = nullptr;
    mHeirarchyModifier->SetParent(nullptr);
    mView = nullptr;
}

// --- default hooks ---

void UIViewController::AddSubControllers(IUISubControllerHeirarchyModifier& /*heirarchy*/) {}
bool UIViewController::CanTransitionBack() { return true; }
// With the Code handler the press is used up even when this is not overridden.
void UIViewController::HandleTransitionBack() {}
void UIViewController::OnFirstTimeAddedToHeirarchy() {}
void UIViewController::OnBeforeTransitionIn() {}
void UIViewController::OnTransitionInComplete() {}
void UIViewController::OnBeforeFocusLost() {}
void UIViewController::OnFocusLost(bool /*wasStolen*/) {}
void UIViewController::OnWontRegainFocus() {}
void UIViewController::OnBeforeFocusRegained() {}
void UIViewController::OnFocusRegained(const std::string& /*focusTag*/) {}
void UIViewController::OnBeforeTransitionOut() {}
void UIViewController::OnTransitionOutComplete() {}
void UIViewController::OnUpdate() {}

// --- typed view instancing ---

namespace detail {

UIView* InstanceViewFromCache(IUIScreenManager& screenManager, UIViewCache::UIViewLoadOption loadOption,
                              ComponentReferenceUIView& addressableViewObject, UIView* viewObject,
                              engine::Transform* viewParent) {
    UIViewCache* cache = screenManager.GetUIViewCache();
    if (cache == nullptr) {
        return nullptr;
    }
    // The asset reference wins when both kinds of view are set. With no cache, or neither kind
    // set, the result is null.
    if (addressableViewObject.RuntimeKeyIsValid()) {
        return cache->GetReference(loadOption, addressableViewObject, viewParent);
    }
    if (viewObject != nullptr) {
        return cache->GetReference(loadOption, *viewObject, viewParent);
    }
    return nullptr;
}

// The manager and the asset reference are held by reference across suspensions, so both must
// outlive the routine.
engine::Routine PreloadViewFromCache(IUIScreenManager& screenManager, UIViewCache::UIViewLoadOption loadOption,
                                     ComponentReferenceUIView& addressableViewObject, UIView* viewObject) {
    UIViewCache* cache = screenManager.GetUIViewCache();
    if (cache == nullptr) {
        co_return;
    }
    UIView* view = nullptr;
    if (addressableViewObject.RuntimeKeyIsValid()) {
        const std::shared_ptr<UIViewCache::CreateReferenceOperation> operation =
            cache->CreateReferenceAsync(loadOption, addressableViewObject);
        // Checks once a frame. The shared pointer is a local of the routine, so it keeps the
        // operation alive while suspended.
        while (!operation->IsDone()) {
            co_await engine::WaitForNextFrame{};
        }
        view = operation->Result();
    } else if (viewObject != nullptr) {
        view = cache->CreateReference(loadOption, *viewObject);
    }
    // With no view configured or a failed creation there is nothing to load, and the routine ends
    // without an error.
    if (view == nullptr) {
        co_return;
    }
    co_await view->Load(false);
}

}  // namespace detail

}  // namespace kiln

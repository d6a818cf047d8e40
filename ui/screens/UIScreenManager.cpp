/*
 * Runs screen and overlay changes as transitions that pass through three lists. A request takes a
 * clone of a template from the pool, or a new one, and waits in the pending list once Prepare
 * accepts it; a flush moves it to the active list when it can start, and a finished one is reset
 * and pooled again. Stacks of roots and overlays change through the modifier objects handed to
 * Prepare. Named events take a detour through their own queue, which Update drains only while no
 * transition is active. Initialize has to run first, as it creates the canvas, the view cache and
 * the first root.
 */
#include "ui/screens/UIScreenManager.h"

#include <algorithm>

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"
#include "engine/assets/DataAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/views/UICanvasView.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

KILN_FIELD_TABLE(UIRootViewController, UIViewController)

// ---- root controllers ----

UIRootViewController::UIRootViewController() { mAddChildTransition = UITransitionProperties::AddChild(nullptr, nullptr, nullptr); }

engine::Routine UIRootViewController::Preload(IUIScreenManager&) { co_await engine::WaitForNextFrame{}; }

// Empties the first-screen request, since PushRoot fills it again only when it is given an initial
// screen; a reused root would otherwise still hold the earlier one.
void UIRootViewController::OnTransitionOutComplete() {
    mAddChildTransition.TransitionController = nullptr;
    mAddChildTransition.ToController = nullptr;
    mAddChildTransition.SetViewParent(nullptr);
}

// ---- set-up and shut-down ----

UIScreenManager::UIScreenManager() {
    mEventManagerPushRootTransition = UITransitionProperties::PushRoot(nullptr, nullptr, std::string(), nullptr);
}

UIScreenManager::~UIScreenManager() = default;

void UIScreenManager::Initialize(KilnApplication& application, engine::Transform* viewRoot,
                                 const std::optional<std::string>& launchControllerName) {
    mApplication = &application;
    // The canvas and its cache must exist before PushRoot at the end of this method, which finds
    // the root view through the cache. Without a prefab both references stay empty and the roots
    // are set up with a null view.
    if (_canvasPrefab != nullptr) {
        UICanvasView* rootView = engine::Object::Instantiate(_canvasPrefab, viewRoot);
        mUIRootView = rootView;
        rootView->Enable();
        UIViewCache* cache = framework::ComponentUtils::GetOrAddComponent<UIViewCache>(rootView->gameObject());
        cache->CurrentScene = engine::SceneManager::GetActiveScene().name();
        mViewCache = cache;
    }
    mRootViewTransform = viewRoot;
    mEventManagerPushRootTransition = UITransitionProperties::PushRoot(nullptr, nullptr, std::string(), nullptr);

    UIViewController* launchController = nullptr;
    if (!_launchControllers.empty()) {
        // The first entry stands unless the name matches another. With screens A and B, the name B
        // launches B, while an unknown or empty name launches A. An empty list leaves null, and
        // the root is then pushed without a screen.
        launchController = _launchControllers.front();
        if (launchControllerName.has_value() && !launchControllerName->empty()) {
            for (UIViewController* candidate : _launchControllers) {
                if (candidate != nullptr && candidate->name() == *launchControllerName) {
                    launchController = candidate;
                    break;
                }
            }
        }
    }

    // Clamped because a negative size cast to size_t would ask for an enormous reservation. The
    // loop below already does nothing for a negative size.
    mRootViewControllerPool.reserve(static_cast<std::size_t>(std::max(_rootViewControllerPoolSize, 0)));
    for (int index = 0; index < _rootViewControllerPoolSize; ++index) {
        mRootViewControllerPool.push_back(MakeRootController());
    }
    PushRoot(launchController, _initialTransition);
}

UIRootViewController* UIScreenManager::MakeRootController() {
    auto root = std::make_unique<UIRootViewController>();
    engine::detail::EnableDataAsset(*root);
    UIRootViewController* made = root.get();
    // Ownership stays in this list for as long as the root exists; the stack and the pool hold
    // plain pointers, so moving a root between them frees nothing.
    mOwnedRootControllers.push_back(std::move(root));
    return made;
}

// Takes everything down in order: transitions, overlays, roots, then the two pools. Each list is
// cleared once walked, which is why a second call finds nothing to do. Roots that were still
// pushed are not freed here but with the manager, through mOwnedRootControllers.
void UIScreenManager::Shutdown() {
    for (auto& transition : mPendingTransitions) {
        DestroyTransition(transition);
    }
    mPendingTransitions.clear();
    for (auto& transition : mActiveTransitions) {
        DestroyTransition(transition);
    }
    mActiveTransitions.clear();

    // Top down: the overlays first, as a root screen's leaving may take down
    // the overlays it showed (a menu owns its first-run hints).
    for (UIOverlayController* overlay : mOverlayControllers) {
        overlay->BeforeTransitionOut();
        overlay->TransitionOutComplete();
    }
    mOverlayControllers.clear();

    for (auto root = mRootControllers.rbegin(); root != mRootControllers.rend(); ++root) {
        (*root)->BeforeTransitionOut();
        (*root)->TransitionOutComplete();
    }
    mRootControllers.clear();

    for (UIRootViewController* pooled : mRootViewControllerPool) {
        // The erase on the next line frees the root, so DestroyImmediate has to come first. From
        // then on the pool entry dangles until the pool is cleared after the loop.
        engine::Object::DestroyImmediate(pooled);
        std::erase_if(mOwnedRootControllers, [pooled](const auto& owned) { return owned.get() == pooled; });
    }
    mRootViewControllerPool.clear();

    while (!mTransitionControllerPool.empty()) {
        DestroyTransition(mTransitionControllerPool.back());
        mTransitionControllerPool.pop_back();
    }
}

void UIScreenManager::DestroyTransition(std::unique_ptr<IUITransitionController>& transition) {
    // The interface pointer cannot be passed to the engine directly, hence the cast. It gives null
    // for an empty pointer or a transition that is no engine object, and then only the reset
    // applies. The object must be destroyed before the reset, which deletes it.
    if (auto* object = dynamic_cast<engine::Object*>(transition.get()); object != nullptr) {
        engine::Object::DestroyImmediate(object);
    }
    transition.reset();
}

// ---- roots ----

void UIScreenManager::PushRoot(UIViewController* initialController, const UITransitionController* transitionController) {
    UIRootViewController* root = nullptr;
    // An empty pool grows instead of failing. With a pool size of 2, a third root pushed on top of
    // two others is newly made, and popping all three leaves 3 in the pool.
    if (mRootViewControllerPool.empty()) {
        Logger::Log("Expanding root controller pool.");
        root = MakeRootController();
    } else {
        root = mRootViewControllerPool.back();
        mRootViewControllerPool.pop_back();
    }
    // Initialize puts the cache on the canvas object, so the shared root view is a sibling
    // component of it.
    UIView* rootView = mViewCache ? mViewCache->gameObject()->GetComponent<UIView>() : nullptr;
    if (rootView != nullptr && !mRootControllers.empty()) {
        // A fade that took the focus from the root below has faded the shared
        // canvas (wholly, or partly when it does not wait), and nothing else
        // would bring it back: show it again under the new root.
        rootView->Enable();
    }
    root->SetupInstance(*this, rootView);
    // A root has no entrance of its own to wait for, so it is reported as fully in at once, before
    // its first screen is requested.
    root->TransitionInComplete();
    if (initialController != nullptr) {
        root->mAddChildTransition.TransitionController = transitionController;
        root->mAddChildTransition.ToController = initialController;
        root->mAddChildTransition.SetViewParent(rootView != nullptr ? rootView->transform() : nullptr);
        root->Transition(root->mAddChildTransition);
    }
    // FlushPendingTransitions processes only the roots in this list, so that walk meets the new
    // root with its first request already set.
    mRootControllers.push_back(root);
}

void UIScreenManager::PopRoot() {
    if (mRootControllers.empty()) {
        return;
    }
    // The root leaves the stack before it is cleared, so CurrentRoot already gives the one below
    // during ClearInstance. It goes to the back of the pool, where the next push takes it first.
    UIRootViewController* root = mRootControllers.back();
    mRootControllers.pop_back();
    root->ClearInstance();
    mRootViewControllerPool.push_back(root);
}

// ---- named events ----

void UIScreenManager::PostCustomEvent(const std::string& eventName) { HandleEvent(eventName); }

// Only queues a request; Update begins it later. A name with no configured entry is ignored
// without a message, which is the normal case for application events that have no screen.
void UIScreenManager::HandleEvent(const std::string& eventName) {
    if (mRootControllers.empty()) {
        Logger::LogWarning("Attempting to transition to event controller " + eventName + " before adding initial root.");
        return;
    }
    // The first entry with this name wins, so a second one of the same name is not reached.
    const auto entry = std::find_if(_eventControllers.begin(), _eventControllers.end(),
                                    [&](const EventControllerContainer& each) { return each.Event == eventName; });
    if (entry == _eventControllers.end()) {
        return;
    }
    mEventManagerPushRootTransition.TransitionController = entry->DefaultTransitionController;
    mEventManagerPushRootTransition.ToController = entry->DefaultViewController;
    mEventManagerPushRootTransition.FocusTag = eventName;
    // Queues the address of the one shared request. If two configured events arrive before the
    // queue drains, there are two entries and both begin with the second event's screen and tag.
    mPendingTransitionEvents.push_back(&mEventManagerPushRootTransition);
}

// Switches input to suit the event, then offers the event by name to the configured screens. Pause
// and Resume touch only the input module, while the focus events also change the root canvas group
// and the flag that gates the back key in Update.
void UIScreenManager::HandleApplicationEvent(ApplicationEvent applicationEvent) {
    engine::CanvasGroup* rootGroup = mUIRootView ? mUIRootView->CanvasGroup() : nullptr;
    switch (applicationEvent) {
        case ApplicationEvent::Pause:
            if (_inputModule) {
                _inputModule->SetEnabled(false);
            }
            break;
        case ApplicationEvent::Resume:
            if (_inputModule) {
                _inputModule->SetEnabled(true);
            }
            break;
        case ApplicationEvent::FocusLost:
            // The flag keeps a repeated FocusLost from switching things off again. The named event
            // after the switch is still posted each time.
            if (mApplicationHasFocus) {
                mApplicationHasFocus = false;
                if (_inputModule) {
                    _inputModule->SetEnabled(false);
                }
                if (rootGroup != nullptr) {
                    rootGroup->blocksRaycasts = false;
                    rootGroup->interactable = false;
                }
            }
            break;
        case ApplicationEvent::FocusGained:
            if (!mApplicationHasFocus) {
                mApplicationHasFocus = true;
                if (_inputModule) {
                    _inputModule->SetEnabled(true);
                }
                if (rootGroup != nullptr) {
                    rootGroup->blocksRaycasts = true;
                    rootGroup->interactable = true;
                }
            }
            break;
        case ApplicationEvent::Quit:
            break;
    }
    // The enum value is the index into the name table, so the order of ApplicationEvent and of
    // mApplicationEventStrings must match. A value beyond the table posts nothing.
    const auto index = static_cast<std::size_t>(applicationEvent);
    if (index < mApplicationEventStrings.size()) {
        HandleEvent(mApplicationEventStrings[index]);
    }
}

// ---- beginning transitions ----

template <typename TTransition>
std::unique_ptr<TTransition> UIScreenManager::FetchTransition(const TTransition& transitionTemplate) {
    // A clone records the instance id of its template, so the pool can hold clones of many
    // templates in one list and still return the right kind.
    const int templateId = transitionTemplate.GetInstanceID();
    for (auto pooled = mTransitionControllerPool.begin(); pooled != mTransitionControllerPool.end(); ++pooled) {
        if ((*pooled)->ParentInstanceId() != templateId) {
            continue;
        }
        if (auto* typed = dynamic_cast<TTransition*>(pooled->get()); typed != nullptr) {
            // Ownership is released before the erase, which would otherwise delete the clone that
            // is about to be returned. The cast is tested first, so an entry of another type stays
            // in the pool untouched.
            pooled->release();
            mTransitionControllerPool.erase(pooled);
            return std::unique_ptr<TTransition>(typed);
        }
    }
    return TTransition::Instantiate(transitionTemplate);
}

void UIScreenManager::PoolTransition(std::unique_ptr<IUITransitionController> transition) {
    mTransitionControllerPool.push_back(std::move(transition));
}

void UIScreenManager::BeginTransition(IUIViewControllerHeirarchyModifier* actingControllerHeirarchy,
                                      const UITransitionProperties& transitionProperties) {
    // Works on a copy so that the default template filled in below does not end up in the caller's
    // request, which may be the shared one for named events.
    UITransitionProperties request = transitionProperties;
    if (request.TransitionController == nullptr) {
        request.TransitionController = _defaultTransition;
    }
    if (request.TransitionController == nullptr) {
        Logger::LogError("No transition controller for " + request.ToString() + " and no default transition.");
        return;
    }
    std::unique_ptr<UITransitionController> transition = FetchTransition(*request.TransitionController.Get());
    // Prepare may refuse the request. The clone then goes straight back to the pool and the
    // request is dropped, not retried.
    if (transition->Prepare(mRootHeirarchyModifier, actingControllerHeirarchy, request)) {
        mPendingTransitions.push_back(std::move(transition));
    } else {
        PoolTransition(std::move(transition));
    }
}

void UIScreenManager::ShowOverlay(UIOverlayController& controller,
                                  const UIOverlayTransitionController* overlayTransitionController) {
    TransitionOverlay(controller, true, overlayTransitionController);
}

void UIScreenManager::HideOverlay(UIOverlayController& controller,
                                  const UIOverlayTransitionController* overlayTransitionController) {
    TransitionOverlay(controller, false, overlayTransitionController);
}

// Showing and hiding differ only in the flag given to Prepare. The overlay list does not change in
// this method; that happens when InsertOverlay or RemoveOverlay is called through the modifier.
void UIScreenManager::TransitionOverlay(UIOverlayController& controller, bool transitionIn,
                                        const UIOverlayTransitionController* overlayTransitionController) {
    if (overlayTransitionController == nullptr) {
        overlayTransitionController = _defaultOverlayTransition;
    }
    if (overlayTransitionController == nullptr) {
        Logger::LogError("No overlay transition controller for " + controller.name() +
                         " and no default overlay transition.");
        return;
    }
    std::unique_ptr<UIOverlayTransitionController> transition = FetchTransition(*overlayTransitionController);
    if (transition->Prepare(mOverlayControllerModifier, controller, transitionIn)) {
        mPendingTransitions.push_back(std::move(transition));
    } else {
        PoolTransition(std::move(transition));
    }
}

// ---- overlays ----

void UIScreenManager::InsertOverlay(UIOverlayController& overlay) {
    // Has to be read before the overlay is appended, because the priority is derived from the last
    // entry in the list.
    const int priority = GetOverlayPriority(overlay);
    overlay.OnAddedToHeirarchy(*this, mUIRootView ? mUIRootView->transform() : nullptr, priority);
    // An overlay that is already listed is told of its priority again but keeps its place and gets
    // no second entry.
    if (std::find(mOverlayControllers.begin(), mOverlayControllers.end(), &overlay) == mOverlayControllers.end()) {
        mOverlayControllers.push_back(&overlay);
    }
}

int UIScreenManager::GetOverlayPriority(const UIOverlayController& overlay) const {
    if (mOverlayControllers.empty()) {
        return _overlaySortIndexStart;
    }
    const UIOverlayController* last = mOverlayControllers.back();
    // Counts down from the last overlay: if each keeps the priority it is given, a start of 99
    // yields 99, 98, 97. Adding the last overlay again returns its own priority, so it does not
    // sink by one each time.
    return last == &overlay ? last->Priority() : last->Priority() - 1;
}

void UIScreenManager::RemoveOverlay(UIOverlayController& overlay) {
    const auto listed = std::find(mOverlayControllers.begin(), mOverlayControllers.end(), &overlay);
    // Removing an overlay that is not listed does nothing, so OnRemovedFromHeirarchy is not called
    // for it.
    if (listed == mOverlayControllers.end()) {
        return;
    }
    overlay.OnRemovedFromHeirarchy();
    mOverlayControllers.erase(listed);
}

// ---- per frame ----

void UIScreenManager::FlushPendingTransitions() {
    // Processing only prepares transitions; the root stack does not change.
    for (std::size_t index = mRootControllers.size(); index-- > 0;) {
        mRootControllers[index]->ProcessTransition(mTransitioner);
    }
    // A start may show an overlay (appending to the list): the walk keeps to
    // the entries it began with, and the new one starts at the next flush.
    for (std::size_t index = mPendingTransitions.size(); index-- > 0;) {
        // The reference is to the transition itself, not to its slot, so it stays valid if a start
        // appends to the list and the vector reallocates, and also after the pointer is moved to
        // another list.
        IUITransitionController& transition = *mPendingTransitions[index];
        // There are three outcomes: a started transition becomes active, one that is complete
        // without starting is reset and pooled, and one that is neither stays pending and is tried
        // again at the next flush.
        if (transition.StartTransition()) {
            mActiveTransitions.push_back(std::move(mPendingTransitions[index]));
            mPendingTransitions.erase(mPendingTransitions.begin() + static_cast<std::ptrdiff_t>(index));
        } else if (transition.IsComplete()) {
            transition.Reset();
            PoolTransition(std::move(mPendingTransitions[index]));
            mPendingTransitions.erase(mPendingTransitions.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
}

void UIScreenManager::EarlyUpdate() { FlushPendingTransitions(); }

void UIScreenManager::UpdateActiveTransitions(std::size_t oldest) {
    // Goes from newest to oldest, so an erase shifts only entries that were already updated.
    for (std::size_t index = mActiveTransitions.size(); index-- > oldest;) {
        IUITransitionController& transition = *mActiveTransitions[index];
        if (transition.Update()) {
            transition.Reset();
            PoolTransition(std::move(mActiveTransitions[index]));
            // The move has left a null pointer in this slot, so it must be erased before the list
            // is walked again.
            mActiveTransitions.erase(mActiveTransitions.begin() + static_cast<std::ptrdiff_t>(index));
        } else if (transition.IsBlocking()) {
            // Older transitions get no update in this pass. With A, B, C active and B blocking, C
            // and then B are updated, and A waits until B has finished.
            break;
        }
    }
}

// Each step that can queue a change is followed by a flush, so the next step sees its transitions
// prepared or started. The order is back key, overlays and roots, named events, and last the
// active transitions, which lets a request made this frame also get its first update this frame.
void UIScreenManager::Update() {
    FlushPendingTransitions();

    if (mApplicationHasFocus && !mRootControllers.empty() && engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
        // Only the top root is asked to go back; the roots below it do not hear of the key even
        // when it declines.
        if (!mRootControllers.back()->TransitionBack()) {
            Logger::LogWarning("Attempted to TransitionBack but no child controllers handled the transition.");
        }
    }
    FlushPendingTransitions();

    // Overlays and screens only queue changes here (a timed overlay asks to
    // be hidden), so both lists stay as they are while they are walked.
    for (std::size_t index = 0; index < mOverlayControllers.size(); ++index) {
        mOverlayControllers[index]->Update();
    }
    for (std::size_t index = mRootControllers.size(); index-- > 0;) {
        mRootControllers[index]->Update();
    }
    FlushPendingTransitions();

    for (std::size_t index = mPendingTransitionEvents.size(); index-- > 0;) {
        // Named events wait for running transitions. Beginning one only adds to the pending list,
        // so when this holds for the first entry it holds for the rest, and the whole queue drains
        // in one pass, newest first.
        if (mActiveTransitions.empty()) {
            const UITransitionProperties* request = mPendingTransitionEvents[index];
            // The request pointer refers to a member of the manager and not to this vector, so it
            // is still good after the erase.
            mPendingTransitionEvents.erase(mPendingTransitionEvents.begin() + static_cast<std::ptrdiff_t>(index));
            BeginTransition(nullptr, *request);
        }
    }
    FlushPendingTransitions();

    // Transitions started while updating are updated in the same frame.
    UpdateActiveTransitions(0);
    // Repeats until a flush starts nothing new, so a chain of transitions that finish at once can
    // complete within one frame. If 2 are active and the flush starts a third, only index 2 is
    // updated, and the older two are not advanced twice in the frame.
    for (;;) {
        const std::size_t remembered = mActiveTransitions.size();
        FlushPendingTransitions();
        if (mActiveTransitions.size() <= remembered) {
            break;
        }
        UpdateActiveTransitions(remembered);
    }
}

}  // namespace kiln

/*
 * Moves view controllers in and out of stacks and roots, one phase at a time. Prepare turns the
 * request into a small set of pointers saying what leaves, what arrives and who owns the change;
 * StartTransition begins the first phase, and Update polls the subclass and performs the hierarchy
 * change between phases. Subclasses supply the visuals through the OnBegin and OnUpdate hooks. The
 * calls must come in the order Prepare, StartTransition, Update until true, Reset, because SetUp
 * sets just the pointers its type needs and relies on the others being null.
 */
#include "ui/transitions/UITransitionController.h"

#include <stdexcept>

#include "core/log/Logger.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

KILN_FIELD_TABLE(UITransitionController, engine::DataAsset)

using State = UITransitionController::TransitionState;

std::string ToString(UITransitionController::TransitionState state) {
    switch (state) {
        case State::None: return "None";
        case State::TransitionOut: return "TransitionOut";
        case State::Defocus: return "Defocus";
        case State::StealFocus: return "StealFocus";
        case State::TransitionIn: return "TransitionIn";
        case State::Focus: return "Focus";
        case State::Complete: return "Complete";
    }
    // Reached for a value outside the enum, which is printed as its number.
    return std::to_string(static_cast<int>(state));
}

std::unique_ptr<UITransitionController> UITransitionController::Instantiate(const UITransitionController& original) {
    std::unique_ptr<UITransitionController> copy = engine::DataAsset::Instantiate(original);
    copy->mParentInstanceId = original.GetInstanceID();
    return copy;
}

// Returns false after logging if the properties are invalid or the request does not fit the
// hierarchy. SetUp may have set some pointers before it throws, as ReplaceChild does when no stack
// holds the child, so they are all cleared again.
bool UITransitionController::Prepare(IUIRootHeirachyModifier& rootHeirarchyModifier,
                                     IUIViewControllerHeirarchyModifier* actingControllerHeirarchy,
                                     const UITransitionProperties& transitionProperties) {
    try {
        std::string error;
        if (!transitionProperties.IsValid(error)) {
            throw std::invalid_argument(error);
        }
        // Stored before SetUp, which reads the request from mProperties.
        mProperties = transitionProperties;
        mScreenManager = &rootHeirarchyModifier.ScreenManager();
        SetUp(rootHeirarchyModifier, actingControllerHeirarchy);
        return true;
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        mOutControllerStack = nullptr;
        mOutController = nullptr;
        mInController = nullptr;
        mRootHeirarchyModifier = nullptr;
        mActingControllerHeirarchy = nullptr;
        return false;
    }
}

// Encodes the request in pointers that later phases test. A set mRootHeirarchyModifier means the
// root itself changes; a set mOutControllerStack means a whole stack leaves; mOutController alone
// means one controller leaves or loses focus. A set mInController is what arrives afterwards,
// while null lets the controller or root underneath regain focus, or ends the transition if a
// whole stack was removed.
void UITransitionController::SetUp(IUIRootHeirachyModifier& rootHeirarchyModifier,
                                   IUIViewControllerHeirarchyModifier* acting) {
    const UITransitionType type = mProperties.TransitionType;
    UIViewController* currentRoot = rootHeirarchyModifier.CurrentRoot();

    // Handled before the acting check because a root push needs no acting controller.
    // mActingControllerHeirarchy stays null, which StartTransition reads as stolen focus.
    if (type == UITransitionType::PushRoot) {
        mRootHeirarchyModifier = &rootHeirarchyModifier;
        mOutController = currentRoot;
        mInController = mProperties.ToController.Get();
        return;
    }
    if (acting == nullptr) {
        throw std::invalid_argument("A " + kiln::ToString(type) + " transition needs an acting controller. \n Properties: " +
                                    mProperties.ToString());
    }
    UIViewController& self = acting->Self();
    // Throws instead of returning null, so the cases below can use the parent directly.
    auto parentOf = [&]() -> IUIViewControllerHeirarchyModifier& {
        if (acting->Parent() == nullptr) {
            throw std::invalid_argument("Controller " + self.name() + " has no parent for a " + kiln::ToString(type) +
                                        " transition.");
        }
        return *acting->Parent();
    };
    auto stackHolding = [](IUIViewControllerHeirarchyModifier& owner, const UIViewController& child) {
        UIViewControllerStack* stack = owner.ChildOwner(child);
        if (stack == nullptr) {
            throw std::invalid_argument(owner.Self().name() + " does not contain a stack with child " + child.name());
        }
        return stack;
    };
    // RemoveSelf, and Back of a controller alone in its stack.
    auto removeSelf = [&]() {
        IUIViewControllerHeirarchyModifier& parent = parentOf();
        // The parent is the current root, so removing this controller pops that root. Otherwise
        // the parent drops the stack that holds the controller.
        if (&parent.Self() == currentRoot) {
            // A root's own stacks never hold it: the whole root leaves.
            mActingControllerHeirarchy = acting;
            mRootHeirarchyModifier = &rootHeirarchyModifier;
            mOutController = currentRoot;
        } else {
            mActingControllerHeirarchy = &parent;
            // The whole stack leaves, not just this controller: in a stack of three, all three
            // transition out and are removed together.
            mOutControllerStack = stackHolding(parent, self);
        }
    };

    switch (type) {
        case UITransitionType::AddChild:
            mActingControllerHeirarchy = acting;
            mInController = mProperties.ToController.Get();
            break;
        case UITransitionType::RemoveChild:
            mActingControllerHeirarchy = acting;
            mOutControllerStack = stackHolding(*acting, *mProperties.FromController);
            break;
        case UITransitionType::ReplaceChild:
            mActingControllerHeirarchy = acting;
            mOutControllerStack = stackHolding(*acting, *mProperties.FromController);
            mInController = mProperties.ToController.Get();
            break;
        case UITransitionType::ReplaceSelf: {
            IUIViewControllerHeirarchyModifier& parent = parentOf();
            // The parent does the work, since a controller cannot replace itself in its own
            // stacks. mOutController stays null, so the arriving controller is added as a new
            // child instead of being pushed onto the old stack.
            mActingControllerHeirarchy = &parent;
            mOutControllerStack = stackHolding(parent, self);
            mInController = mProperties.ToController.Get();
            break;
        }
        case UITransitionType::RemoveSelf:
            removeSelf();
            break;
        case UITransitionType::Back: {
            IUIViewControllerHeirarchyModifier& parent = parentOf();
            UIViewControllerStack* stack = parent.ChildOwner(self);
            // With another controller in the stack, just this one is popped and the one beneath
            // regains focus. Alone in its stack, it has nothing to go back to, so it is removed
            // like RemoveSelf.
            if (stack != nullptr && stack->Count() >= 2) {
                mActingControllerHeirarchy = &parent;
                mOutController = &self;
            } else {
                removeSelf();
            }
            break;
        }
        case UITransitionType::Push:
        case UITransitionType::Pop:
            // With a FromController, the acting controller owns the stack and FromController
            // leaves or loses focus. Without one, the acting controller does so itself, and its
            // parent owns the stack.
            if (mProperties.FromController != nullptr) {
                mActingControllerHeirarchy = acting;
                mOutController = mProperties.FromController.Get();
            } else {
                mActingControllerHeirarchy = &parentOf();
                mOutController = &self;
            }
            mInController = mProperties.ToController.Get();
            break;
        case UITransitionType::PushRoot:
            break;  // handled above
        default:
            throw std::invalid_argument("Unknown transition type " + kiln::ToString(type));
    }
}

// Checks the states of both sides before changing anything, then begins the first phase. False
// means nothing has begun; an error is logged and returned as true with the state Complete, so
// that the next Update ends the transition.
bool UITransitionController::StartTransition() {
    try {
        if (mOutController != nullptr) {
            const ViewState state = mOutController->State();
            if (state == ViewState::Orphaned || state == ViewState::TransitioningOut) {
                throw std::logic_error(
                    "Attempting to start an out transition on a view controller already transitioned out. \n "
                    "Properties: " +
                    mProperties.ToString());
            }
            if (state != ViewState::HasFocus) {
                return false;  // still busy with another change: the request is dropped
            }
        }
        // Orphaned and LostFocus are the two states from which a controller may arrive; any other
        // means it is already shown or in the middle of a change.
        if (UIViewController* to = mProperties.ToController.Get(); to != nullptr) {
            const ViewState state = to->State();
            if (state != ViewState::Orphaned && state != ViewState::LostFocus) {
                throw std::logic_error(
                    "Attempting to start an in transition on a view controller already transitioned in. \n "
                    "Properties: " +
                    mProperties.ToString());
            }
        }
        switch (mProperties.TransitionType) {
            case UITransitionType::AddChild:
                BeginTransitionIn();
                break;
            case UITransitionType::PushRoot:
                // SetUp leaves the acting pointer null for this type, so the phase is StealFocus,
                // and FocusLost later receives true.
                BeginDefocus(mActingControllerHeirarchy == nullptr);
                break;
            case UITransitionType::Push:
                BeginDefocus(false);
                break;
            case UITransitionType::Pop: {
                // Popping the only controller of a stack would orphan it in
                // place and leave the transition waiting for a phase that never
                // begins; refuse it before anything changes.
                UIViewControllerStack* stack = mActingControllerHeirarchy->ChildOwner(*mOutController);
                if (stack == nullptr || stack->Count() < 2) {
                    throw std::logic_error("Attempting to pop " + mOutController->name() +
                                           " from a child stack with less than 2 elements; nothing is popped. \n "
                                           "Properties: " +
                                           mProperties.ToString());
                }
                BeginTransitionOut();
                break;
            }
            // The removing and replacing types and Back begin with the leaving side; what follows
            // is decided in TransitionedOut.
            default:
                BeginTransitionOut();
                break;
        }
        return mTransitionState != State::None;
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        mTransitionState = State::Complete;
        return true;
    }
}

// The phases are separate ifs in running order, so one that ends lets the next take its first step
// in the same call. A push whose defocus ends here, for example, goes through FocusLostStep into
// TransitionIn and is updated once before returning.
bool UITransitionController::Update() {
    try {
        if (mTransitionState == State::TransitionOut) {
            const bool ended = OnUpdateTransitionOut();
            // Without waiting, the leaving phase gets this single update and the next one starts
            // at once. The hook is called first in either case, so the leaving animation still
            // takes its step.
            if (ended || !WaitForOutTransition()) {
                TransitionedOut();
            }
        }
        if (mTransitionState == State::Defocus || mTransitionState == State::StealFocus) {
            const bool ended = OnUpdateLosingFocus();
            if (ended || !WaitForOutTransition()) {
                FocusLostStep();
            }
        }
        if (mTransitionState == State::Focus && OnUpdateRegainingFocus()) {
            FocusRegainedStep();
        }
        if (mTransitionState == State::TransitionIn && OnUpdateTransitionIn()) {
            TransitionedIn();
        }
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        mTransitionState = State::Complete;
    }
    // Without waiting, leaving views may still be animating during the arriving phase, so their
    // release is put off until the whole transition is over. With waiting, TransitionedOut does it
    // earlier.
    if (!WaitForOutTransition() && mTransitionState == State::Complete) {
        ReleaseDeferredViews();
    }
    return mTransitionState == State::Complete;
}

void UITransitionController::Reset() {
    // Runs before the pointers are cleared, so a subclass can still reach the controllers while it
    // cleans up.
    OnReset();
    mScreenManager = nullptr;
    mProperties = UITransitionProperties();
    mOutControllerStack = nullptr;
    mOutController = nullptr;
    mInController = nullptr;
    mRootHeirarchyModifier = nullptr;
    mActingControllerHeirarchy = nullptr;
    mTransitionState = State::Complete;
}

// A stack takes precedence over a lone controller. The count is read live, so it follows changes
// to the stack.
int UITransitionController::GetOutControllerCount() const {
    if (mOutControllerStack != nullptr) {
        return mOutControllerStack->Count();
    }
    return mOutController != nullptr ? 1 : 0;
}

// The index counts from the top of a leaving stack. For a lone controller it is ignored;
// GetOutControllerCount gives 1 then, so callers just ask for index 0.
UIViewController* UITransitionController::GetOutControllerAtIndex(int index) const {
    if (mOutControllerStack != nullptr) {
        return mOutControllerStack->FromTop(index);
    }
    return mOutController;
}

// False for a transition that does not change the root, even if the controller is the current
// root, because the modifier is then null.
bool UITransitionController::ControllerIsCurrentRoot(const UIViewController& controller) const {
    return mRootHeirarchyModifier != nullptr && mRootHeirarchyModifier->CurrentRoot() == &controller;
}

void UITransitionController::ReleaseDeferredViews() {
    if (mScreenManager == nullptr || mScreenManager->GetUIViewCache() == nullptr) {
        return;
    }
    // Has its own try block because Update calls it outside its own. Within TransitionedOut, an
    // escaping exception would also cut off an arriving phase that has just begun.
    try {
        mScreenManager->GetUIViewCache()->ReleaseDeferredViews();
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
    }
}

// ---- phase steps ----

void UITransitionController::BeginTransitionOut() {
    // The whole stack is told before the subclass hook runs, so the animation begins with all of
    // its controllers notified.
    if (mOutControllerStack != nullptr) {
        for (int index = 0; index < mOutControllerStack->Count(); ++index) {
            mOutControllerStack->FromTop(index)->BeforeTransitionOut();
        }
    } else if (mOutController != nullptr) {
        mOutController->BeforeTransitionOut();
    } else {
        throw std::logic_error("Nothing to transition out. \n Properties: " + mProperties.ToString());
    }
    mTransitionState = State::TransitionOut;
    OnBeginTransitionOut();
}

// `stolen` picks the phase name and, through it, the flag that FocusLostStep passes on; both
// phases are updated in the same way.
void UITransitionController::BeginDefocus(bool stolen) {
    if (mOutController == nullptr) {
        throw std::logic_error("No controller to take the focus from. \n Properties: " + mProperties.ToString());
    }
    mOutController->BeforeFocusLost();
    mTransitionState = stolen ? State::StealFocus : State::Defocus;
    OnBeginDefocus();
}

void UITransitionController::FocusLostStep() {
    // Read first, because the steps below overwrite the phase.
    const bool wasStolen = mTransitionState == State::StealFocus;
    std::string focusTag = mProperties.FocusTag;
    // Without a tag in the request, the name of the arriving controller serves as the tag.
    if (focusTag.empty() && mInController != nullptr) {
        focusTag = mInController->name();
    }
    mOutController->FocusLost(wasStolen, focusTag);
    // A root push ends here without an arriving phase; a push onto a stack goes on to
    // BeginTransitionIn.
    if (mRootHeirarchyModifier != nullptr) {
        // The pushed root adds its first child by a request of its own.
        mRootHeirarchyModifier->Push(*mInController, mProperties.TransitionController.Get());
        mTransitionState = State::Complete;
    } else {
        BeginTransitionIn();
    }
}

// Tells the leaving controllers that they are out, then changes the hierarchy and picks the next
// phase. The three branches match the pointers from SetUp: a root pop, the removal of a whole
// stack, or the pop of a single controller.
void UITransitionController::TransitionedOut() {
    if (mOutControllerStack != nullptr) {
        for (int index = 0; index < mOutControllerStack->Count(); ++index) {
            mOutControllerStack->FromTop(index)->TransitionOutComplete();
        }
    } else {
        mOutController->TransitionOutComplete();
    }

    if (mRootHeirarchyModifier != nullptr) {
        IUIViewControllerHeirarchyModifier* acting = mActingControllerHeirarchy;
        if (acting == nullptr) {
            throw std::logic_error("A root pop needs an acting controller. \n Properties: " + mProperties.ToString());
        }
        // The acting controller is a child of the leaving root here, so its parent, the root, is
        // what gets popped.
        mRootHeirarchyModifier->Pop(acting->Parent() != nullptr ? *acting->Parent() : *acting);
        if (mInController != nullptr) {
            mRootHeirarchyModifier->Push(*mInController, mProperties.TransitionController.Get());
            mTransitionState = State::Complete;
        } else {
            // Read after the pop, so this is the root that was uncovered. It regains focus; if
            // there is none, the transition is over.
            mInController = mRootHeirarchyModifier->CurrentRoot();
            if (mInController != nullptr) {
                BeginRegainFocus();
            } else {
                mTransitionState = State::Complete;
            }
        }
    } else if (mOutControllerStack != nullptr) {
        // ReplaceChild and ReplaceSelf go on to bring in their new controller; RemoveChild and
        // RemoveSelf have none and end here.
        mActingControllerHeirarchy->RemoveChild(*mOutControllerStack);
        if (mInController != nullptr) {
            BeginTransitionIn();
        } else {
            mTransitionState = State::Complete;
        }
    } else {
        UIViewControllerStack* stack = mActingControllerHeirarchy->ChildOwner(*mOutController);
        if (stack == nullptr || stack->Count() < 2) {
            // The stack changed since the start: end here rather than wait for
            // a phase that never begins.
            throw std::logic_error("Cannot pop " + mOutController->name() +
                                   " from a child stack with less than 2 elements; nothing is popped. \n Properties: " +
                                   mProperties.ToString());
        }
        mActingControllerHeirarchy->PopFromChild(*mOutController);
        // Peeked after the pop, so this is the controller that lay beneath the popped one.
        UIViewController* newTop = stack->Peek();
        if (mInController != nullptr) {
            // BeginTransitionIn finds its stack through mOutController, and the popped controller
            // is no longer in it. Popping B from A, B with C arriving therefore looks up the stack
            // through A and leaves A, C.
            mOutController = newTop;
            BeginTransitionIn();
        } else {
            mInController = newTop;
            BeginRegainFocus();
        }
    }

    if (WaitForOutTransition()) {
        ReleaseDeferredViews();
    }
}

// Puts the arriving controller into the hierarchy and starts its phase. If mOutController is in
// one of the acting controller's stacks, the new controller is pushed onto that stack; otherwise,
// as for AddChild or a replacement, it is added as a child.
void UITransitionController::BeginTransitionIn() {
    if (mActingControllerHeirarchy == nullptr) {
        throw std::logic_error("A transition in needs an acting controller. \n Properties: " + mProperties.ToString());
    }
    UIViewControllerStack* stack =
        mOutController != nullptr ? mActingControllerHeirarchy->ChildOwner(*mOutController) : nullptr;
    if (stack != nullptr) {
        mActingControllerHeirarchy->PushToChildAndLoadViews(*mOutController, *mInController, mProperties.ViewParent());
    } else {
        mActingControllerHeirarchy->AddChildAndLoadViews(*mInController, mProperties.ViewParent());
    }
    // Comes after the views are loaded, because the subclass hooks read the arriving controller's
    // view and skip a controller that has none.
    mInController->BeforeTransitionIn();
    mTransitionState = State::TransitionIn;
    OnBeginTransitionIn();
}

void UITransitionController::TransitionedIn() {
    mInController->TransitionInComplete();
    mTransitionState = State::Complete;
}

// Nothing is loaded or pushed here: the controller is already in place and was uncovered by the
// pop.
void UITransitionController::BeginRegainFocus() {
    mInController->BeforeFocusRegained();
    mTransitionState = State::Focus;
    OnBeginRegainFocus();
}

void UITransitionController::FocusRegainedStep() {
    mInController->FocusRegained();
    mTransitionState = State::Complete;
}

}  // namespace kiln

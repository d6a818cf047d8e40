/*
 * Builds, checks and describes the requests that ask for a change of the screen hierarchy. The
 * named factories start from Make, which sets the kind and the template, then fill in what their
 * own kind takes. They do not check their arguments: a null controller is stored as it is, and
 * IsValid later decides whether the combination fits the kind. The throwing helper at the end
 * serves typed forms in the header, whose templates see UIViewController only as a forward
 * declaration.
 */
#include "ui/transitions/UITransitionProperties.h"

#include <stdexcept>

#include "engine/util/TypeName.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionController.h"

namespace kiln {

// The view parent has no entry in this table; it is a plain pointer that is set through
// SetViewParent.
KILN_FIELD_TABLE(UITransitionProperties, engine::Reflected, KILN_FIELD(TransitionType), KILN_FIELD(Block),
                 KILN_FIELD(FromController), KILN_FIELD(ToController), KILN_FIELD(FocusTag),
                 KILN_FIELD(TransitionController))

UITransitionProperties::UITransitionProperties() = default;
// A copy duplicates the handles and the view parent pointer, not the objects behind them, so the
// view parent must outlive each copy that still uses it. Declaring the copy operations also
// suppresses the implicit moves, so std::move on a record still copies it.
UITransitionProperties::UITransitionProperties(const UITransitionProperties&) = default;
UITransitionProperties& UITransitionProperties::operator=(const UITransitionProperties&) = default;
UITransitionProperties::~UITransitionProperties() = default;

std::string ToString(UITransitionType type) {
    switch (type) {
        case UITransitionType::AddChild: return "AddChild";
        case UITransitionType::RemoveChild: return "RemoveChild";
        case UITransitionType::ReplaceChild: return "ReplaceChild";
        case UITransitionType::ReplaceSelf: return "ReplaceSelf";
        case UITransitionType::RemoveSelf: return "RemoveSelf";
        case UITransitionType::PushRoot: return "PushRoot";
        case UITransitionType::Back: return "Back";
        case UITransitionType::Push: return "Push";
        case UITransitionType::Pop: return "Pop";
    }
    // Reached only by a value that matches no enumerator, since each case returns: a type cast
    // from 9 gives "9".
    return std::to_string(static_cast<int>(type));
}

namespace {

// Fields not set here keep their defaults: Block is true, both controllers are null, the focus tag
// is empty and there is no view parent. No factory changes Block, so a caller that wants a
// non-blocking request clears it on the returned record.
UITransitionProperties Make(UITransitionType type, const UITransitionController* transitionController) {
    UITransitionProperties properties;
    properties.TransitionType = type;
    properties.TransitionController = transitionController;
    return properties;
}

}  // namespace

UITransitionProperties UITransitionProperties::AddChild(const UITransitionController* transitionController,
                                                        UIViewController* toController, engine::Transform* viewParent) {
    UITransitionProperties properties = Make(UITransitionType::AddChild, transitionController);
    properties.ToController = toController;
    properties.SetViewParent(viewParent);
    return properties;
}

UITransitionProperties UITransitionProperties::RemoveChild(const UITransitionController* transitionController,
                                                           UIViewController* fromController) {
    UITransitionProperties properties = Make(UITransitionType::RemoveChild, transitionController);
    properties.FromController = fromController;
    return properties;
}

// The leaving controller comes before the arriving one here, while PushToChild and PopReplaceChild
// take them the other way round. Both have the same pointer type, so swapped arguments compile,
// and IsValid accepts them because it only tests for null.
UITransitionProperties UITransitionProperties::ReplaceChild(const UITransitionController* transitionController,
                                                            UIViewController* fromController,
                                                            UIViewController* toController,
                                                            engine::Transform* viewParent) {
    UITransitionProperties properties = Make(UITransitionType::ReplaceChild, transitionController);
    properties.FromController = fromController;
    properties.ToController = toController;
    properties.SetViewParent(viewParent);
    return properties;
}

// Names no controller at all, and IsValid rejects a Back request that has either one set.
UITransitionProperties UITransitionProperties::Back(const UITransitionController* transitionController) {
    return Make(UITransitionType::Back, transitionController);
}

// fromController may be null, as IsValid demands only the arriving controller for a Push.
UITransitionProperties UITransitionProperties::PushToChild(const UITransitionController* transitionController,
                                                           UIViewController* toController,
                                                           UIViewController* fromController, std::string focusTag,
                                                           engine::Transform* viewParent) {
    UITransitionProperties properties = Make(UITransitionType::Push, transitionController);
    properties.ToController = toController;
    properties.FromController = fromController;
    properties.FocusTag = std::move(focusTag);
    properties.SetViewParent(viewParent);
    return properties;
}

UITransitionProperties UITransitionProperties::PopFromChild(const UITransitionController* transitionController,
                                                            UIViewController* fromController) {
    UITransitionProperties properties = Make(UITransitionType::Pop, transitionController);
    properties.FromController = fromController;
    return properties;
}

// Yields the same kind as PopFromChild; the only difference in the record is that ToController is
// set too.
UITransitionProperties UITransitionProperties::PopReplaceChild(const UITransitionController* transitionController,
                                                               UIViewController* toController,
                                                               UIViewController* fromController) {
    UITransitionProperties properties = Make(UITransitionType::Pop, transitionController);
    properties.ToController = toController;
    properties.FromController = fromController;
    return properties;
}

// Takes no leaving controller, because IsValid refuses a PushRoot request that names one.
UITransitionProperties UITransitionProperties::PushRoot(const UITransitionController* transitionController,
                                                        UIViewController* toController, std::string focusTag,
                                                        engine::Transform* viewParent) {
    UITransitionProperties properties = Make(UITransitionType::PushRoot, transitionController);
    properties.ToController = toController;
    properties.FocusTag = std::move(focusTag);
    properties.SetViewParent(viewParent);
    return properties;
}

bool UITransitionProperties::IsValid(std::string& error) const {
    // The result is read from this string, so text left by an earlier failed check would make a
    // valid request fail.
    error.clear();
    const bool from = FromController != nullptr;
    const bool to = ToController != nullptr;
    bool valid = true;
    const char* text = "";
    // Each case sets its text whether or not the check passes; the text reaches the caller only on
    // a violation. For example, ReplaceChild with only ToController set gives from = false and to
    // = true, so valid is false and error becomes "Improper ReplaceChild Transition".
    switch (TransitionType) {
        case UITransitionType::AddChild:
            valid = !from && to;
            text = "Improper AddChild Transition";
            break;
        case UITransitionType::RemoveChild:
            valid = from && !to;
            text = "Improper RemoveChild Transition";
            break;
        case UITransitionType::ReplaceChild:
            valid = from && to;
            text = "Improper ReplaceChild Transition";
            break;
        case UITransitionType::ReplaceSelf:
            valid = !from && to;
            text = "Improper ReplaceSelf Transition";
            break;
        case UITransitionType::RemoveSelf:
            valid = !from && !to;
            text = "Improper RemoveSelf Transition";
            break;
        case UITransitionType::PushRoot:
            valid = !from && to;
            text = "Improper PushRoot Transition";
            break;
        case UITransitionType::Back:
            valid = !from && !to;
            text = "Improper Back Transition";
            break;
        case UITransitionType::Push:
            valid = to;
            text = "Improper Push Transition";
            break;
        // Accepts any combination of controllers, so valid keeps its initial true.
        case UITransitionType::Pop:
            break;
    }
    if (!valid) {
        error = text;
    }
    return error.empty();
}

std::string UITransitionProperties::ToString() const {
    // The qualifier is needed: inside this member, a plain ToString would find the member itself,
    // which takes no argument. Null controllers are left out below, so a Pop from A alone reads
    // "Type: Pop - From: A".
    std::string text = "Type: " + kiln::ToString(TransitionType);
    if (ToController != nullptr) {
        text += " - To: " + ToController->name();
    }
    if (FromController != nullptr) {
        text += " - From: " + FromController->name();
    }
    return text;
}

namespace detail {

// Takes the controller by reference, so callers must rule out null first; a null controller is not
// a cast error. In the form with two typed controllers, From is cast before To, so when To throws,
// the typed From has already been assigned.
void ThrowInvalidControllerCast(const UIViewController& controller, const std::type_info& wantedType) {
    throw std::logic_error("Invalid cast: controller " + controller.name() + " is not a " + engine::TypeName(wantedType));
}

}  // namespace detail

}  // namespace kiln

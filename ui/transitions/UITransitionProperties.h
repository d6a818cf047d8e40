#pragma once

#include <string>
#include <typeinfo>

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"
#include "engine/scene/Object.h"

namespace engine {
class Transform;
}

namespace kiln {

class UIViewController;
class UITransitionController;

// The kinds of hierarchy change a request asks for. UITransitionController
// re-exports it as UITransitionController::UITransitionType.
enum class UITransitionType {
    AddChild = 0,
    RemoveChild = 1,
    ReplaceChild = 2,
    ReplaceSelf = 3,
    RemoveSelf = 4,
    PushRoot = 5,
    Back = 6,
    Push = 7,
    Pop = 8,
};
KILN_ENUM(UITransitionType, AddChild, RemoveChild, ReplaceChild, ReplaceSelf, RemoveSelf, PushRoot, Back, Push, Pop)

// The enumerator's name ("Push"), or its number for a value outside the list.
std::string ToString(UITransitionType type);

// One request for a change of the screen hierarchy. It is a value: queuing it
// (UIViewController::Transition) and beginning it (ITransitioner) take copies,
// so an owner that reuses one record for many requests (the screen manager's
// named-event request, a root's AddChild request, a tab controller's
// ReplaceChild request) may rewrite it at once without reaching a request that
// is already queued or running.
//
// Controllers and templates are data assets that live for the whole run, so
// the record points at them without owning them, through weak handles that an
// asset file fills by address ({"asset": ...}).
class UITransitionProperties : public engine::Reflected {
    KILN_REFLECT(UITransitionProperties)

public:
    // Out of line: the handle to the transition template needs its class,
    // whose header includes this one.
    UITransitionProperties();
    UITransitionProperties(const UITransitionProperties&);
    UITransitionProperties& operator=(const UITransitionProperties&);
    ~UITransitionProperties() override;

    UITransitionType TransitionType = UITransitionType::AddChild;
    bool Block = true;
    engine::Ref<UIViewController> FromController;
    engine::Ref<UIViewController> ToController;
    std::string FocusTag;
    engine::Ref<const UITransitionController> TransitionController;

    engine::Transform* ViewParent() const { return mViewParent; }
    void SetViewParent(engine::Transform* viewParent) { mViewParent = viewParent; }

    static UITransitionProperties AddChild(const UITransitionController* transitionController,
                                           UIViewController* toController, engine::Transform* viewParent);
    static UITransitionProperties RemoveChild(const UITransitionController* transitionController,
                                              UIViewController* fromController);
    static UITransitionProperties ReplaceChild(const UITransitionController* transitionController,
                                               UIViewController* fromController, UIViewController* toController,
                                               engine::Transform* viewParent);
    static UITransitionProperties Back(const UITransitionController* transitionController);
    static UITransitionProperties PushToChild(const UITransitionController* transitionController,
                                              UIViewController* toController, UIViewController* fromController,
                                              std::string focusTag, engine::Transform* viewParent);
    static UITransitionProperties PopFromChild(const UITransitionController* transitionController,
                                               UIViewController* fromController);
    static UITransitionProperties PopReplaceChild(const UITransitionController* transitionController,
                                                  UIViewController* toController, UIViewController* fromController);
    static UITransitionProperties PushRoot(const UITransitionController* transitionController,
                                           UIViewController* toController, std::string focusTag,
                                           engine::Transform* viewParent);

    // Empties `error`, then checks which controllers the type needs; on a
    // violation `error` holds that type's text. True when `error` is empty.
    bool IsValid(std::string& error) const;

    // "Type: Push - To: B - From: A".
    virtual std::string ToString() const;

private:
    engine::Transform* mViewParent = nullptr;
};

namespace detail {
// The invalid-cast error of the typed forms' after-load step.
[[noreturn]] void ThrowInvalidControllerCast(const UIViewController& controller, const std::type_info& wantedType);
}  // namespace detail

// Typed forms: screens keep them as editor fields so that code reaches the
// target with its own class. The transition machinery reads only the general
// fields; OnBeforeSerialize and OnAfterDeserialize keep the two in step around
// saving and loading.
template <typename TFrom, typename TTo>
class UITransitionPropertiesOf : public UITransitionProperties {
public:
    TFrom* FromController = nullptr;
    TTo* ToController = nullptr;

    virtual void OnBeforeSerialize() {
        UITransitionProperties::FromController = FromController;
        UITransitionProperties::ToController = ToController;
    }
    // A general controller of another class is an invalid-cast error.
    virtual void OnAfterDeserialize() {
        FromController = Cast<TFrom>(UITransitionProperties::FromController.Get());
        ToController = Cast<TTo>(UITransitionProperties::ToController.Get());
    }

private:
    template <typename T>
    static T* Cast(UIViewController* controller) {
        if (controller == nullptr) {
            return nullptr;
        }
        T* typed = dynamic_cast<T*>(controller);
        if (typed == nullptr) {
            detail::ThrowInvalidControllerCast(*controller, typeid(T));
        }
        return typed;
    }
};

template <typename TFrom>
class UITransitionFromProperties : public UITransitionProperties {
public:
    TFrom* FromController = nullptr;

    virtual void OnBeforeSerialize() { UITransitionProperties::FromController = FromController; }
    virtual void OnAfterDeserialize() {
        UIViewController* general = UITransitionProperties::FromController.Get();
        if (general == nullptr) {
            FromController = nullptr;
            return;
        }
        FromController = dynamic_cast<TFrom*>(general);
        if (FromController == nullptr) {
            detail::ThrowInvalidControllerCast(*general, typeid(TFrom));
        }
    }
};

template <typename TTo>
class UITransitionToProperties : public UITransitionProperties {
public:
    TTo* ToController = nullptr;

    virtual void OnBeforeSerialize() { UITransitionProperties::ToController = ToController; }
    // Takes the general controller only when it is a TTo; otherwise the typed
    // field keeps its value.
    virtual void OnAfterDeserialize() {
        if (auto* typed = dynamic_cast<TTo*>(UITransitionProperties::ToController.Get())) {
            ToController = typed;
        }
    }
};

}  // namespace kiln

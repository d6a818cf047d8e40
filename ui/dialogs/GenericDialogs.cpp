/*
 * Implements the shared helpers, the error and text overlays and the type registration behind the
 * generic dialogs. The template dialog controllers call CloseOnBack when constructed, LocaliseView
 * before they transition in, and bind their buttons once the transition in is complete, unbinding
 * before the transition out. The error overlay takes its message from properties the opener fills
 * in before it is shown, and drops them after it has gone. RegisterDialogTypes puts the views in
 * the component registry and the controllers in the type registry.
 */
#include "ui/dialogs/GenericDialogs.h"

#include "core/app/ApplicationEvent.h"
#include "core/app/KilnApplication.h"
#include "data/LocalisationData.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Graphic.h"

namespace kiln {

// The controller tables name UIViewController or UIOverlayController as parent, so fields declared
// in the template bases in between, such as _viewObject, are repeated in each. Localisation and
// the error overlay's message properties are not listed; code sets them.
KILN_FIELD_TABLE(ConfirmDialogView, UIAnimatedView, KILN_FIELD(LongConfirmButton), KILN_FIELD(ConfirmButton),
                 KILN_FIELD(CancelButton), KILN_FIELD(CloseButton), KILN_FIELD(HeaderText), KILN_FIELD(Text))
KILN_FIELD_TABLE(SingleButtonDialogView, UIAnimatedView, KILN_FIELD(Button))
KILN_FIELD_TABLE(GenericLocalisedTextView, UIAnimatedView, KILN_FIELD(_text))
KILN_FIELD_TABLE(ConfirmDialogController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_headerStringId), KILN_FIELD(_bodyStringId))
KILN_FIELD_TABLE(ApplicationQuitDialogController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_headerStringId),
                 KILN_FIELD(_bodyStringId))
KILN_FIELD_TABLE(SingleButtonDialogController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(GenericErrorOverlayController, UIOverlayController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_showDuration))
KILN_FIELD_TABLE(GenericLocalisedTextOverlayController, UIOverlayController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_showDuration))

void LocaliseView(UIView* view, LocalisationData* localisation, KilnApplication* application) {
    if (view == nullptr) return;
    if (localisation == nullptr && application != nullptr) {
        localisation = application->GetSerializable<LocalisationData>();
    }
    if (localisation != nullptr) localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void CloseOnBack(UIViewController& dialog) {
    dialog.SetBackHandler(BackHandlerType::Transition);
    dialog.BackTransition() = UITransitionProperties::Back(nullptr);
}

void ButtonBinding::Bind(engine::Button* button, std::function<void()> action) {
    // Releasing the old listener first means one binding holds at most one, and binding a null
    // button leaves it empty.
    Unbind();
    if (button == nullptr) return;
    mButton = button;
    mId = button->onClick.AddListener(std::move(action));
}

void ButtonBinding::Unbind() {
    // An id of 0 stands for no listener, so a repeated Unbind does nothing.
    if (engine::Button* button = mButton.Get(); button != nullptr && mId != 0) button->onClick.RemoveListener(mId);
    mButton = nullptr;
    mId = 0;
}

void ApplicationQuitDialogController::OnConfirmPressed() {
    // The base version is not called, so the result stays None and no back transition is requested
    // here.
    if (KilnApplication* application = Application()) application->PostEvent(ApplicationEvent::Quit);
}

void GenericErrorOverlayController::OnBeforeTransitionIn() {
    TimedOverlayBaseController<GenericLocalisedTextView>::OnBeforeTransitionIn();
    GenericLocalisedTextView* view = View();
    LocalisedText* text = view != nullptr ? view->_text.Get() : nullptr;
    if (!ErrorStringId.empty() && text != nullptr) {
        view->SetStringId(ErrorStringId);
        // The text gets its own copy, so resetting Parameters later does not reach it. They are
        // set before the localising call below.
        if (Parameters) text->SetParameters(std::make_shared<std::vector<float>>(*Parameters));
        LocaliseView(view, Localisation, Application());
    }
    // Runs second so that it replaces the localised text when both strings are set.
    if (!ErrorString.empty() && text != nullptr) {
        // A ready text stands as it is, unformatted.
        text->SetParameters(nullptr);
        text->SetLocalisedText(ErrorString);
    }
}

void GenericErrorOverlayController::OnTransitionOutComplete() {
    TimedOverlayBaseController<GenericLocalisedTextView>::OnTransitionOutComplete();
    // A leftover ErrorString would win over the ErrorStringId of the next opener.
    Parameters.reset();
    ErrorStringId.clear();
    ErrorString.clear();
    // The next showing sets parameters only when it has some, so old ones would otherwise stay on
    // the text.
    if (GenericLocalisedTextView* view = View(); view != nullptr && view->_text) view->_text->SetParameters(nullptr);
}

void GenericLocalisedTextOverlayController::OnBeforeTransitionIn() {
    TimedOverlayBaseController<UIView>::OnBeforeTransitionIn();
    LocaliseView(View(), Localisation, Application());
}

void RegisterDialogTypes() {
    // The engine's own parts the dialog templates are made of.
    if (!engine::ComponentRegistry::IsRegistered("Button")) engine::ComponentRegistry::Register<engine::Button>("Button");
    if (!engine::ComponentRegistry::IsRegistered("Image")) engine::ComponentRegistry::Register<engine::Image>("Image");
    // This one name stands for the whole block below, whose controller registrations have no check
    // of their own.
    if (engine::ComponentRegistry::IsRegistered("ConfirmDialogView")) return;
    engine::ComponentRegistry::Register<ConfirmDialogView>("ConfirmDialogView");
    engine::ComponentRegistry::Register<SingleButtonDialogView>("SingleButtonDialogView");
    if (!engine::ComponentRegistry::IsRegistered("GenericLocalisedTextView")) {
        engine::ComponentRegistry::Register<GenericLocalisedTextView>("GenericLocalisedTextView");
    }
    engine::TypeRegistry::Register<ConfirmDialogController>();
    engine::TypeRegistry::Register<ApplicationQuitDialogController>();
    engine::TypeRegistry::Register<SingleButtonDialogController>();
    engine::TypeRegistry::Register<GenericErrorOverlayController>();
    engine::TypeRegistry::Register<GenericLocalisedTextOverlayController>();
}

}  // namespace kiln

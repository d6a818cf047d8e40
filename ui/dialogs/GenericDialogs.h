#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"
#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/GenericLocalisedTextView.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class KilnApplication;
class LocalisationData;

// Localises what is not localised yet under the view, with the given data or,
// without it, the application's. Nothing happens without either.
void LocaliseView(UIView* view, LocalisationData* localisation, KilnApplication* application);

// A dialog closes on the back key and through TransitionBack unless its
// editor data says otherwise.
void CloseOnBack(UIViewController& dialog);

// Connects one button's click for as long as a dialog is shown.
class ButtonBinding {
public:
    void Bind(engine::Button* button, std::function<void()> action);
    void Unbind();

private:
    engine::Ref<engine::Button> mButton;
    int mId = 0;
};

enum class DialogResult { None = 0, Confirm = 1, Cancel = 2 };
KILN_ENUM(DialogResult, None, Confirm, Cancel)

// A yes/no dialog's view; any of its buttons may be missing.
class ConfirmDialogView : public UIAnimatedView {
    KILN_REFLECT(ConfirmDialogView)

public:
    ConfirmDialogView() = default;
    ConfirmDialogView(const ConfirmDialogView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ConfirmDialogView>(*this); }

    engine::Ref<LongPressButton> LongConfirmButton;
    engine::Ref<engine::Button> ConfirmButton;
    engine::Ref<engine::Button> CancelButton;
    engine::Ref<engine::Button> CloseButton;
    engine::Ref<LocalisedText> HeaderText;
    engine::Ref<LocalisedText> Text;
};

// A yes/no dialog whose answer the opener reads when it has focus again
// (None after the back key). The buttons call the virtual operations, so a
// derived dialog's overrides run.
template <typename TView>
class ConfirmDialogControllerBase : public UIViewControllerOf<TView> {
public:
    std::string _headerStringId;
    std::string _bodyStringId;
    // None: the application's.
    LocalisationData* Localisation = nullptr;

    ConfirmDialogControllerBase() { CloseOnBack(*this); }

    DialogResult Result() const { return mResult; }

    virtual void OnConfirmPressed() {
        mResult = DialogResult::Confirm;
        this->TransitionBack();
    }
    virtual void OnCancelPressed() {
        mResult = DialogResult::Cancel;
        this->TransitionBack();
    }

protected:
    void OnFirstTimeAddedToHeirarchy() override {
        UIViewControllerOf<TView>::OnFirstTimeAddedToHeirarchy();
        mOnApplyPressedDelegate = [this] { OnConfirmPressed(); };
        mOnCancelPressedDelegate = [this] { OnCancelPressed(); };
    }
    void OnBeforeTransitionIn() override {
        UIViewControllerOf<TView>::OnBeforeTransitionIn();
        if (TView* view = this->View()) {
            if (!_headerStringId.empty() && view->HeaderText) view->HeaderText->SetStringId(_headerStringId);
            if (!_bodyStringId.empty() && view->Text) view->Text->SetStringId(_bodyStringId);
        }
        LocaliseView(this->View(), Localisation, this->Application());
        mResult = DialogResult::None;
    }
    void OnTransitionInComplete() override {
        UIViewControllerOf<TView>::OnTransitionInComplete();
        TView* view = this->View();
        if (view == nullptr) return;
        if (LongPressButton* button = view->LongConfirmButton.Get()) {
            mLongConfirmButton = button;
            mLongPressId = button->AddLongPressListener(mOnApplyPressedDelegate);
        }
        mConfirm.Bind(view->ConfirmButton.Get(), mOnApplyPressedDelegate);
        mCancel.Bind(view->CancelButton.Get(), mOnCancelPressedDelegate);
        mClose.Bind(view->CloseButton.Get(), mOnCancelPressedDelegate);
    }
    void OnBeforeTransitionOut() override {
        if (LongPressButton* button = mLongConfirmButton.Get(); button != nullptr && mLongPressId != 0) {
            button->RemoveLongPressListener(mLongPressId);
        }
        mLongConfirmButton = nullptr;
        mLongPressId = 0;
        mConfirm.Unbind();
        mCancel.Unbind();
        mClose.Unbind();
        UIViewControllerOf<TView>::OnBeforeTransitionOut();
    }

    DialogResult mResult = DialogResult::None;
    std::function<void()> mOnApplyPressedDelegate;
    std::function<void()> mOnCancelPressedDelegate;

private:
    engine::Ref<LongPressButton> mLongConfirmButton;
    int mLongPressId = 0;
    ButtonBinding mConfirm;
    ButtonBinding mCancel;
    ButtonBinding mClose;
};

class ConfirmDialogController : public ConfirmDialogControllerBase<ConfirmDialogView> {
    KILN_REFLECT(ConfirmDialogController)
};

// Opens a confirm dialog; the opener reads the answer through Target() when
// its focus comes back with this request's focus tag.
class ConfirmDialogTransition : public UITransitionToProperties<ConfirmDialogController> {
public:
    ConfirmDialogController* Target() const {
        return dynamic_cast<ConfirmDialogController*>(UITransitionProperties::ToController.Get());
    }
};

// Confirming ends the application.
class ApplicationQuitDialogController : public ConfirmDialogControllerBase<ConfirmDialogView> {
    KILN_REFLECT(ApplicationQuitDialogController)

public:
    void OnConfirmPressed() override;
};

class SingleButtonDialogView : public UIAnimatedView {
    KILN_REFLECT(SingleButtonDialogView)

public:
    SingleButtonDialogView() = default;
    SingleButtonDialogView(const SingleButtonDialogView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<SingleButtonDialogView>(*this);
    }

    engine::Ref<engine::Button> Button;
};

// A message with one button that closes it.
template <typename TView>
class SingleButtonDialogControllerBase : public UIViewControllerOf<TView> {
public:
    LocalisationData* Localisation = nullptr;

    SingleButtonDialogControllerBase() { CloseOnBack(*this); }

    virtual void OnButtonPressed() { this->TransitionBack(); }

protected:
    void OnFirstTimeAddedToHeirarchy() override {
        UIViewControllerOf<TView>::OnFirstTimeAddedToHeirarchy();
        mOnButtonPressedDelegate = [this] { OnButtonPressed(); };
    }
    void OnBeforeTransitionIn() override {
        UIViewControllerOf<TView>::OnBeforeTransitionIn();
        LocaliseView(this->View(), Localisation, this->Application());
    }
    void OnTransitionInComplete() override {
        UIViewControllerOf<TView>::OnTransitionInComplete();
        if (TView* view = this->View()) mButton.Bind(view->Button.Get(), mOnButtonPressedDelegate);
    }
    void OnBeforeTransitionOut() override {
        mButton.Unbind();
        UIViewControllerOf<TView>::OnBeforeTransitionOut();
    }

    std::function<void()> mOnButtonPressedDelegate;

private:
    ButtonBinding mButton;
};

class SingleButtonDialogController : public SingleButtonDialogControllerBase<SingleButtonDialogView> {
    KILN_REFLECT(SingleButtonDialogController)
};

// A timed overlay with one message: a string id (with numeric parameters) or
// a ready text, which wins. Its properties are cleared once it has gone, so
// each opener starts from a clean overlay.
class GenericErrorOverlayController : public TimedOverlayBaseController<GenericLocalisedTextView> {
    KILN_REFLECT(GenericErrorOverlayController)

public:
    std::string ErrorStringId;
    std::optional<std::vector<float>> Parameters;
    std::string ErrorString;
    LocalisationData* Localisation = nullptr;

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionOutComplete() override;
};

// A timed overlay whose texts are authored in its view.
class GenericLocalisedTextOverlayController : public TimedOverlayBaseController<UIView> {
    KILN_REFLECT(GenericLocalisedTextOverlayController)

public:
    LocalisationData* Localisation = nullptr;

protected:
    void OnBeforeTransitionIn() override;
};

// Makes the dialog views and controllers loadable by name. Safe to call again.
void RegisterDialogTypes();

}  // namespace kiln

/*
 * Runs the e-mail log-in dialog and the two-step dialog that adds an e-mail and password to the
 * current account, and registers the dialog types by name. A button press locks the view, shows
 * the connectivity overlay, checks the typed text and then calls the account services. The answer
 * comes back through a callback guarded by the dialog's lifetime token, and either ShowError or a
 * success path must resolve the overlay and unlock the view again. Linking continues after the
 * first answer: a profile refresh, a timed wait counted down by OnUpdate and a player data
 * refresh, with one retry budget for both refreshes. Button handlers are stored when a controller
 * is first added, bound once a transition in completes and unbound before the transition out.
 */
#include "frontend/dialogs/AccountDialogs.h"

#include "frontend/dialogs/IdentityDialogs.h"
#include "frontend/dialogs/SocialDialogs.h"
#include "race/ui/GhostWriteFailedDialog.h"

#include "core/app/KilnApplication.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/loop/Time.h"
#include "engine/scene/ComponentRegistry.h"

namespace kiln {

using backend::PlayFabErrorCode;

// These tables name the fields reflection can see. The account services, the overlay and the
// localisation are not among them, so whoever places a dialog has to set those in code.
KILN_FIELD_TABLE(LoginAccountDialogView, UIAnimatedView, KILN_FIELD(ConfirmButton), KILN_FIELD(CloseButton),
                 KILN_FIELD(RecoverButton), KILN_FIELD(Email), KILN_FIELD(Password), KILN_FIELD(_recoverAccountGroup))
KILN_FIELD_TABLE(LinkAccountDialogView, UIAnimatedView, KILN_FIELD(_playablesController), KILN_FIELD(ContinueButton),
                 KILN_FIELD(ConfirmButton), KILN_FIELD(CloseButton), KILN_FIELD(Email), KILN_FIELD(Password),
                 KILN_FIELD(ConfirmEmail), KILN_FIELD(ConfirmPassword), KILN_FIELD(EnterAnimationState),
                 KILN_FIELD(ConfirmAnimationState))
KILN_FIELD_TABLE(LinkPlayFabAccountView, UIAnimatedView, KILN_FIELD(_playablesController), KILN_FIELD(PlayFabButton),
                 KILN_FIELD(ConnectingAnimationState), KILN_FIELD(DisconnectedAnimationState),
                 KILN_FIELD(ConnectedAnimationState))
KILN_FIELD_TABLE(LoginAccountDialogController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(LinkAccountDialogController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(MaxRetryCount))
KILN_FIELD_TABLE(LinkPlayFabAccountController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_linkAccountDialogTransition))

void SegmentView::PlaySegment(const std::string& segment) {
    // Recorded before the player is looked up, so PlayedSegment reports the last segment asked for
    // even when no playables controller is set.
    mPlayedSegment = segment;
    if (kiln::PlayablesController* player = _playablesController.Get()) player->TryPlay(segment);
}

// An explicitly passed localisation wins over the application's. With neither available the id
// itself is returned, so the screen shows the raw id rather than nothing.
std::string LocaliseText(std::string_view stringId, LocalisationData* localisation, KilnApplication* application) {
    if (localisation == nullptr && application != nullptr) localisation = application->GetSerializable<LocalisationData>();
    return localisation != nullptr ? localisation->GetLocalisedText(stringId, true) : std::string(stringId);
}

std::string InputText(const engine::Ref<engine::InputField>& field) {
    const engine::InputField* input = field.Get();
    return input != nullptr ? input->text() : std::string();
}

// Replaces every occurrence of each token, searching on from behind the inserted value. With the
// numbers 6 and 100, "{0} to {1}" first becomes "6 to {1}" and then "6 to 100". A token whose
// index has no number stays in the text as it is.
std::string FormatParameters(const std::string& text, const std::vector<std::int32_t>& numbers) {
    std::string result = text;
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const std::string token = "{" + std::to_string(index) + "}";
        for (std::size_t at = result.find(token); at != std::string::npos; at = result.find(token, at)) {
            const std::string value = std::to_string(numbers[index]);
            result.replace(at, token.size(), value);
            at += value.size();
        }
    }
    return result;
}

namespace {

// The localised text receives the minimum length as {0} and the maximum as {1}, so the order of
// the two numbers must match the texts.
std::string PasswordLengthMessage(std::string_view stringId, LocalisationData* localisation,
                                  KilnApplication* application) {
    return FormatParameters(LocaliseText(stringId, localisation, application),
                            {Globals::MinPasswordLength, Globals::MaxPasswordLength});
}

void ClearInput(const engine::Ref<engine::InputField>& field) {
    if (engine::InputField* input = field.Get()) input->SetText("");
}

}  // namespace

// ---------------------------------------------------------------------------
// E-mail log-in

LoginAccountDialogController::FailureMessage LoginAccountDialogController::LoginFailureMessage(
    AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error) {
    // The authentication code is judged first; the PlayFab error is read only when the code says
    // the failure came from PlayFab.
    if (code == AuthenticationErrorCode::PlayFabIdError) return {InvalidUserErrorStringId, false};
    if (code != AuthenticationErrorCode::PlayFabError) return {ConnectionErrorStringId, false};
    // An absent error or an HTTP code of 0 counts as a connection failure, whatever the Error
    // field holds.
    if (!error || error->HttpCode == 0) return {ConnectionErrorStringId, false};
    // Only the codes that can mean a wrong password set the second value to true, which makes
    // OnLoginFailed reveal the recovery offer. Codes not listed fall back to the connection
    // message.
    switch (error->Error) {
        case PlayFabErrorCode::InvalidParams:
        case PlayFabErrorCode::InvalidEmailOrPassword: return {InvalidEmailOrPasswordStringId, true};
        case PlayFabErrorCode::AccountNotFound: return {AccountNotFoundStringId, false};
        case PlayFabErrorCode::AccountBanned: return {BannedUserErrorStringId, false};
        case PlayFabErrorCode::InvalidEmailAddress: return {InvalidEmailAddressStringId, false};
        case PlayFabErrorCode::EmailAddressNotAvailable: return {EmailAddressUnavailableStringId, false};
        case PlayFabErrorCode::InvalidUsername:
        case PlayFabErrorCode::UsernameNotAvailable:
        case PlayFabErrorCode::AccountAlreadyLinked: return {AccountAlreadyCreatedStringId, false};
        case PlayFabErrorCode::InvalidPassword: return {InvalidPasswordStringId, true};
        default: return {ConnectionErrorStringId, false};
    }
}

void LoginAccountDialogController::OnFirstTimeAddedToHeirarchy() {
    AccountDialogOf::OnFirstTimeAddedToHeirarchy();
    // The handlers are kept as members so that every later transition in can bind the same ones
    // again.
    mOnConfirm = [this] { OnConfirmButtonPressed(); };
    mOnClose = [this] { TransitionBack(); };
    mOnRecover = [this] { OnRecoverButtonPressed(); };
}

// Text left from an earlier showing is emptied, and the recovery offer stays hidden until a failed
// log-in reveals it.
void LoginAccountDialogController::OnBeforeTransitionIn() {
    if (LoginAccountDialogView* view = View()) {
        ClearInput(view->Email);
        ClearInput(view->Password);
        view->ShowRecoveryOption(false);
    }
    LocaliseOwnView();
}

void LoginAccountDialogController::OnTransitionInComplete() {
    LoginAccountDialogView* view = View();
    if (view == nullptr) return;
    // Binding waits until the transition has finished, so a press while the dialog is still moving
    // in does not reach these handlers.
    mConfirm.Bind(view->ConfirmButton.Get(), mOnConfirm);
    mClose.Bind(view->CloseButton.Get(), mOnClose);
    mRecover.Bind(view->RecoverButton.Get(), mOnRecover);
}

void LoginAccountDialogController::OnBeforeTransitionOut() {
    mConfirm.Unbind();
    mClose.Unbind();
    mRecover.Unbind();
}

void LoginAccountDialogController::OnConfirmButtonPressed() {
    LoginAccountDialogView* view = View();
    if (view == nullptr) return;
    // From here the view is locked and the overlay is up. An invalid address has already been
    // reported and the view unlocked when this returns nothing, so a plain return is enough.
    const std::optional<std::string> email = BeginEmailRequest(view->Email, InvalidEmailAddressStringId);
    if (!email) return;
    const std::string password = InputText(view->Password);
    if (!AccountInput::IsValidPasswordLength(password)) {
        // The id is left empty so that ShowError takes the finished text; passing the id would
        // show the message without its numbers filled in.
        ShowError({}, PasswordLengthMessage(InvalidPasswordLengthStringId, Localisation, Application()));
        return;
    }
    IAccountServices* account = RequestServices(ConnectionErrorStringId);
    if (account == nullptr) return;
    // Both completions go through WhileAlive, because the answer can arrive after the dialog is
    // destroyed and the captured this would then dangle.
    account->LoginWithEmail(
        *email, password, WhileAlive([this] { OnLoginSuccess(); }),
        WhileAlive([this](AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error) {
            OnLoginFailed(code, error);
        }));
}

// Undoes the lock and overlay set up by BeginEmailRequest before leaving; resolving with no text
// marks the request as ended without an error.
void LoginAccountDialogController::OnLoginSuccess() {
    SetInteractable(true);
    ResolveSuccess();
    TransitionBack();
}

void LoginAccountDialogController::OnLoginFailed(AuthenticationErrorCode code,
                                                 const std::optional<backend::PlayFabError>& error) {
    const FailureMessage message = LoginFailureMessage(code, error);
    if (message.ShowRecovery) {
        // Nothing here hides the offer again after a later failure of another kind; it stays until
        // the next OnBeforeTransitionIn.
        if (LoginAccountDialogView* view = View()) view->ShowRecoveryOption(true);
    }
    ShowError(message.StringId);
}

// Needs only the e-mail field, so the password is not checked. The dialog stays open after either
// answer and the player can go on to log in.
void LoginAccountDialogController::OnRecoverButtonPressed() {
    LoginAccountDialogView* view = View();
    if (view == nullptr) return;
    const std::optional<std::string> email = BeginEmailRequest(view->Email, InvalidEmailAddressStringId);
    if (!email) return;
    IAccountServices* account = RequestServices(ConnectionErrorStringId);
    if (account == nullptr) return;
    // Success also goes through ShowError, since that is the step that resolves the overlay with a
    // text and unlocks the view.
    account->SendAccountRecoveryEmail(
        *email, WhileAlive([this] { ShowError(RecoveryEmailSuccessStringId); }),
        WhileAlive([this](const backend::PlayFabError& error) {
            switch (error.Error) {
                case PlayFabErrorCode::InvalidEmailAddress:
                case PlayFabErrorCode::NoContactEmailAddressFound:
                case PlayFabErrorCode::EmailRecipientBlacklisted: ShowError(InvalidEmailAddressStringId); break;
                default: ShowError(ConnectionErrorStringId); break;
            }
        }));
}

// ---------------------------------------------------------------------------
// Linking

void LinkAccountDialogView::Setup() {
    ClearInput(Email);
    ClearInput(Password);
    ClearInput(ConfirmEmail);
    ClearInput(ConfirmPassword);
    // Brings the view back to the first step even if it was last left on the confirm step.
    PlaySegment(EnterAnimationState);
}

// Several codes share one message, and codes not listed become the connection error. The returned
// view points at a static constant, so it stays valid after the error is gone.
std::string_view LinkAccountDialogController::LinkFailureMessage(const backend::PlayFabError& error) {
    switch (error.Error) {
        case PlayFabErrorCode::InvalidParams:
        case PlayFabErrorCode::InvalidEmailOrPassword: return InvalidEmailOrPasswordStringId;
        case PlayFabErrorCode::InvalidEmailAddress: return InvalidEmailAddressStringId;
        case PlayFabErrorCode::EmailAddressNotAvailable: return EmailAddressUnavailableStringId;
        case PlayFabErrorCode::InvalidUsername:
        case PlayFabErrorCode::UsernameNotAvailable:
        case PlayFabErrorCode::AccountAlreadyLinked: return AccountAlreadyLinkedStringId;
        case PlayFabErrorCode::InvalidPassword: return InvalidPasswordStringId;
        default: return ConnectionErrorStringId;
    }
}

void LinkAccountDialogController::OnFirstTimeAddedToHeirarchy() {
    AccountDialogOf::OnFirstTimeAddedToHeirarchy();
    mOnContinue = [this] { OnContinueButtonPressed(); };
    mOnConfirm = [this] { OnConfirmButtonPressed(); };
    mOnClose = [this] { TransitionBack(); };
}

void LinkAccountDialogController::OnBeforeTransitionIn() {
    // The retry budget is refilled only here, so all confirm attempts within one showing of the
    // dialog draw on the same count.
    mRetries = 0;
    mDetailsRefreshIn = -1.0f;
    if (LinkAccountDialogView* view = View()) view->Setup();
    LocaliseOwnView();
}

void LinkAccountDialogController::OnTransitionInComplete() {
    LinkAccountDialogView* view = View();
    if (view == nullptr) return;
    mContinue.Bind(view->ContinueButton.Get(), mOnContinue);
    mConfirm.Bind(view->ConfirmButton.Get(), mOnConfirm);
    mClose.Bind(view->CloseButton.Get(), mOnClose);
}

void LinkAccountDialogController::OnBeforeTransitionOut() {
    mContinue.Unbind();
    mConfirm.Unbind();
    mClose.Unbind();
    // Cancels a waiting details refresh, so OnUpdate does not start that request while the dialog
    // is leaving.
    mDetailsRefreshIn = -1.0f;
}

// Checks the first e-mail and password before asking for them again. No request is sent, so the
// view is not locked; the overlay is shown only when there is an error for it to carry.
void LinkAccountDialogController::OnContinueButtonPressed() {
    LinkAccountDialogView* view = View();
    if (view == nullptr) return;
    if (!AccountInput::IsValidEmail(InputText(view->Email))) {
        ShowOverlay();
        ShowError(InvalidEmailAddressStringId);
        return;
    }
    if (!AccountInput::IsValidPasswordLength(InputText(view->Password))) {
        ShowOverlay();
        ShowError({}, PasswordLengthMessage(InvalidPasswordLengthStringId, Localisation, Application()));
        return;
    }
    // Only the played segment changes. The typed values remain in their inputs, where
    // OnConfirmButtonPressed reads them again.
    view->ShowConfirm();
}

void LinkAccountDialogController::OnConfirmButtonPressed() {
    LinkAccountDialogView* view = View();
    if (view == nullptr) return;
    SetInteractable(false);
    ShowOverlay();
    // All four inputs are read afresh and the length and address checks repeated, as this method
    // can be called without the first step. Mismatches are reported before format errors, and each
    // early return goes through ShowError to unlock the view.
    const std::string email = InputText(view->Email);
    const std::string password = InputText(view->Password);
    if (email != InputText(view->ConfirmEmail)) {
        ShowError(EmailDoNotMatchStringId);
        return;
    }
    if (password != InputText(view->ConfirmPassword)) {
        ShowError(PasswordDoNotMatchStringId);
        return;
    }
    if (!AccountInput::IsValidPasswordLength(password)) {
        ShowError({}, PasswordLengthMessage(InvalidPasswordLengthStringId, Localisation, Application()));
        return;
    }
    if (!AccountInput::IsValidEmail(email)) {
        ShowError(InvalidEmailAddressStringId);
        return;
    }
    IAccountServices* account = RequestServices(ConnectionErrorStringId);
    if (account == nullptr) return;
    // Kept for Complete, which runs several answers later and may need the address as contact
    // e-mail.
    mEmail = email;
    // Success starts a chain: RefreshProfile, the wait in OnUpdate, the player data refresh, then
    // Complete. The view stays locked under the overlay until Complete or ShowError ends it.
    account->AddUsernamePassword(
        email, password, account->PlayerId(), WhileAlive([this] { RefreshProfile(); }),
        WhileAlive([this](const backend::PlayFabError& error) { ShowError(LinkFailureMessage(error)); }));
}

// Shared by the profile and details refreshes. With MaxRetryCount at 3, calls at counts 0, 1 and 2
// succeed and the fourth is refused; two failed profile reads therefore leave one retry for the
// details.
bool LinkAccountDialogController::TakeRetry() {
    if (mRetries >= MaxRetryCount) return false;
    ++mRetries;
    return true;
}

void LinkAccountDialogController::RefreshProfile() {
    // The same lifetime guard as WhileAlive, written out by hand. Account is used unchecked
    // because the chain starts only after RequestServices returned it, so it must stay set while
    // the chain runs.
    std::weak_ptr<bool> alive = mAlive;
    Account->RefreshProfile([this, alive](bool success) {
        if (!alive.expired()) OnProfileRefreshed(success);
    });
}

void LinkAccountDialogController::OnProfileRefreshed(bool success) {
    if (!success) {
        if (TakeRetry()) {
            // A failed profile read is repeated at once, unlike a failed details read, which waits
            // out the delay again.
            RefreshProfile();
        } else {
            ShowError(ConnectionErrorStringId);
        }
        return;
    }
    // Only arms the countdown; OnUpdate sends the request when it runs out.
    mDetailsRefreshIn = DetailsRefreshDelaySeconds;
}

void LinkAccountDialogController::OnUpdate() {
    // A negative value means nothing is waiting. From 3.0 with frames of 0.5 seconds, the sixth
    // update reaches 0 and sends the request, since only a value above 0 keeps waiting.
    if (mDetailsRefreshIn < 0.0f) return;
    mDetailsRefreshIn -= engine::Time::unscaledDeltaTime();
    if (mDetailsRefreshIn > 0.0f) return;
    // Disarmed before the request goes out, otherwise every following frame would send another one
    // while the answer is pending.
    mDetailsRefreshIn = -1.0f;
    std::weak_ptr<bool> alive = mAlive;
    Account->RefreshPlayerData(mPlayerDataRefreshKeys, [this, alive](bool success) {
        if (!alive.expired()) OnDetailsRefreshed(success);
    });
}

void LinkAccountDialogController::OnDetailsRefreshed(bool success) {
    if (!success) {
        if (TakeRetry()) {
            mDetailsRefreshIn = DetailsRefreshDelaySeconds;
        } else {
            ShowError(ConnectionErrorStringId);
        }
        return;
    }
    Complete();
}

void LinkAccountDialogController::Complete() {
    // An id already on the profile is reused; a new one is created and linked only when there is
    // none. Either way it is then stored, so the stored id matches the one on the account.
    std::string customId = Account->ProfileCustomId().value_or(std::string());
    if (customId.empty()) {
        customId = NewRandomUuid();
        Account->LinkCustomId(customId);
    }
    Account->StoreCustomId(customId);
    const std::optional<std::string> contact = Account->ContactEmail();
    // An existing contact address is left alone; the linked e-mail fills in only when none is set.
    // No callbacks are passed, so the dialog closes without waiting for the outcome.
    if (!contact || contact->empty()) {
        Account->AddOrUpdateContactEmail(mEmail, nullptr, nullptr);
    }
    SetInteractable(true);
    Account->SetPreferredAuthenticator(1);
    ResolveSuccess();
    TransitionBack();
}

void RegisterDialogControllerTypes() {
    RegisterDialogTypes();
    engine::TypeRegistry::Register<GhostWriteFailedDialogController>();
    // Checked by itself, so an InputField registered elsewhere does not stop the dialogs below
    // from being registered.
    if (!engine::ComponentRegistry::IsRegistered("InputField")) {
        engine::ComponentRegistry::Register<engine::InputField>("InputField");
    }
    // This one view stands for the whole block below: once it is registered, everything after it
    // is skipped. Views go to the component registry and controllers to the type registry, and a
    // new dialog needs both entries to be loadable by name.
    if (engine::ComponentRegistry::IsRegistered("LoginAccountDialogView")) return;
    engine::ComponentRegistry::Register<LoginAccountDialogView>("LoginAccountDialogView");
    engine::ComponentRegistry::Register<LinkAccountDialogView>("LinkAccountDialogView");
    engine::ComponentRegistry::Register<LinkPlayFabAccountView>("LinkPlayFabAccountView");
    engine::TypeRegistry::Register<LoginAccountDialogController>();
    engine::TypeRegistry::Register<LinkAccountDialogController>();
    engine::TypeRegistry::Register<LinkPlayFabAccountController>();
    engine::ComponentRegistry::Register<SetDisplayNameDialogView>("SetDisplayNameDialogView");
    engine::ComponentRegistry::Register<UpdateContactEmailDialogView>("UpdateContactEmailDialogView");
    engine::TypeRegistry::Register<SetDisplayNameDialogController>();
    engine::TypeRegistry::Register<UpdateContactEmailDialogController>();
    engine::TypeRegistry::Register<ReportUserDialogController>();
    engine::ComponentRegistry::Register<SocialOptionsView>("SocialOptionsView");
    engine::ComponentRegistry::Register<PlayerDetailsView>("PlayerDetailsView");
    engine::TypeRegistry::Register<SocialOptionsController>();
    engine::TypeRegistry::Register<PlayerDetailsController>();
    engine::ComponentRegistry::Register<PlayerProfileView>("PlayerProfileView");
    engine::TypeRegistry::Register<PlayerProfileController>();
}

}  // namespace kiln

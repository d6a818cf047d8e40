/*
 * Runs three dialogs that send one request each to the account service: set the driver name,
 * change the contact e-mail, report a player. In the first two, buttons are bound once the dialog
 * is fully in and unbound before it leaves; confirming locks the view, checks the input and sends
 * it through Account. Answers may arrive after a dialog is gone, so their callbacks test mAlive
 * before touching a member. Success unlocks the view and goes back. The e-mail dialog first waits
 * and reads the player data again, driven by OnUpdate.
 */
#include "frontend/dialogs/IdentityDialogs.h"

#include "core/backend/PlayFabErrorHelper.h"
#include "core/log/Logger.h"
#include "data/Globals.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/loop/Time.h"
#include "engine/scene/ComponentRegistry.h"
#include "ui/controllers/IUIScreenManager.h"

namespace kiln {

using backend::PlayFabErrorCode;
using ProfileNameError = PlayFabPlayerProfile::ProfileNameError;

// A table names a type, its base and the fields the type adds. MaxRetryCount is among them, so the
// retry limit in OnDetailsRefreshed comes from a registered field; the report dialog adds none to
// its base.
KILN_FIELD_TABLE(SetDisplayNameDialogView, UIAnimatedView, KILN_FIELD(ConfirmButton), KILN_FIELD(CloseButton),
                 KILN_FIELD(InputField))
KILN_FIELD_TABLE(UpdateContactEmailDialogView, UIAnimatedView, KILN_FIELD(ConfirmButton), KILN_FIELD(CloseButton),
                 KILN_FIELD(Email))
KILN_FIELD_TABLE(SetDisplayNameDialogController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(UpdateContactEmailDialogController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(MaxRetryCount))
KILN_FIELD_TABLE(ReportUserDialogController, ConfirmDialogController)

// ---------------------------------------------------------------------------
// Driver name

void SetDisplayNameDialogController::OnFirstTimeAddedToHeirarchy() {
    AccountDialogOf::OnFirstTimeAddedToHeirarchy();
    // Made once and kept as members, so each showing binds the same handlers. They hold a bare
    // this, which is valid because they live in the object they point to.
    mOnConfirm = [this] { OnConfirmButtonPressed(); };
    mOnClose = [this] { TransitionBack(); };
}

void SetDisplayNameDialogController::OnBeforeTransitionIn() {
    // True once the player has been through the driver name step. Until then the close button is
    // off, so the player can't leave by it without a name.
    const bool done = Account != nullptr && Account->HasCompletedTutorial(PlayerData::Tutorials::DriverName);
    if (SetDisplayNameDialogView* view = View()) {
        if (engine::Button* close = view->CloseButton.Get()) close->SetInteractable(done);
        // A true done implies that Account is set, so it needs no second test. The field starts
        // empty for a first name because DisplayName() may return the player id.
        if (engine::InputField* input = view->InputField.Get()) input->SetText(done ? Account->DisplayName() : "");
    }
    LocaliseOwnView();
}

void SetDisplayNameDialogController::OnTransitionInComplete() {
    SetDisplayNameDialogView* view = View();
    if (view == nullptr) return;
    // Bound after the transition, so a press during the animation does nothing.
    mConfirm.Bind(view->ConfirmButton.Get(), mOnConfirm);
    mClose.Bind(view->CloseButton.Get(), mOnClose);
}

void SetDisplayNameDialogController::OnBeforeTransitionOut() {
    mConfirm.Unbind();
    mClose.Unbind();
}

void SetDisplayNameDialogController::OnConfirmButtonPressed() {
    SetDisplayNameDialogView* view = View();
    if (view == nullptr) return;
    // The view is locked before any check, so a second press can't start another request while
    // this one runs.
    SetInteractable(false);
    ShowOverlay();
    const std::string name = InputText(view->InputField);
    if (AccountInput::HasControlCharacter(name)) {
        ShowValidationError();
        return;
    }
    // SubmitName and OnNameSet use Account without testing it and rely on this check.
    if (Account == nullptr) {
        ShowError(NetworkErrorStringId);
        return;
    }
    const ProfanityData::ProfanityMatch rating = Account->RateText(name);
    if (rating == ProfanityData::ProfanityMatch::Strong) {
        ShowError(DisplayNameProfanityStringId);
        return;
    }
    const bool moderation = rating == ProfanityData::ProfanityMatch::Weak;
    // The tag shows whether the name is already marked for review. If that matches what the new
    // name needs, the name is sent directly. A weak match without the tag first asks for
    // moderation, and a harmless name with the tag first asks for it to be lifted.
    const bool inReview = Account->HasTag(Globals::Tag_DisplayNameReview);
    if (moderation == inReview) {
        SubmitName(name);
        return;
    }
    std::weak_ptr<bool> alive = mAlive;
    Account->UpdateDisplayNameModeration(moderation, [this, alive, name](bool success) {
        // Must come before any use of this: the answer can arrive after the dialog was destroyed.
        // The name is captured by value for the same reason.
        if (alive.expired()) return;
        if (success) {
            // The name goes out only after the moderation change succeeded, so a weak match isn't
            // set unmarked.
            SubmitName(name);
        } else {
            ShowError(NetworkErrorStringId);
        }
    });
}

void SetDisplayNameDialogController::SubmitName(const std::string& name) {
    std::weak_ptr<bool> alive = mAlive;
    Account->SetDisplayName(name, [this, alive](ProfileNameError result,
                                                const std::optional<backend::PlayFabError>& error) {
        if (!alive.expired()) OnNameSet(result, error);
    });
}

void SetDisplayNameDialogController::OnNameSet(ProfileNameError result,
                                               const std::optional<backend::PlayFabError>& error) {
    switch (result) {
        case ProfileNameError::None:
        // An unchanged name counts as success. A player whose name was set but whose refresh
        // failed can thus confirm again and still finish.
        case ProfileNameError::NameMatchesExisting: {
            std::weak_ptr<bool> alive = mAlive;
            // The profile is read again before the dialog reports success, so code that reacts to
            // it sees the new name.
            Account->RefreshProfile([this, alive](bool success) {
                if (alive.expired()) return;
                if (!success) {
                    ShowError(NetworkErrorStringId);
                    return;
                }
                // Unlocked before leaving, because OnBeforeTransitionIn sets just the close button
                // and would leave the rest locked next time.
                SetInteractable(true);
                ResolveSuccess();
                TransitionBack();
            });
            return;
        }
        case ProfileNameError::NameValidation: ShowValidationError(); return;
        case ProfileNameError::PendingSetName:
        // The error may be absent here; ShowServiceError treats that as a network failure.
        case ProfileNameError::PlayFabError: ShowServiceError(error); return;
    }
}

void SetDisplayNameDialogController::ShowValidationError() {
    // The string id is empty because the text is passed ready-made, with the minimum and maximum
    // length filled in, in that order.
    ShowError({}, FormatParameters(Localise(DisplayNameValidationStringId),
                                   {PlayFabPlayerProfile::DisplayNameMinLength, PlayFabPlayerProfile::DisplayNameMaxLength}));
}

void SetDisplayNameDialogController::ShowServiceError(const std::optional<backend::PlayFabError>& error) {
    // The test for a missing error must come first, since the others read through it. Codes that
    // are neither retryable nor about profanity are shown as "name unavailable".
    if (!error || PlayFabErrorHelper::CanRetryError(*error)) {
        Logger::LogError("Unknown Error received from change display name.");
        ShowError(NetworkErrorStringId);
    } else if (error->Error == PlayFabErrorCode::ProfaneDisplayName) {
        ShowError(DisplayNameProfanityStringId);
    } else {
        ShowError(DisplayNameUnavailableStringId);
    }
}

// ---------------------------------------------------------------------------
// Contact e-mail

void UpdateContactEmailDialogController::OnFirstTimeAddedToHeirarchy() {
    AccountDialogOf::OnFirstTimeAddedToHeirarchy();
    mOnConfirm = [this] { OnConfirmButtonPressed(); };
    mOnClose = [this] { TransitionBack(); };
}

void UpdateContactEmailDialogController::OnBeforeTransitionIn() {
    mRetries = 0;
    // A negative value means that no refresh is waiting; zero or more is the time left.
    mDetailsRefreshIn = -1.0f;
    if (UpdateContactEmailDialogView* view = View(); view != nullptr && view->Email) {
        view->Email->SetText(Account != nullptr ? Account->ContactEmail().value_or("") : "");
    }
    LocaliseOwnView();
}

void UpdateContactEmailDialogController::OnTransitionInComplete() {
    UpdateContactEmailDialogView* view = View();
    if (view == nullptr) return;
    mConfirm.Bind(view->ConfirmButton.Get(), mOnConfirm);
    mClose.Bind(view->CloseButton.Get(), mOnClose);
}

void UpdateContactEmailDialogController::OnBeforeTransitionOut() {
    mConfirm.Unbind();
    mClose.Unbind();
    // Stops a waiting refresh, which OnUpdate could otherwise still send after the dialog has
    // left.
    mDetailsRefreshIn = -1.0f;
}

void UpdateContactEmailDialogController::OnConfirmButtonPressed() {
    UpdateContactEmailDialogView* view = View();
    if (view == nullptr) return;
    // This helper and RequestServices are given the message for their own failure, so the early
    // returns show nothing themselves.
    const std::optional<std::string> email = BeginEmailRequest(view->Email, InvalidEmailAddressStringId);
    if (!email) return;
    IAccountServices* account = RequestServices(ConnectionErrorStringId);
    if (account == nullptr) return;
    account->AddOrUpdateContactEmail(
        *email, WhileAlive([this] { mDetailsRefreshIn = DetailsRefreshDelaySeconds; }),
        WhileAlive([this](const backend::PlayFabError& error) {
            // HTTP code 0 means the service gave no answer. An invalid-address code with status
            // 400 blames the address; the same code with status 0 shows the connection error.
            const bool answered = error.HttpCode != 0;
            const bool invalid = error.Error == PlayFabErrorCode::InvalidParams ||
                                 error.Error == PlayFabErrorCode::InvalidEmailAddress ||
                                 error.Error == PlayFabErrorCode::InvalidEmailOrPassword;
            ShowError(answered && invalid ? InvalidEmailAddressStringId : ConnectionErrorStringId);
        }));
}

void UpdateContactEmailDialogController::OnUpdate() {
    if (mDetailsRefreshIn < 0.0f) return;
    // Unscaled time keeps the countdown running while game time is paused. With 0.010 s left, a
    // 0.016 s frame gives -0.006 and the refresh is sent in that frame.
    mDetailsRefreshIn -= engine::Time::unscaledDeltaTime();
    if (mDetailsRefreshIn > 0.0f) return;
    // Cleared before the request, not after: without player data the callback runs inside the call
    // and may start the next countdown, which a later reset would wipe out.
    mDetailsRefreshIn = -1.0f;
    std::weak_ptr<bool> alive = mAlive;
    Account->RefreshPlayerData(mPlayerDataRefreshKeys, [this, alive](bool success) {
        if (!alive.expired()) OnDetailsRefreshed(success);
    });
}

void UpdateContactEmailDialogController::OnDetailsRefreshed(bool success) {
    if (success) {
        SetInteractable(true);
        ResolveSuccess();
        TransitionBack();
    } else if (mRetries < MaxRetryCount) {
        // The first refresh isn't counted as a retry: with MaxRetryCount at 3, the error appears
        // after the fourth failure.
        ++mRetries;
        mDetailsRefreshIn = DetailsRefreshDelaySeconds;
    } else {
        ShowError(ConnectionErrorStringId);
    }
}

// ---------------------------------------------------------------------------
// Reports

void ReportUserDialogController::OnBeforeTransitionIn() {
    if (ReportReason == ReportCategory::DriverName) {
        if (ConfirmDialogView* view = View(); view != nullptr && view->Text) {
            view->Text->SetStringId(std::string(ReportDriverNameContextStringId));
        }
    } else {
        Logger::LogWarning("No report context specified.");
    }
    ConfirmDialogController::OnBeforeTransitionIn();
}

void ReportUserDialogController::SetInteractable(bool interactable) {
    if (UIView* view = View()) view->SetInteractable(interactable);
}

void ReportUserDialogController::ShowOverlay(std::string_view stringId, std::optional<std::vector<float>> parameters) {
    GenericErrorOverlayController* overlay = _genericErrorOverlayController;
    if (overlay == nullptr || ScreenManager() == nullptr) return;
    // The overlay keeps its fields between uses, so both are set each time; nullopt clears the
    // number left by an earlier message. Without an overlay or screen manager the message is
    // dropped.
    overlay->ErrorStringId = std::string(stringId);
    overlay->Parameters = std::move(parameters);
    ScreenManager()->ShowOverlay(*overlay);
}

void ReportUserDialogController::OnConfirmPressed() {
    SetInteractable(false);
    std::string comment;
    if (ReportReason == ReportCategory::DriverName) {
        comment = std::string(ReportCategoryDriverName);
        const std::string token = "{0}";
        // Puts the reported text in place of the marker. The constant must contain "{0}":
        // otherwise find returns npos and replace throws std::out_of_range.
        comment.replace(comment.find(token), token.size(), ReportContext);
    } else {
        Logger::LogWarning("No report context specified.");
    }
    if (Account == nullptr) {
        SetInteractable(true);
        ShowOverlay(NetworkErrorStringId, std::nullopt);
        return;
    }
    std::weak_ptr<bool> alive = mAlive;
    Account->ReportPlayer(
        ReporteeId.value_or(""), comment,
        [this, alive](std::int32_t submissionsRemaining) {
            if (alive.expired()) return;
            ShowOverlay(ReportsRemainingStringId, std::vector<float>{static_cast<float>(submissionsRemaining)});
            SetInteractable(true);
            TransitionBack();
        },
        [this, alive](const backend::PlayFabError& error) {
            if (alive.expired()) return;
            SetInteractable(true);
            // Over the limit another try is pointless, so the dialog closes. After other errors it
            // stays open and unlocked for a new attempt.
            if (error.Error == PlayFabErrorCode::OverLimit) {
                ShowOverlay(ExceededUserReportsStringId, std::nullopt);
                TransitionBack();
            } else {
                ShowOverlay(NetworkErrorStringId, std::nullopt);
            }
        });
}

void ReportUserDialogController::OnTransitionOutComplete() {
    ConfirmDialogController::OnTransitionOutComplete();
    // Reset once the dialog is fully out, so a report doesn't reach the next showing. Whoever
    // opens the dialog must set ReporteeId each time; if not, an empty id is sent.
    ReportReason = ReportCategory::DriverName;
    ReporteeId.reset();
}

}  // namespace kiln

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "frontend/ConnectivityOverlay.h"
#include "frontend/dialogs/AccountServices.h"
#include "ui/controllers/UIViewController.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"

namespace kiln {

class LocalisationData;

// A view that remembers the segment it played last (for screens that read
// their own state back, and for tests).
class SegmentView : public UIAnimatedView {
public:
    SegmentView() = default;
    SegmentView(const SegmentView& other) = default;
    engine::Ref<kiln::PlayablesController> _playablesController;
    const std::string& PlayedSegment() const { return mPlayedSegment; }

protected:
    void PlaySegment(const std::string& segment);

private:
    std::string mPlayedSegment;
};

// What the account dialogs share: the back end they talk to, the
// connectivity overlay shown while a request runs, and the error step that
// resolves it with a text and hands the view back to the player.
template <typename TView>
class AccountDialogOf : public UIViewControllerOf<TView> {
public:
    AccountDialogOf() { CloseOnBack(*this); }

    // Set by whoever places the dialog.
    IAccountServices* Account = nullptr;
    ConnectivityErrorOverlayController* _connectivityErrorOverlayController = nullptr;
    // None: the application's.
    LocalisationData* Localisation = nullptr;

    // Resolves the overlay with the localised id, or the given text when
    // the id is empty, and makes the view usable again.
    void ShowError(std::string_view stringId, const std::string& errorString = {}) {
        if (_connectivityErrorOverlayController != nullptr) {
            _connectivityErrorOverlayController->Resolve(stringId.empty() ? errorString : Localise(stringId));
        }
        SetInteractable(true);
    }

protected:
    // The opening every e-mail request shares: the view locked, the overlay
    // shown and the typed address checked. None, with `invalidEmailStringId`
    // shown, when it is not an address.
    std::optional<std::string> BeginEmailRequest(const engine::Ref<engine::InputField>& email,
                                                 std::string_view invalidEmailStringId);
    // The back end to call; none, with `connectionErrorStringId` shown, when
    // the dialog was placed without one.
    IAccountServices* RequestServices(std::string_view connectionErrorStringId) {
        if (Account == nullptr) ShowError(connectionErrorStringId);
        return Account;
    }
    // A completion that does nothing once the dialog has gone.
    template <typename TAction>
    auto WhileAlive(TAction action) {
        return [alive = std::weak_ptr<bool>(mAlive), action = std::move(action)](auto&&... arguments) {
            if (!alive.expired()) action(std::forward<decltype(arguments)>(arguments)...);
        };
    }
    std::string Localise(std::string_view stringId) const;
    void LocaliseOwnView() { LocaliseView(this->View(), Localisation, this->Application()); }
    void SetInteractable(bool interactable) {
        if (UIView* view = this->View()) view->SetInteractable(interactable);
    }
    void ShowOverlay() {
        if (_connectivityErrorOverlayController != nullptr) _connectivityErrorOverlayController->Show();
    }
    void ResolveSuccess() {
        if (_connectivityErrorOverlayController != nullptr) _connectivityErrorOverlayController->Resolve(std::nullopt);
    }
    // The request and wait in flight: answers arriving after it have no screen.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

std::string LocaliseText(std::string_view stringId, LocalisationData* localisation, KilnApplication* application);
// What the player typed; empty without a field.
std::string InputText(const engine::Ref<engine::InputField>& field);
// "{0}"... replaced by the numbers, as the texts' parameters are.
std::string FormatParameters(const std::string& text, const std::vector<std::int32_t>& numbers);

template <typename TView>
std::optional<std::string> AccountDialogOf<TView>::BeginEmailRequest(const engine::Ref<engine::InputField>& email,
                                                                     std::string_view invalidEmailStringId) {
    SetInteractable(false);
    ShowOverlay();
    std::string address = InputText(email);
    if (!AccountInput::IsValidEmail(address)) {
        ShowError(invalidEmailStringId);
        return std::nullopt;
    }
    return address;
}

template <typename TView>
std::string AccountDialogOf<TView>::Localise(std::string_view stringId) const {
    return LocaliseText(stringId, Localisation, this->Application());
}

// ---------------------------------------------------------------------------
// E-mail log-in

class LoginAccountDialogView : public UIAnimatedView {
    KILN_REFLECT(LoginAccountDialogView)

public:
    LoginAccountDialogView() = default;
    LoginAccountDialogView(const LoginAccountDialogView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LoginAccountDialogView>(*this);
    }

    engine::Ref<engine::Button> ConfirmButton;
    engine::Ref<engine::Button> CloseButton;
    engine::Ref<engine::Button> RecoverButton;
    engine::Ref<engine::InputField> Email;
    engine::Ref<engine::InputField> Password;
    engine::Ref<engine::GameObject> _recoverAccountGroup;

    void ShowRecoveryOption(bool enabled) {
        if (engine::GameObject* group = _recoverAccountGroup.Get()) group->SetActive(enabled);
    }
};

// Signs in with e-mail and password; after a wrong password it offers an
// account-recovery e-mail.
class LoginAccountDialogController : public AccountDialogOf<LoginAccountDialogView> {
    KILN_REFLECT(LoginAccountDialogController)

public:
    static constexpr std::string_view ConnectionErrorStringId = "CONNECTION_ERROR";
    static constexpr std::string_view AccountNotFoundStringId = "ERROR_ACCOUNT_NOT_FOUND";
    static constexpr std::string_view EmailAddressUnavailableStringId = "ERROR_ACCOUNT_EMAIL_ADDRESS_UNAVAILABLE";
    static constexpr std::string_view InvalidEmailOrPasswordStringId = "ERROR_ACCOUNT_EMAIL_OR_PASSWORD";
    static constexpr std::string_view InvalidEmailAddressStringId = "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS";
    static constexpr std::string_view InvalidPasswordStringId = "ERROR_ACCOUNT_INVALID_PASSWORD";
    static constexpr std::string_view InvalidPasswordLengthStringId = "ERROR_ACCOUNT_INVALID_PASSWORD_LENGTH";
    static constexpr std::string_view AccountAlreadyCreatedStringId = "ERROR_ACCOUNT_EXISTS";
    static constexpr std::string_view InvalidUserErrorStringId = "AUTHENTICATION_INVALID_USER_ERROR";
    static constexpr std::string_view BannedUserErrorStringId = "AUTHENTICATION_BANNED_USER_ERROR";
    static constexpr std::string_view RecoveryEmailSuccessStringId = "RECOVERY_EMAIL_SUCCESS";

    struct FailureMessage {
        std::string_view StringId;
        bool ShowRecovery = false;
    };
    // The message of a failed log-in and whether the recovery offer shows.
    static FailureMessage LoginFailureMessage(AuthenticationErrorCode code,
                                              const std::optional<backend::PlayFabError>& error);

    void OnConfirmButtonPressed();
    void OnRecoverButtonPressed();

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    void OnLoginSuccess();
    void OnLoginFailed(AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error);

    std::function<void()> mOnConfirm, mOnClose, mOnRecover;
    ButtonBinding mConfirm, mClose, mRecover;
};

// ---------------------------------------------------------------------------
// Linking an e-mail and password to the device's account

class LinkAccountDialogView : public SegmentView {
    KILN_REFLECT(LinkAccountDialogView)

public:
    LinkAccountDialogView() = default;
    LinkAccountDialogView(const LinkAccountDialogView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LinkAccountDialogView>(*this);
    }

    engine::Ref<engine::Button> ContinueButton;
    engine::Ref<engine::Button> ConfirmButton;
    engine::Ref<engine::Button> CloseButton;
    engine::Ref<engine::InputField> Email;
    engine::Ref<engine::InputField> Password;
    engine::Ref<engine::InputField> ConfirmEmail;
    engine::Ref<engine::InputField> ConfirmPassword;
    std::string EnterAnimationState = "State_Enter";
    std::string ConfirmAnimationState = "State_Confirm";

    // Empties the four inputs and shows the first step.
    void Setup();
    // The second step, where both are typed again.
    void ShowConfirm() { PlaySegment(ConfirmAnimationState); }
};

// Adds e-mail and password to the current account in two steps, then keeps
// a custom log-in id on the device and makes the e-mail account the saved
// log-in method.
class LinkAccountDialogController : public AccountDialogOf<LinkAccountDialogView> {
    KILN_REFLECT(LinkAccountDialogController)

public:
    static constexpr std::string_view ConnectionErrorStringId = "CONNECTION_ERROR";
    static constexpr std::string_view AccountAlreadyLinkedStringId = "ERROR_ACCOUNT_ALREADY_LINKED";
    static constexpr std::string_view EmailAddressUnavailableStringId = "ERROR_ACCOUNT_EMAIL_ADDRESS_UNAVAILABLE";
    static constexpr std::string_view InvalidEmailOrPasswordStringId = "ERROR_ACCOUNT_EMAIL_OR_PASSWORD";
    static constexpr std::string_view InvalidEmailAddressStringId = "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS";
    static constexpr std::string_view InvalidPasswordStringId = "ERROR_ACCOUNT_INVALID_PASSWORD";
    static constexpr std::string_view InvalidPasswordLengthStringId = "ERROR_ACCOUNT_INVALID_PASSWORD_LENGTH";
    static constexpr std::string_view EmailDoNotMatchStringId = "ERROR_ACCOUNT_EMAIL_MATCH";
    static constexpr std::string_view PasswordDoNotMatchStringId = "ERROR_ACCOUNT_PASSWORD_MATCH";
    // Seconds of real time before the player's details are read again.
    static constexpr float DetailsRefreshDelaySeconds = 3.0f;

    std::int32_t MaxRetryCount = 3;
    std::vector<std::string> mPlayerDataRefreshKeys{"UserReadOnlyData-Details"};

    static std::string_view LinkFailureMessage(const backend::PlayFabError& error);

    void OnContinueButtonPressed();
    void OnConfirmButtonPressed();
    std::int32_t Retries() const { return mRetries; }

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnUpdate() override;

private:
    void RefreshProfile();
    void OnProfileRefreshed(bool success);
    void OnDetailsRefreshed(bool success);
    void Complete();
    // Counts a retry when one is left; false when they are used up.
    bool TakeRetry();

    std::int32_t mRetries = 0;
    std::string mEmail;
    // Real seconds left before the details refresh; negative when none waits.
    float mDetailsRefreshIn = -1.0f;
    std::function<void()> mOnContinue, mOnConfirm, mOnClose;
    ButtonBinding mContinue, mConfirm, mClose;
};

// ---------------------------------------------------------------------------
// The panel that shows whether the account is linked

class LinkPlayFabAccountView : public SegmentView {
    KILN_REFLECT(LinkPlayFabAccountView)

public:
    LinkPlayFabAccountView() = default;
    LinkPlayFabAccountView(const LinkPlayFabAccountView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LinkPlayFabAccountView>(*this);
    }

    engine::Ref<PlayablesButton> PlayFabButton;
    std::string ConnectingAnimationState = "State_Connecting";
    std::string DisconnectedAnimationState = "State_Disconnected";
    std::string ConnectedAnimationState = "State_Connected";

    void Setup(bool isLinked) { PlaySegment(isLinked ? ConnectedAnimationState : DisconnectedAnimationState); }
    void ShowConnecting() { PlaySegment(ConnectingAnimationState); }
};

template <typename TView>
class LinkPlayFabAccountControllerOf : public UIViewControllerOf<TView> {
public:
    IAccountServices* Account = nullptr;
    LocalisationData* Localisation = nullptr;
    std::function<void()> OnLinkStatusChanged;
    UITransitionProperties _linkAccountDialogTransition;

    bool IsLinked() const { return Account != nullptr && Account->HasLoginIdentity(); }

protected:
    void OnFirstTimeAddedToHeirarchy() override {
        UIViewControllerOf<TView>::OnFirstTimeAddedToHeirarchy();
        mOnPlayFabPressed = [this] { this->Transition(_linkAccountDialogTransition); };
    }
    void OnBeforeTransitionIn() override {
        if (TView* view = this->View()) view->Setup(IsLinked());
        LocaliseView(this->View(), Localisation, this->Application());
    }
    void OnTransitionInComplete() override {
        if (TView* view = this->View()) mPlayFab.Bind(view->PlayFabButton.Get(), mOnPlayFabPressed);
    }
    void OnBeforeTransitionOut() override { mPlayFab.Unbind(); }
    void OnFocusRegained(const std::string& focusTag) override {
        if (focusTag != _linkAccountDialogTransition.FocusTag) return;
        if (TView* view = this->View()) view->Setup(IsLinked());
        if (OnLinkStatusChanged) OnLinkStatusChanged();
    }

private:
    std::function<void()> mOnPlayFabPressed;
    ButtonBinding mPlayFab;
};

class LinkPlayFabAccountController : public LinkPlayFabAccountControllerOf<LinkPlayFabAccountView> {
    KILN_REFLECT(LinkPlayFabAccountController)
};

// Makes every dialog (the generic ones, the race's ghost-write dialog, the
// account dialogs), their views and the text input loadable by name. Safe to
// call again.
void RegisterDialogControllerTypes();

}  // namespace kiln

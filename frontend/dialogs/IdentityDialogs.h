/*
 * Declares the dialogs that set the driver name, change the contact e-mail and report another
 * player's name. The first two pair a view, which holds the buttons and the input field, with a
 * controller that keeps the button bindings and the transition hooks. The report dialog builds on
 * the confirm dialog instead; its opener fills in the reason, the reportee and the context through
 * ReportUserDialogTransition before it starts the transition.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/dialogs/AccountDialogs.h"

namespace kiln {

// ---------------------------------------------------------------------------
// Driver name

class SetDisplayNameDialogView : public UIAnimatedView {
    KILN_REFLECT(SetDisplayNameDialogView)

public:
    SetDisplayNameDialogView() = default;
    SetDisplayNameDialogView(const SetDisplayNameDialogView& other) = default;
    // Copying through the concrete type keeps the derived fields; a subclass needs its own
    // override, or its clone would be cut down to this class.
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<SetDisplayNameDialogView>(*this);
    }

    engine::Ref<engine::Button> ConfirmButton;
    engine::Ref<engine::Button> CloseButton;
    engine::Ref<engine::InputField> InputField;
};

// Sets the driver name other players see: a local check, the profanity
// rating, the moderation flag kept on the server, then the name itself.
// Until the first-run naming step is done it cannot be closed.
class SetDisplayNameDialogController : public AccountDialogOf<SetDisplayNameDialogView> {
    KILN_REFLECT(SetDisplayNameDialogController)

public:
    static constexpr std::string_view NetworkErrorStringId = "CONNECTION_ERROR";
    static constexpr std::string_view DisplayNameValidationStringId = "DISPLAY_NAME_VALIDATION_ERROR";
    static constexpr std::string_view DisplayNameUnavailableStringId = "DISPLAY_NAME_UNAVAILABLE_ERROR";
    static constexpr std::string_view DisplayNameProfanityStringId = "DISPLAY_NAME_PROFANITY_ERROR";

    void OnConfirmButtonPressed();

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    void SubmitName(const std::string& name);
    void OnNameSet(PlayFabPlayerProfile::ProfileNameError result, const std::optional<backend::PlayFabError>& error);
    void ShowValidationError();
    void ShowServiceError(const std::optional<backend::PlayFabError>& error);

    // The callbacks are declared before the bindings, so they are destroyed after them. Keep that
    // order wherever a binding refers to one of them.
    std::function<void()> mOnConfirm, mOnClose;
    ButtonBinding mConfirm, mClose;
};

// ---------------------------------------------------------------------------
// Contact e-mail

class UpdateContactEmailDialogView : public UIAnimatedView {
    KILN_REFLECT(UpdateContactEmailDialogView)

public:
    UpdateContactEmailDialogView() = default;
    UpdateContactEmailDialogView(const UpdateContactEmailDialogView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<UpdateContactEmailDialogView>(*this);
    }

    engine::Ref<engine::Button> ConfirmButton;
    engine::Ref<engine::Button> CloseButton;
    engine::Ref<engine::InputField> Email;
};

// Unlike the driver name dialog, this one also takes part in the frame update, so its retry count
// and refresh delay are members that last from frame to frame.
class UpdateContactEmailDialogController : public AccountDialogOf<UpdateContactEmailDialogView> {
    KILN_REFLECT(UpdateContactEmailDialogController)

public:
    static constexpr std::string_view ConnectionErrorStringId = "CONNECTION_ERROR";
    static constexpr std::string_view InvalidEmailAddressStringId = "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS";
    static constexpr float DetailsRefreshDelaySeconds = 3.0f;

    std::int32_t MaxRetryCount = 3;
    // Names the same data that SocialOptionsController refreshes after a country reset.
    std::vector<std::string> mPlayerDataRefreshKeys{"UserReadOnlyData-Details"};

    void OnConfirmButtonPressed();

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnUpdate() override;

private:
    void OnDetailsRefreshed(bool success);

    std::int32_t mRetries = 0;
    float mDetailsRefreshIn = -1.0f;
    std::function<void()> mOnConfirm, mOnClose;
    ButtonBinding mConfirm, mClose;
};

// ---------------------------------------------------------------------------
// Reporting another player

enum class ReportCategory { DriverName = 0 };
// The macro lists the enumerators again by name, so a new category has to be added both here and
// in the enum.
KILN_ENUM(ReportCategory, DriverName)

// A confirm dialog that reports another player's driver name.
class ReportUserDialogController : public ConfirmDialogController {
    KILN_REFLECT(ReportUserDialogController)

public:
    static constexpr std::string_view NetworkErrorStringId = "CONNECTION_ERROR";
    static constexpr std::string_view ExceededUserReportsStringId = "EXCEEDED_USER_REPORTS";
    static constexpr std::string_view ReportsRemainingStringId = "USER_REPORTS_REMAINING";
    static constexpr std::string_view ReportDriverNameContextStringId = "REPORT_DRIVER_DISPLAY_NAME";
    // Plain text with a slot, not a string id like the constants above: filled with "Ace" it reads
    // "DriverName: Ace".
    static constexpr std::string_view ReportCategoryDriverName = "DriverName: {0}";

    // PlayerDetailsController::OnReportPressed writes these three together. An opener must set
    // them all for the same player, or a report could pair one player's id with another's name.
    ReportCategory ReportReason = ReportCategory::DriverName;
    std::optional<std::string> ReporteeId;
    std::string ReportContext;

    IAccountServices* Account = nullptr;
    GenericErrorOverlayController* _genericErrorOverlayController = nullptr;

    // Sends the report; the dialog's answer is left as it is.
    void OnConfirmPressed() override;

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionOutComplete() override;

private:
    void ShowOverlay(std::string_view stringId, std::optional<std::vector<float>> parameters);
    void SetInteractable(bool interactable);

    // Expires with the controller as long as no strong copy is made. A service callback can hold a
    // weak_ptr to it and test that before touching the controller, as
    // SocialOptionsController::ResetCountry does.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// Opens the report dialog with its three properties set by the opener.
class ReportUserDialogTransition : public UITransitionToProperties<ReportUserDialogController> {
public:
    // The cast gives null both when no controller is set and when it is of another type, so
    // callers have to test the result before they write to it.
    ReportUserDialogController* Target() const {
        return dynamic_cast<ReportUserDialogController*>(UITransitionProperties::ToController.Get());
    }
};

}  // namespace kiln

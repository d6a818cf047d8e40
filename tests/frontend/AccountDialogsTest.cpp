/*
 * Drives the account dialogs (login, linking, display name, contact e-mail and reports) through
 * their buttons and input fields, against a fake account service. The fake records each request as
 * a string and keeps its callbacks, so a test decides when and how a request is answered. Results
 * are then read from the error overlay, the focus and the recorded calls. Most tests build their
 * views by hand and wire them before opening; one loads the shipped assets instead. The overlay
 * has to be hidden again before the next request, which its outcome helper takes care of.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/dialogs/IdentityDialogs.h"
#include "frontend/dialogs/SocialDialogs.h"
#include "ui/widgets/WidgetTypes.h"
#include "tests/frontend/DialogTestSupport.h"
#include "tests/frontend/FakeAccountServices.h"

namespace kiln::test {
namespace {

using backend::PlayFabErrorCode;

// Holds the fake service and the connectivity overlay shared by the dialogs of a test, along with
// builders for the views. Tests create a controller, give it a view, wire it and then open it.
class AccountDialogsTest : public DialogTest {
protected:
    AccountDialogsTest() {
        RegisterDialogControllerTypes();
        // Each id is its own translation, so a test can compare the shown text with the message id
        // directly.
        for (const char* id : {"ERROR_ACCOUNT_NOT_FOUND", "ERROR_ACCOUNT_EMAIL_ADDRESS_UNAVAILABLE",
                               "ERROR_ACCOUNT_EMAIL_OR_PASSWORD", "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS",
                               "ERROR_ACCOUNT_INVALID_PASSWORD", "ERROR_ACCOUNT_EXISTS", "ERROR_ACCOUNT_ALREADY_LINKED",
                               "ERROR_ACCOUNT_EMAIL_MATCH", "ERROR_ACCOUNT_PASSWORD_MATCH", "RECOVERY_EMAIL_SUCCESS",
                               "AUTHENTICATION_INVALID_USER_ERROR", "AUTHENTICATION_BANNED_USER_ERROR"}) {
            localisation.LocalisationStrings[id] = id;
        }
        localisation.LocalisationStrings["CONNECTION_ERROR"] = "CONNECTION_ERROR";
        // This text keeps its placeholders, so the tests also see which limits the dialog fills
        // in.
        localisation.LocalisationStrings["ERROR_ACCOUNT_INVALID_PASSWORD_LENGTH"] = "Use {0} to {1} characters";
        for (const char* id : {"DISPLAY_NAME_UNAVAILABLE_ERROR", "DISPLAY_NAME_PROFANITY_ERROR", "EXCEEDED_USER_REPORTS",
                               "REPORT_DRIVER_DISPLAY_NAME"}) {
            localisation.LocalisationStrings[id] = id;
        }
        localisation.LocalisationStrings["DISPLAY_NAME_VALIDATION_ERROR"] = "Names have {0} to {1} letters";
    }

    // Works for any dialog with these three members. The dialog gets plain pointers to the
    // fixture's objects, so a test that wants another service must assign it after this call.
    template <typename TDialog>
    void Wire(TDialog& dialog) {
        dialog.Account = &account;
        dialog._connectivityErrorOverlayController = &overlay;
        dialog.Localisation = &localisation;
    }

    engine::InputField* Input(UIViewController& controller, const std::string& objectName) const {
        // Passing true includes inactive children, so fields of a step that is not showing are
        // found too.
        for (engine::InputField* field :
             controller.View()->gameObject()->GetComponentsInChildren<engine::InputField>(true)) {
            if (field->gameObject()->name() == objectName) return field;
        }
        return nullptr;
    }
    // A missing field ends just this helper, not the calling test, which goes on after the failure
    // is recorded.
    void Type(UIViewController& controller, const std::string& objectName, const std::string& text) {
        engine::InputField* field = Input(controller, objectName);
        ASSERT_NE(field, nullptr) << objectName;
        field->SetText(text);
    }

    // What the overlay ends with after a request: the error text it plays,
    // "closed" when it was resolved without one, "open" while unresolved;
    // then it is left hidden for the next request.
    std::string OverlayOutcome() {
        // The overlay is advanced by hand here, and two short updates let it act on the answer
        // before its state is read.
        overlay.Update(0.01f);
        overlay.Update(0.01f);
        std::string outcome = "open";
        // The focus is tested first: an overlay that has lost it was resolved, whatever text it
        // still holds from earlier.
        if (overlay.State() != ConnectivityErrorOverlayController::States::HasFocus) {
            outcome = "closed";
        } else if (!overlay.View.ErrorText().empty() && overlay.View.Segment() == "Error") {
            outcome = overlay.View.ErrorText();
        }
        if (outcome != "open") {
            // Runs the overlay until it has gone, for at most 200 updates of 0.05 s, or 10 s of
            // its time, so a stuck overlay cannot hang the test. An unresolved one is left as it
            // is.
            for (int frame = 0; frame < 200 && overlay.Shown(); ++frame) overlay.Update(0.05f);
        }
        return outcome;
    }

    // The recover button is placed under its own group, because the dialog shows or hides the
    // offer by switching that group.
    LoginAccountDialogView* LoginView() {
        auto* view = MakeView<LoginAccountDialogView>("LoginAccount");
        view->ConfirmButton = Child<engine::Button>(view->gameObject(), "ConfirmButton");
        view->CloseButton = Child<engine::Button>(view->gameObject(), "CloseButton");
        view->Email = Child<engine::InputField>(view->gameObject(), "Email");
        view->Password = Child<engine::InputField>(view->gameObject(), "Password");
        engine::GameObject* group = engine::GameObject::Create<engine::RectTransform>("RecoverGroup");
        group->transform()->SetParent(view->transform());
        view->_recoverAccountGroup = group;
        view->RecoverButton = Child<engine::Button>(group, "RecoverButton");
        return view;
    }
    // Both steps share this one view: the continue button ends the first and the confirm button
    // the second, which adds the two repeated fields.
    LinkAccountDialogView* LinkView() {
        auto* view = MakeView<LinkAccountDialogView>("LinkAccount");
        view->ContinueButton = Child<engine::Button>(view->gameObject(), "ContinueButton");
        view->ConfirmButton = Child<engine::Button>(view->gameObject(), "ConfirmButton");
        view->CloseButton = Child<engine::Button>(view->gameObject(), "CloseButton");
        view->Email = Child<engine::InputField>(view->gameObject(), "Email");
        view->Password = Child<engine::InputField>(view->gameObject(), "Password");
        view->ConfirmEmail = Child<engine::InputField>(view->gameObject(), "ConfirmEmail");
        view->ConfirmPassword = Child<engine::InputField>(view->gameObject(), "ConfirmPassword");
        return view;
    }
    SetDisplayNameDialogView* NameView() {
        auto* view = MakeView<SetDisplayNameDialogView>("SetDisplayName");
        view->ConfirmButton = Child<engine::Button>(view->gameObject(), "ConfirmButton");
        view->CloseButton = Child<engine::Button>(view->gameObject(), "CloseButton");
        view->InputField = Child<engine::InputField>(view->gameObject(), "InputField");
        return view;
    }
    UpdateContactEmailDialogView* ContactView() {
        auto* view = MakeView<UpdateContactEmailDialogView>("UpdateContactEmail");
        view->ConfirmButton = Child<engine::Button>(view->gameObject(), "ConfirmButton");
        view->CloseButton = Child<engine::Button>(view->gameObject(), "CloseButton");
        view->Email = Child<engine::InputField>(view->gameObject(), "Email");
        return view;
    }
    // Counts 30 steps to the second and adds one, so a rounded-down product does not fall short:
    // 0.2 s gives 6 + 1 = 7 steps.
    void RunSeconds(float seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 30.0f) + 1; ++frame) Step();
    }
    bool RecoveryShown(LoginAccountDialogController& dialog) const {
        // Reads the group's own flag, so the answer does not depend on whether its parents are
        // active.
        return dialog.View()->_recoverAccountGroup->activeSelf();
    }

    FakeAccountServices account;
    ConnectivityErrorOverlayController overlay;
};

// The length message with its placeholders filled; 6 and 100 are the limits the dialogs are
// expected to supply.
const std::string kLength = "Use 6 to 100 characters";

// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" in lower-case hex.
bool IsVersion4Uuid(const std::string& text) {
    // The length is checked first, which also makes the fixed positions read below valid.
    if (text.size() != 36) return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        // At the four dash positions the character must be a dash, elsewhere a lower-case hex
        // digit; upper case is refused.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // Position 14 holds the version digit and position 19 the variant, which in this form is one
    // of 8, 9, a or b.
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

// Bad input must be stopped before the service is called, and every outcome must leave the dialog
// usable for another try.
TEST_F(AccountDialogsTest, LoginChecksTheInputBeforeAnythingIsSent) {
    auto& dialog = Own<LoginAccountDialogController>();
    Prepare(dialog, LoginView());
    Wire(dialog);
    Open(dialog);
    struct Case {
        std::string email;
        std::string password;
        std::string outcome;  // "sent" or the overlay's text
    };
    // The lengths lie on both sides of each limit: 5 and 6, 100 and 101.
    const std::vector<Case> cases{
        {"driver@example.com", std::string(5, 'p'), kLength},
        {"driver@example.com", std::string(101, 'p'), kLength},
        {"driver.example.com", "secret1", "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
        {"driver\t@example.com", "secret1", "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
        {"", "secret1", "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
        {"driver@example.com", std::string(6, 'p'), "sent"},
        {"driver@example.com", std::string(100, 'p'), "sent"},
        // Counted in UTF-16 units: three two-unit characters make six.
        {"driver@example.com", "\xF0\x9F\x9A\x97\xF0\x9F\x9A\x97\xF0\x9F\x9A\x97", "sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email + " / " + std::to_string(c.password.size()));
        // Cleared for each row, so an empty list proves that this click sent nothing.
        account.calls.clear();
        Type(dialog, "Email", c.email);
        Type(dialog, "Password", c.password);
        Click(dialog, "ConfirmButton");
        if (c.outcome == "sent") {
            EXPECT_EQ(account.calls, std::vector<std::string>{"Login " + c.email});
            // While the request is pending the view is locked, which keeps a second click from
            // sending it again.
            EXPECT_FALSE(dialog.View()->Interactable());
            // The pending request is answered with a failure so that the overlay closes and the
            // dialog unlocks before the next row.
            account.loginFailure(AuthenticationErrorCode::AuthenticationInProgress, std::nullopt);
            EXPECT_EQ(OverlayOutcome(), "CONNECTION_ERROR");
        } else {
            EXPECT_TRUE(account.calls.empty());
            EXPECT_EQ(OverlayOutcome(), c.outcome);
        }
        EXPECT_TRUE(dialog.View()->Interactable());
        EXPECT_TRUE(dialog.HasFocus());
    }
}

// Walks the login error codes and checks two results for each: the text shown and whether recovery
// is offered. The offer appears for rejected parameters, a wrong e-mail or password, and an
// invalid password, and stays hidden for the other rows.
TEST_F(AccountDialogsTest, LoginFailuresShowTheirMessageAndSometimesTheRecoveryOffer) {
    auto& dialog = Own<LoginAccountDialogController>();
    Prepare(dialog, LoginView());
    Wire(dialog);
    struct Case {
        AuthenticationErrorCode code;
        std::optional<backend::PlayFabError> error;
        std::string message;
        bool recovery;
    };
    using Code = AuthenticationErrorCode;
    // Builds an error the service did answer with; the row without an answer passes an HTTP code
    // of 0 instead.
    auto answered = [](PlayFabErrorCode code) { return FakeAccountServices::Error(code); };
    const std::vector<Case> cases{
        {Code::PlayFabError, answered(PlayFabErrorCode::InvalidParams), "ERROR_ACCOUNT_EMAIL_OR_PASSWORD", true},
        {Code::PlayFabError, answered(PlayFabErrorCode::InvalidEmailOrPassword), "ERROR_ACCOUNT_EMAIL_OR_PASSWORD", true},
        {Code::PlayFabError, answered(PlayFabErrorCode::AccountNotFound), "ERROR_ACCOUNT_NOT_FOUND", false},
        {Code::PlayFabError, answered(PlayFabErrorCode::AccountBanned), "AUTHENTICATION_BANNED_USER_ERROR", false},
        {Code::PlayFabError, answered(PlayFabErrorCode::InvalidEmailAddress), "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS", false},
        {Code::PlayFabError, answered(PlayFabErrorCode::EmailAddressNotAvailable),
         "ERROR_ACCOUNT_EMAIL_ADDRESS_UNAVAILABLE", false},
        {Code::PlayFabError, answered(PlayFabErrorCode::InvalidUsername), "ERROR_ACCOUNT_EXISTS", false},
        {Code::PlayFabError, answered(PlayFabErrorCode::UsernameNotAvailable), "ERROR_ACCOUNT_EXISTS", false},
        {Code::PlayFabError, answered(PlayFabErrorCode::AccountAlreadyLinked), "ERROR_ACCOUNT_EXISTS", false},
        {Code::PlayFabError, answered(PlayFabErrorCode::InvalidPassword), "ERROR_ACCOUNT_INVALID_PASSWORD", true},
        {Code::PlayFabError, answered(PlayFabErrorCode::OverLimit), "CONNECTION_ERROR", false},
        // No answer at all: whatever the error says, it is the connection.
        {Code::PlayFabError, FakeAccountServices::Error(PlayFabErrorCode::InvalidPassword, 0), "CONNECTION_ERROR", false},
        {Code::PlayFabIdError, std::nullopt, "AUTHENTICATION_INVALID_USER_ERROR", false},
        {Code::AuthenticationInProgress, std::nullopt, "CONNECTION_ERROR", false},
    };
    for (const Case& c : cases) {
        // A row without a service error is labelled -1, since there is no code to print.
        SCOPED_TRACE(c.message + " " + std::to_string(c.error ? static_cast<int>(c.error->Error) : -1));
        Open(dialog);  // again each time: the recovery offer starts hidden
        EXPECT_FALSE(RecoveryShown(dialog));
        Type(dialog, "Email", "driver@example.com");
        Type(dialog, "Password", "secret1");
        Click(dialog, "ConfirmButton");
        // Stops here if no callback was captured, because calling an empty one would throw.
        ASSERT_TRUE(account.loginFailure);
        account.loginFailure(c.code, c.error);
        EXPECT_EQ(OverlayOutcome(), c.message);
        EXPECT_EQ(RecoveryShown(dialog), c.recovery);
        // Leaves the dialog, so that the next row opens it afresh.
        Back();
    }

    // Success closes the overlay and the dialog.
    Open(dialog, "login");
    Type(dialog, "Email", "driver@example.com");
    Type(dialog, "Password", "secret1");
    Click(dialog, "ConfirmButton");
    account.loginSuccess();
    // The overlay and the dialog close over several steps, so the test waits before looking at the
    // focus.
    RunUntilIdle();
    EXPECT_EQ(OverlayOutcome(), "closed");
    EXPECT_TRUE(opener->HasFocus());
    // The tag given on opening comes back to the opener, which tells it which dialog has returned.
    EXPECT_EQ(opener->regainedTags.back(), "login");
    // The inputs are emptied each time the dialog comes in.
    Open(dialog);
    EXPECT_EQ(Input(dialog, "Email")->text(), "");
    EXPECT_EQ(Input(dialog, "Password")->text(), "");
}

// The recovery button shows after a failed login, so the test has to fail one first. It then uses
// the same e-mail field as the login.
TEST_F(AccountDialogsTest, RecoveryEmailOutcomes) {
    auto& dialog = Own<LoginAccountDialogController>();
    Prepare(dialog, LoginView());
    Wire(dialog);
    Open(dialog);
    // The offer comes with a wrong password.
    Type(dialog, "Email", "driver@example.com");
    Type(dialog, "Password", "secret1");
    Click(dialog, "ConfirmButton");
    account.loginFailure(AuthenticationErrorCode::PlayFabError,
                         FakeAccountServices::Error(PlayFabErrorCode::InvalidPassword));
    // The text is not needed here; the call is made to hide the overlay before the next request.
    OverlayOutcome();
    ASSERT_TRUE(RecoveryShown(dialog));
    // Removes the login request, so the empty list below speaks for the recovery click alone.
    account.calls.clear();
    Type(dialog, "Email", "nobody");
    Click(dialog, "RecoverButton");
    EXPECT_TRUE(account.calls.empty());
    EXPECT_EQ(OverlayOutcome(), "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS");

    struct Case {
        std::optional<PlayFabErrorCode> error;  // none: sent
        std::string message;
    };
    // Success is also shown as text in the overlay, so it is compared in the same way as the
    // errors. Rejected parameters count here as a connection problem, unlike at login.
    for (const Case& c : {Case{std::nullopt, "RECOVERY_EMAIL_SUCCESS"},
                          Case{PlayFabErrorCode::InvalidEmailAddress, "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
                          Case{PlayFabErrorCode::NoContactEmailAddressFound, "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
                          Case{PlayFabErrorCode::EmailRecipientBlacklisted, "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
                          Case{PlayFabErrorCode::InvalidParams, "CONNECTION_ERROR"}}) {
        SCOPED_TRACE(c.message);
        account.calls.clear();
        Type(dialog, "Email", "driver@example.com");
        Click(dialog, "RecoverButton");
        EXPECT_EQ(account.calls, std::vector<std::string>{"Recovery driver@example.com"});
        if (c.error) {
            account.doneFailure(FakeAccountServices::Error(*c.error));
        } else {
            account.doneSuccess();
        }
        EXPECT_EQ(OverlayOutcome(), c.message);
        // Recovery leaves the dialog open even on success, because the player still has to log in.
        EXPECT_TRUE(dialog.HasFocus());
    }
}

// Adds a link dialog that is already prepared and wired, with helpers that take it through its two
// steps.
class LinkDialogTest : public AccountDialogsTest {
protected:
    LinkDialogTest() {
        // The member below is initialised before this body runs, so the dialog exists by now
        // although it is declared later.
        Prepare(dialog, LinkView());
        Wire(dialog);
    }
    // Sets all four fields each time, so nothing typed for an earlier case is left behind.
    void Fill(const std::string& email, const std::string& password, const std::string& confirmEmail,
              const std::string& confirmPassword) {
        Type(dialog, "Email", email);
        Type(dialog, "Password", password);
        Type(dialog, "ConfirmEmail", confirmEmail);
        Type(dialog, "ConfirmPassword", confirmPassword);
    }
    // Through both steps to the request.
    void Send() {
        Fill("driver@example.com", "secret1", "driver@example.com", "secret1");
        Click(dialog, "ContinueButton");
        Click(dialog, "ConfirmButton");
        // Confirms that the request went out before a test answers it; a failure here ends this
        // helper but not the test that called it.
        ASSERT_EQ(account.calls.back(), "AddUsernamePassword driver@example.com P1");
    }
    LinkAccountDialogController& dialog = Own<LinkAccountDialogController>();
};

TEST_F(LinkDialogTest, EachStepChecksInItsOwnOrder) {
    Open(dialog);
    EXPECT_EQ(dialog.View()->PlayedSegment(), "State_Enter");
    // First step: e-mail, then password length; nothing is sent.
    Fill("driver", "abc", "", "");
    Click(dialog, "ContinueButton");
    EXPECT_EQ(OverlayOutcome(), "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS");
    Fill("driver@example.com", "abc", "", "");
    Click(dialog, "ContinueButton");
    EXPECT_EQ(OverlayOutcome(), kLength);
    // A refused first step must not move on to the confirmation.
    EXPECT_EQ(dialog.View()->PlayedSegment(), "State_Enter");
    Fill("driver@example.com", "secret1", "", "");
    Click(dialog, "ContinueButton");
    EXPECT_EQ(dialog.View()->PlayedSegment(), "State_Confirm");

    // Second step: the first failing check of four, in this order.
    struct Case {
        std::string email, password, confirmEmail, confirmPassword, message;
    };
    // Each row passes the check of the row before it and still fails later ones where it can. The
    // order is matching e-mails, matching passwords, length, then e-mail form, so length comes
    // before form here, the reverse of the first step.
    for (const Case& c : {Case{"a@b.c", "abc", "x@b.c", "xyz", "ERROR_ACCOUNT_EMAIL_MATCH"},
                          Case{"a@b.c", "abc", "a@b.c", "xyz", "ERROR_ACCOUNT_PASSWORD_MATCH"},
                          Case{"ab.c", "abc", "ab.c", "abc", kLength},
                          Case{"ab.c", "secret1", "ab.c", "secret1", "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"}}) {
        SCOPED_TRACE(c.message);
        Fill(c.email, c.password, c.confirmEmail, c.confirmPassword);
        Click(dialog, "ConfirmButton");
        EXPECT_EQ(OverlayOutcome(), c.message);
        EXPECT_TRUE(dialog.View()->Interactable());
    }
    // Covers both steps, since the list was never cleared in this test.
    EXPECT_TRUE(account.calls.empty());
}

// The dialog is opened once and every row goes through both steps again, so this also shows that a
// failed link can be retried without reopening.
TEST_F(LinkDialogTest, LinkFailuresMapToTheirMessages) {
    Open(dialog);
    struct Case {
        PlayFabErrorCode error;
        int httpCode;
        std::string message;
    };
    for (const Case& c : {Case{PlayFabErrorCode::InvalidParams, 400, "ERROR_ACCOUNT_EMAIL_OR_PASSWORD"},
                          Case{PlayFabErrorCode::InvalidEmailOrPassword, 400, "ERROR_ACCOUNT_EMAIL_OR_PASSWORD"},
                          Case{PlayFabErrorCode::InvalidEmailAddress, 400, "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
                          Case{PlayFabErrorCode::EmailAddressNotAvailable, 400, "ERROR_ACCOUNT_EMAIL_ADDRESS_UNAVAILABLE"},
                          Case{PlayFabErrorCode::InvalidUsername, 400, "ERROR_ACCOUNT_ALREADY_LINKED"},
                          Case{PlayFabErrorCode::UsernameNotAvailable, 400, "ERROR_ACCOUNT_ALREADY_LINKED"},
                          Case{PlayFabErrorCode::AccountAlreadyLinked, 400, "ERROR_ACCOUNT_ALREADY_LINKED"},
                          Case{PlayFabErrorCode::InvalidPassword, 400, "ERROR_ACCOUNT_INVALID_PASSWORD"},
                          // The link's errors are mapped whether or not the service answered.
                          Case{PlayFabErrorCode::InvalidPassword, 0, "ERROR_ACCOUNT_INVALID_PASSWORD"},
                          Case{PlayFabErrorCode::Unknown, 0, "CONNECTION_ERROR"}}) {
        SCOPED_TRACE(c.message);
        Send();
        account.doneFailure(FakeAccountServices::Error(c.error, c.httpCode));
        EXPECT_EQ(OverlayOutcome(), c.message);
        EXPECT_TRUE(dialog.HasFocus());
    }
}

// After a link the dialog refreshes the profile and then the player details, and both draw on one
// retry count. One profile failure and two details failures use up the three retries, so the third
// details failure is the fourth in all and is shown.
TEST_F(LinkDialogTest, CompletionRetriesBothRefreshesThreeTimesInAll) {
    Open(dialog);
    Send();
    account.doneSuccess();
    EXPECT_EQ(account.calls.back(), "RefreshProfile");
    account.completed(false);  // retry 1, at once
    EXPECT_EQ(account.calls.back(), "RefreshProfile");
    // The profile has arrived, which starts the wait before the details are requested.
    account.completed(true);
    // The details wait 3 s of real time.
    RunSeconds(2.9f);
    EXPECT_EQ(account.calls.back(), "RefreshProfile");
    // Together with the 2.9 s above this passes the 3 s mark, so the request must have gone out by
    // now.
    RunSeconds(0.2f);
    EXPECT_EQ(account.calls.back(), "RefreshPlayerData UserReadOnlyData-Details");
    account.completed(false);  // retry 2
    // Each retry of the details waits the full delay again.
    RunSeconds(3.1f);
    account.completed(false);  // retry 3
    EXPECT_EQ(dialog.Retries(), 3);
    RunSeconds(3.1f);
    // Cleared before the last failure, so a further retry or a stored id would show up.
    account.calls.clear();
    account.completed(false);  // the fourth failure
    EXPECT_EQ(OverlayOutcome(), "CONNECTION_ERROR");
    // Long enough for another delayed retry to appear if one had been scheduled.
    RunSeconds(3.1f);
    // Nothing more is asked, and nothing is stored.
    EXPECT_TRUE(account.calls.empty());
    EXPECT_TRUE(dialog.HasFocus());
}

// The first half links a player with no custom id or contact e-mail, the second one who has both,
// and the recorded calls show which steps are left out.
TEST_F(LinkDialogTest, ASuccessfulLinkStoresANewCustomIdAndTheLoginMethod) {
    Open(dialog, "link");
    Send();
    account.doneSuccess();
    account.completed(true);
    RunSeconds(3.1f);
    // Drops the link and refresh requests, so the list holds just what follows the last refresh.
    account.calls.clear();
    account.completed(true);
    RunUntilIdle();
    ASSERT_EQ(account.calls.size(), 4u) << ::testing::PrintToString(account.calls);
    // Searching backwards from position 0 can match only at the start, so this tests how the call
    // begins.
    EXPECT_EQ(account.calls[0].rfind("LinkCustomId ", 0), 0u);
    // "LinkCustomId " is 13 characters long, so the id starts at index 13.
    EXPECT_TRUE(IsVersion4Uuid(account.calls[0].substr(13))) << account.calls[0];
    // The stored id must be the one that was linked, or a later login would use an id the account
    // does not know.
    EXPECT_EQ(account.calls[1], "StoreCustomId " + account.calls[0].substr(13));
    EXPECT_EQ(account.calls[2], "ContactEmail driver@example.com");
    EXPECT_EQ(account.calls[3], "PreferredAuthenticator 1");
    EXPECT_EQ(OverlayOutcome(), "closed");
    EXPECT_EQ(opener->regainedTags.back(), "link");

    // An existing custom id is kept; a contact e-mail already set stays.
    account.profileCustomId = "kept-id";
    account.contactEmail = "old@example.com";
    // The overlay was hidden by the outcome check above, so the same dialog can run a second time.
    Open(dialog);
    Send();
    account.doneSuccess();
    account.completed(true);
    RunSeconds(3.1f);
    account.calls.clear();
    account.completed(true);
    EXPECT_EQ(account.calls, (std::vector<std::string>{"StoreCustomId kept-id", "PreferredAuthenticator 1"}));
}

// The panel and the dialog are joined by a transition, as in a real screen, and the test follows
// the focus from one to the other and back.
TEST_F(AccountDialogsTest, TheLinkPanelShowsTheStateAndOpensTheDialog) {
    auto& dialog = Own<LinkAccountDialogController>();
    Prepare(dialog, LinkView());
    Wire(dialog);
    auto& panel = Own<LinkPlayFabAccountController>();
    auto* view = MakeView<LinkPlayFabAccountView>("LinkPanel");
    view->PlayFabButton = Child<PlayablesButton>(view->gameObject(), "PlayFabButton");
    Prepare(panel, view);
    panel.Account = &account;
    // The button follows this transition, so it has to be set before the panel is used.
    panel._linkAccountDialogTransition = PushRequest(dialog, "link");
    int changes = 0;
    panel.OnLinkStatusChanged = [&changes] { ++changes; };

    Open(panel, "panel");
    EXPECT_EQ(panel.View()->PlayedSegment(), "State_Disconnected");
    Click(panel, "PlayFabButton");
    EXPECT_TRUE(dialog.HasFocus());
    // Set while the dialog is open, because the panel looks at the state again when it regains the
    // focus.
    account.linked = true;
    Click(dialog, "CloseButton");
    EXPECT_TRUE(panel.HasFocus());
    EXPECT_EQ(panel.View()->PlayedSegment(), "State_Connected");
    // One change of state gives one notification; opening the panel gives none.
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

using backend::PlayFabErrorCode;
using ProfileNameError = PlayFabPlayerProfile::ProfileNameError;
using Rating = ProfanityData::ProfanityMatch;

// A player without a name has to choose one, so closing is locked until the name tutorial counts
// as completed.
TEST_F(AccountDialogsTest, TheNameDialogCannotBeClosedBeforeTheFirstNameIsSet) {
    auto& dialog = Own<SetDisplayNameDialogController>();
    Prepare(dialog, NameView());
    Wire(dialog);
    Open(dialog, "name");
    EXPECT_EQ(Input(dialog, "InputField")->text(), "");
    EXPECT_FALSE(Button(dialog, "CloseButton")->interactable());
    // Clicking the locked button must have no effect, beyond its merely looking disabled.
    Click(dialog, "CloseButton");
    EXPECT_TRUE(dialog.HasFocus());

    // Later the current name is shown and close works.
    account.completedTutorials.insert(PlayerData::Tutorials::DriverName);
    account.displayName = "Speedy";
    // The dialog is left and opened again, because it fills in the name and unlocks the button as
    // it comes in.
    Back();
    Open(dialog, "name");
    EXPECT_EQ(Input(dialog, "InputField")->text(), "Speedy");
    Click(dialog, "CloseButton");
    EXPECT_TRUE(opener->HasFocus());
}

// A weak profanity match asks for the moderation tag and no match asks for its absence. The
// service is called when the tag differs from that, and the name is sent once the flag is right.
TEST_F(AccountDialogsTest, TheModerationFlagFollowsTheRatingBeforeTheNameIsSet) {
    auto& dialog = Own<SetDisplayNameDialogController>();
    Prepare(dialog, NameView());
    Wire(dialog);
    struct Case {
        Rating rating;
        bool inReview;
        std::vector<std::string> calls;
    };
    // A weak match with the tag already set needs no flag call, and a strong match is refused
    // without any call.
    for (const Case& c : {Case{Rating::None, false, {"SetDisplayName Ace"}},
                          Case{Rating::Weak, false, {"Moderation true", "SetDisplayName Ace"}},
                          Case{Rating::None, true, {"Moderation false", "SetDisplayName Ace"}},
                          Case{Rating::Weak, true, {"SetDisplayName Ace"}},
                          Case{Rating::Strong, false, {}}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.rating)) + (c.inReview ? " in review" : ""));
        account.calls.clear();
        // Emptied for each row, so the assertion below proves that this row sent the name.
        account.nameAnswer = nullptr;
        account.ratings["Ace"] = c.rating;
        account.tags.clear();
        if (c.inReview) account.tags.insert("DisplayNameReviewTag");
        Open(dialog);
        Type(dialog, "InputField", "Ace");
        Click(dialog, "ConfirmButton");
        // Answers the flag update if there was one, since the name waits for it. The empty test
        // comes first because an empty list has no last element.
        if (!account.calls.empty() && account.calls.back().rfind("Moderation", 0) == 0) account.completed(true);
        EXPECT_EQ(account.calls, c.calls);
        if (c.rating == Rating::Strong) {
            EXPECT_EQ(OverlayOutcome(), "DISPLAY_NAME_PROFANITY_ERROR");
        } else {
            ASSERT_TRUE(account.nameAnswer);
            // A name that was accepted is followed by a profile refresh, and the dialog closes
            // when that succeeds.
            account.nameAnswer(ProfileNameError::None, std::nullopt);
            EXPECT_EQ(account.calls.back(), "RefreshProfile");
            account.completed(true);
            RunUntilIdle();
            EXPECT_EQ(OverlayOutcome(), "closed");
        }
        // A strong match leaves the dialog open, while the other rows have closed it already;
        // going back twice would leave the opener too.
        if (dialog.HasFocus()) Back();
    }
    // A failed flag update stops before the name.
    account.calls.clear();
    account.tags.clear();
    account.ratings["Ace"] = Rating::Weak;
    Open(dialog);
    Type(dialog, "InputField", "Ace");
    Click(dialog, "ConfirmButton");
    // The failed update must end the attempt, or a name would be set without the flag it needs.
    account.completed(false);
    EXPECT_EQ(account.calls, std::vector<std::string>{"Moderation true"});
    EXPECT_EQ(OverlayOutcome(), "CONNECTION_ERROR");
}

// A name can be refused by the profile itself or by the service, and the two arrive as separate
// values. The service error is looked at when the result says so.
TEST_F(AccountDialogsTest, NameResultsAndServiceErrors) {
    auto& dialog = Own<SetDisplayNameDialogController>();
    Prepare(dialog, NameView());
    Wire(dialog);
    Open(dialog);
    struct Case {
        ProfileNameError result;
        std::optional<backend::PlayFabError> error;
        std::string message;
    };
    // Rejected parameters are shown as an unavailable name. An HTTP code of 0 means no answer
    // came, which is shown as a connection error.
    const std::vector<Case> cases{
        {ProfileNameError::NameValidation, std::nullopt, "Names have 3 to 25 letters"},
        {ProfileNameError::PlayFabError, FakeAccountServices::Error(PlayFabErrorCode::ProfaneDisplayName),
         "DISPLAY_NAME_PROFANITY_ERROR"},
        {ProfileNameError::PlayFabError, FakeAccountServices::Error(PlayFabErrorCode::InvalidParams),
         "DISPLAY_NAME_UNAVAILABLE_ERROR"},
        {ProfileNameError::PlayFabError, FakeAccountServices::Error(PlayFabErrorCode::ConnectionError, 0),
         "CONNECTION_ERROR"},
        {ProfileNameError::PendingSetName, std::nullopt, "CONNECTION_ERROR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Type(dialog, "InputField", "Ace");
        Click(dialog, "ConfirmButton");
        account.nameAnswer(c.result, c.error);
        EXPECT_EQ(OverlayOutcome(), c.message);
        EXPECT_TRUE(dialog.HasFocus());
    }
    // A control character is refused before anything is sent.
    account.calls.clear();
    // The literal is split because the hex escape would otherwise take in the 'c' and 'e' as
    // further digits.
    Type(dialog, "InputField", "A\x01" "ce");
    Click(dialog, "ConfirmButton");
    EXPECT_TRUE(account.calls.empty());
    EXPECT_EQ(OverlayOutcome(), "Names have 3 to 25 letters");
}

// Follows the contact dialog from the prefilled address through local checks and service errors to
// the delayed refresh of the details.
TEST_F(AccountDialogsTest, ContactEmailChecksMapsErrorsAndRetriesTheDetails) {
    auto& dialog = Own<UpdateContactEmailDialogController>();
    Prepare(dialog, ContactView());
    Wire(dialog);
    account.contactEmail = "old@example.com";
    Open(dialog, "contact");
    EXPECT_EQ(Input(dialog, "Email")->text(), "old@example.com");
    Type(dialog, "Email", "no-at-sign");
    Click(dialog, "ConfirmButton");
    EXPECT_TRUE(account.calls.empty());
    EXPECT_EQ(OverlayOutcome(), "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS");

    struct Case {
        PlayFabErrorCode error;
        int httpCode;
        std::string message;
    };
    // The same e-mail error gives a different text when the HTTP code is 0, unlike in the link
    // dialog, where the code decides alone.
    for (const Case& c : {Case{PlayFabErrorCode::InvalidParams, 400, "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
                          Case{PlayFabErrorCode::InvalidEmailAddress, 400, "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
                          Case{PlayFabErrorCode::InvalidEmailOrPassword, 400, "ERROR_ACCOUNT_INVALID_EMAIL_ADDRESS"},
                          Case{PlayFabErrorCode::InvalidEmailAddress, 0, "CONNECTION_ERROR"},
                          Case{PlayFabErrorCode::OverLimit, 400, "CONNECTION_ERROR"}}) {
        SCOPED_TRACE(c.message);
        Type(dialog, "Email", "new@example.com");
        Click(dialog, "ConfirmButton");
        account.doneFailure(FakeAccountServices::Error(c.error, c.httpCode));
        EXPECT_EQ(OverlayOutcome(), c.message);
    }

    // Success: the details are read after 3 s, three failures retried, the fourth shown.
    Type(dialog, "Email", "new@example.com");
    Click(dialog, "ConfirmButton");
    account.doneSuccess();
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Cleared before the wait, so each interval must contain exactly one request.
        account.calls.clear();
        RunSeconds(3.1f);
        ASSERT_EQ(account.calls, std::vector<std::string>{"RefreshPlayerData UserReadOnlyData-Details"});
        account.completed(false);
    }
    EXPECT_EQ(OverlayOutcome(), "CONNECTION_ERROR");
    // Another go that succeeds closes the dialog.
    Click(dialog, "ConfirmButton");
    account.doneSuccess();
    RunSeconds(3.1f);
    account.completed(true);
    RunUntilIdle();
    EXPECT_EQ(OverlayOutcome(), "closed");
    EXPECT_EQ(opener->regainedTags.back(), "contact");
}

// A report goes through a dialog with its own overlay. The outcome decides whether the dialog
// closes: a sent report and a reached limit close it, a lost connection keeps it open.
TEST_F(AccountDialogsTest, AReportShowsTheReportsLeftAndTheLimitClosesTheDialog) {
    auto& errorOverlay = Own<GenericErrorOverlayController>();
    auto* overlayView = MakeView<GenericLocalisedTextView>("ErrorOverlay");
    overlayView->_text = Child<LocalisedText>(overlayView->gameObject(), "Text");
    // The overlay gets its view and texts before it is enabled below.
    errorOverlay._viewObject = overlayView;
    errorOverlay.Localisation = &localisation;
    engine::detail::EnableDataAsset(errorOverlay);

    auto& dialog = Own<ReportUserDialogController>();
    auto* view = MakeView<ConfirmDialogView>("ReportUser");
    view->ConfirmButton = Child<engine::Button>(view->gameObject(), "ConfirmButton");
    view->CancelButton = Child<engine::Button>(view->gameObject(), "CancelButton");
    view->Text = Child<LocalisedText>(view->gameObject(), "Text");
    Prepare(dialog, view);
    dialog.Account = &account;
    dialog._genericErrorOverlayController = &errorOverlay;
    dialog.Localisation = &localisation;

    auto report = [&](const std::string& reportee) {
        ReportUserDialogTransition request;
        // Assigns just the base part of the request, which holds the target and the tag; the
        // report's details are set on the target afterwards.
        static_cast<UITransitionProperties&>(request) = PushRequest(dialog, "report");
        // The target has to know the player and the reason before it opens.
        request.Target()->ReporteeId = reportee;
        request.Target()->ReportContext = "Rude Name";
        Open(request);
        EXPECT_EQ(Shown(dialog.View(), "Text"), "REPORT_DRIVER_DISPLAY_NAME");
        account.calls.clear();
        Click(dialog, "ConfirmButton");
        EXPECT_EQ(account.calls, std::vector<std::string>{"Report " + reportee + " DriverName: Rude Name"});
    };
    auto overlayText = [&] {
        RunUntilIdle();
        Step();
        // The text is read before the overlay goes away; the loop then runs it out, within 120
        // steps, so the next report starts with it hidden.
        std::string text = Shown(errorOverlay.View(), "Text");
        for (int frame = 0; frame < 120 && !errorOverlay.Hidden(); ++frame) Step();
        return text;
    };

    report("P2");
    account.reportSuccess(0);
    EXPECT_EQ(overlayText(), "Reports left: 0");
    EXPECT_TRUE(opener->HasFocus());
    EXPECT_FALSE(dialog.ReporteeId.has_value());  // cleared once the dialog has gone
    // Sending a report is not recorded as a dialog result.
    EXPECT_EQ(dialog.Result(), DialogResult::None);

    report("P3");
    account.doneFailure(FakeAccountServices::Error(PlayFabErrorCode::OverLimit));
    // At the limit another try could not succeed, so the dialog closes as it does after a sent
    // report.
    EXPECT_EQ(overlayText(), "EXCEEDED_USER_REPORTS");
    EXPECT_TRUE(opener->HasFocus());

    report("P4");
    account.doneFailure(FakeAccountServices::Error(PlayFabErrorCode::Unknown, 0));
    EXPECT_EQ(overlayText(), "CONNECTION_ERROR");
    // After a lost connection the dialog stays, so the player can try again or cancel.
    EXPECT_TRUE(dialog.HasFocus());
    Click(dialog, "CancelButton");
    EXPECT_EQ(dialog.Result(), DialogResult::Cancel);
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

// Loads the real assets instead of hand-made views, so missing bindings or wrong links in the
// shipped data show up here.
TEST_F(AccountDialogsTest, TheShippedDialogsLoadWithTheirViewsBound) {
    RegisterWidgetTypes();
    for (const char* address : {"UI/Dialogs/LoginAccountDialog", "UI/Dialogs/LinkAccountDialog",
                                "UI/Dialogs/SetDisplayNameDialog", "UI/Dialogs/UpdateContactEmailDialog",
                                "UI/Dialogs/ReportUserDialog", "UI/Dialogs/SocialOptions"}) {
        SCOPED_TRACE(address);
        auto handle = assetSystem->LoadAssetAsync<UIViewController>(address);
        // Blocks until the load has finished and gives null when it failed; the reports collected
        // so far then explain why.
        UIViewController* controller = handle.WaitForCompletion();
        ASSERT_NE(controller, nullptr) << ::testing::PrintToString(Reports());
    }
    auto social = assetSystem->LoadAssetAsync<SocialOptionsController>("UI/Dialogs/SocialOptions");
    SocialOptionsController* panel = social.WaitForCompletion();
    ASSERT_NE(panel, nullptr);
    // The transition holds a general controller, so the cast gives null if the shipped panel leads
    // to some other dialog.
    auto* link = dynamic_cast<LinkAccountDialogController*>(panel->_linkAccountDialogTransition.ToController.Get());
    ASSERT_NE(link, nullptr);
    // Replaces the services and the overlay but leaves the view from the asset, which is what is
    // being tested.
    Wire(*link);
    panel->Account = &account;
    panel->Localisation = &localisation;
    Open(*panel);
    ASSERT_TRUE(panel->HasFocus());
    Click(*panel, "PlayFabButton");
    ASSERT_TRUE(link->HasFocus());
    LinkAccountDialogView* view = link->View();
    // The click above needs no input fields, so these are checked one by one for a missing
    // binding.
    for (auto* field : {view->Email.Get(), view->Password.Get(), view->ConfirmEmail.Get(), view->ConfirmPassword.Get()}) {
        EXPECT_NE(field, nullptr);
    }
    Click(*link, "CloseButton");
    EXPECT_TRUE(panel->HasFocus());
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

// Uses the real service adapter with an application that has not started, so there is no backend
// to send the login to. The failure has to reach the dialog as an ordinary error and leave it
// usable.
TEST_F(AccountDialogsTest, ALoginBeforeTheApplicationHasStartedIsAFailureShown) {
    ApplicationAccountServices services(*application, nullptr, nullptr, nullptr, "kiln");
    auto& dialog = Own<LoginAccountDialogController>();
    Prepare(dialog, LoginView());
    Wire(dialog);
    // Comes after the wiring, which would otherwise put the fake back in place.
    dialog.Account = &services;
    Open(dialog);
    Type(dialog, "Email", "driver@example.com");
    Type(dialog, "Password", "secret1");
    Click(dialog, "ConfirmButton");
    // The test answers nothing itself, so this text shows that the adapter reports the failure on
    // its own; a silent one would leave the overlay open.
    EXPECT_EQ(OverlayOutcome(), "CONNECTION_ERROR");
    EXPECT_TRUE(dialog.HasFocus());
    EXPECT_TRUE(dialog.View()->Interactable());
}

}  // namespace
}  // namespace kiln::test

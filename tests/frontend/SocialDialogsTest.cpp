/*
 * Drives the social options panel, the player details, the report dialog and the profile through a
 * fake account service, and reads back the texts and focus a player would see. The fixture builds
 * each view in code, with child names that the tests later use to find texts and buttons. Fake
 * answers arrive only when a test calls the stored callback, so the state between request and
 * answer can be checked too. Account values are set before a screen opens, or before the last step
 * of a chain completes, because that is when the expected texts are checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/dialogs/SocialDialogs.h"
#include "tests/frontend/DialogTestSupport.h"
#include "tests/frontend/FakeAccountServices.h"

namespace kiln::test {
namespace {

// An event type private to these tests, so the handler on the root counts nothing but what the
// panel was given to post.
class LogOutRequested : public UIEvent {};

class SocialDialogsTest : public DialogTest {
protected:
    SocialDialogsTest() {
        RegisterDialogControllerTypes();
        for (const char* id : {"LABEL_NOT_AVAILABLE", "BODY_PLAYFAB_CONNECTED", "BODY_CREATE_PLAYFAB",
                               "NOT_AVAILABLE_SHORT", "DISPLAY_NAME_BANNED"}) {
            // Each of these ids is its own text, so an expectation names the id and does not
            // depend on any real wording.
            localisation.LocalisationStrings[id] = id;
        }
        // The texts with arguments need real patterns: with these, 95 shows as "#95", and 5 with
        // 50 as "5/50".
        localisation.LocalisationStrings["NUMBER_X"] = "#{0}";
        localisation.LocalisationStrings["NUMBER_RANK_DARK_X_Y"] = "{0}/{1}";
        localisation.LocalisationStrings["MEDALS_X_Y"] = "{0} of {1}";
    }

    SocialOptionsController& Social() {
        auto& panel = Own<SocialOptionsController>();
        auto* view = MakeView<SocialOptionsView>("SocialOptions");
        view->PlayFabButton = Child<PlayablesButton>(view->gameObject(), "PlayFabButton");
        view->ResetCountryButton = Child<PlayablesButton>(view->gameObject(), "ResetCountryButton");
        view->LogOutButton = Child<PlayablesButton>(view->gameObject(), "LogOutButton");
        view->_countryText = Child<LocalisedText>(view->gameObject(), "Country");
        view->_playFabId = Child<LocalisedText>(view->gameObject(), "PlayerId");
        view->_cloudSaveText = Child<LocalisedText>(view->gameObject(), "CloudSave");
        Prepare(panel, view);
        panel.Account = &account;
        panel.Localisation = &localisation;
        panel._connectivityErrorOverlayController = &overlay;
        return panel;
    }

    PlayerDetailsController& Details() {
        auto& details = Own<PlayerDetailsController>();
        auto* view = MakeView<PlayerDetailsView>("PlayerDetails");
        view->ChangeDriverNameButton = Child<PlayablesButton>(view->gameObject(), "ChangeDriverNameButton");
        // The button needs a state named "Locked" in its list, as the banned-name test expects
        // that state to become active.
        view->ChangeDriverNameButton->_buttonStates.push_back({"Locked", "LockedIdle", "", "", "", ""});
        view->SkillRatingButton = Child<PlayablesButton>(view->gameObject(), "SkillRatingButton");
        view->ReportButton = Child<engine::Button>(view->gameObject(), "ReportButton");
        view->_driverName = Child<LocalisedText>(view->gameObject(), "Name");
        view->_leagueRank = Child<LocalisedText>(view->gameObject(), "Rank");
        view->_leagueRating = Child<LocalisedText>(view->gameObject(), "Rating");
        view->_skillRating = Child<LocalisedText>(view->gameObject(), "Skill");
        for (auto [field, name] : {std::pair{&view->_medalsBronze, "Bronze"}, std::pair{&view->_medalsSilver, "Silver"},
                                   std::pair{&view->_medalsGold, "Gold"}}) {
            *field = Child<LocalisedText>(view->gameObject(), name);
            (*field)->SetStringId("MEDALS_X_Y");
        }
        Prepare(details, view);
        details.Account = &account;
        details.Localisation = &localisation;
        return details;
    }

    FakeAccountServices account;
    ConnectivityErrorOverlayController overlay;
};

TEST_F(SocialDialogsTest, CountriesShowTheirNameOrTheServicesCodeOrNothing) {
    EXPECT_EQ(SocialOptionsController::CountryDisplayName("GB"), "United Kingdom");
    // The service knows it, the device's region table does not.
    EXPECT_EQ(SocialOptionsController::CountryDisplayName("KY"), "KY");
    // An unknown code gives no name at all and logs an error, unlike "KY", which falls back to the
    // code itself.
    EXPECT_EQ(SocialOptionsController::CountryDisplayName("XX"), std::nullopt);
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "The region code XX is not a known country."));
}

TEST_F(SocialDialogsTest, ThePanelShowsTheAccountAndResetsTheCountryInOneChain) {
    SocialOptionsController& panel = Social();
    account.countryCode = "DE";
    Open(panel);
    EXPECT_EQ(Shown(panel.View(), "Country"), "Germany");
    EXPECT_EQ(Shown(panel.View(), "PlayerId"), "P1");
    EXPECT_EQ(Shown(panel.View(), "CloudSave"), "BODY_CREATE_PLAYFAB");

    // A failed step keeps the old text and shows the connection error.
    Click(panel, "ResetCountryButton");
    // The view stays blocked from the click until the chain ends, whether it ends in success or
    // failure.
    EXPECT_FALSE(panel.View()->Interactable());
    // Each call answers the step now waiting. The first success starts the player data refresh;
    // the failure there ends the chain, so only two calls are recorded and the title data is never
    // asked for.
    account.completed(true);
    account.completed(false);
    EXPECT_EQ(account.calls, (std::vector<std::string>{"ResetCountryCode", "RefreshPlayerData UserReadOnlyData-Details"}));
    EXPECT_TRUE(panel.View()->Interactable());
    EXPECT_EQ(Shown(panel.View(), "Country"), "Germany");
    // The test advances this overlay by hand; the frames run by the click are not what brings up
    // its text here.
    overlay.Update(0.01f);
    overlay.Update(0.01f);
    EXPECT_EQ(overlay.View.ErrorText(), "No connection");
    // Lets the error run out, for at most 100 updates of 0.05 s, which is five seconds, so the
    // second attempt starts without it.
    for (int frame = 0; frame < 100 && overlay.Shown(); ++frame) overlay.Update(0.05f);

    account.calls.clear();
    Click(panel, "ResetCountryButton");
    // Changed while the first step is still waiting, so the texts read at the end of the chain
    // must come from the new account state.
    account.countryCode.reset();
    account.linked = true;
    // One success for each of the three steps: reset the country, refresh the player data, refresh
    // the title data.
    account.completed(true);
    account.completed(true);
    account.completed(true);
    EXPECT_EQ(account.calls.back(), "RefreshTitleData TitleData-All");
    EXPECT_EQ(Shown(panel.View(), "Country"), "LABEL_NOT_AVAILABLE");
    EXPECT_EQ(Shown(panel.View(), "CloudSave"), "BODY_PLAYFAB_CONNECTED");
}

TEST_F(SocialDialogsTest, OnlyAConfirmedLogOutIsPostedUpwards) {
    SocialOptionsController& panel = Social();
    auto& confirm = Own<ConfirmDialogController>();
    auto* view = MakeView<ConfirmDialogView>("LogOutConfirm");
    view->ConfirmButton = Child<engine::Button>(view->gameObject(), "ConfirmButton");
    view->CancelButton = Child<engine::Button>(view->gameObject(), "CancelButton");
    Prepare(confirm, view);
    // The cast assigns the base part alone, so whatever the transition's own type adds to it stays
    // untouched.
    static_cast<UITransitionProperties&>(panel._logOutConfirmDialogTransition) = PushRequest(confirm, "logout");
    panel.LogOutEvent = std::make_shared<LogOutRequested>();
    int posted = 0;
    // The handler sits on the manager's current root, so a count of one shows that the event
    // travelled up from the panel.
    manager->CurrentRoot()->AddEventHandler<LogOutRequested>([&posted](const LogOutRequested&) { ++posted; });

    Open(panel);
    Click(panel, "LogOutButton");
    ASSERT_TRUE(confirm.HasFocus());
    // Cancelling must also give the focus back to the panel, or the second press of the log-out
    // button would not reach it.
    Click(confirm, "CancelButton");
    EXPECT_EQ(posted, 0);
    Click(panel, "LogOutButton");
    Click(confirm, "ConfirmButton");
    EXPECT_EQ(posted, 1);
}

TEST_F(SocialDialogsTest, TheLocalPlayersDetailsTakeTheRankAndABannedNameIsLocked) {
    auto& errorOverlay = Own<GenericErrorOverlayController>();
    auto* overlayView = MakeView<GenericLocalisedTextView>("ErrorOverlay");
    overlayView->_text = Child<LocalisedText>(overlayView->gameObject(), "Text");
    errorOverlay._viewObject = overlayView;
    errorOverlay.Localisation = &localisation;
    engine::detail::EnableDataAsset(errorOverlay);

    PlayerDetailsController& details = Details();
    details._genericErrorOverlayController = &errorOverlay;
    account.displayName = "Speedy";
    // A negative average is shown as zero, so the skill text below is "#0" and not "#-2".
    account.standing.AverageSkillRating = -2.0f;
    // The shown counts add up from the top, since a better medal includes the lesser ones: gold 3,
    // silver 2 + 3 = 5, bronze 1 + 2 + 3 = 6, each out of the 30 tracks.
    account.standing.MedalTally = {1, 2, 3};
    account.totalTracks = 30;
    account.boardSize = 50;
    account.tags.insert("title.DisplayNameBanTag");
    Open(details);
    UIView* view = details.View();
    EXPECT_EQ(Shown(view, "Name"), "Speedy");
    EXPECT_EQ(Shown(view, "Skill"), "#0");
    EXPECT_EQ(Shown(view, "Bronze"), "6 of 30");
    EXPECT_EQ(Shown(view, "Silver"), "5 of 30");
    EXPECT_EQ(Shown(view, "Gold"), "3 of 30");
    // The rank waits for the leaderboard, which has not answered yet, so the placeholder stands
    // until then.
    EXPECT_EQ(Shown(view, "Rank"), "NOT_AVAILABLE_SHORT");
    EXPECT_FALSE(Button(details, "ReportButton")->gameObject()->activeSelf());
    EXPECT_EQ(details.View()->ChangeDriverNameButton->ActiveState(), "Locked");

    // An answer for another player is ignored; the player's own sets rank and rating.
    backend::PlayerLeaderboardEntry entry;
    entry.PlayFabId = "P9";
    // Positions count from zero: position 4 on a board of 50 shows as "5/50" once the id matches.
    entry.Position = 4;
    account.boardAnswer(std::vector<backend::PlayerLeaderboardEntry>{entry});
    EXPECT_EQ(Shown(view, "Rank"), "NOT_AVAILABLE_SHORT");
    entry.PlayFabId = "P1";
    account.boardAnswer(std::vector<backend::PlayerLeaderboardEntry>{entry});
    EXPECT_EQ(Shown(view, "Rank"), "5/50");
    EXPECT_EQ(Shown(view, "Rating"), "#95");

    // A locked button still takes the click, but it raises the error text and the details screen
    // keeps the focus.
    Click(details, "ChangeDriverNameButton");
    Step();
    EXPECT_EQ(Shown(errorOverlay.View(), "Text"), "DISPLAY_NAME_BANNED");
    EXPECT_TRUE(details.HasFocus());
}

TEST_F(SocialDialogsTest, ALeaderboardPlayerCanBeReportedButNotOneself) {
    auto& report = Own<ReportUserDialogController>();
    auto* reportView = MakeView<ConfirmDialogView>("Report");
    reportView->CancelButton = Child<engine::Button>(reportView->gameObject(), "CancelButton");
    Prepare(report, reportView);

    // Stands for a row picked from a leaderboard. The details then take their rank from it, with
    // no board answer needed from the fake service.
    XPLeaderboardResult other;
    backend::PlayerLeaderboardEntry entry;
    entry.PlayFabId = "P2";
    entry.DisplayName = "Rival";
    entry.Position = 0;
    entry.StatValue = 700;
    other.Set(entry, "Rival", false);

    PlayerDetailsController& details = Details();
    static_cast<UITransitionProperties&>(details._reportUserTransition) = PushRequest(report, "report");
    details.LeaderboardResult = &other;
    account.boardSize = 1;
    Open(details);
    EXPECT_TRUE(Button(details, "ReportButton")->gameObject()->activeSelf());
    // Rank 1 of 1: fewer than two places give a rating of 0.
    EXPECT_EQ(Shown(details.View(), "Rank"), "1/1");
    EXPECT_EQ(Shown(details.View(), "Rating"), "#0");
    Click(details, "ReportButton");
    ASSERT_TRUE(report.HasFocus());
    // The dialog must receive the id and the name of the player on show, not those of the local
    // account.
    EXPECT_EQ(report.ReporteeId, "P2");
    EXPECT_EQ(report.ReportContext, "Rival");
    Click(report, "CancelButton");

    // P1 is the id of the fake's own account, so the same row now describes the local player and
    // the report button has to hide.
    entry.PlayFabId = "P1";
    XPLeaderboardResult self;
    self.Set(entry, "Me", false);
    // The first details screen is taken off before the second set of controller and view is built
    // and opened.
    CloseOnBack(details);
    Back();
    PlayerDetailsController& own = Details();
    own.LeaderboardResult = &self;
    Open(own);
    EXPECT_FALSE(Button(own, "ReportButton")->gameObject()->activeSelf());
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

// Opening the profile puts the focus on the details inside it, and the profile hands its
// leaderboard row down to them. The skill rating button then swaps the content within the same
// screen. The first back therefore only undoes the swap, and the second one leaves.
TEST_F(SocialDialogsTest, TheProfileSwapsToTheMedalsAndBackBeforeItLeaves) {
    PlayerDetailsController& details = Details();
    auto& profile = Own<PlayerProfileController>();
    Prepare(profile, MakeView<PlayerProfileView>("PlayerProfile"));
    profile._playerDetailsController = &details;
    profile._quitTransition = UITransitionProperties::Back(nullptr);
    XPLeaderboardResult rival;
    backend::PlayerLeaderboardEntry entry;
    entry.PlayFabId = "P2";
    rival.Set(entry, "Rival", false);
    profile.LeaderboardResult = &rival;

    Open(profile, "profile");
    ASSERT_TRUE(details.HasFocus());
    EXPECT_EQ(details.LeaderboardResult, &rival);
    EXPECT_TRUE(profile.ShowingDetails());
    Click(details, "SkillRatingButton");
    EXPECT_FALSE(profile.ShowingDetails());
    EXPECT_TRUE(profile.View()->ShowingMedals());
    Back();
    EXPECT_TRUE(profile.ShowingDetails());
    EXPECT_TRUE(profile.HasFocus());
    Back();
    EXPECT_TRUE(opener->HasFocus());
    // The opener gets back the tag the profile was pushed with, which shows that the second back
    // closed that very request.
    EXPECT_EQ(opener->regainedTags.back(), "profile");
}

}  // namespace
}  // namespace kiln::test

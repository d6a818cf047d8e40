/*
 * Fills and drives the account panel and the player profile screen. The account and details
 * controllers fill their views before localising them, connect the buttons once the transition in
 * is complete and release them before the transition out. PlayerProfileController hands one
 * LeaderboardResult to its details and medals panels, and swaps the two when the details panel
 * posts ShowMedalsEvent. Service replies can come late, so their callbacks test a weak copy of
 * mAlive before they touch the controller.
 */
#include "frontend/dialogs/SocialDialogs.h"

#include <algorithm>

#include "backend/client/PlayFabClientModels.h"
#include "core/log/Logger.h"
#include "engine/fields/EnumInfo.h"
#include "engine/text/RegionInfo.h"
#include "ui/controllers/IUIScreenManager.h"

namespace kiln {

KILN_FIELD_TABLE(SocialOptionsView, LinkPlayFabAccountView, KILN_FIELD(UpdateContactEmailButton),
                 KILN_FIELD(ResetCountryButton), KILN_FIELD(LogOutButton), KILN_FIELD(_countryText),
                 KILN_FIELD(_playFabId), KILN_FIELD(_cloudSaveText))
KILN_FIELD_TABLE(PlayerDetailsView, UIView, KILN_FIELD(ChangeDriverNameButton), KILN_FIELD(SkillRatingButton),
                 KILN_FIELD(ReportButton), KILN_FIELD(_driverName), KILN_FIELD(_driverLevel), KILN_FIELD(_driverPoints),
                 KILN_FIELD(_leagueRank), KILN_FIELD(_leagueRating), KILN_FIELD(_skillRating),
                 KILN_FIELD(_medalsBronze), KILN_FIELD(_medalsSilver), KILN_FIELD(_medalsGold))
KILN_FIELD_TABLE(SocialOptionsController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_linkAccountDialogTransition),
                 KILN_FIELD(_updateContactEmailTransition))
KILN_FIELD_TABLE(PlayerDetailsController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_changeNameTransition),
                 KILN_FIELD(DisplayNameBanTag))

KILN_FIELD_TABLE(PlayerProfileView, UIView, KILN_FIELD(_viewPlayablesController), KILN_FIELD(PlayerMedalSwapAnimation))
KILN_FIELD_TABLE(PlayerProfileController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_playerDetailsController),
                 KILN_FIELD(_playerMedalsController), KILN_FIELD(_quitTransition))

// ---------------------------------------------------------------------------
// The account panel

void SocialOptionsView::Setup(const std::string& playFabId, const std::string& country, bool hasLinkedCloudSave) {
    // The id and the country are ready text and go in as they are; the link state is a string id,
    // left for the localising pass that the controller runs after Setup.
    if (LocalisedText* text = _playFabId.Get()) text->SetLocalisedText(playFabId);
    if (LocalisedText* text = _countryText.Get()) text->SetLocalisedText(country);
    if (LocalisedText* text = _cloudSaveText.Get()) {
        text->SetStringId(hasLinkedCloudSave ? CloudSaveLinkedStringId : CloudSaveNotLinkedStringId);
    }
}

std::optional<std::string> SocialOptionsController::CountryDisplayName(const std::string& countryCode) {
    if (std::optional<std::string> name = engine::RegionDisplayName(countryCode)) return name;
    // The typed null pointer holds no object; its type picks the enum whose names are searched.
    if (KilnEnumInfo(static_cast<backend::CountryCode*>(nullptr)).FindName(countryCode, false) != nullptr) {
        return countryCode;
    }
    Logger::LogError("The region code " + countryCode + " is not a known country.");
    return std::nullopt;
}

void SocialOptionsController::Setup() {
    SocialOptionsView* view = View();
    if (view == nullptr) return;
    // The not-available text is the starting value and survives a missing account, a missing or
    // empty code, and a code that neither lookup knows.
    std::string country = LocaliseText(NAStringId, Localisation, Application());
    const std::optional<std::string> code = Account != nullptr ? Account->CountryCode() : std::nullopt;
    if (code && !code->empty()) {
        if (std::optional<std::string> name = CountryDisplayName(*code)) country = *name;
    }
    view->Setup(Account != nullptr ? Account->PlayerId() : std::string(), country, IsLinked());
}

void SocialOptionsController::SetInteractable(bool interactable) {
    if (UIView* view = View()) view->SetInteractable(interactable);
}

void SocialOptionsController::OnBeforeTransitionIn() {
    LinkPlayFabAccountControllerOf::OnBeforeTransitionIn();
    Setup();
    LocaliseView(View(), Localisation, Application());
}

void SocialOptionsController::OnTransitionInComplete() {
    LinkPlayFabAccountControllerOf::OnTransitionInComplete();
    SocialOptionsView* view = View();
    if (view == nullptr) return;
    // These bindings last from here until OnBeforeTransitionOut, so a press in mid-transition does
    // not reach them.
    mContactEmail.Bind(view->UpdateContactEmailButton.Get(), [this] { Transition(_updateContactEmailTransition); });
    mResetCountry.Bind(view->ResetCountryButton.Get(), [this] { ResetCountry(); });
    mLogOut.Bind(view->LogOutButton.Get(), [this] { Transition(_logOutConfirmDialogTransition); });
}

void SocialOptionsController::OnBeforeTransitionOut() {
    mContactEmail.Unbind();
    mResetCountry.Unbind();
    mLogOut.Unbind();
    LinkPlayFabAccountControllerOf::OnBeforeTransitionOut();
}

void SocialOptionsController::OnFocusRegained(const std::string& focusTag) {
    LinkPlayFabAccountControllerOf::OnFocusRegained(focusTag);
    // The tag tells which dialog gave the focus back. Without this test, a Confirm still held by
    // the log-out dialog could be read again when another dialog closes.
    if (focusTag != _logOutConfirmDialogTransition.FocusTag) return;
    const ConfirmDialogController* dialog = _logOutConfirmDialogTransition.Target();
    if (dialog != nullptr && dialog->Result() == DialogResult::Confirm && LogOutEvent) PostEvent(*LogOutEvent);
}

void SocialOptionsController::ShowError(std::string_view stringId) {
    // An empty id leaves the overlay alone and just gives the view its input back.
    if (!stringId.empty() && _connectivityErrorOverlayController != nullptr) {
        _connectivityErrorOverlayController->Resolve(LocaliseText(stringId, Localisation, Application()));
    }
    SetInteractable(true);
}

// Three service calls run in turn, each started by the success of the one before: reset the code,
// reload the player data, reload the title data. Setup waits for the last one, so the panel is
// filled from refreshed data. The view stays locked until the chain succeeds or a step fails
// through ShowError.
void SocialOptionsController::ResetCountry() {
    if (Account == nullptr) return;
    SetInteractable(false);
    if (_connectivityErrorOverlayController != nullptr) _connectivityErrorOverlayController->Show();
    // The controller may be destroyed while a call is pending. The failed lambda holds a plain
    // this pointer, so each callback has to test alive before it calls failed or reads a member.
    std::weak_ptr<bool> alive = mAlive;
    auto failed = [this] { ShowError(ConnectionErrorStringId); };
    Account->ResetCountryCode([this, alive, failed](bool reset) {
        if (alive.expired()) return;
        if (!reset) return failed();
        Account->RefreshPlayerData(mPlayerDataRefreshKeys, [this, alive, failed](bool details) {
            if (alive.expired()) return;
            if (!details) return failed();
            Account->RefreshTitleData(mTitleDataRefreshKeys, [this, alive, failed](bool title) {
                if (alive.expired()) return;
                if (!title) return failed();
                if (_connectivityErrorOverlayController != nullptr) {
                    _connectivityErrorOverlayController->Resolve(std::nullopt);
                }
                SetInteractable(true);
                Setup();
                // Setup has just set the link text's string id again, after the pass made on the
                // way in.
                LocaliseView(View(), Localisation, Application());
            });
        });
    });
}

// ---------------------------------------------------------------------------
// Player details

namespace {

// Hands over a new parameter list even when it is empty, so numbers from an earlier text do not
// stay behind one such as NAShortStringId.
void ShowWithParameters(LocalisedText* text, const std::string& stringId, std::vector<float> parameters) {
    if (text == nullptr) return;
    text->SetStringId(stringId);
    text->SetParameters(std::make_shared<std::vector<float>>(std::move(parameters)));
}

}  // namespace

// Fills in what the caller already knows and leaves the league rank and rating as not available.
// SetupPlayerRank has to be called after this, since its result would be overwritten here.
void PlayerDetailsView::Setup(const std::string& name, std::int32_t level, std::int32_t points,
                              float averageSkillRating, const std::array<std::int32_t, 3>& medalTally,
                              std::int32_t maxMedals, bool allowNameChange, bool showReport) {
    if (LocalisedText* text = _driverName.Get()) text->SetLocalisedText(name);
    if (LocalisedText* text = _driverLevel.Get()) text->SetParameter(static_cast<float>(level), 0);
    if (CounterText* counter = _driverPoints.Get()) counter->SnapTo(static_cast<float>(points));
    ShowWithParameters(_leagueRating.Get(), NAShortStringId, {});
    ShowWithParameters(_leagueRank.Get(), NAShortStringId, {});
    // Zero is the floor: an average of -1 is shown as 0, and so is a NaN, because it fails the
    // comparison.
    ShowWithParameters(_skillRating.Get(), RatingStringId, {averageSkillRating > 0.0f ? averageSkillRating : 0.0f});
    // A medal also counts towards the lower ones, and index 0 is the lowest. A tally of {3, 2, 1}
    // gives bronze 3 + 2 + 1 = 6, silver 2 + 1 = 3 and gold 1, each paired with maxMedals.
    const auto bronze = static_cast<float>(medalTally[0] + medalTally[1] + medalTally[2]);
    const auto silver = static_cast<float>(medalTally[1] + medalTally[2]);
    const auto gold = static_cast<float>(medalTally[2]);
    const auto most = static_cast<float>(maxMedals);
    if (LocalisedText* text = _medalsBronze.Get()) text->SetParameters(std::make_shared<std::vector<float>>(std::vector<float>{bronze, most}));
    if (LocalisedText* text = _medalsSilver.Get()) text->SetParameters(std::make_shared<std::vector<float>>(std::vector<float>{silver, most}));
    if (LocalisedText* text = _medalsGold.Get()) text->SetParameters(std::make_shared<std::vector<float>>(std::vector<float>{gold, most}));
    if (PlayablesButton* button = ChangeDriverNameButton.Get()) {
        // The controller binds the button in either state; for a banned local player
        // OnChangeNamePressed shows the reason.
        button->SetActiveState(allowNameChange ? DefaultButtonState : LockedButtonState);
    }
    if (engine::Button* button = ReportButton.Get()) button->gameObject()->SetActive(showReport);
    SetupPlayerRank(-1, -1, -1.0f);
}

void PlayerDetailsView::SetupPlayerRank(std::int32_t currentRank, std::int32_t maximumRank, float leagueRating) {
    // A negative rating means there is none; 0 is a real rating and is shown as a number.
    if (leagueRating >= 0.0f) {
        ShowWithParameters(_leagueRating.Get(), RatingStringId, {leagueRating});
    } else {
        ShowWithParameters(_leagueRating.Get(), NAShortStringId, {});
    }
    if (currentRank < 0) {
        ShowWithParameters(_leagueRating.Get(), NAShortStringId, {});
        return;
    }
    ShowWithParameters(_leagueRank.Get(), RankXYStringId,
                       {static_cast<float>(currentRank), static_cast<float>(maximumRank)});
}

void PlayerDetailsController::OnBeforeTransitionIn() {
    // The result is borrowed. It has to be set before the transition in and stay valid while the
    // panel is open, because OnReportPressed reads it again.
    if (LeaderboardResult != nullptr) {
        ShowLeaderboardPlayer(*LeaderboardResult);
    } else {
        ShowLocalPlayer();
    }
    LocaliseView(View(), Localisation, Application());
}

void PlayerDetailsController::ShowLocalPlayer() {
    PlayerDetailsView* view = View();
    if (view == nullptr || Account == nullptr) return;
    const IAccountServices::Standing standing = Account->PlayerStanding();
    view->Setup(Account->DisplayName(), standing.Level, standing.Points, standing.AverageSkillRating,
                standing.MedalTally, Account->TotalCampaignTracks(), !Account->HasTag(DisplayNameBanTag), false);
    // What the account already holds is on screen by now. The rank waits for the leaderboard reply
    // and stays not available if that brings no usable entry.
    std::weak_ptr<bool> alive = mAlive;
    Account->GetXPLeaderboardAroundPlayer(
        [this, alive](const std::optional<std::vector<backend::PlayerLeaderboardEntry>>& entries) {
            // The alive test comes first because the others need a controller that still exists.
            if (alive.expired() || Orphaned() || !entries || entries->empty()) return;
            const backend::PlayerLeaderboardEntry& first = entries->front();
            // The first entry must be the player's own, or someone else's rank would be shown as
            // theirs.
            if (first.PlayFabId != Account->PlayerId()) return;
            PlayerDetailsView* shown = View();
            if (shown == nullptr) return;
            // Position counts from 0, so Position 0 is rank 1. The maximum is kept at or above the
            // rank: with a leaderboard size of 100, Position 119 is shown as 120 of 120, not 120
            // of 100.
            const std::int32_t rank = first.Position + 1;
            const std::int32_t maximum = std::max(rank, Account->XPLeaderboardSize());
            shown->SetupPlayerRank(rank, maximum, Account->LeagueRating(rank));
            // The reply can arrive after the first localising pass, and the rank texts have just
            // been given new string ids.
            LocaliseView(shown, Localisation, Application());
        });
}

void PlayerDetailsController::ShowLeaderboardPlayer(const XPLeaderboardResult& result) {
    PlayerDetailsView* view = View();
    if (view == nullptr) return;
    const std::int32_t points = result.StatValue();
    const std::int32_t level = Account != nullptr ? Account->LevelForPoints(points) : 0;
    // The report button is hidden on the player's own entry. With no account there is no id to
    // compare, so the entry counts as another player's.
    const bool other = Account == nullptr || result.Id() != Account->PlayerId();
    view->Setup(result.DisplayNameSafe(), level, points, result.AverageSkillRating(), result.MedalTally(),
                Account != nullptr ? Account->TotalCampaignTracks() : 0, false, other);
    const std::int32_t rank = result.Position() + 1;
    const std::int32_t maximum = std::max(rank, Account != nullptr ? Account->XPLeaderboardSize() : 0);
    // Has to follow Setup, which blanks both labels. The position came with the result, so no
    // request is needed, and the rating is worked out from the rank and the maximum.
    view->SetupPlayerRank(rank, maximum, TitleData::CalculateLeagueRating(rank, maximum));
}

void PlayerDetailsController::OnTransitionInComplete() {
    PlayerDetailsView* view = View();
    if (view == nullptr) return;
    mChangeName.Bind(view->ChangeDriverNameButton.Get(), [this] { OnChangeNamePressed(); });
    // PlayerProfileController registers the handler for this event and swaps the panels, so this
    // panel needs no link to the profile screen.
    mSkillRating.Bind(view->SkillRatingButton.Get(), [this] { PostEvent(*mShowMedalsEvent); });
    mReport.Bind(view->ReportButton.Get(), [this] { OnReportPressed(); });
}

void PlayerDetailsController::OnBeforeTransitionOut() {
    mChangeName.Unbind();
    mSkillRating.Unbind();
    mReport.Unbind();
}

void PlayerDetailsController::OnChangeNamePressed() {
    if (LeaderboardResult != nullptr || Account == nullptr) return;
    // The ban is looked up at the press, not taken from the button's state, so a tag that appeared
    // after the panel was filled still counts.
    if (Account->HasTag(DisplayNameBanTag)) {
        if (_genericErrorOverlayController != nullptr && ScreenManager() != nullptr) {
            _genericErrorOverlayController->ErrorStringId = std::string(DisplayNameBanErrorStringId);
            ScreenManager()->ShowOverlay(*_genericErrorOverlayController);
        }
        return;
    }
    Transition(_changeNameTransition);
}

void PlayerDetailsController::OnReportPressed() {
    if (LeaderboardResult == nullptr) return;
    if (ReportUserDialogController* dialog = _reportUserTransition.Target()) {
        // Filled in before the transition so that the dialog opens with this player. The report
        // carries DisplayName, whereas the panel itself shows DisplayNameSafe.
        dialog->ReportReason = ReportCategory::DriverName;
        dialog->ReporteeId = LeaderboardResult->Id();
        dialog->ReportContext = LeaderboardResult->DisplayName();
    }
    Transition(_reportUserTransition);
}

void PlayerDetailsController::OnFocusRegained(const std::string& focusTag) {
    if (focusTag == _changeNameTransition.FocusTag && LeaderboardResult == nullptr) {
        // The name may have changed in the dialog. This fills the whole panel again, so the rank
        // returns to not available until a new leaderboard reply arrives.
        ShowLocalPlayer();
        LocaliseView(View(), Localisation, Application());
    }
}

// ---------------------------------------------------------------------------
// The profile screen

void PlayerProfileView::Setup() {
    mShowingMedals = false;
    if (kiln::PlayablesController* player = _viewPlayablesController.Get()) {
        // The animation is started so that Stop has something to act on; if it cannot be played,
        // Stop is skipped.
        if (player->TryPlay(PlayerMedalSwapAnimation)) player->Stop();
    }
}

void PlayerProfileView::ShowPlayerMedals() {
    mShowingMedals = true;
    if (kiln::PlayablesController* player = _viewPlayablesController.Get()) player->TryPlay(PlayerMedalSwapAnimation);
}

void PlayerProfileView::ShowPlayerDetails() {
    mShowingMedals = false;
    // Continues the animation that ShowPlayerMedals started, so one animation covers both
    // directions and this call has to follow that one.
    if (kiln::PlayablesController* player = _viewPlayablesController.Get()) player->Resume();
}

void PlayerProfileController::OnFirstTimeAddedToHeirarchy() {
    AddEventHandler<PlayerDetailsController::ShowMedalsEvent>(
        [this](const PlayerDetailsController::ShowMedalsEvent&) { Swap(); });
}

void PlayerProfileController::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    PlayerDetailsController* details = _playerDetailsController.Get();
    UIViewController* medals = _playerMedalsController.Get();
    // Both panels learn which player to show before they are added and their views load. A missing
    // medals panel passes through the dynamic_cast as null and is skipped.
    if (details != nullptr) details->LeaderboardResult = LeaderboardResult;
    if (auto* panel = dynamic_cast<IPlayerMedalsPanel*>(medals)) panel->SetLeaderboardResult(LeaderboardResult);
    if (details != nullptr) heirarchy.AddChildAndLoadViews(*details, nullptr);
    if (medals != nullptr) heirarchy.AddChildAndLoadViews(*medals, nullptr);
}

void PlayerProfileController::OnBeforeTransitionIn() {
    if (PlayerProfileView* view = View()) view->Setup();
    // Reset together with the view's animation; if the two were out of step, the first Swap would
    // go the wrong way.
    mShowingDetails = true;
    LocaliseView(View(), Localisation, Application());
}

void PlayerProfileController::Swap() {
    if (PlayerProfileView* view = View()) {
        if (mShowingDetails) {
            view->ShowPlayerMedals();
        } else {
            view->ShowPlayerDetails();
        }
    }
    mShowingDetails = !mShowingDetails;
}

void PlayerProfileController::HandleTransitionBack() {
    // From the medals, the first Back swaps and sets mShowingDetails, so a second Back leaves
    // through _quitTransition.
    if (mShowingDetails) {
        Transition(_quitTransition);
    } else {
        Swap();
    }
}

}  // namespace kiln

/*
 * Runs the daily race landing screen: it shows the current and the previous scheduled event,
 * claims rewards that are due and announces them on a splash screen. A claim goes from
 * EvaluateRewardClaim through OnClaimRewardsComplete and a data refresh to
 * OnDatabaseRefreshComplete, which queues the splash. Two flags track the progress:
 * mIsClaimingRewards blocks a second claim, and mIsPendingRefresh makes a retry repeat only the
 * refresh. Events whose splash is still owed are kept in mDueUniqueIds and saved in the menu
 * state, so a lost answer can be made good on a later visit. Subscriptions and button listeners
 * last only while the screen is shown.
 */
#include "screens/events/DailyRaceLanding.h"

#include <algorithm>
#include <string_view>

#include "core/app/KilnApplication.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "data/Challenge.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "frontend/ConnectivityOverlay.h"
#include "frontend/menu/screens/GameModeSelect.h"
#include "screens/postrace/RewardSplash.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/controllers/IUIScreenManager.h"

namespace kiln {

// ---------------------------------------------------------------------------
// The view

PlayablesButton* DailyRaceLandingView::ButtonOf(const engine::Ref<DailyRaceModeButtonWidget>& widget) {
    // Either step can come up empty, an unset widget or a widget without a button, and both give
    // null. Callers have to test the result.
    const DailyRaceModeButtonWidget* shown = widget.Get();
    return shown != nullptr ? shown->Button.Get() : nullptr;
}

// The current and the previous event each have two widgets, one per category, of which one is
// meant to be shown. Passing the opposite proCup value therefore gives the widget to hide.
DailyRaceModeButtonWidget* DailyRaceLandingView::Pair(bool isCurrent, bool proCup) const {
    if (isCurrent) return proCup ? _proCupButtonWidget.Get() : _dailyRaceButtonWidget.Get();
    return proCup ? _previousProCupButtonWidget.Get() : _previousDailyRaceButtonWidget.Get();
}

void DailyRaceLandingView::SetActive(DailyRaceModeButtonWidget* widget, bool active) {
    if (widget != nullptr) widget->gameObject()->SetActive(active);
}

// Hides the Pro Cup widget of the same event before showing this one, since the event in that
// place may have changed category since the last setup. A missing widget is skipped.
void DailyRaceLandingView::SetupDailyRaceButton(engine::DateTime endDateUTC, std::int32_t rewardValue,
                                                std::int32_t skillRating, std::int32_t rank,
                                                std::shared_ptr<const engine::Sprite> regionIcon,
                                                std::shared_ptr<const engine::Sprite> backgroundImage,
                                                const std::string& trackName, std::int32_t tierDifficulty,
                                                bool hasDailyPrizeClaimable, bool isCurrent) {
    SetActive(Pair(isCurrent, true), false);
    DailyRaceModeButtonWidget* widget = Pair(isCurrent, false);
    SetActive(widget, true);
    if (widget != nullptr) {
        widget->Setup(endDateUTC, rewardValue, skillRating, rank, std::move(regionIcon), std::move(backgroundImage),
                      trackName, tierDifficulty, hasDailyPrizeClaimable);
    }
}

// Mirror of SetupDailyRaceButton with the two categories swapped; a change to one usually belongs
// in the other.
void DailyRaceLandingView::SetupProCupButton(engine::DateTime endDateUTC, std::int32_t rewardValue,
                                             std::int32_t skillRating, std::int32_t rank,
                                             std::shared_ptr<const engine::Sprite> regionIcon,
                                             std::shared_ptr<const engine::Sprite> backgroundImage,
                                             const std::string& trackName, std::int32_t tierDifficulty,
                                             bool hasDailyPrizeClaimable, bool isCurrent) {
    SetActive(Pair(isCurrent, false), false);
    DailyRaceModeButtonWidget* widget = Pair(isCurrent, true);
    SetActive(widget, true);
    if (widget != nullptr) {
        widget->Setup(endDateUTC, rewardValue, skillRating, rank, std::move(regionIcon), std::move(backgroundImage),
                      trackName, tierDifficulty, hasDailyPrizeClaimable);
    }
}

// Hides the other category's widget and puts this one into its locked state. It does not activate
// the widget here; in the pending rewards case SetupScheduleButton has already done so.
void DailyRaceLandingView::LockDailyRaceButton(bool isCurrent, bool isPendingRewards) {
    SetActive(Pair(isCurrent, true), false);
    if (DailyRaceModeButtonWidget* widget = Pair(isCurrent, false)) widget->SetupLocked(isPendingRewards);
}

void DailyRaceLandingView::LockProCupButton(bool isCurrent, bool isPendingRewards) {
    SetActive(Pair(isCurrent, false), false);
    if (DailyRaceModeButtonWidget* widget = Pair(isCurrent, true)) widget->SetupLocked(isPendingRewards);
}

// ---------------------------------------------------------------------------
// The controller

DailyRaceLandingController::DailyRaceLandingController()
    : mPlayerDataRefreshKeys{std::string(Globals::PlayerDataKey_Currency), std::string(Globals::PlayerDataKey_Rewards)},
      mLifeToken(std::make_shared<DailyRaceLandingController*>(this)) {}

// The token is cleared first, so an answer arriving later finds a null pointer and does nothing.
// The subscriptions are normally dropped in OnBeforeTransitionOut; this covers a controller
// destroyed while still shown, which would otherwise leave the data holding a dead subscriber.
DailyRaceLandingController::~DailyRaceLandingController() {
    *mLifeToken = nullptr;
    if (mSubscribedPlayer != nullptr) mSubscribedPlayer->Unsubscribe(*this);
    if (mSubscribedLocalisation != nullptr) mSubscribedLocalisation->Unsubscribe(*this);
}

// The button delegates capture this directly, as ConnectButtons removes them when the screen goes.
// The claim and refresh delegates are handed to the player data and may run after the controller
// is gone, so they go through the life token instead.
void DailyRaceLandingController::OnFirstTimeAddedToHeirarchy() {
    std::weak_ptr<DailyRaceLandingController*> life = mLifeToken;
    mTransitionToRacePreviewDelegate = [this] { TransitionToRacePreview(); };
    mOnPreviousEventSelectedDelegate = [this] { OnPreviousEventSelected(); };
    mOnClaimRewardsCompleteDelegate = [life](std::optional<PlayerData::ProCupClaimResult> result) {
        if (auto self = life.lock(); self && *self != nullptr) (*self)->OnClaimRewardsComplete(result);
    };
    mOnPlayerDataRefreshDelegate = [life](bool success) {
        if (auto self = life.lock(); self && *self != nullptr) (*self)->OnDatabaseRefreshComplete(success);
    };
}

void DailyRaceLandingController::SetInteractable(bool interactable) {
    if (UIView* view = UIViewController::View()) view->SetInteractable(interactable);
}

// Falls back to the string id itself when there is no localisation data, so the message is never
// lost altogether.
std::string DailyRaceLandingController::Localised(const std::string& stringId) const {
    const EventScreenSources sources = Resolved();
    return sources.Localisation != nullptr ? sources.Localisation->GetLocalisedText(stringId, true) : stringId;
}

// With no id the overlay is resolved without a message, which is the success case; an id is
// localised first.
void DailyRaceLandingController::ResolveOverlay(const std::optional<std::string>& stringId) {
    if (_connectivityErrorOverlayController == nullptr) return;
    _connectivityErrorOverlayController->Resolve(stringId ? std::optional<std::string>(Localised(*stringId))
                                                          : std::nullopt);
}

void DailyRaceLandingController::OpenDialog(const UITransitionProperties& dialog) {
    if (dialog.ToController) Transition(dialog);
}

// Adds up the rewards of unclaimed daily race missions for the current event's button. With
// unclaimed missions worth 100 and 50 and a claimed one worth 250, the button gets 150. The
// previous event gets 0, as those missions can no longer be advanced there.
void DailyRaceLandingController::Setup(PlayerData& playerData, LocalisationData* localisationData) {
    const EventScreenSources sources = Resolved();
    std::int32_t challengeRewardValue = 0;
    if (sources.Menu != nullptr) {
        for (const auto& [id, challenge] : sources.Menu->Challenges) {
            if (!challenge->Claimed() && Challenge::IsDailyRaceMission(challenge->Function())) {
                challengeRewardValue += challenge->Reward().Value();
            }
        }
    }
    if (sources.Title != nullptr) {
        // Taken once, so both buttons are judged against the same moment.
        const engine::DateTime now = TitleData::UTCServerTime();
        SetupScheduleButton(*sources.Title, playerData, sources.Title->CurrentDailyRaceScheduleItem(), now,
                            challengeRewardValue, true);
        SetupScheduleButton(*sources.Title, playerData, sources.Title->PreviousDailyRaceScheduleItem(), now, 0, false);
    }
    // Comes after the buttons are filled, so the pass over the view's hierarchy also covers what
    // they have just set.
    if (localisationData != nullptr && View() != nullptr) {
        localisationData->LocaliseTransformHeirarchy(*View()->transform(), false);
    }
}

// Fills or locks the button of one scheduled event. A missing item, track, tier or region locks
// the daily race button, whatever the category, because nothing can be drawn without them.
void DailyRaceLandingController::SetupScheduleButton(const TitleData& titleData, const PlayerData& playerData,
                                                     const TitleData::DailyRaceScheduleItem* item,
                                                     engine::DateTime now, std::int32_t challengeCurrencyValue,
                                                     bool isCurrent) {
    DailyRaceLandingView* view = View();
    if (view == nullptr) return;
    const TitleData::Track* track = item != nullptr ? titleData.FindTrack(item->TrackId()) : nullptr;
    const TitleData::Tier* tier = track != nullptr ? titleData.FindTier(track->TierId()) : nullptr;
    const TitleData::Region* region = track != nullptr ? titleData.FindRegion(track->RegionId()) : nullptr;
    // Testing these two is enough: without an item there is no track, and without a track both
    // stay null.
    if (tier == nullptr || region == nullptr) {
        view->LockDailyRaceButton(isCurrent, false);
        return;
    }
    const EventScreenSources sources = Resolved();
    // Both stay at -1 when the player has no result on the track, and for the previous event,
    // where no result is looked up.
    std::int32_t rating = -1;
    std::int32_t rank = -1;
    bool rewardsPending = false;
    if (isCurrent) {
        if (const PlayerData::TrackResult* result = playerData.FindTrackResult(track->Id())) {
            rating = result->SkillRating();
            rank = item->CalculateRank(track->TrackSkillGhosts(), result->Time(), rating, sources.PlayerId, false);
        }
    } else {
        // True strictly between the end and the start of claiming. If an event ends at 18:00 and
        // claims open at 20:00, 19:00 is pending, while exactly 18:00 and exactly 20:00 are not.
        rewardsPending = now > item->EndDate() && now < item->RewardClaimStartDate();
    }
    auto icon = sources.Sprite(region->IconImagePath());
    auto background = sources.Sprite(tier->BackgroundImagePath());
    // The time passed to the button: the current event's end, or the moment the previous event's
    // rewards can be claimed.
    const engine::DateTime target = isCurrent ? item->EndDate() : item->RewardClaimStartDate();
    const bool proCup = item->Category() == LimitedSeriesType::ProCup;
    if (proCup) {
        view->SetupProCupButton(target, challengeCurrencyValue, rating, rank, icon, background, track->FullName(),
                                track->TierDifficulty(), false, isCurrent);
    } else {
        view->SetupDailyRaceButton(target, challengeCurrencyValue, rating, rank, icon, background, track->FullName(),
                                   track->TierDifficulty(), false, isCurrent);
    }
    // Locking has to follow the setup above, which activates the widget and fills it. Only the
    // previous event can be pending, hence the fixed false for isCurrent.
    if (rewardsPending) {
        if (proCup) {
            view->LockProCupButton(false, true);
        } else {
            view->LockDailyRaceButton(false, true);
        }
    }
}

// Starts a claim if a reward is due, and returns true while one is running, including one started
// earlier. An event is due when it can be claimed, has not been claimed yet and the player has a
// result on its track.
bool DailyRaceLandingController::EvaluateRewardClaim() {
    // The refresh that follows a claim can itself call OnDatabaseRefresh, which ends up here
    // again; this stops it from claiming a second time.
    if (mIsClaimingRewards) return true;
    const EventScreenSources sources = Resolved();
    if (sources.Title == nullptr || sources.Player == nullptr) return false;
    for (const auto& item : sources.Title->DailyRaceSchedule()) {
        if (!item->CanClaimRewards() || sources.Player->HasClaimedDailyReward(item->UniqueId())) continue;
        if (sources.Player->FindTrackResult(item->TrackId()) == nullptr) continue;
        if (std::find(mDueUniqueIds.begin(), mDueUniqueIds.end(), item->UniqueId()) == mDueUniqueIds.end()) {
            mDueUniqueIds.push_back(item->UniqueId());
            // Saved before the request goes out. If the answer is lost or the game closes, the
            // next visit still knows which splash is owed.
            SetSplashOwed(sources, item->UniqueId(), true);
        }
        // The loop goes on after the claim has started, only to note the remaining events. With
        // three due, the first sends the request and the other two are just recorded.
        if (mIsClaimingRewards) continue;
        if (_connectivityErrorOverlayController != nullptr) _connectivityErrorOverlayController->Show();
        SetInteractable(false);
        // Set before the request, because a failed answer delivered within the call clears it
        // again; setting it afterwards would leave the screen claiming for good.
        mIsClaimingRewards = true;
        // One call claims every reward that is due.
        sources.Player->ClaimEventReward(mOnClaimRewardsCompleteDelegate ? mOnClaimRewardsCompleteDelegate
                                                                         : [this](auto result) {
                                                                               OnClaimRewardsComplete(result);
                                                                           });
    }
    return mIsClaimingRewards;
}

void DailyRaceLandingController::RefreshPlayerData() {
    const EventScreenSources sources = Resolved();
    // Without player data the refresh counts as failed, so the screen is unlocked and the retry
    // dialog offered instead of waiting for an answer that cannot come.
    if (sources.Player == nullptr) {
        OnDatabaseRefreshComplete(false);
        return;
    }
    // The delegate exists only once OnFirstTimeAddedToHeirarchy has run; before that a direct
    // callback takes its place.
    std::function<void(bool)> done = mOnPlayerDataRefreshDelegate;
    if (!done) done = [this](bool success) { OnDatabaseRefreshComplete(success); };
    sources.Player->Refresh(std::vector<std::string>(mPlayerDataRefreshKeys.begin(), mPlayerDataRefreshKeys.end()),
                            done);
}

// Puts the screen in the state it has after an accepted claim, but sends only the refresh. It
// serves claims that were already paid and not yet announced, where a new claim would have nothing
// to collect.
void DailyRaceLandingController::RefreshAfterClaim() {
    SetInteractable(false);
    mIsClaimingRewards = true;
    mIsPendingRefresh = true;
    if (_connectivityErrorOverlayController != nullptr) _connectivityErrorOverlayController->Show();
    RefreshPlayerData();
}

// Handles three outcomes. An accepted claim goes on to the refresh with the screen still locked
// and mIsClaimingRewards still set; an answer that asks for a retry and a missing answer both
// unlock the screen and open the retry dialog.
void DailyRaceLandingController::OnClaimRewardsComplete(const std::optional<PlayerData::ProCupClaimResult>& result) {
    if (result && !result->Retry) {
        // Only this claim's events are announced: an earlier claim's ids are not kept.
        mClaimedUniqueIds = result->ClaimedUniqueIds;
        // From here on a failure concerns the refresh alone, so a confirmed retry in
        // OnFocusRegained does not claim again.
        mIsPendingRefresh = true;
        RefreshPlayerData();
        return;
    }
    SetInteractable(true);
    // mDueUniqueIds is left as it is, so a retry can still find the events if this claim was paid
    // after all.
    mIsClaimingRewards = false;
    ResolveOverlay(std::string(result ? DailyRewardClaimErrorGenericStringId : NetworkErrorStringId));
    OpenDialog(_retryRewardClaimDialogTransition);
}

// Ends a claim: unlocks the screen, works out which events to announce and opens the splash. If
// the answer named event A, while A and B were due and the refreshed data shows both paid, the
// list becomes A and B, with A entered once.
void DailyRaceLandingController::OnDatabaseRefreshComplete(bool success) {
    SetInteractable(true);
    mIsClaimingRewards = false;
    if (!success) {
        // The refresh stays outstanding: a confirmed retry asks for it again.
        ResolveOverlay(std::string(NetworkErrorStringId));
        OpenDialog(_retryRewardClaimDialogTransition);
        return;
    }
    mIsPendingRefresh = false;
    const EventScreenSources sources = Resolved();
    // Null when the splash transition has no controller or one of another type; the events then
    // cannot be queued and the error message is shown instead.
    auto* queue = dynamic_cast<RewardSplashController*>(_rewardSplashTransition.ToController.Get());
    // The answer's events, and those due at the claim that the refreshed data
    // shows claimed: an earlier claim whose answer was lost paid them.
    std::vector<std::string> announced = mClaimedUniqueIds;
    for (const std::string& uniqueId : mDueUniqueIds) {
        const bool paid = sources.Player != nullptr && sources.Player->HasClaimedDailyReward(uniqueId);
        if (paid && std::find(announced.begin(), announced.end(), uniqueId) == announced.end()) {
            announced.push_back(uniqueId);
        }
    }
    // Events that are still unpaid stay in the list, so a later claim or refresh can announce
    // them.
    std::erase_if(mDueUniqueIds, [&announced](const std::string& uniqueId) {
        return std::find(announced.begin(), announced.end(), uniqueId) != announced.end();
    });
    // The saved marks are removed together with the announcement, so the next visit does not show
    // the same splash again.
    for (const std::string& uniqueId : announced) SetSplashOwed(sources, uniqueId, false);
    if (queue != nullptr && sources.Title != nullptr) {
        for (const std::string& uniqueId : announced) {
            const TitleData::DailyRaceScheduleItem* item = sources.Title->GetDailyRaceScheduleItem(uniqueId);
            // The schedule tells which of the two queues an event belongs to, so one it no longer
            // lists is left out.
            if (item == nullptr) continue;
            (item->Category() == LimitedSeriesType::ProCup ? queue->DailyRaceProCupUniqueIds
                                                           : queue->DailyRaceUniqueIds)
                .push_back(uniqueId);
        }
    }
    // Emptied once used, so a later refresh does not announce these events a second time.
    mClaimedUniqueIds.clear();
    // Nothing to show, so the overlay closes with the already claimed message and the player stays
    // on this screen.
    if (queue == nullptr || (queue->DailyRaceUniqueIds.empty() && queue->DailyRaceProCupUniqueIds.empty())) {
        ResolveOverlay(std::string(DailyRewardAlreadyClaimedErrorStringId));
        return;
    }
    ResolveOverlay(std::nullopt);
    Transition(_rewardSplashTransition);
}

// Opens at most one dialog per call, and only while the screen has or is gaining focus. A waiting
// prize confirmation comes first; the general account reminder is considered only when there is
// none.
void DailyRaceLandingController::EvaluateRewardContactDialogs() {
    if (!HasOrGainingFocus()) return;
    const EventScreenSources sources = Resolved();
    if (sources.Menu == nullptr) return;
    const bool hasAccount =
        sources.Profile != nullptr && sources.Profile->HasLoginIdentity(backend::LoginIdentityProvider::PlayFab);
    MenuState& menu = *sources.Menu;
    if (menu.ShowRMPrizeConfirmation) {
        if (hasAccount) {
            OpenDialog(_confirmRMRewardDialogTransition);
        } else {
            // Counts as the reminder too, so the branch below does not ask for an account again
            // later.
            menu.SeenAccountPromptReminder = true;
            OpenDialog(_accountRequiredDialogTransition);
        }
        // Cleared and saved right after the dialog is requested, so a prize leads to one dialog
        // and not to one on each visit.
        menu.ShowRMPrizeConfirmation = false;
        sources.SaveMenuState();
        return;
    }
    if (!menu.SeenAccountPromptReminder && sources.Profile != nullptr &&
        sources.Profile->HasTag(std::string(Globals::Tag_RegisterAccount)) && !hasAccount) {
        OpenDialog(_accountRequiredDialogTransition);
        menu.SeenAccountPromptReminder = true;
        // Saved at once, so the prompt is not shown again after a restart.
        sources.SaveMenuState();
    }
}

// Looks the event up at the moment of the press, so a schedule that has moved on since the button
// was filled still leads to the current track. The selection is written before the transition, for
// the next screen to read.
void DailyRaceLandingController::TransitionToRacePreview() {
    const EventScreenSources sources = Resolved();
    if (sources.Title == nullptr || sources.Menu == nullptr) return;
    const TitleData::DailyRaceScheduleItem* current = sources.Title->CurrentDailyRaceScheduleItem();
    if (current == nullptr) return;
    sources.Menu->SelectionState.SelectedRaceType = RaceType::Daily;
    sources.Menu->SelectionState.SelectedTrack = current->TrackId();
    Transition(_previewRaceTransition);
}

void DailyRaceLandingController::OnPreviousEventSelected() {
    const EventScreenSources sources = Resolved();
    if (sources.Title == nullptr || sources.Menu == nullptr) return;
    const TitleData::DailyRaceScheduleItem* previous = sources.Title->PreviousDailyRaceScheduleItem();
    // A press before claiming opens is ignored; at exactly the start time it goes through, which
    // matches the moment the button stops being pending.
    if (previous == nullptr || TitleData::UTCServerTime() < previous->RewardClaimStartDate()) return;
    sources.Menu->SelectionState.SelectedRaceType = RaceType::Daily;
    sources.Menu->SelectionState.SelectedTrack = previous->TrackId();
    Transition(_previousEventTransition);
}

// Asks the screen manager to hide the introduction callout only if it has or is gaining focus, so
// a callout that is not up is left alone.
void DailyRaceLandingController::HideOverlays() {
    UIOverlayController* callout = _dailyRaceIntroductionOverlayController.Get();
    if (callout != nullptr && callout->HasOrGainingFocus() && ScreenManager() != nullptr) {
        ScreenManager()->HideOverlay(*callout);
    }
}

void DailyRaceLandingController::SetupFromSources() {
    const EventScreenSources sources = Resolved();
    if (sources.Player != nullptr) Setup(*sources.Player, sources.Localisation);
}

// Going back is refused until the introduction callout is fully hidden; without a callout it is
// allowed.
bool DailyRaceLandingController::CanTransitionBack() {
    const UIOverlayController* callout = _dailyRaceIntroductionOverlayController.Get();
    return callout == nullptr || callout->Hidden();
}

// Prepares a visit: subscribes, drops what an earlier visit left in progress, reloads the owed
// splashes and fills the buttons. Claims wait for OnTransitionInComplete.
void DailyRaceLandingController::OnBeforeTransitionIn() {
    const EventScreenSources sources = Resolved();
    if (sources.Player != nullptr && mSubscribedPlayer == nullptr) {
        sources.Player->Subscribe(*this);
        // The object subscribed to is remembered, so leaving unsubscribes from that same one even
        // if the sources have since changed. A non-null pointer also prevents subscribing twice.
        mSubscribedPlayer = sources.Player;
    }
    if (sources.Localisation != nullptr && mSubscribedLocalisation == nullptr) {
        sources.Localisation->Subscribe(*this);
        mSubscribedLocalisation = sources.Localisation;
    }
    mIsClaimingRewards = false;
    mIsPendingRefresh = false;
    mClaimedUniqueIds.clear();
    // Replaces the list with the saved marks, so events noted on an earlier visit count as due
    // from the start.
    mDueUniqueIds = OwedSplashes(sources);
    if (sources.Menu != nullptr) {
        sources.Menu->SelectionState.SelectedRegion.clear();
        sources.Menu->SelectionState.SelectedRaceType = RaceType::Daily;
    }
    SetupFromSources();
}

// Does one of three things, in this order: starts a claim, refreshes to announce events already
// paid, or opens a contact dialog. The dialogs come last so that they do not compete with a
// claim's overlay or splash.
void DailyRaceLandingController::StartIntroductionOrClaim() {
    if (EvaluateRewardClaim()) return;
    // A claim whose answer was lost, and whose splash the player left before
    // the retry, is paid: the refresh announces it now.
    const EventScreenSources sources = Resolved();
    const bool owedAndPaid =
        sources.Player != nullptr &&
        std::any_of(mDueUniqueIds.begin(), mDueUniqueIds.end(),
                    [&sources](const std::string& uniqueId) { return sources.Player->HasClaimedDailyReward(uniqueId); });
    if (owedAndPaid) {
        RefreshAfterClaim();
    } else {
        EvaluateRewardContactDialogs();
    }
}

// The prefix keeps these marks apart from the other entries in SeenEvents; OwedSplashes cuts it
// off again to recover the event id.
std::string DailyRaceLandingController::OwedSplashKey(const std::string& uniqueId) {
    return std::string(OwedSplashKeyPrefix) + uniqueId;
}

// Adds or removes the saved mark of an event. The presence of the key is the mark; the false
// stored with it is not read by OwedSplashes.
void DailyRaceLandingController::SetSplashOwed(const EventScreenSources& sources, const std::string& uniqueId,
                                              bool owed) {
    if (sources.Menu == nullptr) return;
    MenuState& menu = *sources.Menu;
    if (!menu.SeenEvents) menu.SeenEvents.emplace();
    const std::string key = OwedSplashKey(uniqueId);
    const bool present = menu.SeenEvents->find(key) != menu.SeenEvents->end();
    // Nothing changes, so nothing is saved. Repeated checks of the same event therefore do not
    // write the menu state each time.
    if (owed == present) return;
    if (owed) {
        menu.SeenEvents->insert_or_assign(key, false);
    } else {
        menu.SeenEvents->erase(key);
    }
    sources.SaveMenuState();
}

// Reads the saved marks back into event ids and drops those that no longer lead to a splash.
std::vector<std::string> DailyRaceLandingController::OwedSplashes(const EventScreenSources& sources) {
    std::vector<std::string> owed;
    if (sources.Menu == nullptr || !sources.Menu->SeenEvents) return owed;
    // Collected first and removed after the loop, because SetSplashOwed erases from the very
    // container being walked.
    std::vector<std::string> stale;
    for (const auto& entry : *sources.Menu->SeenEvents) {
        const std::string& key = entry.first;
        // A search from position 0 that must match at 0 tests whether the key begins with the
        // prefix; other entries are passed over.
        if (key.rfind(OwedSplashKeyPrefix, 0) != 0) continue;
        const std::string uniqueId = key.substr(std::string_view(OwedSplashKeyPrefix).size());
        // Kept while the event can still be claimed or shows paid; an event
        // gone from the schedule, or past its claim unpaid, owes nothing.
        // Without the title or the player's data nothing is judged, and nothing dropped.
        if (sources.Title == nullptr || sources.Player == nullptr) {
            owed.push_back(uniqueId);
            continue;
        }
        const TitleData::DailyRaceScheduleItem* item = sources.Title->GetDailyRaceScheduleItem(uniqueId);
        const bool paid = sources.Player->HasClaimedDailyReward(uniqueId);
        if (item != nullptr && (paid || item->CanClaimRewards())) {
            owed.push_back(uniqueId);
        } else {
            stale.push_back(uniqueId);
        }
    }
    for (const std::string& uniqueId : stale) SetSplashOwed(sources, uniqueId, false);
    return owed;
}

void DailyRaceLandingController::OnTransitionInComplete() {
    const EventScreenSources sources = Resolved();
    // Counts as introduced only when both tutorials are done, or when there is no player data to
    // ask. Otherwise the start is left to a routine that waits for focus.
    const bool introduced = sources.Player == nullptr ||
                            (sources.Player->HasCompletedTutorial(PlayerData::Tutorials::League_Introduction) &&
                             sources.Player->HasCompletedTutorial(PlayerData::Tutorials::Daily_Introduction));
    if (!introduced && View() != nullptr) {
        View()->StartRoutine(DelayedTransitionEvaluation(this));
    } else {
        StartIntroductionOrClaim();
    }
    ConnectButtons(true);
}

// Waits at least one frame and then until the screen has focus, giving up if the screen is leaving
// or orphaned. It then shows the daily introduction or, if only the league one was missing,
// carries on with StartIntroductionOrClaim.
engine::Routine DailyRaceLandingController::DelayedTransitionEvaluation(DailyRaceLandingController* self) {
    co_await engine::WaitForNextFrame{};
    while (self->LostOrTransitioningFocus()) {
        if (self->OrphanedOrTransitioningOut()) co_return;
        co_await engine::WaitForNextFrame{};
    }
    // Checked again, since the loop above may not have run at all after the first wait.
    if (self->OrphanedOrTransitioningOut()) co_return;
    const EventScreenSources sources = self->Resolved();
    if (sources.Player != nullptr && !sources.Player->HasCompletedTutorial(PlayerData::Tutorials::Daily_Introduction)) {
        DailyRaceLandingView* view = self->View();
        PlayablesButton* target = nullptr;
        if (view != nullptr) {
            PlayablesButton* daily = view->DailyRaceButton();
            PlayablesButton* proCup = view->ProCupButton();
            // Points at whichever current button is visible, the daily race one first. Visibility
            // is tested in the hierarchy, so a button under a hidden parent does not count.
            if (daily != nullptr && daily->gameObject()->activeInHierarchy()) {
                target = daily;
            } else if (proCup != nullptr && proCup->gameObject()->activeInHierarchy()) {
                target = proCup;
            }
        }
        // With no button to point at, the tutorial is not marked as done, so the introduction gets
        // another chance on a later visit.
        if (target == nullptr) co_return;
        UIOverlayController* callout = self->_dailyRaceIntroductionOverlayController.Get();
        // The target has to be set before the overlay is shown, so that the callout knows its
        // button when it appears.
        if (auto* pointer = dynamic_cast<ICalloutTarget*>(callout)) pointer->SetControlId(target->gameObject()->name());
        if (callout != nullptr && self->ScreenManager() != nullptr) self->ScreenManager()->ShowOverlay(*callout);
        // The step is kept on the device and written with the player's tutorial record.
        sources.Player->CompleteTutorial(PlayerData::Tutorials::Daily_Introduction);
        sources.Player->Write(std::vector<std::string>{std::string(Globals::PlayerDataKey_Tutorial)});
        // Ends here without looking at claims or dialogs, so these do not open on top of the
        // callout.
        co_return;
    }
    self->StartIntroductionOrClaim();
}

// Connects both categories of both events, since a refresh can switch which widget is shown
// without connecting again. Each button is stored with its listener id for the removal.
void DailyRaceLandingController::ConnectButtons(bool connect) {
    if (!connect) {
        for (auto& [button, id] : mButtonListeners) {
            if (button) button->onClick.RemoveListener(id);
        }
        mButtonListeners.clear();
        return;
    }
    DailyRaceLandingView* view = View();
    // A list that is not empty means the buttons are already connected; adding again would run
    // each action twice per press.
    if (view == nullptr || !mButtonListeners.empty()) return;
    auto add = [this](PlayablesButton* button, const std::function<void()>& action) {
        if (button == nullptr) return;
        // An unset delegate becomes an action that does nothing, so the signal is not given an
        // empty function to call.
        std::function<void()> run = action ? action : std::function<void()>([] {});
        mButtonListeners.emplace_back(button, button->onClick.AddListener(run));
    };
    add(view->DailyRaceButton(), mTransitionToRacePreviewDelegate);
    add(view->ProCupButton(), mTransitionToRacePreviewDelegate);
    add(view->PreviousDailyRaceButton(), mOnPreviousEventSelectedDelegate);
    add(view->PreviousProCupButton(), mOnPreviousEventSelectedDelegate);
}

void DailyRaceLandingController::OnBeforeFocusLost() { HideOverlays(); }

// The tag tells which dialog or screen has just closed, and with it what to do next: contact
// dialogs after the splash, another attempt after a confirmed retry, the social options after a
// confirmed account prompt.
void DailyRaceLandingController::OnFocusRegained(const std::string& focusTag) {
    auto confirmed = [](const UITransitionProperties& dialog) {
        const auto* answer = dynamic_cast<const ConfirmDialogController*>(dialog.ToController.Get());
        return answer != nullptr && answer->Result() == DialogResult::Confirm;
    };
    // An empty tag would match a transition whose own tag was left empty, so it is turned away
    // first.
    if (focusTag.empty()) return;
    if (focusTag == _rewardSplashTransition.FocusTag) {
        EvaluateRewardContactDialogs();
    } else if (focusTag == _retryRewardClaimDialogTransition.FocusTag) {
        if (!confirmed(_retryRewardClaimDialogTransition)) return;
        // If the claim was accepted and only the refresh failed, the refresh alone is repeated.
        // Otherwise the claim is tried again.
        if (mIsPendingRefresh) {
            RefreshAfterClaim();
        } else if (!EvaluateRewardClaim() && !mDueUniqueIds.empty()) {
            // Nothing is left to claim, so the claim whose answer was lost paid:
            // the refresh shows which events, and they are announced.
            RefreshAfterClaim();
        }
    } else if (focusTag == _accountRequiredDialogTransition.FocusTag) {
        if (confirmed(_accountRequiredDialogTransition) && OpenSocialOptionsEvent) PostEvent(*OpenSocialOptionsEvent);
    }
}

// Undoes what OnBeforeTransitionIn and OnTransitionInComplete set up. The pointers are cleared as
// well, because the next visit subscribes only when they are null.
void DailyRaceLandingController::OnBeforeTransitionOut() {
    HideOverlays();
    if (mSubscribedPlayer != nullptr) mSubscribedPlayer->Unsubscribe(*this);
    if (mSubscribedLocalisation != nullptr) mSubscribedLocalisation->Unsubscribe(*this);
    mSubscribedPlayer = nullptr;
    mSubscribedLocalisation = nullptr;
    ConnectButtons(false);
}

void DailyRaceLandingController::OnDatabaseRefresh(Database& database) {
    // Ignores other databases. After unsubscribing the pointer is null and matches none, so a late
    // notice has no effect.
    if (&database != static_cast<Database*>(mSubscribedPlayer)) return;
    for (const std::string& key : database.LastAppliedBindings()) {
        // One match is enough: the buttons are refilled and claims checked once, even if several
        // of these keys changed together.
        if (key == Globals::PlayerDataKey_Details || key == Globals::PlayerDataKey_Currency ||
            key == Globals::PlayerDataKey_Rewards) {
            SetupFromSources();
            EvaluateRewardClaim();
            return;
        }
    }
}

// Refills the buttons in full, because texts already put into them do not follow the new language
// by themselves.
void DailyRaceLandingController::OnLanguageChanged(LocalisationData&) { SetupFromSources(); }
void DailyRaceLandingController::OnUnitSystemChanged(LocalisationData&) { SetupFromSources(); }

}  // namespace kiln

/*
 * Fills the menu's info bar with level, premium currency, challenge and ghost-sync state, and
 * turns button clicks into events. The controller condenses player, menu and title data into one
 * PlayerInfoBarValues in ComputeValues; the view then draws it, through Setup when the bar comes
 * in and through Refresh on later database updates. Ghost-sync state takes its own path through
 * UpdateGhostSyncWidget. Subscriptions start before the transition in and click listeners once it
 * completes, and OnBeforeTransitionOut ends both. Data pointers and widgets may be null, in which
 * case the step that needs them is skipped.
 */
#include "frontend/menu/PlayerInfoBar.h"

#include <algorithm>

#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"

namespace kiln {

KILN_FIELD_TABLE(PlayerInfoBarView, UIAnimatedView, KILN_FIELD(BackButton), KILN_FIELD(ProfileButton),
                 KILN_FIELD(OptionsButton), KILN_FIELD(StoreButton), KILN_FIELD(HomeButton), KILN_FIELD(ChallengesButton),
                 KILN_FIELD(PremiumCurrencyButton), KILN_FIELD(TrainingCenterButton), KILN_FIELD(_challengesNotifyTag),
                 KILN_FIELD(_storeNotifyTag), KILN_FIELD(_premiumCurrencyPlayable),
                 KILN_FIELD(_rewardChallengesLockPlayablesController), KILN_FIELD(_playerLevelSlider),
                 KILN_FIELD(_levelText), KILN_FIELD(_levelCounter), KILN_FIELD(_premiumCurrencyText),
                 KILN_FIELD(_premiumCurrencyCounter))
KILN_FIELD_TABLE(PlayerInfoBarController, UIViewController)

namespace {

// Takes the raw pointer of a Ref that may be empty, so callers can name a clip without checking
// the widget first.
void Play(kiln::PlayablesController* playables, const std::string& segment) {
    if (playables != nullptr) playables->Play(segment);
}

}  // namespace

// --- view ---

void PlayerInfoBarView::SetChallengeTag(const PlayerInfoBarValues& values) {
    // The tag idles only if the flag from SetNotificationState is on and at least one challenge is
    // new. Callers use this only once challenges are unlocked; while locked they disable the tag
    // themselves.
    Play(_challengesNotifyTag.Get(), mShowChallengesNotifications && values.AnyChallengeNew
                                         ? NotifyTagIdleAnimation
                                         : NotifyTagDisabledAnimationState);
}

void PlayerInfoBarView::SetStoreTag() {
    Play(_storeNotifyTag.Get(), mShowStoreNotification ? NotifyTagIdleAnimationState : NotifyTagDisabledAnimationState);
}

// First show: the currency and level counters snap to their values, so nothing counts up from a
// stale number. The lock also goes straight to its settled clip, without the unlocking transition
// that Refresh can play.
void PlayerInfoBarView::Setup(const PlayerInfoBarValues& values) {
    if (ProfileButton) ProfileButton->SetActiveState(DefaultButtonState);
    // Sets the slider without raising its change event, since this is display and not player
    // input.
    if (_playerLevelSlider) _playerLevelSlider->SetValueWithoutNotify(values.LevelProgress);
    const auto balance = static_cast<float>(values.PremiumCurrency);
    const auto level = static_cast<float>(values.Level);
    if (_premiumCurrencyText) _premiumCurrencyText->SetParameter(balance, 0);
    if (_premiumCurrencyCounter) _premiumCurrencyCounter->SnapTo(balance);
    if (_levelText) _levelText->SetParameter(level, 0);
    if (_levelCounter) _levelCounter->SnapTo(level);
    // Stored even while challenges are locked; the count is then 0 because ComputeValues leaves it
    // at its default.
    mChallengeCounter = {values.ChallengeCount, values.MaximumChallenges, values.NextChallengeReset,
                         values.ChallengeRefreshSeconds};
    if (values.ChallengesUnlocked) {
        SetChallengeTag(values);
        Play(_rewardChallengesLockPlayablesController.Get(), UnlockedAnimationState);
    } else {
        Play(_challengesNotifyTag.Get(), NotifyTagDisabledAnimationState);
        Play(_rewardChallengesLockPlayablesController.Get(), LockedAnimationState);
    }
    SetStoreTag();
}

void PlayerInfoBarView::Refresh(const PlayerInfoBarValues& values) {
    if (ProfileButton) ProfileButton->SetActiveState(DefaultButtonState);
    if (_playerLevelSlider) _playerLevelSlider->SetValueWithoutNotify(values.LevelProgress);
    const auto balance = static_cast<float>(values.PremiumCurrency);
    // Setup writes both the localised text and the counter; Refresh drives the counter alone.
    if (_premiumCurrencyCounter) {
        _premiumCurrencyCounter->CountTo(balance);
        // Checked after CountTo: the tick plays only while the counter still differs from the new
        // balance, so a refresh that leaves the currency unchanged shows no tick.
        if (_premiumCurrencyCounter->Value() != balance) Play(_premiumCurrencyPlayable.Get(), CurrenyTickAnimationName);
    }
    if (_levelCounter) _levelCounter->CountTo(static_cast<float>(values.Level));
    mChallengeCounter = {values.ChallengeCount, values.MaximumChallenges, values.NextChallengeReset,
                         values.ChallengeRefreshSeconds};
    kiln::PlayablesController* lock = _rewardChallengesLockPlayablesController.Get();
    if (values.ChallengesUnlocked) {
        // The unlocking transition plays only if the lock is showing its locked clip at this
        // moment. A refresh that finds any other clip active, such as the transition itself, plays
        // the settled unlocked state instead.
        if (lock != nullptr && lock->ActiveClipName() == LockedAnimationState) {
            lock->Play(LockedToUnlockedTransitionAnimation);
        } else {
            Play(lock, UnlockedAnimationState);
        }
        SetChallengeTag(values);
    } else {
        Play(_challengesNotifyTag.Get(), NotifyTagDisabledAnimationState);
        Play(lock, LockedAnimationState);
    }
    SetStoreTag();
}

// --- controller ---

PlayerInfoBarController::PlayerInfoBarController() { mPlayerInfoBarEvent.SelectedOptionsTab = PlayerInfoBarEvent::OptionsTab::None; }

PlayerInfoBarController::~PlayerInfoBarController() {
    // Covers a controller destroyed without a transition out. After a normal one the flag is
    // already false, so nothing is unsubscribed twice.
    if (mSubscribed) {
        if (Player != nullptr) Player->Unsubscribe(*this);
        if (GhostService != nullptr) GhostService->Unsubscribe(*this);
    }
}

void PlayerInfoBarController::OnFirstTimeAddedToHeirarchy() {}

// One event object is reused for all the buttons, with only its id changing, so the options tab
// stays at the None set in the constructor and InfoBarEvent() returns the last event posted.
void PlayerInfoBarController::Post(PlayerInfoBarEvent::Event eventId) {
    mPlayerInfoBarEvent.EventId = eventId;
    PostEvent(mPlayerInfoBarEvent);
}

// Draws the current values with Setup before subscribing to the player, so the first picture does
// not depend on a database refresh arriving.
void PlayerInfoBarController::OnBeforeTransitionIn() {
    if (GhostService != nullptr) GhostService->Subscribe(*this);
    if (Player != nullptr) UpdateValues(*Player, false);
    UpdateGhostSyncWidget(Player);
    if (Player != nullptr) Player->Subscribe(*this);
    // Set even if one of the pointers was null; the code that unsubscribes checks each pointer
    // again. Player and GhostService should therefore not be switched to other objects while the
    // bar is subscribed.
    mSubscribed = true;
}

void PlayerInfoBarController::OnTransitionInComplete() {
    PlayerInfoBarView* view = View();
    if (view == nullptr) return;
    using Event = PlayerInfoBarEvent::Event;
    // Keeps the button together with its listener id, because OnBeforeTransitionOut needs both to
    // remove the listener. Absent buttons are skipped.
    auto attach = [this](const engine::Ref<PlayablesButton>& button, auto onClick) {
        if (!button) return;
        mListeners.emplace_back(button, button->onClick.AddListener(onClick));
    };
    attach(view->BackButton, [this] { Post(Event::Back); });
    attach(view->ProfileButton, [this] { Post(Event::Profile); });
    attach(view->OptionsButton, [this] { Post(Event::Options); });
    attach(view->StoreButton, [this] { Post(Event::Store); });
    // The currency button leads to the same place as the store button.
    attach(view->PremiumCurrencyButton, [this] { Post(Event::Store); });
    attach(view->HomeButton, [this] { Post(Event::Home); });
    attach(view->ChallengesButton, [this] {
        // Until the challenges are unlocked the button does nothing.
        if (Player != nullptr && Player->HasCompletedTutorial(PlayerData::Tutorials::Challenges_Unlocked)) {
            Post(Event::Missions);
        }
    });
    attach(view->TrainingCenterButton, [this] { Post(Event::TrainingCenter); });
}

void PlayerInfoBarController::OnBeforeTransitionOut() {
    for (auto& [button, id] : mListeners) {
        if (button) button->onClick.RemoveListener(id);
    }
    mListeners.clear();
    // Clearing the flag stops the destructor from unsubscribing again and lets the next transition
    // in start afresh.
    if (mSubscribed) {
        if (Player != nullptr) Player->Unsubscribe(*this);
        if (GhostService != nullptr) GhostService->Unsubscribe(*this);
        mSubscribed = false;
    }
}

// An empty optional leaves that button as it is. A false back button is both drawn locked and made
// non-interactable, while the challenges button only switches between its open and default looks
// and keeps its interactivity.
void PlayerInfoBarController::SetButtonState(std::optional<bool> backButton, std::optional<bool> challengesButton) {
    PlayerInfoBarView* view = View();
    if (view == nullptr) return;
    if (backButton && view->BackButton) {
        view->BackButton->SetActiveState(*backButton ? view->DefaultButtonState : view->LockedButtonState);
        view->BackButton->SetInteractable(*backButton);
    }
    if (challengesButton && view->ChallengesButton) {
        view->ChallengesButton->SetActiveState(*challengesButton ? view->OpenButtonState : view->DefaultButtonState);
    }
}

// Only stores the flags that are given. The tags themselves change at the next Setup or Refresh,
// which read them.
void PlayerInfoBarController::SetNotificationState(std::optional<bool> challengesNotifications,
                                                   std::optional<bool> storeNotification) {
    PlayerInfoBarView* view = View();
    if (view == nullptr) return;
    if (challengesNotifications) view->mShowChallengesNotifications = *challengesNotifications;
    if (storeNotification) view->mShowStoreNotification = *storeNotification;
}

void PlayerInfoBarController::OnDatabaseRefresh(Database& database) {
    // A database that is not a PlayerData casts to null, and the overload below then does nothing,
    // since both of its updates ignore null.
    OnDatabaseRefresh(dynamic_cast<PlayerData*>(&database));
}

void PlayerInfoBarController::OnDatabaseRefresh(PlayerData* playerData) {
    if (playerData != nullptr) UpdateValues(*playerData, true);
    UpdateGhostSyncWidget(playerData);
}

// The service passed in is not used; the widget is rebuilt from Player and GhostService.
void PlayerInfoBarController::OnSyncStatusChanged(GhostFileService&) { UpdateGhostSyncWidget(Player); }

PlayerInfoBarValues PlayerInfoBarController::ComputeValues(const PlayerData& playerData) const {
    PlayerInfoBarValues values;
    const std::int32_t delta = Menu != nullptr ? Menu->UnseenRewards.PointsDelta() : 0;
    // Points the player has not yet been shown as rewards are held back, so the bar shows the
    // state before them. With 1200 points and a delta of 300 it works from 900; a negative delta
    // counts as 0.
    const std::int32_t points = playerData.Points() - std::max(delta, 0);
    // With nothing held back the stored level is used. Otherwise the level is worked out again
    // from the reduced points, so that level and progress agree.
    values.Level = delta <= 0 || Title == nullptr ? playerData.Level() : Title->LevelForPoints(points);
    if (Title != nullptr && Title->Parameters() && Title->Parameters()->XPPerLevel > 0) {
        // The share of a level still to earn, turned round into progress. If the next level starts
        // at 2000, points are 1700 and a level takes 500, remaining is 300 / 500 = 0.6 and
        // progress 0.4. The clamp keeps the slider between 0 and 1 when points fall outside that
        // level's span, and the check above avoids dividing by zero.
        const float remaining = static_cast<float>(Title->PointsForLevel(values.Level + 1) - points) /
                                static_cast<float>(Title->Parameters()->XPPerLevel);
        values.LevelProgress = 1.0f - std::clamp(remaining, 0.0f, 1.0f);
    }
    values.ChallengesUnlocked = playerData.HasCompletedTutorial(PlayerData::Tutorials::Challenges_Unlocked);
    // While challenges are locked the count stays 0 and nothing is reported as new, whatever the
    // menu state holds.
    if (values.ChallengesUnlocked && Menu != nullptr) {
        values.ChallengeCount = Menu->ActiveChallengeCount();
        values.AnyChallengeNew = Menu->AnyChallengeNew();
    }
    if (Title != nullptr && Title->Parameters()) {
        values.MaximumChallenges = Title->Parameters()->MaximumActiveChallenges;
        values.ChallengeRefreshSeconds = Title->Parameters()->ChallengeRefreshDuration;
    }
    // Without challenge data the reset time is MaxValue, meaning no reset is in sight.
    values.NextChallengeReset =
        playerData.Challenges() ? playerData.Challenges()->ResetTime() : engine::DateTime::MaxValue;
    values.PremiumCurrency = playerData.GetCurrencyBalance(std::string(Globals::CurrencyId_Premium));
    return values;
}

void PlayerInfoBarController::UpdateValues(const PlayerData& playerData, bool refresh) {
    PlayerInfoBarView* view = View();
    if (view == nullptr) return;
    const PlayerInfoBarValues values = ComputeValues(playerData);
    if (refresh) {
        view->Refresh(values);
    } else {
        view->Setup(values);
    }
}

void PlayerInfoBarController::UpdateGhostSyncWidget(const PlayerData* playerData) {
    PlayerInfoBarView* view = View();
    // A null player leaves the last sync state in place instead of clearing it.
    if (view == nullptr || playerData == nullptr) return;
    std::int32_t local = 0;
    std::int32_t missing = 0;
    std::int32_t otherDevice = 0;
    playerData->GetTrackResultGhostStatus(local, missing, otherDevice);
    // Local ghosts count as data ready, while missing ghosts or ghosts on another device count as
    // an error. With 2 local, 0 missing and 1 elsewhere, both flags are true.
    view->RefreshSyncWidget(local > 0, missing > 0 || otherDevice > 0,
                            GhostService != nullptr && GhostService->SyncingGhosts());
}

}  // namespace kiln

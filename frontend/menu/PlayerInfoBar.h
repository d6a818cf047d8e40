/*
 * Declares the info bar as a view that owns the widgets and a controller that feeds it.
 * PlayerInfoBarValues is the only thing passed between them for level, currency and challenges, so
 * the view never reads player data itself; sync state comes in through RefreshSyncWidget. The
 * controller subscribes to the database and the ghost service, and its protected transition hooks
 * bound the time in which it listens. The view also keeps the last challenge counter and sync
 * state for other code to read through const accessors.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/IDatabaseSubscriber.h"
#include "engine/time/DateTime.h"
#include "engine/ui/Slider.h"
#include "frontend/menu/MenuEvents.h"
#include "race/ghosts/GhostFileService.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/CounterText.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// Held only by pointer in this header, so forward declarations are enough; the source file
// includes the full definitions before using them.
class MenuState;
class TitleData;

// The values the bar shows, computed from the player data.
struct PlayerInfoBarValues {
    // While rewards are still unseen this is the level before them, not the player's stored level.
    std::int32_t Level = 0;
    // Fraction of the current level already earned, from 0 to 1. It stays 0 when there is no title
    // data or the points per level are not positive.
    float LevelProgress = 0.0f;
    bool ChallengesUnlocked = false;
    // Stays 0 until challenges are unlocked, as does the flag below.
    std::int32_t ChallengeCount = 0;
    bool AnyChallengeNew = false;
    std::int32_t MaximumChallenges = 0;
    // MaxValue stands for no known reset.
    engine::DateTime NextChallengeReset = engine::DateTime::MaxValue;
    std::int32_t ChallengeRefreshSeconds = 0;
    std::int32_t PremiumCurrency = 0;
};

// The strip at the top of the menu screens. Any button may be absent.
class PlayerInfoBarView : public UIAnimatedView {
    KILN_REFLECT(PlayerInfoBarView)

public:
    PlayerInfoBarView() = default;
    PlayerInfoBarView(const PlayerInfoBarView& other) = default;
    // The defaulted copy constructor carries over everything, including the notification flags and
    // the last counter and sync states.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PlayerInfoBarView>(*this); }

    engine::Ref<PlayablesButton> BackButton;
    engine::Ref<PlayablesButton> ProfileButton;
    engine::Ref<PlayablesButton> OptionsButton;
    engine::Ref<PlayablesButton> StoreButton;
    engine::Ref<PlayablesButton> HomeButton;
    engine::Ref<PlayablesButton> ChallengesButton;
    engine::Ref<PlayablesButton> PremiumCurrencyButton;
    engine::Ref<PlayablesButton> TrainingCenterButton;
    engine::Ref<kiln::PlayablesController> _challengesNotifyTag;
    engine::Ref<kiln::PlayablesController> _storeNotifyTag;
    engine::Ref<kiln::PlayablesController> _premiumCurrencyPlayable;
    engine::Ref<kiln::PlayablesController> _rewardChallengesLockPlayablesController;
    engine::Ref<engine::Slider> _playerLevelSlider;
    // Text and counter form a pair: Setup writes to both, Refresh to the counter alone. The
    // currency pair below works the same way.
    engine::Ref<LocalisedText> _levelText;
    engine::Ref<CounterText> _levelCounter;
    engine::Ref<LocalisedText> _premiumCurrencyText;
    engine::Ref<CounterText> _premiumCurrencyCounter;
    // Both flags start off, so the tags stay disabled until SetNotificationState turns them on and
    // a Setup or Refresh follows.
    bool mShowChallengesNotifications = false;
    bool mShowStoreNotification = false;
    // These names must match the states and clips set up on the widgets, since they are passed on
    // as plain strings.
    std::string DefaultButtonState = "Default";
    std::string OpenButtonState = "Open";
    std::string LockedButtonState = "Locked";
    std::string UnlockedAnimationState = "State_Unlocked";
    std::string LockedAnimationState = "State_Locked";
    // Played by Refresh alone, and only when the lock's active clip is LockedAnimationState.
    std::string LockedToUnlockedTransitionAnimation = "Transition_Unlocking";
    std::string NotifyTagDisabledAnimationState = "State_Disabled";
    std::string NotifyTagIdleAnimationState = "State_Idle";
    std::string NotifyTagIdleAnimation = "Idle";
    std::string CurrenyTickAnimationName = "AddPoint";

    // Values jump (first show) or count (later updates).
    void Setup(const PlayerInfoBarValues& values);
    void Refresh(const PlayerInfoBarValues& values);

    // The challenge counter and the ghost-sync widget belong to other
    // screens' widgets; the bar keeps what it last handed them.
    struct ChallengeCounterState {
        std::int32_t Count = 0;
        std::int32_t Maximum = 0;
        engine::DateTime NextReset = engine::DateTime::MaxValue;
        // A duration in seconds copied from the title parameters, unlike NextReset, which is a
        // point in time.
        std::int32_t TimerSeconds = 0;
    };
    struct SyncWidgetState {
        bool HasDataReady = false;
        // Set when ghosts are missing or held on another device; it can be true together with
        // HasDataReady.
        bool HasError = false;
        bool IsSyncing = false;
    };
    const ChallengeCounterState& ChallengeCounter() const { return mChallengeCounter; }
    const SyncWidgetState& SyncWidget() const { return mSyncWidget; }
    // Replaces all three flags at once, so none survives from an earlier state.
    void RefreshSyncWidget(bool hasDataReady, bool hasError, bool isSyncing) {
        mSyncWidget = {hasDataReady, hasError, isSyncing};
    }

private:
    void SetChallengeTag(const PlayerInfoBarValues& values);
    void SetStoreTag();

    ChallengeCounterState mChallengeCounter;
    SyncWidgetState mSyncWidget;
};

// The info bar: each button posts one PlayerInfoBarEvent to the menu root,
// and the bar follows the player data and the ghost sync state.
class PlayerInfoBarController : public UIViewControllerOf<PlayerInfoBarView>,
                                public IDatabaseSubscriber,
                                public IGhostFileServiceSubscriber {
    KILN_REFLECT(PlayerInfoBarController)

public:
    PlayerInfoBarController();
    ~PlayerInfoBarController() override;

    // None of these four pointers is owned. They may be null, but those that are set must outlive
    // the subscription, because the transition out and the destructor both unsubscribe through
    // them.
    PlayerData* Player = nullptr;
    MenuState* Menu = nullptr;
    TitleData* Title = nullptr;
    GhostFileService* GhostService = nullptr;

    // In both setters an empty optional means "leave as it is", so a caller can change one item
    // without knowing the other.
    void SetButtonState(std::optional<bool> backButton, std::optional<bool> challengesButton);
    void SetNotificationState(std::optional<bool> challengesNotifications, std::optional<bool> storeNotification);
    void OnDatabaseRefresh(Database& database) override;
    void OnDatabaseRefresh(PlayerData* playerData);
    void OnSyncStatusChanged(GhostFileService& ghostFileService) override;

    // Builds the values without touching the view, so it can be called when no view exists.
    PlayerInfoBarValues ComputeValues(const PlayerData& playerData) const;
    const PlayerInfoBarEvent& InfoBarEvent() const { return mPlayerInfoBarEvent; }

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    // False for refresh makes values jump through Setup; true makes them count through Refresh.
    void UpdateValues(const PlayerData& playerData, bool refresh);
    void UpdateGhostSyncWidget(const PlayerData* playerData);
    void Post(PlayerInfoBarEvent::Event eventId);

    PlayerInfoBarEvent mPlayerInfoBarEvent;
    // Buttons with the listener ids they returned, filled when the transition in completes and
    // emptied before the transition out.
    std::vector<std::pair<engine::Ref<PlayablesButton>, int>> mListeners;
    // True between the two transitions; it guards against unsubscribing twice.
    bool mSubscribed = false;
};

}  // namespace kiln

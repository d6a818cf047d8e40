#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/IDatabaseSubscriber.h"
#include "data/LocalisationData.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/routines/Routine.h"
#include "screens/events/EventScreenSources.h"
#include "screens/events/ModeButtonWidgets.h"
#include "ui/controllers/UIEvents.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIAnimatedView.h"

namespace kiln {

class ConnectivityErrorOverlayController;

// The landing screen's two pairs of event buttons (the running event and
// the last finished one); of each pair only the daily or the Pro Cup button shows.
class DailyRaceLandingView : public UIAnimatedView {
    KILN_REFLECT(DailyRaceLandingView)

public:
    DailyRaceLandingView() = default;
    DailyRaceLandingView(const DailyRaceLandingView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DailyRaceLandingView>(*this); }

    engine::Ref<DailyRaceModeButtonWidget> _previousDailyRaceButtonWidget;
    engine::Ref<DailyRaceModeButtonWidget> _previousProCupButtonWidget;
    engine::Ref<DailyRaceModeButtonWidget> _dailyRaceButtonWidget;
    engine::Ref<DailyRaceModeButtonWidget> _proCupButtonWidget;

    PlayablesButton* ProCupButton() const { return ButtonOf(_proCupButtonWidget); }
    PlayablesButton* DailyRaceButton() const { return ButtonOf(_dailyRaceButtonWidget); }
    PlayablesButton* PreviousDailyRaceButton() const { return ButtonOf(_previousDailyRaceButtonWidget); }
    PlayablesButton* PreviousProCupButton() const { return ButtonOf(_previousProCupButtonWidget); }

    void SetupDailyRaceButton(engine::DateTime endDateUTC, std::int32_t dailyRaceChallengesRewardValue,
                              std::int32_t currentDailyRaceSkillRating, std::int32_t rank,
                              std::shared_ptr<const engine::Sprite> regionIcon,
                              std::shared_ptr<const engine::Sprite> backgroundImage, const std::string& trackName,
                              std::int32_t tierDifficulty, bool hasDailyPrizeClaimable, bool isCurrent);
    void SetupProCupButton(engine::DateTime endDateUTC, std::int32_t dailyRaceChallengesRewardValue,
                           std::int32_t currentDailyRaceSkillRating, std::int32_t rank,
                           std::shared_ptr<const engine::Sprite> regionIcon,
                           std::shared_ptr<const engine::Sprite> backgroundImage, const std::string& trackName,
                           std::int32_t tierDifficulty, bool hasDailyPrizeClaimable, bool isCurrent);
    void LockDailyRaceButton(bool isCurrent, bool isPendingRewards);
    void LockProCupButton(bool isCurrent, bool isPendingRewards);

private:
    static PlayablesButton* ButtonOf(const engine::Ref<DailyRaceModeButtonWidget>& widget);
    // The pair's widget of the category (shown) and the other one (hidden).
    DailyRaceModeButtonWidget* Pair(bool isCurrent, bool proCup) const;
    static void SetActive(DailyRaceModeButtonWidget* widget, bool active);
};

// The entry to timed events: a button for the running event and one for the
// last finished event. On focus it claims the event rewards that are due,
// refreshes the player's data and hands the claimed events to the reward
// splash queue; it also runs the first-time callout and the account prompts
// that come before a cash prize.
class DailyRaceLandingController : public UIViewControllerOf<DailyRaceLandingView, UIViewController>,
                                   public IDatabaseSubscriber,
                                   public ILocalisationSubscriber {
public:
    static constexpr const char* NetworkErrorStringId = "CONNECTION_ERROR";
    static constexpr const char* DailyRewardClaimErrorGenericStringId = "DAILY_REWARD_CLAIM_ERROR_GENERIC";
    static constexpr const char* DailyRewardAlreadyClaimedErrorStringId = "DAILY_REWARD_ALREADY_CLAIMED_ERROR";
    // Events whose claim went out and whose splash is still owed are kept in
    // the menu state's seen events under this prefix, so that a claim whose
    // answer was lost is announced once, on a later visit or launch too.
    static constexpr const char* OwedSplashKeyPrefix = "DailyRewardSplashOwed_";

    DailyRaceLandingController();
    ~DailyRaceLandingController() override;

    engine::Ref<UIOverlayController> _dailyRaceIntroductionOverlayController;
    UITransitionProperties _previewRaceTransition;
    UITransitionProperties _previousEventTransition;
    // Its target is the reward splash queue (a RewardSplashController).
    UITransitionProperties _rewardSplashTransition;
    // Targets are ConfirmDialogControllers; their answer is read on the way back.
    UITransitionProperties _retryRewardClaimDialogTransition;
    UITransitionProperties _confirmRMRewardDialogTransition;
    UITransitionProperties _accountRequiredDialogTransition;
    ConnectivityErrorOverlayController* _connectivityErrorOverlayController = nullptr;

    EventScreenSources Sources;
    // Posted when the account-required dialog is confirmed: the menu root's
    // event that opens the social options. Made once by whoever places the screen.
    std::shared_ptr<const UIEvent> OpenSocialOptionsEvent;

    void Setup(PlayerData& playerData, LocalisationData* localisationData);
    void SetupScheduleButton(const TitleData& titleData, const PlayerData& playerData,
                             const TitleData::DailyRaceScheduleItem* scheduleItem, engine::DateTime nowUTCServerTime,
                             std::int32_t challengeCurrencyValue, bool isCurrent);
    bool EvaluateRewardClaim();
    void EvaluateRewardContactDialogs();
    void TransitionToRacePreview();
    void OnPreviousEventSelected();
    void OnClaimRewardsComplete(const std::optional<PlayerData::ProCupClaimResult>& result);
    void OnDatabaseRefreshComplete(bool success);
    void HideOverlays();

    bool IsClaimingRewards() const { return mIsClaimingRewards; }
    bool IsPendingRefresh() const { return mIsPendingRefresh; }
    const std::vector<std::string>& ClaimedUniqueIds() const { return mClaimedUniqueIds; }

    void OnDatabaseRefresh(Database& database) override;
    void OnLanguageChanged(LocalisationData& localisationData) override;
    void OnUnitSystemChanged(LocalisationData& localisationData) override;

protected:
    bool CanTransitionBack() override;
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeFocusLost() override;
    void OnFocusRegained(const std::string& focusTag) override;
    void OnBeforeTransitionOut() override;

private:
    EventScreenSources Resolved() const { return Sources.Resolve(*this); }
    void SetInteractable(bool interactable);
    void ResolveOverlay(const std::optional<std::string>& stringId);
    std::string Localised(const std::string& stringId) const;
    void OpenDialog(const UITransitionProperties& dialog);
    void RefreshPlayerData();
    // The claim's refresh, with the view held and the overlay shown until it answers.
    void RefreshAfterClaim();
    void SetupFromSources();
    void ConnectButtons(bool connect);
    void StartIntroductionOrClaim();
    static std::string OwedSplashKey(const std::string& uniqueId);
    static void SetSplashOwed(const EventScreenSources& sources, const std::string& uniqueId, bool owed);
    static std::vector<std::string> OwedSplashes(const EventScreenSources& sources);
    static engine::Routine DelayedTransitionEvaluation(DailyRaceLandingController* self);

    std::function<void()> mTransitionToRacePreviewDelegate;
    std::function<void()> mOnPreviousEventSelectedDelegate;
    std::function<void(std::optional<PlayerData::ProCupClaimResult>)> mOnClaimRewardsCompleteDelegate;
    std::function<void(bool)> mOnPlayerDataRefreshDelegate;
    std::vector<std::string> mClaimedUniqueIds;
    // The events that were due when the claim went out, until announced: a
    // claim whose answer was lost still pays them, and the refreshed data
    // then shows them claimed. Loaded from the menu state on each entry.
    std::vector<std::string> mDueUniqueIds;
    std::array<std::string, 2> mPlayerDataRefreshKeys;
    bool mIsClaimingRewards = false;
    bool mIsPendingRefresh = false;
    // Button listeners while the screen is in: (button, id).
    std::vector<std::pair<engine::Ref<engine::Button>, int>> mButtonListeners;
    // Guards the back end's answers: they reach nothing once the screen is gone.
    std::shared_ptr<DailyRaceLandingController*> mLifeToken;
    PlayerData* mSubscribedPlayer = nullptr;
    LocalisationData* mSubscribedLocalisation = nullptr;
};

}  // namespace kiln

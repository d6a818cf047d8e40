#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/routines/Routine.h"
#include "engine/scene/Object.h"
#include "engine/time/DateTime.h"
#include "frontend/menu/MenuEvents.h"
#include "core/storage/IDatabaseSubscriber.h"
#include "data/LocalisationData.h"
#include "frontend/menu/screens/MenuScreenServices.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"

namespace kiln {


// The campaign (league) mode button; the league widgets supply it.
class ILeagueModeButtonWidget {
public:
    virtual ~ILeagueModeButtonWidget() = default;
    virtual void Setup(const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals, std::int32_t challengeCount,
                       std::int32_t challengeReward) = 0;
    virtual engine::Button* Button() const = 0;
};

// What a daily-event button shows of the entry running now.
struct DailyEventButtonSetup {
    engine::DateTime EndDate;
    std::int32_t ChallengeReward = 0;
    std::int32_t SkillRating = -1;
    std::int32_t Rank = -1;
    std::string RegionIcon;
    std::string BackgroundImage;
    std::string TrackName;
    std::int32_t TierDifficulty = 0;
    bool PrizeClaimable = false;
};

// The daily-race or Pro Cup mode button; the daily-race widgets supply it.
class IDailyRaceModeButtonWidget {
public:
    virtual ~IDailyRaceModeButtonWidget() = default;
    virtual void Setup(const DailyEventButtonSetup& setup) = 0;
    virtual void SetupLocked(bool claimable) = 0;
    virtual void SetActive(bool active) = 0;
    virtual bool ActiveInHierarchy() const = 0;
    // The object name a callout points at.
    virtual std::string ObjectName() const = 0;
    virtual engine::Button* Button() const = 0;
};

// A callout that points at a control by its object name; the callout
// overlay supplies it.
class ICalloutTarget {
public:
    virtual ~ICalloutTarget() = default;
    virtual void SetControlId(const std::string& controlId) = 0;
};

// A first-run hint over a screen that takes no touch: its texts are
// localised as it comes in, and it goes by itself after _showDuration seconds
// (or when its screen hides it), so a back key it holds off is not refused
// for long.
class FirstRunHintOverlayController : public TimedOverlayBaseController<UIView> {
public:
    FirstRunHintOverlayController() { _showDuration = 3.0f; }

    LocalisationData* Localisation = nullptr;

protected:
    void OnBeforeTransitionIn() override;
};

class GameModeSelectView : public UIAnimatedView {
    KILN_REFLECT(GameModeSelectView)

public:
    GameModeSelectView() = default;
    GameModeSelectView(const GameModeSelectView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<GameModeSelectView>(*this); }

    engine::Ref<PlayablesButton> CarCustomisationButton;
    engine::Ref<PlayablesButton> StoreButton;
    // Components that are an ILeagueModeButtonWidget and two
    // IDailyRaceModeButtonWidgets (exactly one of those two is active).
    engine::Ref<engine::Component> _campaignButtonWidget;
    engine::Ref<engine::Component> _dailyRaceModeButtonWidget;
    engine::Ref<engine::Component> _proCupButtonWidget;

    ILeagueModeButtonWidget* CampaignWidget() const;
    IDailyRaceModeButtonWidget* DailyRaceWidget() const;
    IDailyRaceModeButtonWidget* ProCupWidget() const;
    std::string DefaultButtonState = "Default";
    std::string AttentionButtonState = "Attention";

    engine::Button* CampaignButton() const;
    engine::Button* DailyRaceButton() const;
    engine::Button* ProCupButton() const;

    void SetupCampaignButton(std::int32_t leagueChallengesCount, std::int32_t leagueChallengesRewardValue,
                             const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals);
    void SetupDailyRaceButton(const DailyEventButtonSetup& setup);
    void SetupProCupButton(const DailyEventButtonSetup& setup);
    void LockDailyRaceButton();
    void SetupAttentionStates(bool hasNewVisualCustomisations, bool newStoreItems);

    // The state sets of the garage and store buttons asked for last.
    const std::string& GarageState() const { return mGarageState; }
    const std::string& StoreState() const { return mStoreState; }

private:
    std::string mGarageState;
    std::string mStoreState;
};

// The menu's landing screen: campaign, the daily event running now, garage
// and store. Back asks to quit.
class GameModeSelectController : public UIViewControllerOf<GameModeSelectView>,
                                 public IDatabaseSubscriber,
                                 public ILocalisationSubscriber {
public:
    GameModeSelectController();

    engine::Ref<UIOverlayController> _ftueOverlayController;
    engine::Ref<UIOverlayController> _ftueDailyRaceIntroductionOverlayController;
    engine::Ref<UIOverlayController> _ftueProCupIntroductionOverlayController;

    MenuScreenServices* Services = nullptr;

    void Setup();
    void OnCampaignSelected() { PostEvent(mCampaignRaceEvent); }
    void OnDailyRaceSelected();
    void OnStoreSelected() { PostEvent(mShowStoreEvent); }
    void OnCarCustomisationSelected() { PostEvent(mShowCarCustomisationEvent); }
    void OnDatabaseRefresh(const std::vector<std::string>& appliedBindings);
    void OnDatabaseRefresh(Database& database) override;
    void OnLanguageChanged(LocalisationData&) override { Setup(); }
    void OnUnitSystemChanged(LocalisationData&) override { Setup(); }

protected:
    bool CanTransitionBack() override;
    void HandleTransitionBack() override { PostEvent(mQuitEvent); }
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeFocusLost() override;
    void OnBeforeFocusRegained() override;
    void OnBeforeTransitionOut() override;

private:
    engine::Routine DelayedTransitionEvaluation();
    void HideOverlays();
    void Attach(bool attach);

    LandingScreenEvent mCampaignRaceEvent;
    LandingScreenEvent mDailyRaceEvent;
    LandingScreenEvent mQuitEvent;
    LandingScreenEvent mShowCarCustomisationEvent;
    PlayerInfoBarEvent mShowStoreEvent;
    std::vector<std::pair<engine::Button*, int>> mListeners;
    MenuSubscriptions mSubscriptions;
    ViewRoutine mFirstRun;
};

}  // namespace kiln

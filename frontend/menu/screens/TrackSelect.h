#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "data/PlayerData.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "frontend/SyncScreens.h"
#include "frontend/menu/MenuEvents.h"
#include "core/storage/IDatabaseSubscriber.h"
#include "data/LocalisationData.h"
#include "frontend/menu/screens/MenuScreenServices.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "race/ghosts/GhostFileService.h"
#include "ui/controllers/UIEvents.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class Challenge;

// A track's medal or skill rating on its button; the rating widgets supply it.
class ISkillRatingWidget {
public:
    virtual ~ISkillRatingWidget() = default;
    virtual void Setup(Medal medal, std::int32_t skillRating, std::int32_t rank, bool isLocked, bool showSkillRating) = 0;
    virtual void ToggleSkillRating(bool show) = 0;
    virtual void Unlock() = 0;
};

// The next tier's medal lock under the track grid; the rating widgets supply it.
class IMedalLockWidget {
public:
    virtual ~IMedalLockWidget() = default;
    virtual void Setup(Medal unlockMedalType, std::int32_t currentCount, std::int32_t requiredCount) = 0;
};

// One track of the grid: name, pictures, rating, lock state and open challenges.
class TrackButton : public engine::Component, public engine::Reflected {
    KILN_REFLECT(TrackButton)

public:
    TrackButton() = default;
    TrackButton(const TrackButton& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackButton>(*this); }

    struct SetupArguments {
        std::string Id;
        std::string TrackName;
        std::string TrackImage;
        std::string TrackBackgroundImage;
        Medal TrackMedal = Medal::None;
        std::string ButtonState;
        std::int32_t TrackSkillRating = -1;
        bool ShowSkillRating = false;
        std::int32_t CompleteableChallenges = 0;
        std::int32_t ChallengeCurrencyValue = 0;
        bool IsAvailable = true;
        bool IsLocked = false;
    };

    std::function<void(const std::string& trackId)> OnClick;
    float _unlockAnimationDelay = 0.5f;
    engine::Ref<PlayablesButton> _button;
    engine::Ref<PlayablesController> _lockStatePlayablesController;
    engine::Ref<PlayablesController> _attentionPlayablesController;
    // An ISkillRatingWidget component; may be empty.
    engine::Ref<engine::Component> _skillRatingWidget;
    std::string LockedToIdleAnimationName = "Transition_LockedToIdle";
    std::string LockedAnimationState = "State_Locked";
    std::string UnavailableAnimationState = "State_Unavailable";
    std::string ChallengeAnimationState = "State_Challenge";
    std::string IdleAnimationState = "State_Idle";
    std::string DisabledAnimationState = "State_Disabled";

    void Setup(const SetupArguments& arguments);
    void PlayUnlock(PlayablesController* waitForController);
    void ToggleSkillRating(bool show);
    bool IsAnimating() const { return mActiveUnlock.IsRunning(); }
    void Press();

    const std::string& Id() const { return mShown.Id; }
    const SetupArguments& Shown() const { return mShown; }
    // The lock and attention segments asked for last.
    const std::string& LockState() const { return mLockState; }
    const std::string& AttentionState() const { return mAttentionState; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine UnlockRoutine(PlayablesController* waitForController);
    void PlayLockState(const std::string& segment);
    ISkillRatingWidget* Rating() const { return dynamic_cast<ISkillRatingWidget*>(_skillRatingWidget.Get()); }

    SetupArguments mShown;
    std::string mLockState;
    std::string mAttentionState;
    engine::RoutineHandle mActiveUnlock;
    bool mHasChallenges = false;
    int mButtonListener = 0;
};

// The track grid's view: one button per track index within its tier.
class TrackGridSelectView : public UIAnimatedView {
    KILN_REFLECT(TrackGridSelectView)

public:
    TrackGridSelectView() = default;
    TrackGridSelectView(const TrackGridSelectView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackGridSelectView>(*this); }

    struct NextTierLock {
        bool Shown = false;
        std::string TierNameStringId;
        std::string RegionIcon;
        std::int32_t TierDifficulty = 0;
        Medal UnlockType = Medal::None;
        std::int32_t CurrentMedalCount = 0;
        std::int32_t MedalLockCount = 0;
    };

    std::function<void(bool)> OnSkillRatingToggled;
    std::function<void(const std::string& trackId)> OnTrackSelected;
    // Button state-set names by the tier's index within its region.
    std::vector<std::string> _trackButtonStates;
    engine::Ref<AnimatedToggle> _skillRatingToggle;
    // An IMedalLockWidget component; may be empty.
    engine::Ref<engine::Component> _medalLockWidget;

    void Setup(const std::string& tierNameStringId, const std::string& regionNameStringId, const std::string& regionIcon,
               std::int32_t tierDifficulty, bool skillRatingToggled);
    void SetupTracks(std::int32_t tierIndex, std::int32_t trackIndex, TrackButton::SetupArguments arguments);
    void PlayUnlock(std::int32_t trackIndex);
    void SetNextTierLock(const NextTierLock& lock);
    void ToggleSkillRating(bool showSkillRating, bool snapToggle);
    bool IsAnimating();
    bool AnyTrackButtonAnimating() const;

    const std::vector<TrackButton*>& TrackButtons() const { return mTrackButtons; }
    const NextTierLock& ShownNextTierLock() const { return mNextTierLock; }
    const std::string& TierNameStringId() const { return mTierNameStringId; }

protected:
    void Awake() override;

private:
    TrackButton* Button(std::int32_t trackIndex) const;

    std::vector<TrackButton*> mTrackButtons;
    NextTierLock mNextTierLock;
    std::string mTierNameStringId;
    bool mShowSkillRating = false;
};

// The tracks of the chosen tier. Within an unlocked tier the first locked
// track shows locked and the later ones unavailable; an unlocked track opens
// its preview, a locked one the notice dialog.
class TrackGridSelectController : public UIViewControllerOf<TrackGridSelectView>,
                                  public IDatabaseSubscriber,
                                  public ILocalisationSubscriber {
public:
    TrackGridSelectController();
    ~TrackGridSelectController() override;

    engine::Ref<UIOverlayController> _ftueLeagueOverlayController;
    engine::Ref<UIOverlayController> _ftueChallengesOverlayController;
    engine::Ref<UIOverlayController> _ftueChallengeWidgetOverlayController;
    engine::Ref<UIOverlayController> _ftueChallengeWidgetTimerOverlayController;
    engine::Ref<UIOverlayController> _ftueDailyRaceIntroductionOverlayController;
    UITransitionProperties _previewRaceTransition;
    UITransitionProperties _trackUnavailableTransition;

    MenuScreenServices* Services = nullptr;

    void Setup();
    void OnTrackSelected(const std::string& trackId);
    void TransitionToRacePreview(const std::string& trackId);
    void OnSkillRatingToggled(bool show);
    void OnDatabaseRefresh(const std::vector<std::string>& appliedBindings);
    void OnDatabaseRefresh(Database& database) override;
    void OnLanguageChanged(LocalisationData&) override { Setup(); }
    void OnUnitSystemChanged(LocalisationData&) override { Setup(); }
    bool MenuStateDirty() const { return mMenuStateDirty; }

    // Which first-run overlay is due, by the tutorial steps and the player's
    // results; none when every step is done.
    enum class FirstRunOverlay { None, League, ChallengeWidget, DailyRaceIntroduction, Challenges };
    FirstRunOverlay DueFirstRunOverlay() const;

protected:
    bool CanTransitionBack() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeFocusLost() override;
    void OnBeforeFocusRegained() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;

private:
    engine::Routine DelayedTransitionEvaluation();
    std::vector<UIOverlayController*> Overlays() const;

    bool mMenuStateDirty = false;
    MenuSubscriptions mSubscriptions;
    ViewRoutine mFirstRun;
};

// A track's ladder of medal panels with the personal best among them; the
// post-race reward widgets supply it.
class ITrackRewardStacker {
public:
    virtual ~ITrackRewardStacker() = default;
    virtual void SetupMedals(std::int32_t legendTime, std::int32_t personalBestTime, std::int32_t pointsFromRaceTime,
                             std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes,
                             const std::vector<std::int32_t>& medalPoints) = 0;
    virtual void AddMedalChallenge(Medal medal) = 0;
};

// The track-info child of the campaign preview and pre-race screens.
class TrackInfoView : public UIAnimatedView {
    KILN_REFLECT(TrackInfoView)

public:
    TrackInfoView() = default;
    TrackInfoView(const TrackInfoView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackInfoView>(*this); }

    // What the reward stacker shows of the medal panels.
    struct Medals {
        std::int32_t LegendTime = 0;
        std::int32_t PlayerTime = -1;
        std::int32_t Points = 0;
        std::int32_t QualifyingTime = 0;
        std::vector<std::int32_t> MedalTimes;
        std::vector<std::int32_t> XPRewards;
        std::vector<std::pair<Medal, const Challenge*>> MedalChallenges;
    };

    // The ghost sync badge; its press opens the options on the sync tab.
    engine::Ref<DataSyncWidget> SyncWidget;
    // A component that is an ITrackRewardStacker; without one the view only records.
    engine::Ref<engine::Component> _rewardStacker;
    // The legend's name, shown as it is (not a string id).
    engine::Ref<LocalisedText> _driverName;

    void Setup(const std::string& driverName, const Medals& medals);
    void AddMedalChallenge(Medal medal, const Challenge& challenge);

    const std::string& DriverName() const { return mDriverName; }
    const Medals& ShownMedals() const { return mMedals; }

private:
    ITrackRewardStacker* RewardStacker() const;

    std::string mDriverName;
    Medals mMedals;
};

// Medal times with their points, the legend, the personal best, the
// challenges a medal would complete here and the ghost sync state.
class CampaignTrackInfoController : public UIViewControllerOf<TrackInfoView>,
                                    public IGhostFileServiceSubscriber,
                                    public ILocalisationSubscriber {
public:
    CampaignTrackInfoController();
    ~CampaignTrackInfoController() override;

    MenuScreenServices* Services = nullptr;

    void Setup();
    void OnSyncStatusChanged(GhostFileService& service) override;
    void OnLanguageChanged(LocalisationData&) override { Setup(); }
    void OnUnitSystemChanged(LocalisationData&) override { Setup(); }
    const std::string& TrackId() const { return mTrackId; }
    void SetTrackId(const std::string& trackId) { mTrackId = trackId; }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    void RefreshSync(bool syncing);

    // The options on their sync tab.
    PlayerInfoBarEvent mShowSyncWidgetEvent;
    std::string mTrackId;
    GhostFileService* mSubscribedGhosts = nullptr;
    MenuSubscriptions mSubscriptions;
};

}  // namespace kiln

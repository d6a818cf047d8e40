#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "frontend/menu/MenuEvents.h"
#include "core/storage/IDatabaseSubscriber.h"
#include "frontend/menu/screens/MenuScreenServices.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "ui/controllers/UIEvents.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"

namespace kiln {


// What a tier card (the rating widgets' tier card) is told, in its own
// argument order.
struct TierCardSetup {
    std::vector<Medal> Medals;
    std::vector<std::int32_t> SkillRatings;
    std::vector<bool> LockStates;
    std::string LocalisedLockText;
    std::int32_t CurrentMedalCount = 0;
    std::int32_t MedalLockCount = 0;
    bool ShowSkillRating = false;
    bool Locked = false;
    std::int32_t CompleteableChallenges = 0;
    std::int32_t ChallengeCurrencyValue = 0;
};

// The tier card the region card drives; the rating widgets supply it.
class ITierRatingCard {
public:
    virtual ~ITierRatingCard() = default;
    virtual void Setup(const TierCardSetup& setup) = 0;
    virtual void PlayUnlock(PlayablesController* waitForController) = 0;
    virtual void ToggleSkillRating(bool show) = 0;
    virtual bool IsAnimating() const = 0;
};

// One region card of the campaign grid: its header, lock state and one tier
// card per tier index.
class RegionRatingWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(RegionRatingWidget)

public:
    RegionRatingWidget() = default;
    RegionRatingWidget(const RegionRatingWidget& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RegionRatingWidget>(*this); }

    std::function<void(const std::string& regionId, std::int32_t tierIndex)> OnClick;
    float _unlockAnimationDelay = 1.0f;
    engine::Ref<PlayablesController> _lockStatePlayablesController;
    std::vector<engine::Ref<PlayablesButton>> _buttons;
    std::string _regionHeaderImage;
    // One per tier index: components that are ITierRatingCards; an entry
    // may be empty (the card then only records what it was told).
    std::vector<engine::Ref<engine::Component>> _tierRatingWidgets;
    std::string UnlockedAnimationState = "State_Idle";
    std::string LockedAnimationState = "State_Locked";
    std::string UnlockedAnimationTransition = "Transition_LockedToIdle";

    void Setup(const std::string& regionId, const std::string& regionImage, bool isLocked);
    void SetupTier(std::int32_t tierIndex, const TierCardSetup& setup);
    // The region's own unlock.
    void PlayUnlock(PlayablesController* waitForController);
    // A tier's unlock; held back while the region unlock runs.
    void PlayUnlock(std::int32_t tierIndex, PlayablesController* waitForController);
    void ToggleSkillRating(bool show);
    void OnClickListener(std::int32_t index);
    bool IsAnimating() const { return mActiveUnlock.IsRunning(); }

    std::int32_t TierCount() const { return static_cast<std::int32_t>(_tierRatingWidgets.size()); }
    const std::string& RegionId() const { return mRegionId; }
    // What each tier card was last told; empty before its first set-up.
    const std::vector<std::optional<TierCardSetup>>& TierSetups() const { return mTierSetups; }
    const std::vector<std::int32_t>& PendingUnlocks() const { return mPendingUnlockIndicies; }

protected:
    void Awake() override;

private:
    engine::Routine UnlockRoutine(PlayablesController* waitForController);
    ITierRatingCard* Card(std::int32_t tierIndex) const;
    void PlayLockState(bool isLocked);
    void ClearButtonListeners();

    engine::RoutineHandle mActiveUnlock;
    std::string mRegionId;
    std::vector<std::int32_t> mPendingUnlockIndicies;
    std::vector<std::optional<TierCardSetup>> mTierSetups;
    std::vector<int> mButtonListeners;
};

// The region grid's view: one region card per title-data region index.
class RegionSelectGridView : public UIAnimatedView {
    KILN_REFLECT(RegionSelectGridView)

public:
    RegionSelectGridView() = default;
    RegionSelectGridView(const RegionSelectGridView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RegionSelectGridView>(*this); }

    std::function<void(bool)> OnSkillRatingToggled;
    std::function<void(const std::string& regionId, std::int32_t tierIndex)> OnRegionTierSelected;
    engine::Ref<engine::Button> LeagueStandingsButton;
    engine::Ref<AnimatedToggle> _skillRatingToggle;
    std::vector<engine::Ref<RegionRatingWidget>> _regionWidgets;
    std::string NAShortStringId = "NOT_AVAILABLE_SHORT";
    std::string RankedAboveStringId = "LABEL_RANKED_ABOVE_PERCENT";

    void Setup(bool showSkillRating);
    void SetupRegion(std::int32_t regionIndex, const std::string& regionId, const std::string& regionHeaderImage,
                     bool focusRegion, bool isLocked);
    void SetupTier(std::int32_t regionIndex, std::int32_t tierIndex, TierCardSetup setup);
    void PlayUnlock(std::int32_t regionIndex, std::int32_t tierIndex);
    void SetLeagueRating(float leagueRating);
    void ToggleSkillRating(bool showSkillRating, bool snapToggle);
    bool IsAnimating();
    // The card of a region index; null (with an error) outside the cards.
    RegionRatingWidget* RegionWidget(std::int32_t regionIndex) const;

    // The league rating text: its id and parameter 0 (the rating).
    const std::string& RankedAboveTextId() const { return mRankedAboveTextId; }
    float RankedAboveValue() const { return mRankedAboveValue; }
    bool SkillRatingShown() const { return mShowSkillRating; }
    const std::string& FocusRegion() const { return mFocusRegion; }

protected:
    void Awake() override;

private:
    void SkillRatingToggledEvent(bool toggled);
    void OnRegionButtonPressed(const std::string& regionId, std::int32_t tierIndex);

    std::string mRankedAboveTextId;
    float mRankedAboveValue = -1.0f;
    bool mShowSkillRating = false;
    std::string mFocusRegion;
};

// One row of the experience board around the player.
struct RankEntry {
    std::string PlayerId;
    std::int32_t Position = 0;  // 0 = first
};

// The first screen of the campaign: regions with their tiers, medals, locks
// and open challenges; an unlocked tier opens its track grid.
class RegionSelectGridController : public UIViewControllerOf<RegionSelectGridView>, public IDatabaseSubscriber {
public:
    RegionSelectGridController();
    ~RegionSelectGridController() override;

    engine::Ref<UIOverlayController> _ftueOverlayController;
    UITransitionProperties _trackSelectTransition;

    MenuScreenServices* Services = nullptr;
    // Asks the experience board for the page around the player (one row);
    // the answer comes to OnPlayerRankFetchComplete. Empty: no rating.
    std::function<void(std::function<void(const std::vector<RankEntry>&)>)> FetchPlayerRank;

    void Setup();
    void OnRegionTierSelected(const std::string& regionId, std::int32_t tierIndex);
    void OnSkillRatingToggled(bool show);
    void OnLeagueStandingsSelected();
    void OnPlayerRankFetchComplete(const std::vector<RankEntry>& entries);
    // The player data was refreshed with these bindings.
    void OnDatabaseRefresh(const std::vector<std::string>& appliedBindings);
    void OnDatabaseRefresh(Database& database) override;

protected:
    bool CanTransitionBack() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeFocusLost() override;
    void OnBeforeFocusRegained() override;
    void OnBeforeTransitionOut() override;

private:
    engine::Routine DelayedTransitionEvaluation();
    void HideOverlay();

    LandingScreenEvent mLeaderboardEvent;
    MenuSubscriptions mSubscriptions;
    ViewRoutine mFirstRun;
    int mLeagueStandingsListener = 0;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace kiln

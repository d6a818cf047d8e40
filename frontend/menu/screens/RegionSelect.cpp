/*
 * Fills a grid of region cards with the player's progress in each campaign tier, plays unlock
 * animations and opens track selection when an unlocked tier is pressed. Data flows down: the
 * controller combines title, player and menu data into tier set-ups, the view finds the widget by
 * region index, and the widget finds the card by tier index. Presses travel back up through
 * callbacks that the controller installs only while its screen is in. A region must be set up
 * before its tiers, because that step clears button listeners and queued unlocks.
 */
#include "frontend/menu/screens/RegionSelect.h"

#include "core/log/Logger.h"
#include "core/storage/Database.h"
#include "data/Challenge.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "engine/scene/GameObject.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "ui/controllers/UIOverlayController.h"

namespace kiln {

// ---- RegionRatingWidget ----

RegionRatingWidget::RegionRatingWidget(const RegionRatingWidget& other)
    : engine::Component(other),
      _unlockAnimationDelay(other._unlockAnimationDelay),
      _lockStatePlayablesController(other._lockStatePlayablesController),
      _buttons(other._buttons),
      _tierRatingWidgets(other._tierRatingWidgets),
      UnlockedAnimationState(other.UnlockedAnimationState),
      LockedAnimationState(other.LockedAnimationState),
      UnlockedAnimationTransition(other.UnlockedAnimationTransition) {}

// Does no range check, so callers must pass a valid index. The result is null when the slot is
// empty or its component is not a tier card.
ITierRatingCard* RegionRatingWidget::Card(std::int32_t tierIndex) const {
    return dynamic_cast<ITierRatingCard*>(_tierRatingWidgets[static_cast<std::size_t>(tierIndex)].Get());
}

// One empty slot per card, meaning no set-up received yet. SetupTier corrects the size itself if
// it happens to run before this.
void RegionRatingWidget::Awake() { mTierSetups.assign(_tierRatingWidgets.size(), std::nullopt); }

void RegionRatingWidget::PlayLockState(bool isLocked) {
    if (_lockStatePlayablesController) {
        _lockStatePlayablesController->Play(isLocked ? LockedAnimationState : UnlockedAnimationState);
    }
}

// Listener ids run parallel to the buttons, with zero for none. Both sizes bound the loop because
// the id list starts out empty; afterwards it has one zero per button.
void RegionRatingWidget::ClearButtonListeners() {
    for (std::size_t index = 0; index < mButtonListeners.size() && index < _buttons.size(); ++index) {
        if (mButtonListeners[index] != 0 && _buttons[index]) _buttons[index]->onClick.RemoveListener(mButtonListeners[index]);
    }
    mButtonListeners.assign(_buttons.size(), 0);
}

void RegionRatingWidget::Setup(const std::string& regionId, const std::string& regionImage, bool isLocked) {
    mRegionId = regionId;
    mPendingUnlockIndicies.clear();
    // A running unlock belongs to the previous set-up and would otherwise play its opening over
    // the lock state chosen below.
    if (mActiveUnlock.IsRunning()) StopRoutine(mActiveUnlock);
    mActiveUnlock = {};
    _regionHeaderImage = regionImage;
    PlayLockState(isLocked);
    ClearButtonListeners();
}

void RegionRatingWidget::SetupTier(std::int32_t tierIndex, const TierCardSetup& setup) {
    if (tierIndex < 0 || tierIndex >= TierCount()) {
        Logger::LogError("Region {0} has no tier card for tier {1}.", {mRegionId, std::to_string(tierIndex)});
        return;
    }
    // The first tier stands for the whole region: its lock decides whether the region looks
    // locked.
    if (tierIndex == 0) PlayLockState(setup.Locked);
    if (mTierSetups.size() != _tierRatingWidgets.size()) mTierSetups.resize(_tierRatingWidgets.size());
    mTierSetups[static_cast<std::size_t>(tierIndex)] = setup;
    if (ITierRatingCard* card = Card(tierIndex)) card->Setup(setup);
    const auto button = static_cast<std::size_t>(tierIndex);
    // Buttons match cards by index, and a card without a button is still set up.
    if (button < _buttons.size() && _buttons[button]) {
        if (mButtonListeners.size() != _buttons.size()) mButtonListeners.assign(_buttons.size(), 0);
        // The old listener goes first, so setting a tier up twice does not report one press twice.
        if (mButtonListeners[button] != 0) _buttons[button]->onClick.RemoveListener(mButtonListeners[button]);
        mButtonListeners[button] = _buttons[button]->onClick.AddListener([this, tierIndex] { OnClickListener(tierIndex); });
    }
}

// Shows the region locked at once and leaves the opening to the routine. A second call while the
// routine runs does not start another.
void RegionRatingWidget::PlayUnlock(PlayablesController* waitForController) {
    if (!_lockStatePlayablesController) return;
    _lockStatePlayablesController->Play(LockedAnimationState);
    if (!mActiveUnlock.IsRunning()) mActiveUnlock = StartRoutine(UnlockRoutine(waitForController));
}

void RegionRatingWidget::PlayUnlock(std::int32_t tierIndex, PlayablesController* waitForController) {
    if (tierIndex < 0 || tierIndex >= TierCount()) return;
    if (mActiveUnlock.IsRunning()) {
        // The region is still opening, so the tier waits in the queue and UnlockRoutine plays it
        // afterwards. With no region unlock running, the card plays straight away.
        mPendingUnlockIndicies.push_back(tierIndex);
        return;
    }
    if (ITierRatingCard* card = Card(tierIndex)) card->PlayUnlock(waitForController);
}

engine::Routine RegionRatingWidget::UnlockRoutine(PlayablesController* waitForController) {
    // Waiting a frame lets the caller queue its tiers after starting the region's unlock.
    co_await engine::WaitForNextFrame{};
    if (waitForController != nullptr) {
        co_await engine::WaitUntil([waitForController] { return waitForController->IsFinished(); });
    }
    co_await engine::WaitForSecondsRealtime{_unlockAnimationDelay};
    PlayablesController* lockState = _lockStatePlayablesController.Get();
    // With the lock animation missing or inactive the opening is skipped, since there would be
    // nothing to wait for.
    if (lockState != nullptr && lockState->isActiveAndEnabled()) {
        lockState->Play(UnlockedAnimationTransition);
        co_await engine::WaitUntil([lockState] { return lockState->IsFinished(); });
    }
    // Starts the queued cards together, without waiting for one another. The entries stay in the
    // queue because the loop below uses them to follow the animations.
    for (std::int32_t tierIndex : mPendingUnlockIndicies) {
        lockState = _lockStatePlayablesController.Get();
        ITierRatingCard* card = Card(tierIndex);
        if (lockState != nullptr && lockState->isActiveAndEnabled() && card != nullptr) card->PlayUnlock(nullptr);
    }
    // Keeps the routine running until the cards have finished. With tiers 0 and 1 queued, it waits
    // on 0, drops it, then waits on 1; if 1 ended earlier it is dropped in the same frame.
    while (!mPendingUnlockIndicies.empty()) {
        ITierRatingCard* card = Card(mPendingUnlockIndicies.front());
        if (card == nullptr || !card->IsAnimating()) {
            mPendingUnlockIndicies.erase(mPendingUnlockIndicies.begin());
        } else {
            co_await engine::WaitForNextFrame{};
        }
    }
}

void RegionRatingWidget::ToggleSkillRating(bool show) {
    for (std::size_t index = 0; index < _tierRatingWidgets.size(); ++index) {
        if (ITierRatingCard* card = Card(static_cast<std::int32_t>(index))) card->ToggleSkillRating(show);
        // The stored set-up is updated along with the card so the two agree on the flag.
        if (index < mTierSetups.size() && mTierSetups[index]) mTierSetups[index]->ShowSkillRating = show;
    }
}

void RegionRatingWidget::OnClickListener(std::int32_t index) {
    if (OnClick) OnClick(mRegionId, index);
}

// ---- RegionSelectGridView ----

RegionSelectGridView::RegionSelectGridView(const RegionSelectGridView& other)
    : UIAnimatedView(other),
      LeagueStandingsButton(other.LeagueStandingsButton),
      _skillRatingToggle(other._skillRatingToggle),
      _regionWidgets(other._regionWidgets),
      NAShortStringId(other.NAShortStringId),
      RankedAboveStringId(other.RankedAboveStringId) {}

// Wires the toggle and the widgets to this view for its whole life. The handlers they reach test
// the outer callbacks first, as the controller sets those only while its screen is in.
void RegionSelectGridView::Awake() {
    UIAnimatedView::Awake();
    if (_skillRatingToggle) _skillRatingToggle->OnToggled = [this](bool toggled) { SkillRatingToggledEvent(toggled); };
    for (auto& widget : _regionWidgets) {
        if (widget) {
            widget->OnClick = [this](const std::string& regionId, std::int32_t tierIndex) {
                OnRegionButtonPressed(regionId, tierIndex);
            };
        }
    }
}

void RegionSelectGridView::SkillRatingToggledEvent(bool toggled) {
    if (OnSkillRatingToggled) OnSkillRatingToggled(toggled);
}

void RegionSelectGridView::OnRegionButtonPressed(const std::string& regionId, std::int32_t tierIndex) {
    if (OnRegionTierSelected) OnRegionTierSelected(regionId, tierIndex);
}

// Every lookup by region index goes through here. Null is returned after logging, and the callers
// then skip that region.
RegionRatingWidget* RegionSelectGridView::RegionWidget(std::int32_t regionIndex) const {
    // The index comes from the server's region order, which may list more
    // regions than the view has cards.
    if (regionIndex < 0 || regionIndex >= static_cast<std::int32_t>(_regionWidgets.size()) ||
        !_regionWidgets[static_cast<std::size_t>(regionIndex)]) {
        Logger::LogError("No region card for region index {0}.", {std::to_string(regionIndex)});
        return nullptr;
    }
    return _regionWidgets[static_cast<std::size_t>(regionIndex)].Get();
}

void RegionSelectGridView::Setup(bool showSkillRating) {
    // A negative rating selects the not-available text until a fetched rank replaces it.
    SetLeagueRating(-1.0f);
    mShowSkillRating = showSkillRating;
    if (_skillRatingToggle) _skillRatingToggle->SetInitialState(showSkillRating);
}

void RegionSelectGridView::SetupRegion(std::int32_t regionIndex, const std::string& regionId,
                                       const std::string& regionHeaderImage, bool focusRegion, bool isLocked) {
    RegionRatingWidget* widget = RegionWidget(regionIndex);
    if (widget == nullptr) return;
    widget->Setup(regionId, regionHeaderImage, isLocked);
    if (focusRegion) mFocusRegion = regionId;
}

void RegionSelectGridView::SetupTier(std::int32_t regionIndex, std::int32_t tierIndex, TierCardSetup setup) {
    RegionRatingWidget* widget = RegionWidget(regionIndex);
    if (widget == nullptr) return;
    // The toggle's current position wins over the stored flag, so a refresh keeps what the player
    // sees. The set-up is taken by value, which leaves the caller's copy unchanged.
    setup.ShowSkillRating = _skillRatingToggle ? _skillRatingToggle->Toggled() : mShowSkillRating;
    widget->SetupTier(tierIndex, setup);
}

void RegionSelectGridView::PlayUnlock(std::int32_t regionIndex, std::int32_t tierIndex) {
    RegionRatingWidget* widget = RegionWidget(regionIndex);
    if (widget == nullptr) return;
    // Opening tier 0 also opens the region. Starting the region first means the tier call below
    // finds a running unlock and queues behind it, instead of animating on a card that still looks
    // locked.
    if (tierIndex == 0) widget->PlayUnlock(nullptr);
    widget->PlayUnlock(tierIndex, PlayablesController());
}

void RegionSelectGridView::SetLeagueRating(float leagueRating) {
    // Zero is a valid rating: 0.0 selects the ranked text with value 0, while -1.0 selects the
    // not-available text.
    if (leagueRating >= 0.0f) {
        mRankedAboveTextId = RankedAboveStringId;
        mRankedAboveValue = leagueRating;
    } else {
        mRankedAboveTextId = NAShortStringId;
        mRankedAboveValue = -1.0f;
    }
}

void RegionSelectGridView::ToggleSkillRating(bool showSkillRating, bool snapToggle) {
    // Snapping is for changes that did not come from the toggle. When the player has just pressed
    // it, it already shows the new state.
    if (snapToggle && _skillRatingToggle) _skillRatingToggle->SetInitialState(showSkillRating);
    mShowSkillRating = showSkillRating;
    for (auto& widget : _regionWidgets) {
        if (widget) widget->ToggleSkillRating(showSkillRating);
    }
}

bool RegionSelectGridView::IsAnimating() {
    for (auto& widget : _regionWidgets) {
        if (widget && widget->IsAnimating()) return true;
    }
    return ViewAnimationPlaying(PlayablesController());
}

// ---- RegionSelectGridController ----

namespace {

// The tally is read for indices 0 to 2 only; a medal value outside that range counts as 0 instead
// of reading past them.
std::int32_t MedalTally(const PlayerData& player, Medal medal) {
    const auto index = static_cast<std::int32_t>(medal);
    return index >= 0 && index < 3 ? player.CombinedMedalTally()[static_cast<std::size_t>(index)] : 0;
}

}  // namespace

RegionSelectGridController::RegionSelectGridController() {
    mLeaderboardEvent.EventId = LandingScreenEvent::Event::Leaderboard;
}
// The pending rank request holds a weak reference to this flag, so a late answer finds it expired
// or false and does not touch the destroyed controller.
RegionSelectGridController::~RegionSelectGridController() { *mAlive = false; }

// Rebuilds the whole grid from current data, so it serves both the first showing and later
// database refreshes.
void RegionSelectGridController::Setup() {
    RegionSelectGridView* view = View();
    if (view == nullptr || Services == nullptr || Services->Title == nullptr || Services->Player == nullptr ||
        Services->Menu == nullptr) {
        return;
    }
    const TitleData& title = *Services->Title;
    const PlayerData& player = *Services->Player;
    MenuState& menu = *Services->Menu;
    bool seenEventAdded = false;
    for (const auto& [regionId, region] : title.Regions()) {
        if (region->RaceType() != RaceType::Campaign) continue;
        const auto& tierIds = region->Tiers();
        for (std::size_t tierIndex = 0; tierIndex < tierIds.size(); ++tierIndex) {
            const TitleData::Tier* tier = title.FindTier(tierIds[tierIndex]);
            auto found = player.TierResults().find(tierIds[tierIndex]);
            // A tier needs both its definition and the player's result; with either missing its
            // card is left as it was.
            if (tier == nullptr || found == player.TierResults().end()) continue;
            const PlayerData::TierResult& result = *found->second;
            const bool unlocked = result.Unlocked();
            TierCardSetup setup;
            setup.CurrentMedalCount = tier->MedalLockType() == Medal::None ? 0 : MedalTally(player, result.MedalLockType);
            // Open challenges are counted for unlocked tiers only, so a locked card keeps the
            // set-up's default values.
            if (unlocked) {
                OpenChallenges open = CountOpenChallenges(menu, tier->Tracks());
                setup.CompleteableChallenges = open.Count;
                setup.ChallengeCurrencyValue = open.Reward;
            }
            // The order of the operands matters: MarkUnlockSeen is not called for a locked tier,
            // so its unlock is not used up before it happens.
            const bool newlyUnlocked = unlocked && MarkUnlockSeen(menu, tier->UnlockEventKey(), seenEventAdded);
            // A newly unlocked tier is first drawn locked so that its animation has something to
            // open. Unlocked and new gives shown locked, followed by PlayUnlock below; unlocked
            // and not new is drawn open at once.
            const bool shownLocked = !unlocked || newlyUnlocked;
            if (tierIndex == 0) {
                view->SetupRegion(region->Index(), regionId, region->IconImagePath(),
                                  menu.SelectionState.SelectedRegion == regionId, shownLocked);
            }
            setup.Medals = result.Medals;
            setup.SkillRatings = result.SkillRatings;
            setup.LockStates = result.LockStates;
            setup.LocalisedLockText = tier->LocalisedLockText();
            setup.MedalLockCount = tier->MedalLockCount();
            setup.Locked = shownLocked;
            view->SetupTier(region->Index(), static_cast<std::int32_t>(tierIndex), setup);
            // Comes after SetupTier, so the animation starts from the locked look just applied.
            if (newlyUnlocked) view->PlayUnlock(region->Index(), static_cast<std::int32_t>(tierIndex));
        }
    }
    // Saved once after the loop, however many tiers were marked, and not at all when none were.
    if (seenEventAdded) Services->SaveMenuState();
}

void RegionSelectGridController::OnRegionTierSelected(const std::string& regionId, std::int32_t tierIndex) {
    if (Services == nullptr || Services->Title == nullptr || Services->Player == nullptr || Services->Menu == nullptr) {
        return;
    }
    MenuState& menu = *Services->Menu;
    // The region is remembered even if the tier is refused below; Setup compares it to choose the
    // region to focus.
    menu.SelectionState.SelectedRegion = regionId;
    const TitleData::Region* region = Services->Title->FindRegion(regionId);
    if (region == nullptr || tierIndex < 0 || tierIndex >= static_cast<std::int32_t>(region->Tiers().size())) return;
    const std::string& tierId = region->Tiers()[static_cast<std::size_t>(tierIndex)];
    auto found = Services->Player->TierResults().find(tierId);
    // Tests the player's real result, not the look of the card, so a tier can be entered while its
    // unlock animation is still playing.
    if (found == Services->Player->TierResults().end() || !found->second->Unlocked()) return;
    menu.SelectionState.SelectedTier = tierId;
    Transition(_trackSelectTransition);
}

void RegionSelectGridController::OnSkillRatingToggled(bool show) {
    if (Services == nullptr || Services->Menu == nullptr) return;
    // Saves only on a real change, but the view is updated either way.
    if (Services->Menu->ShowTrackSkillRating != show) {
        Services->Menu->ShowTrackSkillRating = show;
        Services->SaveMenuState();
    }
    if (RegionSelectGridView* view = View()) view->ToggleSkillRating(show, false);
}

void RegionSelectGridController::OnLeagueStandingsSelected() {
    PostEvent(mLeaderboardEvent);
}

void RegionSelectGridController::OnPlayerRankFetchComplete(const std::vector<RankEntry>& entries) {
    if (entries.empty() || Orphaned() || Services == nullptr || Services->Title == nullptr) return;
    // The answer is used only if its first entry belongs to this player.
    if (entries.front().PlayerId != Services->PlayerId) return;
    // Positions count from zero and ranks from one: position 0 becomes rank 1.
    const std::int32_t rank = entries.front().Position + 1;
    if (rank < 0) return;
    if (RegionSelectGridView* view = View()) {
        view->SetLeagueRating(Services->Title->CalculateLeagueRating(rank));
        // SetLeagueRating swaps only the text id and value, so the view is localised again to show
        // them.
        LocaliseView(*this, Services);
    }
}

void RegionSelectGridController::OnDatabaseRefresh(const std::vector<std::string>& appliedBindings) {
    if (Orphaned()) return;
    // Setup depends on track and challenge data; a refresh that applied neither leaves the grid
    // alone.
    if (BindingApplied(appliedBindings, {"UserReadOnlyData-Tracks", "UserReadOnlyData-Challenges"})) Setup();
}

void RegionSelectGridController::OnDatabaseRefresh(Database& database) {
    OnDatabaseRefresh(database.LastAppliedBindings());
}

bool RegionSelectGridController::CanTransitionBack() { return OverlayHidden(_ftueOverlayController.Get()); }

void RegionSelectGridController::OnBeforeTransitionIn() {
    RegionSelectGridView* view = View();
    if (view != nullptr && Services != nullptr && Services->Menu != nullptr) {
        // Runs before the rank request, because it resets the league rating and would wipe out an
        // answer that arrived immediately.
        view->Setup(Services->Menu->ShowTrackSkillRating);
    }
    if (FetchPlayerRank) {
        std::weak_ptr<bool> alive = mAlive;
        FetchPlayerRank([this, alive](const std::vector<RankEntry>& entries) {
            // The lock guards against a destroyed controller. One that still exists but has left
            // the screen hierarchy is handled by the Orphaned test in the handler.
            if (auto live = alive.lock(); live && *live) OnPlayerRankFetchComplete(entries);
        });
    }
    Setup();
    mSubscriptions.Subscribe(Services, this, nullptr);
    LocaliseView(*this, Services);
}

void RegionSelectGridController::OnTransitionInComplete() {
    if (RegionSelectGridView* view = View()) {
        // Installed only once the screen is fully in, so presses during the transition in reach
        // the view but go no further.
        view->OnRegionTierSelected = [this](const std::string& regionId, std::int32_t tierIndex) {
            OnRegionTierSelected(regionId, tierIndex);
        };
        view->OnSkillRatingToggled = [this](bool show) { OnSkillRatingToggled(show); };
        if (view->LeagueStandingsButton) {
            mLeagueStandingsListener = view->LeagueStandingsButton->onClick.AddListener([this] { OnLeagueStandingsSelected(); });
        }
        if (Services != nullptr && !Services->TutorialComplete(static_cast<std::int32_t>(PlayerData::Tutorials::League_Introduction))) {
            view->StartRoutine(DelayedTransitionEvaluation());
        }
    }
}

engine::Routine RegionSelectGridController::DelayedTransitionEvaluation() {
    co_await engine::WaitForNextFrame{};
    while (LostOrTransitioningFocus()) co_await engine::WaitForNextFrame{};
    // The screen may have started to leave while the loop above waited for focus.
    if (OrphanedOrTransitioningOut()) co_return;
    while (View() != nullptr && View()->IsAnimating()) co_await engine::WaitForNextFrame{};
    // Focus is tested again because the wait for the unlock animations can last many frames, and
    // the overlay should not open over another screen.
    if (HasOrGainingFocus()) ShowOverlay(*this, _ftueOverlayController.Get());
}

void RegionSelectGridController::HideOverlay() { HideOverlayIfShown(*this, _ftueOverlayController.Get()); }

void RegionSelectGridController::OnBeforeFocusLost() { HideOverlay(); }

void RegionSelectGridController::OnBeforeFocusRegained() {
    if (RegionSelectGridView* view = View(); view != nullptr && Services != nullptr && Services->Menu != nullptr) {
        // The stored setting may have changed while another screen had focus, so the toggle is
        // snapped to match it.
        view->ToggleSkillRating(Services->Menu->ShowTrackSkillRating, true);
    }
}

void RegionSelectGridController::OnBeforeTransitionOut() {
    HideOverlay();
    mSubscriptions.Unsubscribe();
    if (RegionSelectGridView* view = View()) {
        // These callbacks capture this controller, so they are cleared before the view is left
        // without it.
        view->OnRegionTierSelected = nullptr;
        view->OnSkillRatingToggled = nullptr;
        if (view->LeagueStandingsButton && mLeagueStandingsListener != 0) {
            view->LeagueStandingsButton->onClick.RemoveListener(mLeagueStandingsListener);
        }
    }
    // Reset even without a view or button, so a stale id is not used on the next way out.
    mLeagueStandingsListener = 0;
}

}  // namespace kiln

/*
 * Drives two campaign screens: the grid of a tier's tracks and the info page of the selected
 * track. On each, a controller reads title data, player data and menu state through Services,
 * works out what applies, and pushes plain values into its view, which passes them to buttons or
 * widgets and keeps a copy. Presses travel back through callbacks that the controllers attach once
 * the transition in has completed and clear before the transition out. The chosen track passes
 * between the screens through SelectionState in the shared menu state, so it must be written
 * before the transition starts.
 */
#include "frontend/menu/screens/TrackSelect.h"

#include "core/log/Logger.h"
#include "core/storage/Database.h"
#include "data/Challenge.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "engine/scene/GameObject.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "race/modes/RaceModeServices.h"
#include "ui/controllers/UIOverlayController.h"

namespace kiln {

namespace {

// Bounds-checked lookup for lists indexed by data: a negative index or one past the end gives null
// instead of undefined behaviour. The pointer refers into the vector, so use it before the vector
// changes.
template <typename T>
const T* At(const std::vector<T>& values, std::int32_t index) {
    return index >= 0 && index < static_cast<std::int32_t>(values.size()) ? &values[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

// An index outside LockStates counts as not locked, so a list shorter than the tier's tracks
// leaves the remaining ones open.
bool LockedAt(const PlayerData::TierResult& result, std::int32_t index) {
    return index >= 0 && index < static_cast<std::int32_t>(result.LockStates.size()) &&
           result.LockStates[static_cast<std::size_t>(index)];
}

const PlayerData::TierResult* FindTierResult(const PlayerData& player, const std::string& tierId) {
    auto found = player.TierResults().find(tierId);
    return found != player.TierResults().end() ? found->second.get() : nullptr;
}

bool HasActiveChallengeOn(const MenuState& menu, const std::string& trackId) {
    return CountOpenChallenges(menu, {trackId}).Count > 0;
}

}  // namespace

// ---- TrackButton ----

TrackButton::TrackButton(const TrackButton& other)
    : engine::Component(other),
      _unlockAnimationDelay(other._unlockAnimationDelay),
      _button(other._button),
      _lockStatePlayablesController(other._lockStatePlayablesController),
      _attentionPlayablesController(other._attentionPlayablesController),
      _skillRatingWidget(other._skillRatingWidget),
      LockedToIdleAnimationName(other.LockedToIdleAnimationName),
      LockedAnimationState(other.LockedAnimationState),
      UnavailableAnimationState(other.UnavailableAnimationState),
      ChallengeAnimationState(other.ChallengeAnimationState),
      IdleAnimationState(other.IdleAnimationState),
      DisabledAnimationState(other.DisabledAnimationState) {}

// The listener handle is kept so that OnDestroy can remove exactly this registration; 0 stands for
// no registration.
void TrackButton::Awake() {
    if (_button) mButtonListener = _button->onClick.AddListener([this] { Press(); });
}

void TrackButton::OnDestroy() {
    if (_button && mButtonListener != 0) _button->onClick.RemoveListener(mButtonListener);
    mButtonListener = 0;
}

// Reports the id from the last Setup, so a button that is reused for another track needs no new
// listener.
void TrackButton::Press() {
    if (OnClick) OnClick(mShown.Id);
}

// The segment is recorded even when no playables controller is assigned, so mLockState still tells
// which state the button is meant to show.
void TrackButton::PlayLockState(const std::string& segment) {
    mLockState = segment;
    if (_lockStatePlayablesController) _lockStatePlayablesController->Play(segment);
}

// Applies one track's data to the button. The states are tested in order of precedence:
// unavailable beats locked, locked beats an open challenge, and idle is what remains. A locked
// track with 2 challenges therefore shows the locked state, while the same track unlocked shows
// the challenge state.
void TrackButton::Setup(const SetupArguments& arguments) {
    mShown = arguments;
    if (_button) _button->SetActiveState(arguments.ButtonState);
    if (ISkillRatingWidget* rating = Rating()) {
        rating->Setup(arguments.TrackMedal, arguments.TrackSkillRating, -1, arguments.IsLocked,
                                  arguments.ShowSkillRating);
    }
    if (!arguments.IsAvailable) {
        PlayLockState(UnavailableAnimationState);
    } else if (arguments.IsLocked) {
        PlayLockState(LockedAnimationState);
    } else if (arguments.CompleteableChallenges >= 1) {
        PlayLockState(ChallengeAnimationState);
    } else {
        PlayLockState(IdleAnimationState);
    }
    // The attention marker is chosen apart from the lock state and depends on the challenge count
    // alone.
    mAttentionState = arguments.CompleteableChallenges != 0 ? IdleAnimationState : DisabledAnimationState;
    if (_attentionPlayablesController) _attentionPlayablesController->Play(mAttentionState);
    // Kept for UnlockRoutine, which needs it to choose the state to settle in after the unlock
    // animation.
    mHasChallenges = arguments.CompleteableChallenges > 0;
}

// Shows the locked state at once and leaves the rest to UnlockRoutine, so the transition starts
// from the right picture. A call while an unlock is already running is ignored, which keeps two
// routines from driving the same controller.
void TrackButton::PlayUnlock(PlayablesController* waitForController) {
    if (mActiveUnlock.IsRunning()) return;
    PlayLockState(LockedAnimationState);
    mActiveUnlock = StartRoutine(UnlockRoutine(waitForController));
}

// Waits a frame, then for the given controller to finish if there is one, then for the delay, and
// only then plays the unlock. Both controllers are held as raw pointers across frames, so they
// have to outlive the waits.
engine::Routine TrackButton::UnlockRoutine(PlayablesController* waitForController) {
    co_await engine::WaitForNextFrame{};
    if (waitForController != nullptr) {
        co_await engine::WaitUntil([waitForController] { return waitForController->IsFinished(); });
    }
    // Real time is used, so a changed or stopped game time scale does not stretch this delay.
    co_await engine::WaitForSecondsRealtime{_unlockAnimationDelay};
    PlayablesController* lockState = _lockStatePlayablesController.Get();
    // The transition is played and awaited only on an active controller; otherwise the routine
    // goes straight on, so the rating widget is still unlocked below.
    if (lockState != nullptr && lockState->isActiveAndEnabled()) {
        mLockState = LockedToIdleAnimationName;
        lockState->Play(LockedToIdleAnimationName);
        co_await engine::WaitUntil([lockState] { return lockState->IsFinished(); });
    }
    // Checked again because the controller may have been deactivated during the wait. With no
    // controller at all, PlayLockState just records the final state. mHasChallenges is read here
    // and not at the start, so a Setup during the wait counts.
    if (lockState == nullptr || lockState->isActiveAndEnabled()) {
        PlayLockState(mHasChallenges ? ChallengeAnimationState : IdleAnimationState);
    }
    // The button was set up as locked for the animation, so the stored arguments and the rating
    // widget are brought in line only once it is over.
    mShown.IsLocked = false;
    if (ISkillRatingWidget* rating = Rating()) rating->Unlock();
}

void TrackButton::ToggleSkillRating(bool show) {
    mShown.ShowSkillRating = show;
    if (ISkillRatingWidget* rating = Rating()) rating->ToggleSkillRating(show);
}

// ---- TrackGridSelectView ----

TrackGridSelectView::TrackGridSelectView(const TrackGridSelectView& other)
    : UIAnimatedView(other),
      _trackButtonStates(other._trackButtonStates),
      _skillRatingToggle(other._skillRatingToggle),
      _medalLockWidget(other._medalLockWidget) {}

// The order in which the child buttons are returned becomes the track index that Button() uses, so
// rearranging them changes which button a track lands on.
void TrackGridSelectView::Awake() {
    UIAnimatedView::Awake();
    mTrackButtons = gameObject()->GetComponentsInChildren<TrackButton>(true);
    if (_skillRatingToggle) {
        _skillRatingToggle->OnToggled = [this](bool toggled) {
            if (OnSkillRatingToggled) OnSkillRatingToggled(toggled);
        };
    }
}

TrackButton* TrackGridSelectView::Button(std::int32_t trackIndex) const {
    // Indexed by server data: a tier may list more tracks than the view has buttons.
    if (trackIndex < 0 || trackIndex >= static_cast<std::int32_t>(mTrackButtons.size())) {
        Logger::LogError("No track button for track index {0}.", {std::to_string(trackIndex)});
        return nullptr;
    }
    return mTrackButtons[static_cast<std::size_t>(trackIndex)];
}

// Resets the view for a tier and must run before SetupTracks and SetNextTierLock, whose results it
// would wipe. Clearing OnClick on every button keeps those that receive no track this time from
// reporting one left from an earlier set-up.
void TrackGridSelectView::Setup(const std::string& tierNameStringId, const std::string& /*regionNameStringId*/,
                                const std::string& /*regionIcon*/, std::int32_t /*tierDifficulty*/,
                                bool skillRatingToggled) {
    mTierNameStringId = tierNameStringId;
    mShowSkillRating = skillRatingToggled;
    if (_skillRatingToggle) _skillRatingToggle->SetInitialState(skillRatingToggled);
    mNextTierLock = NextTierLock();
    for (TrackButton* button : mTrackButtons) button->OnClick = nullptr;
}

// Fills one button; an index without a button is logged and skipped. The arguments come by value
// because the tier's own button state replaces ButtonState here; a tier index beyond
// _trackButtonStates keeps the state that was passed in.
void TrackGridSelectView::SetupTracks(std::int32_t tierIndex, std::int32_t trackIndex,
                                      TrackButton::SetupArguments arguments) {
    TrackButton* button = Button(trackIndex);
    if (button == nullptr) return;
    if (const std::string* state = At(_trackButtonStates, tierIndex)) arguments.ButtonState = *state;
    button->Setup(arguments);
    // OnTrackSelected is looked up at the press, not now, so the controller may attach it after
    // the buttons are filled, and presses before that do nothing.
    button->OnClick = [this](const std::string& trackId) {
        if (OnTrackSelected) OnTrackSelected(trackId);
    };
}

// Handing over the view's own playables controller makes the unlock wait until the view's
// animation has finished.
void TrackGridSelectView::PlayUnlock(std::int32_t trackIndex) {
    if (TrackButton* button = Button(trackIndex)) button->PlayUnlock(PlayablesController());
}

// Shown is forced on in the stored copy, whatever the caller passed. The cast gives null both for
// an empty reference and for a component that is no medal lock widget, and then the lock is only
// recorded.
void TrackGridSelectView::SetNextTierLock(const NextTierLock& lock) {
    mNextTierLock = lock;
    mNextTierLock.Shown = true;
    if (auto* widget = dynamic_cast<IMedalLockWidget*>(_medalLockWidget.Get())) widget->Setup(lock.UnlockType, lock.CurrentMedalCount, lock.MedalLockCount);
}

// snapToggle also moves the toggle itself to the value. It is false when the change came from the
// toggle, which is already in position.
void TrackGridSelectView::ToggleSkillRating(bool showSkillRating, bool snapToggle) {
    if (snapToggle && _skillRatingToggle) _skillRatingToggle->SetInitialState(showSkillRating);
    mShowSkillRating = showSkillRating;
    for (TrackButton* button : mTrackButtons) button->ToggleSkillRating(showSkillRating);
}

// Covers only the view's own animation; unlocks running on the buttons are reported by
// AnyTrackButtonAnimating.
bool TrackGridSelectView::IsAnimating() { return ViewAnimationPlaying(PlayablesController()); }

bool TrackGridSelectView::AnyTrackButtonAnimating() const {
    for (const TrackButton* button : mTrackButtons) {
        if (button->IsAnimating()) return true;
    }
    return false;
}

// ---- TrackGridSelectController ----

TrackGridSelectController::TrackGridSelectController() = default;
TrackGridSelectController::~TrackGridSelectController() = default;

// Fills the whole grid for the selected tier, on entry and again after a relevant data refresh.
// All lookups happen before the view is touched, so missing services, tier, region or tier result
// leave it as it was.
void TrackGridSelectController::Setup() {
    TrackGridSelectView* view = View();
    if (view == nullptr || Services == nullptr || Services->Title == nullptr || Services->Player == nullptr ||
        Services->Menu == nullptr) {
        return;
    }
    const TitleData& title = *Services->Title;
    const PlayerData& player = *Services->Player;
    MenuState& menu = *Services->Menu;
    const TitleData::Tier* tier = title.FindTier(menu.SelectionState.SelectedTier);
    if (tier == nullptr) return;
    const TitleData::Region* region = title.FindRegion(tier->RegionId());
    const PlayerData::TierResult* result = FindTierResult(player, tier->Id());
    if (region == nullptr || result == nullptr) return;

    view->Setup(tier->NameStringId(), region->NameStringId(), region->IconImagePath(),
                static_cast<std::int32_t>(tier->TierDifficulty()), menu.ShowTrackSkillRating);
    const bool tierUnlocked = result->Unlocked();
    bool earlierLocked = false;
    bool seenEventAdded = false;
    for (const std::string& trackId : tier->Tracks()) {
        const TitleData::Track* track = title.FindTrack(trackId);
        if (track == nullptr) continue;
        // The button position and the per-track lists use the track's own index, not the loop
        // position, so a skipped unknown track does not shift the others.
        const std::int32_t index = track->Index();
        const bool locked = LockedAt(*result, index);
        // In an unlocked tier the first locked track still counts as available, and later locked
        // ones do not. With locks no, yes, yes the results are available, available, unavailable,
        // so the second button shows locked and the third unavailable. In a locked tier no track
        // is available. This depends on the order of Tracks().
        const bool available = tierUnlocked && (!locked || !earlierLocked);
        if (locked) earlierLocked = true;
        TrackButton::SetupArguments arguments;
        arguments.Id = trackId;
        arguments.TrackName = track->FullName();
        arguments.TrackImage = track->ImagePath();
        arguments.TrackBackgroundImage = tier->BackgroundImagePath();
        if (const Medal* medal = At(result->Medals, index)) arguments.TrackMedal = *medal;
        if (const std::int32_t* rating = At(result->SkillRatings, index)) arguments.TrackSkillRating = *rating;
        arguments.ShowSkillRating = menu.ShowTrackSkillRating;
        // Challenges are counted for a track whose unlock is about to be animated too, because the
        // test uses the real lock and not IsLocked below. That lets the button settle in its
        // challenge state afterwards.
        if (!locked) {
            OpenChallenges open = CountOpenChallenges(menu, {trackId});
            arguments.CompleteableChallenges = open.Count;
            arguments.ChallengeCurrencyValue = open.Reward;
        }
        // The short circuit matters: a track that is still locked must not have its unlock marked
        // as seen, or its animation would be lost later.
        const bool newlyUnlocked = !locked && MarkUnlockSeen(menu, track->UnlockEventKey(), seenEventAdded);
        arguments.IsAvailable = available;
        // A newly unlocked track is drawn as locked first, so that PlayUnlock has something to
        // open. SetupTracks must come before PlayUnlock, since it would otherwise overwrite the
        // state the unlock has begun to show.
        arguments.IsLocked = locked || newlyUnlocked;
        view->SetupTracks(tier->Index(), index, arguments);
        if (newlyUnlocked) view->PlayUnlock(index);
    }
    // The next tier's medal lock is shown only while this tier's bronze medals are incomplete. If
    // the next tier, its region or its result is not found, the reset done by the view's Setup
    // stands and no lock is set.
    if (!result->HasCompletedTierMedals(Medal::Bronze)) {
        const TitleData::Tier* next = title.FindTier(player.NextUnlockTierId());
        const TitleData::Region* nextRegion = next != nullptr ? title.FindRegion(next->RegionId()) : nullptr;
        const PlayerData::TierResult* nextResult = next != nullptr ? FindTierResult(player, next->Id()) : nullptr;
        if (nextRegion != nullptr && nextResult != nullptr) {
            TrackGridSelectView::NextTierLock lock;
            lock.TierNameStringId = next->NameStringId();
            lock.RegionIcon = nextRegion->IconImagePath();
            lock.TierDifficulty = static_cast<std::int32_t>(next->TierDifficulty());
            lock.UnlockType = nextResult->MedalLockType;
            lock.CurrentMedalCount = nextResult->MedalLockProgress;
            lock.MedalLockCount = nextResult->MedalLockCount;
            view->SetNextTierLock(lock);
        }
    }
    // One save covers all unlocks marked in this pass, and a pass without new ones writes nothing.
    if (seenEventAdded) Services->SaveMenuState();
}

// The lock is read from the player data at the time of the press, not from what the button shows,
// so a track still playing its unlock animation already opens.
void TrackGridSelectController::OnTrackSelected(const std::string& trackId) {
    if (Services == nullptr || Services->Title == nullptr || Services->Player == nullptr) return;
    const TitleData::Track* track = Services->Title->FindTrack(trackId);
    if (track == nullptr) return;
    const PlayerData::TierResult* result = FindTierResult(*Services->Player, track->TierId());
    if (result == nullptr) return;
    if (LockedAt(*result, track->Index())) {
        Transition(_trackUnavailableTransition);
    } else {
        TransitionToRacePreview(trackId);
    }
}

// The selection is written before the transition because CampaignTrackInfoController copies
// SelectedTrack as it comes in.
void TrackGridSelectController::TransitionToRacePreview(const std::string& trackId) {
    if (Services == nullptr || Services->Menu == nullptr) return;
    Services->Menu->SelectionState.SelectedRaceType = RaceType::Campaign;
    Services->Menu->SelectionState.SelectedTrack = trackId;
    Services->FetchTrackStatistics(trackId);
    Transition(_previewRaceTransition);
}

void TrackGridSelectController::OnSkillRatingToggled(bool show) {
    if (Services == nullptr || Services->Menu == nullptr) return;
    Services->Menu->ShowTrackSkillRating = show;
    mMenuStateDirty = true;
    if (TrackGridSelectView* view = View()) view->ToggleSkillRating(show, false);
}

// Setup is repeated only for bindings that affect what the grid shows: track results, currency and
// challenges. An orphaned controller ignores the refresh.
void TrackGridSelectController::OnDatabaseRefresh(const std::vector<std::string>& appliedBindings) {
    if (Orphaned()) return;
    if (BindingApplied(appliedBindings, {"UserReadOnlyData-Tracks", "VirtualCurrency", "UserReadOnlyData-Challenges"})) {
        Setup();
    }
}

void TrackGridSelectController::OnDatabaseRefresh(Database& database) {
    OnDatabaseRefresh(database.LastAppliedBindings());
}

// Picks at most one introduction, by precedence. League comes first. Once Challenges_Unlocked is
// done, the challenge widget follows, then the daily race, which also needs a time above 0 on
// usa_easy_04. Before that, the challenges overlay needs at least bronze on usa_easy_01 and an
// open challenge on usa_easy_02.
TrackGridSelectController::FirstRunOverlay TrackGridSelectController::DueFirstRunOverlay() const {
    using Step = PlayerData::Tutorials;
    if (Services == nullptr || Services->Player == nullptr || Services->Menu == nullptr) return FirstRunOverlay::None;
    auto done = [this](Step step) { return Services->TutorialComplete(static_cast<std::int32_t>(step)); };
    if (!done(Step::League_Introduction)) return FirstRunOverlay::League;
    const PlayerData& player = *Services->Player;
    if (done(Step::Challenges_Unlocked)) {
        if (!done(Step::Challenges_Widget)) return FirstRunOverlay::ChallengeWidget;
        const PlayerData::TrackResult* fourth = player.FindTrackResult("usa_easy_04");
        if (!done(Step::Daily_Introduction) && fourth != nullptr && fourth->Time() > 0) {
            return FirstRunOverlay::DailyRaceIntroduction;
        }
        return FirstRunOverlay::None;
    }
    const PlayerData::TrackResult* first = player.FindTrackResult("usa_easy_01");
    if (first != nullptr && first->Medal() >= Medal::Bronze && HasActiveChallengeOn(*Services->Menu, "usa_easy_02")) {
        return FirstRunOverlay::Challenges;
    }
    return FirstRunOverlay::None;
}

// Overlays that are not assigned appear as null entries, so whatever walks this list must cope
// with null.
std::vector<UIOverlayController*> TrackGridSelectController::Overlays() const {
    return {_ftueLeagueOverlayController.Get(), _ftueChallengesOverlayController.Get(),
            _ftueChallengeWidgetOverlayController.Get(), _ftueChallengeWidgetTimerOverlayController.Get(),
            _ftueDailyRaceIntroductionOverlayController.Get()};
}

// Going back is refused until every overlay is hidden, so an introduction cannot be left open
// behind the screen.
bool TrackGridSelectController::CanTransitionBack() {
    for (UIOverlayController* overlay : Overlays()) {
        if (!OverlayHidden(overlay)) return false;
    }
    return true;
}

void TrackGridSelectController::OnBeforeTransitionIn() {
    Setup();
    mSubscriptions.Subscribe(Services, this, this);
    LocaliseView(*this, Services);
}

// Attaches the view's callbacks, then starts a single evaluation routine if any of the four
// tutorial steps is open. Which overlay is due, if any, is decided later in that routine.
void TrackGridSelectController::OnTransitionInComplete() {
    TrackGridSelectView* view = View();
    if (view == nullptr) return;
    view->OnTrackSelected = [this](const std::string& trackId) { OnTrackSelected(trackId); };
    view->OnSkillRatingToggled = [this](bool show) { OnSkillRatingToggled(show); };
    using Step = PlayerData::Tutorials;
    if (Services == nullptr) return;
    for (Step step : {Step::League_Introduction, Step::Challenges_Unlocked, Step::Challenges_Widget, Step::Daily_Introduction}) {
        if (!Services->TutorialComplete(static_cast<std::int32_t>(step))) {
            mFirstRun.Start(*view, DelayedTransitionEvaluation());
            return;
        }
    }
}

engine::Routine TrackGridSelectController::DelayedTransitionEvaluation() {
    co_await engine::WaitForNextFrame{};
    while (LostOrTransitioningFocus()) co_await engine::WaitForNextFrame{};
    // The wait for focus can last many frames, so the controller may have been orphaned or be
    // leaving by now, and no overlay may be shown then.
    if (OrphanedOrTransitioningOut()) co_return;
    while (View() != nullptr && View()->IsAnimating()) co_await engine::WaitForNextFrame{};
    // Evaluated only after all the waits, so tutorial progress or results that arrived meanwhile
    // count.
    switch (DueFirstRunOverlay()) {
        case FirstRunOverlay::League:
            ShowOverlay(*this, _ftueLeagueOverlayController.Get());
            break;
        case FirstRunOverlay::ChallengeWidget: {
            UIOverlayController* widget = _ftueChallengeWidgetOverlayController.Get();
            UIOverlayController* timer = _ftueChallengeWidgetTimerOverlayController.Get();
            ShowOverlay(*this, widget);
            // Services needs no null check here, because DueFirstRunOverlay returns None without
            // it. The step is completed as soon as the overlay is shown, not when it is closed;
            // the timer overlay follows once the first is hidden.
            if (Services->Tutorials != nullptr) Services->Tutorials->Complete(PlayerData::Tutorials::Challenges_Widget, {});
            while (!OverlayHidden(widget)) co_await engine::WaitForNextFrame{};
            ShowOverlay(*this, timer);
            while (!OverlayHidden(timer)) co_await engine::WaitForNextFrame{};
            break;
        }
        case FirstRunOverlay::DailyRaceIntroduction:
            ShowOverlay(*this, _ftueDailyRaceIntroductionOverlayController.Get());
            break;
        case FirstRunOverlay::Challenges:
            ShowOverlay(*this, _ftueChallengesOverlayController.Get());
            break;
        case FirstRunOverlay::None:
            break;
    }
}

void TrackGridSelectController::OnBeforeFocusLost() {
    for (UIOverlayController* overlay : Overlays()) HideOverlayIfShown(*this, overlay);
}

// Takes the flag from the menu state again and snaps the toggle, so a change made while the focus
// was elsewhere shows without an animation.
void TrackGridSelectController::OnBeforeFocusRegained() {
    if (TrackGridSelectView* view = View(); view != nullptr && Services != nullptr && Services->Menu != nullptr) {
        view->ToggleSkillRating(Services->Menu->ShowTrackSkillRating, true);
    }
}

// Undoes what the transition in set up: overlays, subscriptions and the view callbacks that
// capture this controller.
void TrackGridSelectController::OnBeforeTransitionOut() {
    for (UIOverlayController* overlay : Overlays()) HideOverlayIfShown(*this, overlay);
    mSubscriptions.Unsubscribe();
    if (TrackGridSelectView* view = View()) {
        view->OnTrackSelected = nullptr;
        view->OnSkillRatingToggled = nullptr;
    }
}

void TrackGridSelectController::OnTransitionOutComplete() {
    // Toggling several times costs one save, when the screen is left.
    if (mMenuStateDirty && Services != nullptr) Services->SaveMenuState();
    mMenuStateDirty = false;
}

// ---- TrackInfoView ----

TrackInfoView::TrackInfoView(const TrackInfoView& other)
    : UIAnimatedView(other),
      SyncWidget(other.SyncWidget),
      _rewardStacker(other._rewardStacker),
      _driverName(other._driverName) {}

ITrackRewardStacker* TrackInfoView::RewardStacker() const {
    return dynamic_cast<ITrackRewardStacker*>(_rewardStacker.Get());
}

// Replaces the stored medals as a whole, including the challenge list, so AddMedalChallenge calls
// have to come after it. The values are kept even without a reward stacker.
void TrackInfoView::Setup(const std::string& driverName, const Medals& medals) {
    mDriverName = driverName;
    if (LocalisedText* text = _driverName.Get()) text->SetLocalisedText(driverName);
    mMedals = medals;
    if (ITrackRewardStacker* stacker = RewardStacker()) {
        stacker->SetupMedals(medals.LegendTime, medals.PlayerTime, medals.Points, medals.QualifyingTime,
                             medals.MedalTimes, medals.XPRewards);
    }
}

// Only the challenge's address is stored, so the challenge must stay alive until the next Setup
// replaces the list.
void TrackInfoView::AddMedalChallenge(Medal medal, const Challenge& challenge) {
    mMedals.MedalChallenges.emplace_back(medal, &challenge);
    if (ITrackRewardStacker* stacker = RewardStacker()) stacker->AddMedalChallenge(medal);
}

// ---- CampaignTrackInfoController ----

CampaignTrackInfoController::CampaignTrackInfoController() {
    mShowSyncWidgetEvent.EventId = PlayerInfoBarEvent::Event::Options;
    mShowSyncWidgetEvent.SelectedOptionsTab = PlayerInfoBarEvent::OptionsTab::Sync;
}

// Covers destruction without a transition out, which would otherwise leave the ghost service with
// a dangling subscriber.
CampaignTrackInfoController::~CampaignTrackInfoController() {
    if (mSubscribedGhosts != nullptr) mSubscribedGhosts->Unsubscribe(*this);
}

// Fills the page for mTrackId. Without a result the player time is -1, and that value goes on to
// the points calculation as well.
void CampaignTrackInfoController::Setup() {
    TrackInfoView* view = View();
    if (view == nullptr || Services == nullptr || Services->Title == nullptr || Services->Player == nullptr) return;
    const TitleData::Track* track = Services->Title->FindTrack(mTrackId);
    if (track == nullptr) return;
    const PlayerData::TrackResult* result = Services->Player->FindTrackResult(mTrackId);
    const std::int32_t playerTime = result != nullptr ? result->Time() : -1;
    const float xpPerMillisecond =
        Services->Title->Parameters() ? Services->Title->Parameters()->XPPerMillisecond : 0.0f;
    TrackInfoView::Medals medals;
    medals.PlayerTime = playerTime;
    medals.Points = track->PointsForTrackTime(playerTime, xpPerMillisecond);
    // The faster of the two times is shown as the legend time, provided the player has one. With a
    // legend time of 60000, a player time of 58000 gives 58000, while 62000, 0 or -1 gives 60000.
    medals.LegendTime = playerTime > 0 && playerTime < track->LegendTime() ? playerTime : track->LegendTime();
    medals.QualifyingTime = track->QualifyingTime();
    medals.MedalTimes = track->MedalTimes();
    medals.XPRewards = track->XPReward();
    view->Setup(track->LegendName(), medals);
    // Without a menu state the medals and times are still shown, just with no challenges attached.
    if (Services->Menu == nullptr) return;
    for (const auto& [id, challenge] : Services->Menu->Challenges) {
        if (!challenge || !challenge->IsActive() || challenge->Complete() ||
            !challenge->IsChallengeCompleteable(mTrackId, RaceType::Campaign)) {
            continue;
        }
        // A challenge whose function maps to no medal has no place on the medal list and is
        // skipped.
        const Medal medal = Challenge::HighestMedalForMission(challenge->Function());
        if (medal != Medal::None) view->AddMedalChallenge(medal, *challenge);
    }
}

// A track without a result is shown with GhostStatus::None, while the syncing flag is passed on
// regardless.
void CampaignTrackInfoController::RefreshSync(bool syncing) {
    TrackInfoView* view = View();
    if (view == nullptr || Services == nullptr || Services->Player == nullptr) return;
    DataSyncWidget* widget = view->SyncWidget.Get();
    if (widget == nullptr) return;
    const PlayerData::TrackResult* result = Services->Player->FindTrackResult(mTrackId);
    widget->Refresh(result != nullptr ? result->Status() : GhostStatus::None, syncing);
}

void CampaignTrackInfoController::OnSyncStatusChanged(GhostFileService& service) {
    RefreshSync(service.SyncingGhosts());
}

// The track id is copied first because both Setup and RefreshSync look up their data by it.
void CampaignTrackInfoController::OnBeforeTransitionIn() {
    if (Services != nullptr && Services->Menu != nullptr) mTrackId = Services->Menu->SelectionState.SelectedTrack;
    Setup();
    // The null check prevents a second subscription. The service is remembered in its own pointer
    // so that unsubscribing reaches the same one, even if Services changes.
    if (Services != nullptr && Services->Ghosts != nullptr && mSubscribedGhosts == nullptr) {
        mSubscribedGhosts = Services->Ghosts;
        mSubscribedGhosts->Subscribe(*this);
    }
    // Shows the current sync state at once instead of waiting for the first status change.
    RefreshSync(mSubscribedGhosts != nullptr && mSubscribedGhosts->SyncingGhosts());
    mSubscriptions.Subscribe(Services, nullptr, this);
    LocaliseView(*this, Services);
}

void CampaignTrackInfoController::OnTransitionInComplete() {
    TrackInfoView* view = View();
    if (DataSyncWidget* widget = view != nullptr ? view->SyncWidget.Get() : nullptr) {
        widget->ButtonHandler = [this] { PostEvent(mShowSyncWidgetEvent); };
    }
}

// Clearing mSubscribedGhosts lets the next entry subscribe again and keeps the destructor from
// unsubscribing twice. The button handler captures this controller, so it is removed as well.
void CampaignTrackInfoController::OnBeforeTransitionOut() {
    mSubscriptions.Unsubscribe();
    if (mSubscribedGhosts != nullptr) mSubscribedGhosts->Unsubscribe(*this);
    mSubscribedGhosts = nullptr;
    TrackInfoView* view = View();
    if (DataSyncWidget* widget = view != nullptr ? view->SyncWidget.Get() : nullptr) widget->ButtonHandler = nullptr;
}

}  // namespace kiln

/*
 * Runs the landing screen: it fills the campaign, daily-event, garage and store buttons, posts an
 * event for each choice and shows first-run hints. Setup gathers challenges, the schedule and
 * player results and hands them to the view, which reaches its mode buttons through interfaces. It
 * runs before the transition in and again on relevant database, language or unit changes.
 * Listeners attach once the screen is in, and a coroutine may then show one hint. Losing focus
 * hides the hints; the transition out also ends subscriptions and listeners.
 */
#include "frontend/menu/screens/GameModeSelect.h"

#include "data/Challenge.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "engine/ui/Graphic.h"
#include "frontend/options/CalloutOverlay.h"
#include "ui/controllers/UIOverlayController.h"

namespace kiln {

// ---- GameModeSelectView ----

GameModeSelectView::GameModeSelectView(const GameModeSelectView& other)
    : UIAnimatedView(other),
      CarCustomisationButton(other.CarCustomisationButton),
      StoreButton(other.StoreButton),
      _campaignButtonWidget(other._campaignButtonWidget),
      _dailyRaceModeButtonWidget(other._dailyRaceModeButtonWidget),
      _proCupButtonWidget(other._proCupButtonWidget),
      DefaultButtonState(other.DefaultButtonState),
      AttentionButtonState(other.AttentionButtonState) {}

// Casts the component to the interface it should implement. An empty Ref or a component of another
// type gives null, so callers must check; the two lookups below follow the same rule.
ILeagueModeButtonWidget* GameModeSelectView::CampaignWidget() const {
    return dynamic_cast<ILeagueModeButtonWidget*>(_campaignButtonWidget.Get());
}
IDailyRaceModeButtonWidget* GameModeSelectView::DailyRaceWidget() const {
    return dynamic_cast<IDailyRaceModeButtonWidget*>(_dailyRaceModeButtonWidget.Get());
}
IDailyRaceModeButtonWidget* GameModeSelectView::ProCupWidget() const {
    return dynamic_cast<IDailyRaceModeButtonWidget*>(_proCupButtonWidget.Get());
}

// Null when the widget is absent; Attach skips null buttons.
engine::Button* GameModeSelectView::CampaignButton() const {
    return CampaignWidget() != nullptr ? CampaignWidget()->Button() : nullptr;
}
engine::Button* GameModeSelectView::DailyRaceButton() const {
    return DailyRaceWidget() != nullptr ? DailyRaceWidget()->Button() : nullptr;
}
engine::Button* GameModeSelectView::ProCupButton() const {
    return ProCupWidget() != nullptr ? ProCupWidget()->Button() : nullptr;
}

void GameModeSelectView::SetupCampaignButton(std::int32_t leagueChallengesCount, std::int32_t leagueChallengesRewardValue,
                                             const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals) {
    if (ILeagueModeButtonWidget* widget = CampaignWidget()) {
        // The widget takes medals first and challenges second, the reverse of this method's
        // parameters. The last three arguments are all integers, so the compiler would not catch a
        // swap.
        widget->Setup(medalTally, maxMedals, leagueChallengesCount, leagueChallengesRewardValue);
    }
}

void GameModeSelectView::SetupDailyRaceButton(const DailyEventButtonSetup& setup) {
    // The other event button is hidden before this one is shown, so at most one is visible. The
    // first-run hint relies on that to pick its target.
    if (ProCupWidget() != nullptr) ProCupWidget()->SetActive(false);
    if (IDailyRaceModeButtonWidget* widget = DailyRaceWidget()) {
        widget->SetActive(true);
        widget->Setup(setup);
    }
}

void GameModeSelectView::SetupProCupButton(const DailyEventButtonSetup& setup) {
    if (DailyRaceWidget() != nullptr) DailyRaceWidget()->SetActive(false);
    if (IDailyRaceModeButtonWidget* widget = ProCupWidget()) {
        widget->SetActive(true);
        widget->Setup(setup);
    }
}

// Also hides the Pro Cup button: with no usable event, the daily-race button is the one that shows
// the locked state.
void GameModeSelectView::LockDailyRaceButton() {
    if (ProCupWidget() != nullptr) ProCupWidget()->SetActive(false);
    if (IDailyRaceModeButtonWidget* widget = DailyRaceWidget()) {
        widget->SetActive(true);
        widget->SetupLocked(false);
    }
}

void GameModeSelectView::SetupAttentionStates(bool hasNewVisualCustomisations, bool newStoreItems) {
    // The chosen names are stored even if a button is absent, so GarageState and StoreState still
    // report what was asked for.
    mGarageState = hasNewVisualCustomisations ? AttentionButtonState : DefaultButtonState;
    mStoreState = newStoreItems ? AttentionButtonState : DefaultButtonState;
    if (CarCustomisationButton) CarCustomisationButton->SetActiveState(mGarageState);
    if (StoreButton) StoreButton->SetActiveState(mStoreState);
}

// ---- GameModeSelectController ----

GameModeSelectController::GameModeSelectController() {
    // Event ids are fixed once here and the objects are reused for each post. The store one is a
    // PlayerInfoBarEvent, so it carries the same id as the info bar's own store button.
    mCampaignRaceEvent.EventId = LandingScreenEvent::Event::Campaign;
    mDailyRaceEvent.EventId = LandingScreenEvent::Event::Daily;
    mQuitEvent.EventId = LandingScreenEvent::Event::Quit;
    mShowCarCustomisationEvent.EventId = LandingScreenEvent::Event::CarCustomisation;
    mShowStoreEvent.EventId = PlayerInfoBarEvent::Event::Store;
}

// Safe to repeat, since it recomputes everything from the services and keeps no totals between
// runs. If the view or needed data is absent, the screen stays as it was.
void GameModeSelectController::Setup() {
    GameModeSelectView* view = View();
    if (view == nullptr || Services == nullptr || Services->Title == nullptr || Services->Player == nullptr ||
        Services->Menu == nullptr) {
        return;
    }
    const TitleData& title = *Services->Title;
    const PlayerData& player = *Services->Player;
    const MenuState& menu = *Services->Menu;

    std::int32_t dailyReward = 0;
    std::int32_t campaignCount = 0;
    std::int32_t campaignReward = 0;
    // Splits active challenges into two groups. With one daily mission worth 50 and two others
    // worth 20 and 30, the daily reward is 50, the campaign count 2 and the campaign reward 50.
    for (const auto& [id, challenge] : menu.Challenges) {
        if (!challenge || !challenge->IsActive()) continue;
        if (Challenge::IsDailyRaceMission(challenge->Function())) {
            dailyReward += challenge->Reward().Value();
        } else {
            ++campaignCount;
            campaignReward += challenge->Reward().Value();
        }
    }

    bool prizeClaimable = false;
    // Looks through the whole schedule, not just the current entry, so an unclaimed prize from
    // another event also marks the button. An entry counts only if the player has a result on its
    // track, it can be claimed and it has not been claimed yet.
    for (const auto& entry : title.DailyRaceSchedule()) {
        if (entry && player.FindTrackResult(entry->TrackId()) != nullptr && entry->CanClaimRewards() &&
            !player.HasClaimedDailyReward(entry->UniqueId())) {
            prizeClaimable = true;
            break;
        }
    }

    view->SetupCampaignButton(campaignCount, campaignReward, player.MedalTally(), title.TotalCampaignTracks());

    // Each lookup depends on the one before, and a failure anywhere passes null down the chain. A
    // non-null tier and region therefore prove that entry and track exist too; otherwise the
    // button is locked.
    const TitleData::DailyRaceScheduleItem* entry = title.CurrentDailyRaceScheduleItem();
    const TitleData::Track* track = entry != nullptr ? title.FindTrack(entry->TrackId()) : nullptr;
    const TitleData::Tier* tier = track != nullptr ? title.FindTier(track->TierId()) : nullptr;
    const TitleData::Region* region = track != nullptr ? title.FindRegion(track->RegionId()) : nullptr;
    if (tier != nullptr && region != nullptr) {
        DailyEventButtonSetup setup;
        // Without a result on this track, skill rating and rank keep their default of -1.
        if (const PlayerData::TrackResult* result = player.FindTrackResult(track->Id())) {
            // Must be set before the rank, which takes it as an argument.
            setup.SkillRating = result->SkillRating();
            setup.Rank = entry->CalculateRank(track->TrackSkillGhosts(), result->Time(), setup.SkillRating,
                                              Services->PlayerId, false);
        }
        setup.EndDate = entry->EndDate();
        setup.ChallengeReward = dailyReward;
        setup.RegionIcon = region->IconImagePath();
        setup.BackgroundImage = tier->BackgroundImagePath();
        setup.TrackName = track->FullName();
        setup.TierDifficulty = track->TierDifficulty();
        setup.PrizeClaimable = prizeClaimable;
        if (entry->Category() == LimitedSeriesType::ProCup) {
            view->SetupProCupButton(setup);
        } else {
            view->SetupDailyRaceButton(setup);
        }
    } else {
        view->LockDailyRaceButton();
    }
    view->SetupAttentionStates(menu.HasNewVisualCustomisations(), menu.HasNewStoreItems());
    LocaliseView(*this, Services);
}

// Serves both the daily-race and Pro Cup buttons, as it looks up the current entry when pressed.
// With no entry running it posts nothing. The statistics request goes out before the event.
void GameModeSelectController::OnDailyRaceSelected() {
    if (Services == nullptr || Services->Title == nullptr) return;
    const TitleData::DailyRaceScheduleItem* entry = Services->Title->CurrentDailyRaceScheduleItem();
    if (entry == nullptr) return;
    Services->FetchTrackStatistics(entry->TrackId());
    PostEvent(mDailyRaceEvent);
}

void GameModeSelectController::OnDatabaseRefresh(const std::vector<std::string>& appliedBindings) {
    if (Orphaned()) return;
    // Only changes to these two bindings alter the screen, so other database updates do not
    // rebuild it.
    if (BindingApplied(appliedBindings, {"UserReadOnlyData-Challenges", "UserReadOnlyData-Details"})) Setup();
}

// Back is held while any hint is up; once all three are hidden, it posts the quit event.
bool GameModeSelectController::CanTransitionBack() {
    return OverlayHidden(_ftueOverlayController.Get()) &&
           OverlayHidden(_ftueDailyRaceIntroductionOverlayController.Get()) &&
           OverlayHidden(_ftueProCupIntroductionOverlayController.Get());
}

void GameModeSelectController::OnDatabaseRefresh(Database& database) {
    // Reduces the database callback to the list of bindings it last applied, which the overload
    // above filters.
    OnDatabaseRefresh(database.LastAppliedBindings());
}

void GameModeSelectController::OnBeforeTransitionIn() {
    // The first fill happens before subscribing, so the screen is complete without waiting for a
    // notification.
    Setup();
    mSubscriptions.Subscribe(Services, this, this);
}

void GameModeSelectController::Attach(bool attach) {
    // Old listeners go first in either case, so attaching twice cannot make one click fire twice.
    // The list holds raw button pointers, so the buttons must still exist when this runs.
    for (auto& [button, listener] : mListeners) button->onClick.RemoveListener(listener);
    mListeners.clear();
    GameModeSelectView* view = View();
    if (!attach || view == nullptr) return;
    auto add = [this](engine::Button* button, std::function<void()> handler) {
        if (button != nullptr) mListeners.emplace_back(button, button->onClick.AddListener(std::move(handler)));
    };
    add(view->CampaignButton(), [this] { OnCampaignSelected(); });
    add(view->DailyRaceButton(), [this] { OnDailyRaceSelected(); });
    add(view->ProCupButton(), [this] { OnDailyRaceSelected(); });
    add(view->StoreButton.Get(), [this] { OnStoreSelected(); });
    add(view->CarCustomisationButton.Get(), [this] { OnCarCustomisationSelected(); });
}

void GameModeSelectController::OnTransitionInComplete() {
    Attach(true);
    using Step = PlayerData::Tutorials;
    // The routine starts only if at least one introduction is unfinished. The null checks here
    // matter later, because the routine uses Services without checking it first.
    if (Services != nullptr && View() != nullptr &&
        (!Services->TutorialComplete(static_cast<std::int32_t>(Step::League_Introduction)) ||
         !Services->TutorialComplete(static_cast<std::int32_t>(Step::Daily_Introduction)))) {
        mFirstRun.Start(*View(), DelayedTransitionEvaluation());
    }
}

engine::Routine GameModeSelectController::DelayedTransitionEvaluation() {
    using Step = PlayerData::Tutorials;
    // Waits a frame, then for as long as the screen lacks focus, so that a hint does not open
    // under another screen. The screen may have gone in the meantime, hence the check that follows
    // the waits.
    co_await engine::WaitForNextFrame{};
    while (LostOrTransitioningFocus()) co_await engine::WaitForNextFrame{};
    if (OrphanedOrTransitioningOut()) co_return;
    // The league introduction takes precedence: while it is unfinished, only its hint is shown and
    // the daily one waits for a later visit.
    if (!Services->TutorialComplete(static_cast<std::int32_t>(Step::League_Introduction))) {
        ShowOverlay(*this, _ftueOverlayController.Get());
        co_return;
    }
    const PlayerData::TrackResult* fourth =
        Services->Player != nullptr ? Services->Player->FindTrackResult("usa_easy_04") : nullptr;
    // The daily hint needs a result with a positive time on this track; a missing result or a time
    // of 0 ends the routine.
    if (Services->TutorialComplete(static_cast<std::int32_t>(Step::Daily_Introduction)) || fourth == nullptr ||
        fourth->Time() <= 0) {
        co_return;
    }
    GameModeSelectView* view = View();
    // Gives the callout its target before showing it, so that it opens already knowing which
    // control to point at. It tries the ICalloutTarget interface first and the concrete overlay
    // class second.
    auto point = [this](IDailyRaceModeButtonWidget* widget, UIOverlayController* callout) {
        if (auto* target = dynamic_cast<ICalloutTarget*>(callout)) {
            target->SetControlId(widget->ObjectName());
        } else if (auto* overlay = dynamic_cast<CalloutOverlayController*>(callout)) {
            overlay->ControlId = widget->ObjectName();
        }
        ShowOverlay(*this, callout);
    };
    // Points at whichever event button is visible, each with its own overlay. If neither is
    // active, no hint appears.
    if (IDailyRaceModeButtonWidget* daily = view->DailyRaceWidget(); daily != nullptr && daily->ActiveInHierarchy()) {
        point(daily, _ftueDailyRaceIntroductionOverlayController.Get());
    } else if (IDailyRaceModeButtonWidget* proCup = view->ProCupWidget(); proCup != nullptr && proCup->ActiveInHierarchy()) {
        point(proCup, _ftueProCupIntroductionOverlayController.Get());
    }
}

void FirstRunHintOverlayController::OnBeforeTransitionIn() {
    // The base step runs first, and is not skipped when the view is missing.
    TimedOverlayBaseController<UIView>::OnBeforeTransitionIn();
    UIView* view = View();
    if (view == nullptr) return;
    // Whatever its layout, the hint lies over the screen without taking its touches.
    for (engine::Graphic* graphic : view->gameObject()->GetComponentsInChildren<engine::Graphic>(true)) {
        graphic->SetRaycastTarget(false);
    }
    if (Localisation != nullptr) Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

// Called both when focus is lost and before the transition out, so a hint does not outlast the
// screen it belongs to.
void GameModeSelectController::HideOverlays() {
    HideOverlayIfShown(*this, _ftueOverlayController.Get());
    HideOverlayIfShown(*this, _ftueDailyRaceIntroductionOverlayController.Get());
    HideOverlayIfShown(*this, _ftueProCupIntroductionOverlayController.Get());
}

void GameModeSelectController::OnBeforeFocusLost() { HideOverlays(); }

// Updates just the garage and store markers, which may have changed while another screen had
// focus; the rest follows database refreshes.
void GameModeSelectController::OnBeforeFocusRegained() {
    if (GameModeSelectView* view = View(); view != nullptr && Services != nullptr && Services->Menu != nullptr) {
        view->SetupAttentionStates(Services->Menu->HasNewVisualCustomisations(), Services->Menu->HasNewStoreItems());
    }
}

void GameModeSelectController::OnBeforeTransitionOut() {
    HideOverlays();
    // Unsubscribing stops further Setup calls from data or language changes. A hint routine still
    // waiting ends itself when it sees the screen is on its way out.
    mSubscriptions.Unsubscribe();
    Attach(false);
}

}  // namespace kiln

/*
 * Fills the final standings of the last finished event and works out the race-again screen's timer
 * and button state. On entry the controller resolves its sources, takes the schedule's previous
 * item and its track, and pushes ranked ghosts, the player's own result and the end date into the
 * view, which hands them to its row widgets. The continue button is wired once the transition in
 * has completed and unwired before the transition out. The race-again state is separate:
 * TimeRemaining yields the span that SetupDailyRaceState turns into a running or an ended look.
 */
#include "screens/events/DailyRacePreviousEvent.h"

#include "core/profile/PlayFabPlayerProfile.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "screens/events/EventDates.h"

namespace kiln {

void DailyRacePreviousEventView::AddRankPanel(std::int32_t rank, std::int32_t personalBestTime,
                                              std::int32_t skillRatingTime, std::int32_t time,
                                              const std::string& currencyStringId, std::int32_t rewardValue,
                                              const std::string& alternateCurrencyStringId,
                                              std::int32_t alternateRewardValue, const std::string& playerName,
                                              bool playerOwned) {
    // The rank is a zero-based row index. An event with more rank rewards than the view has rows
    // arrives here with a rank past the end, and that row is dropped without an error.
    if (rank < 0 || static_cast<std::size_t>(rank) >= _rankStackerPanels.size()) return;
    if (SkillRatingStackerPanel* row = _rankStackerPanels[static_cast<std::size_t>(rank)].Get()) {
        row->Setup(personalBestTime, skillRatingTime, rank, time, currencyStringId, rewardValue,
                   alternateCurrencyStringId, alternateRewardValue, playerName, playerOwned);
    }
}

void DailyRacePreviousEventView::AddPlayerPanel(std::int32_t personalBestTime, std::int32_t skillRatingTime,
                                                std::int32_t time, const std::string& currencyStringId,
                                                std::int32_t rewardValue, const std::string& playerName) {
    if (SkillRatingStackerPanel* row = _playerPanel.Get()) {
        // Rank -1 marks a row without a place, and the alternate currency stays empty because rank
        // rewards go to the listed rows.
        row->Setup(personalBestTime, skillRatingTime, -1, time, currencyStringId, rewardValue, std::string(), 0,
                   playerName, true);
    }
}

void DailyRacePreviousEventView::Setup(const std::string& localisedDateText, bool playerCompeted) {
    if (LocalisedText* date = _dateText.Get()) date->SetLocalisedText(localisedDateText);
    PlayState(_playablesController.Get(), playerCompeted ? HasTimeAnimationState : NoTimeAnimationState);
}

void DailyRacePreviousEventController::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    if (DailyRaceTrackInfoController* rankings = _dailyRaceTrackInfoController.Get()) {
        heirarchy.AddChildAndLoadViews(*rankings, nullptr);
    }
}

void DailyRacePreviousEventController::OnBeforeTransitionIn() {
    const EventScreenSources sources = Sources.Resolve(*this);
    DailyRacePreviousEventView* view = View();
    // Reset first, so a visit that finds no event or track does not keep the previous visit's
    // answer.
    mPlayerCompeted = false;
    const TitleData::DailyRaceScheduleItem* item =
        sources.Title != nullptr ? sources.Title->PreviousDailyRaceScheduleItem() : nullptr;
    const TitleData::Track* track = item != nullptr ? sources.Title->FindTrack(item->TrackId()) : nullptr;
    if (view != nullptr && track != nullptr) {
        std::int32_t personalBest = -1;
        std::int32_t rating = -1;
        if (sources.Player != nullptr) {
            if (const PlayerData::TrackResult* result = sources.Player->FindTrackResult(track->Id())) {
                personalBest = result->Time();
                rating = result->SkillRating();
            }
        }
        const std::string& currency = Globals::StringIdForCurrencyId(item->CurrencyId());
        const std::string& rankCurrency = Globals::StringIdForCurrencyId(item->RankCurrencyId());
        const std::vector<std::int32_t>& rankRewards = item->RankRewards();
        const auto rankCount = static_cast<std::int32_t>(rankRewards.size());
        std::int32_t row = 0;
        bool playerListed = false;
        // rank walks the track's ghosts, row the view's rows. A missing ghost uses up a rank but
        // no row, so ghosts at ranks 0 and 2 land in rows 0 and 1. The row test also keeps the
        // reward index below from going negative.
        for (std::int32_t rank = 0; rank < RankedGhostsLimit && row < rankCount; ++rank) {
            const TitleData::GhostMetadata* ghost = track->GetRankedGhost(rank);
            if (ghost == nullptr) continue;
            // Without the empty check, a ghost with an empty id would count as the player while no
            // player is known.
            const bool own = !sources.PlayerId.empty() && ghost->Id() == sources.PlayerId;
            playerListed = playerListed || own;
            // Rank rewards are read from the back: with 3 rewards, row 0 takes index 2 and row 2
            // takes index 0.
            view->AddRankPanel(row, personalBest, ghost->TrackSkillRating(), ghost->Time(), currency,
                               item->CalculateRewardForSkillRating(ghost->TrackSkillRating()), rankCurrency,
                               rankRewards[static_cast<std::size_t>(rankCount - 1 - row)], ghost->Name(), own);
            ++row;
        }
        // Blanks the rows that have a rank reward but no ghost, so they keep nothing from an
        // earlier setup: with 5 rewards and 3 ghosts these are rows 3 and 4.
        for (; row < rankCount; ++row) {
            view->AddRankPanel(row, -1, -1, -1, std::string(), -1, std::string(), 0, std::string(), false);
        }
        // The separate player panel is blanked when there is no time to show or the player already
        // has a ghost row. Being listed counts as having competed even if the player data holds no
        // result.
        if (personalBest < 1 || playerListed) {
            view->AddPlayerPanel(-1, -1, -1, std::string(), -1, std::string());
            mPlayerCompeted = playerListed;
        } else {
            const std::string name = sources.Profile != nullptr ? sources.Profile->DisplayName() : std::string();
            view->AddPlayerPanel(personalBest, rating, personalBest, currency,
                                 item->CalculateRewardForSkillRating(rating), name);
            mPlayerCompeted = true;
        }
        const engine::CultureInfo& culture = sources.Localisation != nullptr
                                                 ? sources.Localisation->CurrentCulture()
                                                 : engine::CultureInfo::InvariantCulture();
        view->Setup(FormatEventDate(item->EndDate(), culture, true), mPlayerCompeted);
    }
    // Comes last so that the pass covers the string ids just given to the rows. It also runs when
    // no event was found.
    if (view != nullptr && sources.Localisation != nullptr) {
        sources.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

void DailyRacePreviousEventController::OnTransitionInComplete() {
    DailyRacePreviousEventView* view = View();
    engine::Button* button = view != nullptr ? view->ContinueButton.Get() : nullptr;
    if (button == nullptr) return;
    // Keeps the very button the listener was added to, so the removal reaches that one even if the
    // view's reference has changed. The listener captures this and must not outlive the
    // controller.
    mContinueButton = button;
    mContinueListener = button->onClick.AddListener([this] { TransitionBack(); });
}

void DailyRacePreviousEventController::OnBeforeTransitionOut() {
    if (engine::Button* button = mContinueButton.Get(); button != nullptr && mContinueListener != 0) {
        button->onClick.RemoveListener(mContinueListener);
    }
    // 0 means no listener, so a second call, or one after an entry without a button, does nothing.
    mContinueListener = 0;
    mContinueButton = nullptr;
}

engine::TimeSpan DailyRaceAgainState::TimeRemaining(const TitleData& titleData, const std::string& trackId,
                                                    engine::DateTime nowUTC) {
    const TitleData::DailyRaceScheduleItem* current = titleData.CurrentDailyRaceScheduleItem();
    if (current == nullptr || current->TrackId() != trackId) return engine::TimeSpan();
    // Negative once the end has passed while the item is still the current one;
    // SetupDailyRaceState treats that like zero.
    return current->EndDate() - nowUTC;
}

bool DailyRaceAgainState::CanRaceAgain(const TitleData& titleData, const std::string& trackId) {
    const TitleData::DailyRaceScheduleItem* current = titleData.CurrentDailyRaceScheduleItem();
    return current != nullptr && current->TrackId() == trackId;
}

void DailyRaceAgainState::SetupDailyRaceState(engine::TimeSpan remaining) {
    if (EventTimerWidget* timer = _eventTimerWidget.Get()) timer->Setup(remaining);
    // Exactly zero counts as over, so the empty span TimeRemaining returns for another track gives
    // the ended state and a locked button.
    const bool running = remaining.TotalSeconds() > 0.0;
    PlayState(_dailyRacePlayablesController.Get(), running ? DailyRace_AnimationState : DailyRaceEnded_AnimationState);
    if (PlayablesButton* button = _raceAgainButton.Get()) {
        button->SetActiveState(running ? DefaultButtonState : LockedButtonState);
    }
}

}  // namespace kiln

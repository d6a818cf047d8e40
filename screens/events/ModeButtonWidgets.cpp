/*
 * Pushes already computed event and league data into the widgets of three UI pieces, the two mode
 * buttons and one row of a league ranking. Each setup call overwrites what the previous one
 * showed, so the same object can be set up again with new data. Widget references are looked up on
 * every call and skipped when null, so a layout may leave out parts. The reward amount selects the
 * visual state on both buttons, and the daily button combines it with a waiting prize.
 */
#include "screens/events/ModeButtonWidgets.h"

#include <algorithm>

namespace kiln {

// The name is recorded even when no button is attached, so ButtonState() reports the state last
// requested rather than what a button confirmed.
void DailyRaceModeButtonWidget::SetButtonState(const std::string& state) {
    mButtonState = state;
    if (PlayablesButton* button = Button.Get()) button->SetActiveState(state);
}

void DailyRaceModeButtonWidget::Setup(engine::DateTime endDateUTC, std::int32_t challengeRewardAmount,
                                      std::int32_t currentSkillRating, std::int32_t rank,
                                      std::shared_ptr<const engine::Sprite> regionIcon,
                                      std::shared_ptr<const engine::Sprite> backgroundImage,
                                      const std::string& trackName, std::int32_t tierDifficulty, bool hasPrizeReady) {
    if (engine::Image* icon = _regionIcon.Get()) icon->SetSprite(std::move(regionIcon));
    if (engine::Image* background = _backgroundImage.Get()) background->SetSprite(std::move(backgroundImage));
    if (LocalisedText* name = _trackNameText.Get()) name->SetLocalisedText(trackName);
    if (TierDifficultyWidget* tier = _tierDifficultyWidget.Get()) tier->Setup(tierDifficulty);
    if (CountdownTimerText* timer = _nextDailyTimeText.Get()) {
        timer->SetTargetDateTimeUTC(endDateUTC);  // recomputes the time left at once
    }
    if (LocalisedText* value = _challengeCurrencyValueText.Get()) {
        value->SetParameter(static_cast<float>(challengeRewardAmount), 0);
    }
    // Medal::None with the rating display switched on makes the badge show rating and rank instead
    // of a medal.
    if (SkillRatingWidget* standings = _currentStandingsWiget.Get()) {
        standings->Setup(Medal::None, currentSkillRating, rank, false, true);
    }
    // A negative rating stands for no time set yet; 0 is a valid rating and plays the has-time
    // animation.
    PlayState(_playablesController.Get(), currentSkillRating < 0 ? NoTimeAnimationState : HasTimeAnimationState);
    const bool hasChallenges = challengeRewardAmount > 0;
    // The combined case must be tested first, or a prize with a reward would fall into one of the
    // single states. A reward of 50 with a prize ready gives PrizeChallenge, 50 alone gives
    // Challenge, and 0 with a prize gives Prize.
    if (hasChallenges && hasPrizeReady) {
        SetButtonState(PrizeChallengeButtonState);
    } else if (hasPrizeReady) {
        SetButtonState(PrizeButtonState);
    } else if (hasChallenges) {
        SetButtonState(ChallengeButtonState);
    } else {
        SetButtonState(DefaultButtonState);
    }
}

// Changes the button state alone; track name, images, timer and standings keep whatever an earlier
// Setup gave them.
void DailyRaceModeButtonWidget::SetupLocked(bool rewardsPending) {
    SetButtonState(rewardsPending ? LockedPrizeButtonState : LockedButtonState);
}

void LeagueModeButtonWidget::SetMedal(LocalisedText* text, engine::Slider* slider, std::int32_t medalsEarned,
                                      std::int32_t medalsTotal) {
    if (text != nullptr) {
        text->SetParameter(static_cast<float>(medalsEarned), 0);
        text->SetParameter(static_cast<float>(medalsTotal), 1);
    }
    if (slider != nullptr) {
        // The range goes in before the value so that the value is applied against the new total,
        // not against bounds left from an earlier setup.
        slider->SetRange(0.0f, static_cast<float>(medalsTotal));
        slider->SetValueWithoutNotify(static_cast<float>(medalsEarned));
    }
}

void LeagueModeButtonWidget::Setup(const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals,
                                   std::int32_t challengeCount, std::int32_t challengeRewardAmount) {
    if (PlayablesButton* button = Button.Get()) {
        // The reward amount decides the state, not the challenge count: challenges worth 0 still
        // leave the button in its default state.
        button->SetActiveState(challengeRewardAmount < 1 ? DefaultButtonState : ChallengeButtonState);
    }
    if (LocalisedText* count = _challengeCountText.Get()) count->SetParameter(static_cast<float>(challengeCount), 0);
    if (LocalisedText* value = _challengeCurrencyValueText.Get()) {
        value->SetParameter(static_cast<float>(challengeRewardAmount), 0);
    }
    // With 4 bronze, 3 silver and 2 gold in the tally, the bars below show 9, 5 and 2, each out of
    // the same maxMedals.
    const std::int32_t bronze = medalTally[static_cast<std::size_t>(Medal::Bronze)];
    const std::int32_t silver = medalTally[static_cast<std::size_t>(Medal::Silver)];
    const std::int32_t gold = medalTally[static_cast<std::size_t>(Medal::Gold)];
    // A track with gold also counts as silver and bronze.
    SetMedal(_bronzeMedalCountText.Get(), _bronzeMedalSlider.Get(), bronze + silver + gold, maxMedals);
    SetMedal(_silverMedalCountText.Get(), _silverMedalSider.Get(), silver + gold, maxMedals);
    SetMedal(_goldMedalCountText.Get(), _goldMedalSider.Get(), gold, maxMedals);
}

void LeagueRankStackerPanel::Setup(std::int32_t position, std::int32_t time, const std::string& rewardStringId,
                                   std::int32_t rewardValue, const std::string& playerName, bool isPlayer) {
    mIsPlayer = isPlayer;
    if (LocalisedText* name = _nameText.Get()) {
        // An empty name is replaced by the placeholder so the row never shows a blank name.
        name->SetLocalisedText(playerName.empty() ? EmptyDisplayNameString : playerName);
    }
    if (TimeText* text = _timeText.Get()) {
        // A time of zero or less means there is none to show: the span is clamped to 0 and the
        // text is disabled. A later call with a positive time enables it again, which matters when
        // a row is reused.
        text->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(std::max(time, 0)));
        text->SetEnabled(time > 0);
    }
    if (LocalisedText* text = _positionText.Get()) text->SetParameter(static_cast<float>(position), 0);
    if (LocalisedText* text = _rewardText.Get()) {
        text->SetStringId(rewardStringId);
        text->SetParameter(static_cast<float>(rewardValue), 0);
    }
}

}  // namespace kiln

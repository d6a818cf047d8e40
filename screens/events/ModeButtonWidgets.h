/*
 * Declares the two mode buttons and the league ranking row as cloneable components whose
 * references and state names are public fields, with a Setup method to fill them. Nothing is
 * fetched here: callers pass finished values, and the widgets forward them to the referenced
 * texts, images, sliders and animation controllers. Besides those fields the objects keep very
 * little, namely the last requested state on the daily button and the player flag on the ranking
 * row.
 */
#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/time/DateTime.h"
#include "engine/ui/Slider.h"
#include "screens/events/RatingWidgets.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/TimeText.h"

namespace kiln {

// The button of one daily race or Pro Cup event: track, tier, time left,
// the player's standing and the daily missions' reward.
class DailyRaceModeButtonWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(DailyRaceModeButtonWidget)

public:
    // Copies through the implicit copy constructor, so the references, the state names and the
    // last requested button state all carry over to the clone.
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<DailyRaceModeButtonWidget>(*this);
    }

    // The references in this class may be unset; Setup tests each before use and skips the part it
    // would have filled.
    engine::Ref<PlayablesButton> Button;
    engine::Ref<SkillRatingWidget> _currentStandingsWiget;
    engine::Ref<CountdownTimerText> _nextDailyTimeText;
    engine::Ref<LocalisedText> _challengeCurrencyValueText;
    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<engine::Image> _regionIcon;
    engine::Ref<engine::Image> _backgroundImage;
    engine::Ref<LocalisedText> _trackNameText;
    engine::Ref<TierDifficultyWidget> _tierDifficultyWidget;
    // State names are passed on to the button exactly as written, so a changed value must match a
    // state that the button has. The six names cover prize and challenge in their four
    // combinations, plus locked with and without a reward pending.
    std::string DefaultButtonState = "Default";
    std::string PrizeButtonState = "Prize";
    std::string ChallengeButtonState = "Challenge";
    std::string PrizeChallengeButtonState = "PrizeChallenge";
    std::string LockedButtonState = "Locked";
    std::string LockedPrizeButtonState = "LockedPrize";
    // Played on _playablesController, separately from the button states above, so the time
    // animation and the button state vary independently.
    std::string HasTimeAnimationState = "State_TimeSet";
    std::string NoTimeAnimationState = "State_NoTime";

    // A negative currentSkillRating means no time has been set, and a challengeRewardAmount of 0
    // or less means no challenge reward. The sprites are taken by value and moved into the images.
    void Setup(engine::DateTime endDateUTC, std::int32_t challengeRewardAmount, std::int32_t currentSkillRating,
               std::int32_t rank, std::shared_ptr<const engine::Sprite> regionIcon,
               std::shared_ptr<const engine::Sprite> backgroundImage, const std::string& trackName,
               std::int32_t tierDifficulty, bool hasPrizeReady);
    // Only switches the button state; call Setup as well if the rest of the content must be
    // current.
    void SetupLocked(bool rewardsPending);
    // The button state set last asked for.
    const std::string& ButtonState() const { return mButtonState; }

private:
    void SetButtonState(const std::string& state);
    // Empty until Setup or SetupLocked first runs.
    std::string mButtonState;
};

// The league button of the game-mode select: medals won over the campaign
// (cumulative bars) and the challenges on offer.
class LeagueModeButtonWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(LeagueModeButtonWidget)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LeagueModeButtonWidget>(*this);
    }

    // As in the daily button, unset references are skipped, so a medal may have a text without a
    // slider or the reverse.
    engine::Ref<PlayablesButton> Button;
    engine::Ref<engine::Slider> _bronzeMedalSlider;
    engine::Ref<engine::Slider> _silverMedalSider;
    engine::Ref<engine::Slider> _goldMedalSider;
    engine::Ref<LocalisedText> _bronzeMedalCountText;
    engine::Ref<LocalisedText> _silverMedalCountText;
    engine::Ref<LocalisedText> _goldMedalCountText;
    engine::Ref<LocalisedText> _challengeCurrencyValueText;
    engine::Ref<LocalisedText> _challengeCountText;
    // Chosen by the reward amount in Setup: below 1 gives the default state, 1 or more the
    // challenge state.
    std::string DefaultButtonState = "Default";
    std::string ChallengeButtonState = "Challenge";

    // medalTally: tracks per medal exactly, indexed by Medal.
    void Setup(const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals, std::int32_t challengeCount,
               std::int32_t challengeRewardAmount);
    // Works on nothing but its arguments, so one routine serves all three medals. Either pointer
    // may be null. The text receives the earned count as parameter 0 and the total as parameter 1.
    static void SetMedal(LocalisedText* text, engine::Slider* slider, std::int32_t medalsEarned,
                         std::int32_t medalsTotal);
};

// One row of a league ranking.
class LeagueRankStackerPanel : public engine::Component, public engine::Reflected {
    KILN_REFLECT(LeagueRankStackerPanel)

public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<LeagueRankStackerPanel>(*this);
    }

    engine::Ref<TimeText> _timeText;
    engine::Ref<LocalisedText> _positionText;
    engine::Ref<LocalisedText> _rewardText;
    engine::Ref<LocalisedText> _nameText;
    // Shown in place of an empty player name.
    std::string EmptyDisplayNameString = "--";

    // Reports the flag from the last Setup, and false before the first. The row does not use it
    // for its own display; it is there for the code that holds the rows.
    bool IsPlayer() const { return mIsPlayer; }
    void Setup(std::int32_t position, std::int32_t time, const std::string& rewardStringId, std::int32_t rewardValue,
               const std::string& playerName, bool isPlayer);

private:
    bool mIsPlayer = false;
};

}  // namespace kiln

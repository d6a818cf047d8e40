/*
 * Runs the screen shown after a race session: a tally of points line by line, then a summary that
 * counts up points and currency, then the claim buttons. PostSessionController starts the tally
 * once it has transitioned in; the tally posts Collect when done, which starts the summary, and
 * the summary posts End, which shows the claim state. Between the last two, the reward splashes
 * are pushed if something was unlocked. The controllers read the same unseen rewards in the menu
 * state, and both views run their sequences as coroutines that a key press can shorten.
 */
#include "screens/postrace/SessionSummary.h"

#include <algorithm>
#include <cmath>

#include <exception>

#include "core/log/Logger.h"
#include "data/Challenge.h"
#include "data/LocalisationData.h"
#include "engine/assets/AssetSystem.h"
#include "screens/postrace/RewardSplashScreens.h"
#include "ui/transitions/UITransitionController.h"
#include "data/Globals.h"
#include "data/TitleData.h"
#include "engine/loop/Time.h"
#include "engine/ui/Input.h"
#include "engine/ui/Selectable.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

KILN_VALUE_FIELD_TABLE(SessionTallyView::MedalLineItem, nullptr, KILN_FIELD(_valueText))
KILN_VALUE_FIELD_TABLE(SessionTallyView::RaceTimeLineItem, nullptr, KILN_FIELD(_valueText), KILN_FIELD(_timeText),
                       KILN_FIELD(_deltaTimeText))
KILN_VALUE_FIELD_TABLE(SessionTallyView::ChallengeLineItem, nullptr, KILN_FIELD(_valueText),
                       KILN_FIELD(_challengeDescriptionText), KILN_FIELD(_medalGroup), KILN_FIELD(_trackGroup))
KILN_FIELD_TABLE(SessionTallyView, UIView, KILN_FIELD(_initialSequenceDelay), KILN_FIELD(_lineItemDelay),
                 KILN_FIELD(_pointsCountStartDelay), KILN_FIELD(_scrollAfterIndex), KILN_FIELD(_bronzeLineItem),
                 KILN_FIELD(_silverLineItem), KILN_FIELD(_goldLineItem), KILN_FIELD(_raceTimeLineItem),
                 KILN_FIELD(_challengeLineItems), KILN_FIELD(_scrollRect))
KILN_FIELD_TABLE(RewardSummaryView, UIView, KILN_FIELD(_levelText), KILN_FIELD(_driverPointsCounterText),
                 KILN_FIELD(_driverPointsPerLevelText), KILN_FIELD(_driverPointsEarnedText),
                 KILN_FIELD(_premiumCurrencyValueCounterText), KILN_FIELD(_premiumCurrencyEarnedText),
                 KILN_FIELD(_driverPointsProgressSlider), KILN_FIELD(_driverPointsDeltaSlider),
                 KILN_FIELD(_initialSequenceDelay), KILN_FIELD(_driverPointsFillDuration),
                 KILN_FIELD(_currencyCountDuration), KILN_FIELD(_itemDelay))
KILN_FIELD_TABLE(PostSessionView, UIAnimatedView, KILN_FIELD(ClaimButton), KILN_FIELD(SeeUnlocksButton),
                 KILN_FIELD(_trackNameText))

namespace {

// Replaces the first {0} only: "Win {0} races" with 3 becomes "Win 3 races". Text without the
// marker comes back unchanged.
std::string WithParameter(std::string text, std::int32_t value) {
    const std::size_t at = text.find("{0}");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(value));
    return text;
}

}  // namespace

// ---- Session tally ----

TallyFigures TallyFigures::Compute(const TitleData& title, const TitleData::Track& track,
                                   const MenuState::UnseenRewardState& unseen) {
    TallyFigures figures;
    figures.InitialTime = unseen.InitialTrackTime;
    figures.NewTime = unseen.NewTrackTime;
    figures.QualifyingTime = track.QualifyingTime();
    const std::int32_t n = figures.NewTime;
    const std::int32_t i = figures.InitialTime;
    const auto& medalTimes = track.MedalTimes();
    const auto& rewards = track.XPReward();
    // The bounds stop at the shortest of the three lists, so a track with fewer medal times or
    // rewards leaves the remaining figures at their defaults.
    for (std::size_t m = 0; m < 3 && m < medalTimes.size() && m < rewards.size(); ++m) {
        // A medal pays only when the new time reaches it and the earlier one did not. For a medal
        // time of 60000, going from 61000 to 59500 pays, while going from 59900 to 59500 does not.
        // A negative initial time means there was none, so each medal reached pays.
        if (n > 0 && n <= medalTimes[m] && (i < 0 || i > medalTimes[m])) figures.MedalRewards[m] = rewards[m];
    }
    const float perMs = title.Parameters() ? title.Parameters()->XPPerMillisecond : 0.0f;
    auto points = [&](std::int32_t time) { return time > 0 ? track.PointsForTrackTime(time, perMs) : 0; };
    // Only the improvement is paid: 500 points for the new time and 420 for the old give 80. With
    // no earlier time the second term is 0 and the full value counts. A result of zero or less
    // hides the line in LineItem::Setup.
    figures.RaceTimePoints = points(n) - points(i);
    return figures;
}

void SessionTallyView::LineItem::Setup(std::int32_t value) {
    Value = value;
    // A line worth nothing is switched off and passed over by the sequence, so Setup(0) is also
    // the way to hide an unused line.
    ShouldAnimate = value > 0;
    Active = ShouldAnimate;
    if (kiln::PlayablesController* player = _playablesController.Player.Get()) player->gameObject()->SetActive(Active);
    if (Active) _playablesController.Play(InactiveAnimationState);
    if (LocalisedText* text = _valueText.Get()) text->SetParameter(static_cast<float>(value), 0);
}

// A looping animation counts as finished because it has no end; waiting for one would hold up the
// whole sequence. The same goes for a line without a player.
bool SessionTallyView::LineItem::Finished() const {
    kiln::PlayablesController* player = _playablesController.Player.Get();
    return player == nullptr || player->IsFinished() || player->IsLooping();
}

std::vector<SessionTallyView::LineItem*> SessionTallyView::LineItems() {
    // This is the order in which the lines are revealed, and _scrollAfterIndex counts positions in
    // it, hidden lines included. The pointers lead into the view's own items, so those must stay
    // in place while a sequence runs.
    std::vector<LineItem*> items{&_raceTimeLineItem, &_goldLineItem, &_silverLineItem, &_bronzeLineItem};
    for (ChallengeLineItem& item : _challengeLineItems) items.push_back(&item);
    return items;
}

void SessionTallyView::SetupRaceTimes(std::int32_t previousPersonalBest, std::int32_t personalBest,
                                      std::int32_t qualifyingTime, std::int32_t pointsFromRaceTime,
                                      const std::array<std::int32_t, 3>& medalPoints) {
    mSkipSequence = false;
    _goldLineItem.Setup(Medal::Gold, medalPoints[static_cast<std::size_t>(Medal::Gold)]);
    _silverLineItem.Setup(Medal::Silver, medalPoints[static_cast<std::size_t>(Medal::Silver)]);
    _bronzeLineItem.Setup(Medal::Bronze, medalPoints[static_cast<std::size_t>(Medal::Bronze)]);
    RaceTimeLineItem& line = _raceTimeLineItem;
    line.LineItem::Setup(pointsFromRaceTime);
    // A negative personal best means no time was set. The time and delta texts are left alone, and
    // the animation chosen here stands for the missing time.
    if (personalBest < 0) {
        line._contentPlayablesController.Play(line.NoTimeSetAnimationState);
        return;
    }
    line.Time = personalBest;
    // A first time is compared with the qualifying time: 87500 against 90000 gives -2500. Later
    // ones are compared with the previous best: 86000 against 87500 gives -1500, and a slower
    // 88000 gives +500 and the session-best animation instead.
    if (previousPersonalBest < 0) {
        line.DeltaTime = personalBest - qualifyingTime;
        line._contentPlayablesController.Play(line.FirstPersonalBestAnimationState);
    } else {
        line.DeltaTime = personalBest - previousPersonalBest;
        line._contentPlayablesController.Play(personalBest < previousPersonalBest ? line.PersonalBestAnimationState
                                                                                   : line.SessionBestAnimationState);
    }
    if (TimeText* text = line._timeText.Get()) text->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(line.Time));
    if (TimeText* text = line._deltaTimeText.Get()) {
        text->SetTargetTimeSpan(engine::TimeSpan::FromMilliseconds(line.DeltaTime));
    }
}

void SessionTallyView::SetupChallenges(const std::vector<const Challenge*>& challenges, bool convertToMi) {
    mSkipSequence = false;
    // The loop runs over the lines, not the challenges, so lines without a challenge are hidden
    // and challenges beyond the last line are not shown.
    for (std::size_t i = 0; i < _challengeLineItems.size(); ++i) {
        ChallengeLineItem& line = _challengeLineItems[i];
        if (i >= challenges.size() || challenges[i] == nullptr) {
            line.LineItem::Setup(0);
            continue;
        }
        const Challenge& challenge = *challenges[i];
        std::int32_t target = challenge.TargetValue();
        // Distance targets are divided by 1000 and rounded to a whole number for display, halves
        // going up: 2500 becomes 2.5 and then 3. TargetValue therefore holds the shown figure, not
        // the challenge's raw one.
        if (Challenge::IsDistanceMission(challenge.Function())) {
            float km = static_cast<float>(target) / 1000.0f;
            if (convertToMi) km *= Globals::MiPerKm;
            target = static_cast<std::int32_t>(std::lround(km));
        }
        line.TargetValue = target;
        line.Description = WithParameter(challenge.ShortDescriptionText(), target);
        line.MedalImage = Challenge::HighestMedalForMission(challenge.Function());
        // The medal group and the track group exclude each other: a mission with a medal shows the
        // first, one without shows the second.
        line.MedalGroupShown = line.MedalImage != Medal::None;
        line.CurrencyId = challenge.Reward().Id();
        line.RewardText = WithParameter(challenge.Reward().Text(), challenge.Reward().Value());
        line.LineItem::Setup(challenge.Reward().Value());
        // The reward text is already in the player's language; the value goes in as its parameter.
        if (LocalisedText* text = line._valueText.Get()) text->SetLocalisedText(challenge.Reward().Text());
        if (LocalisedText* text = line._challengeDescriptionText.Get()) {
            text->SetLocalisedText(challenge.ShortDescriptionText());
            text->SetParameter(static_cast<float>(target), 0);
        }
        if (engine::GameObject* group = line._medalGroup.Get()) group->SetActive(line.MedalGroupShown);
        if (engine::GameObject* group = line._trackGroup.Get()) group->SetActive(!line.MedalGroupShown);
    }
}

void SessionTallyView::ShowScrollPosition() {
    if (engine::ScrollRect* scroll = _scrollRect.Get()) scroll->SetVerticalNormalizedPosition(ScrollPosition);
}

void SessionTallyView::BeginSequence(std::function<void()> onComplete) {
    StartManagedCoroutine("CollectSequence", CollectSequence(std::move(onComplete)));
}

engine::Routine SessionTallyView::CollectSequence(std::function<void()> onComplete) {
    // A skip ends a wait at once, and so does a delay of zero. The lambda is itself a coroutine
    // that reads its capture after suspending, so it has to stay alive in this frame while a wait
    // is pending.
    auto wait = [this](float seconds) -> engine::Routine {
        for (float left = seconds; left > 0.0f && !mSkipSequence; left -= engine::Time::deltaTime()) {
            co_await engine::WaitForNextFrame{};
        }
    };
    co_await wait(_initialSequenceDelay);
    std::vector<LineItem*> items = LineItems();
    const auto animating = std::count_if(items.begin(), items.end(), [](LineItem* item) { return item->ShouldAnimate; });
    std::optional<float> scrollTarget;
    for (std::size_t j = 0; j < items.size(); ++j) {
        LineItem& item = *items[j];
        // Skipping does not leave this loop: each animating line still begins its transition, only
        // without waiting, so the view ends with all of them revealed and onComplete still runs.
        if (!item.ShouldAnimate) continue;
        item.BeginTransition();
        if (static_cast<int>(j) >= _scrollAfterIndex) {
            // One animating line has nowhere to scroll between: it stays at the top.
            scrollTarget = animating > 1 ? 1.0f - static_cast<float>(j) / static_cast<float>(animating - 1) : 1.0f;
            // Position 1 is the top and 0 the bottom. With 5 animating lines, j = 3 gives 1 - 3/4
            // = 0.25. Since j also counts hidden lines it can pass the divisor: j = 6 gives -0.5,
            // which the clamp turns into 0.
            scrollTarget = std::clamp(*scrollTarget, 0.0f, 1.0f);
            while (!mSkipSequence && std::abs(ScrollPosition - *scrollTarget) > 0.01f) {
                // Each frame covers a share of the remaining distance, 20% at a frame time of 0.02
                // s. The cap at 1 prevents overshoot on a long frame. The approach only gets
                // close, hence the 0.01 tolerance and the exact assignment after the loop.
                ScrollPosition += (*scrollTarget - ScrollPosition) * std::min(1.0f, 10.0f * engine::Time::deltaTime());
                ShowScrollPosition();
                co_await engine::WaitForNextFrame{};
            }
            ScrollPosition = *scrollTarget;
            ShowScrollPosition();
        }
        while (!mSkipSequence && !item.Finished()) co_await engine::WaitForNextFrame{};
        co_await wait(_lineItemDelay);
    }
    // When no line was far enough down to scroll, the list goes to the top.
    ScrollPosition = scrollTarget.value_or(1.0f);
    ShowScrollPosition();
    co_await wait(_pointsCountStartDelay);
    if (onComplete) onComplete();
}

void SessionTallyController::OnFirstTimeAddedToHeirarchy() { mCollectEvent.State = SessionRewardsEvent::States::Collect; }

void SessionTallyController::OnBeforeTransitionIn() {
    SessionTallyView* view = View();
    if (view == nullptr || Data.Title == nullptr || Data.Menu == nullptr || !Data.Menu->ActiveRaceSession) return;
    const TitleData::Track* track = Data.Title->FindTrack(Data.Menu->ActiveRaceSession->TrackId);
    if (track == nullptr) return;
    const MenuState::UnseenRewardState& unseen = Data.Menu->UnseenRewards;
    mFigures = TallyFigures::Compute(*Data.Title, *track, unseen);
    view->SetupRaceTimes(mFigures.InitialTime, mFigures.NewTime, mFigures.QualifyingTime, mFigures.RaceTimePoints,
                         mFigures.MedalRewards);
    mRewardedChallenges.clear();
    mRewardedChallengeIds.clear();
    // Keeps the challenges whose key is listed as unseen, in the order of the menu's container.
    // The pointers are borrowed from the menu, which keeps ownership.
    for (const auto& [key, challenge] : Data.Menu->Challenges) {
        if (challenge && std::find(unseen.UnseenChallengeIds.begin(), unseen.UnseenChallengeIds.end(), key) !=
                             unseen.UnseenChallengeIds.end()) {
            // Resources are fetched before the view is set up with the rewards.
            // OnTransitionOutComplete gives them back using the keys stored below.
            if (Data.Resources != nullptr) challenge->Reward().FetchResources(*Data.Resources);
            mRewardedChallenges.push_back(challenge.get());
            mRewardedChallengeIds.push_back(key);
        }
    }
    view->SetupChallenges(mRewardedChallenges, Data.ImperialUnits);
    // Localising comes last, when the texts already have their ids and parameters.
    if (Data.Localisation != nullptr) Data.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void SessionTallyController::BeginSequence() {
    if (SessionTallyView* view = View()) view->BeginSequence([this] { PostEvent(mCollectEvent); });
}

void SessionTallyController::OnUpdate() {
    if (engine::Input::anyKeyDown()) {
        if (SessionTallyView* view = View()) view->SkipSequence();
    }
}

void SessionTallyController::OnTransitionOutComplete() {
    if (Data.Menu != nullptr) {
        // The challenges are looked up again by key, not through the stored pointers, because the
        // menu may have dropped or replaced one while the screen was open.
        for (const std::string& key : mRewardedChallengeIds) {
            const auto found = Data.Menu->Challenges.find(key);
            if (found != Data.Menu->Challenges.end() && found->second) found->second->Reward().ReleaseResources();
        }
    }
    mRewardedChallenges.clear();
    mRewardedChallengeIds.clear();
}

// ---- Reward summary ----

RewardSummaryFigures RewardSummaryFigures::Compute(const TitleData& title, const MenuState::UnseenRewardState& unseen) {
    RewardSummaryFigures figures;
    figures.Level = title.LevelForPoints(unseen.NewXP);
    // If level 5 starts at 4000 points and the player now has 3300, the level is 4 and 700 points
    // remain.
    figures.DriverPointsToNextLevel = title.PointsForLevel(figures.Level + 1) - unseen.NewXP;
    figures.DriverPointsEarned = unseen.PointsDelta();
    figures.DriverPointsPerLevel = title.Parameters() ? title.Parameters()->XPPerLevel : 0;
    const std::string premium(Globals::CurrencyId_Premium);
    if (const auto balance = unseen.Currencies.find(premium); balance != unseen.Currencies.end()) {
        figures.PremiumCurrency = balance->second;
    }
    // Only rewards in the premium currency are added up here; other currencies do not appear in
    // the summary.
    for (const Reward& reward : unseen.UnseenChallengeRewards) {
        if (reward.Id() == premium) figures.PremiumCurrencyEarned += reward.Value();
    }
    // The bonus needs both a level gained in this session and a level that was not rewarded
    // before. FillRewardSplashQueue applies the same test for the level-up splash, so change the
    // two together or the bonus and its announcement will disagree.
    if (title.LevelForPoints(unseen.InitialXP) < figures.Level && unseen.InitialRewardedPlayerLevel < figures.Level) {
        figures.LevelUpRewardPremiumCurrency = title.Parameters() ? title.Parameters()->ECPerLevel : 0;
    }
    return figures;
}

void RewardSummaryView::Setup(const RewardSummaryFigures& figures) {
    mSkipSequence = false;
    mDidLevelUp = false;
    mSequencePaused = false;
    const std::int32_t perLevel = figures.DriverPointsPerLevel;
    mDriverPointsPerLevel = perLevel;
    mTargetLevel = figures.Level;
    // Works back to the points within the level before the session. With 1000 per level, 700 to go
    // and 200 earned, the start is 100. With 450 earned it is -150: the player was still in the
    // previous level, so that level is shown and the count starts at 850.
    std::int32_t start = perLevel - figures.DriverPointsToNextLevel - figures.DriverPointsEarned;
    std::int32_t shownLevel = figures.Level;
    if (start < 0) {
        mDidLevelUp = true;
        shownLevel = figures.Level - 1;
        start += perLevel;
    }
    LevelText = shownLevel;
    DriverPointsCounter = static_cast<float>(start);
    DriverPointsPerLevelText = perLevel;
    DriverPointsEarnedShown = figures.DriverPointsEarned > 0;
    if (DriverPointsEarnedShown) DriverPointsEarnedText = figures.DriverPointsEarned;
    _driverPointsPlayablesController.Play(Hidden_AnimationState);
    // The target is the place within the new level, 300 in that example. Zero tells RewardRoutine
    // to leave out the points part altogether.
    mDriverPointsTarget = figures.DriverPointsEarned == 0 ? 0 : perLevel - figures.DriverPointsToNextLevel;
    const float fill = perLevel > 0 ? static_cast<float>(start) / static_cast<float>(perLevel) : 0.0f;
    // Both sliders start at the old fill. Only the delta slider moves during the count, so the
    // progress slider keeps marking where the player stood.
    ProgressSlider = fill;
    DeltaSlider = fill;
    PremiumCurrencyCounter = static_cast<float>(figures.PremiumCurrency);
    PremiumCurrencyEarnedShown = figures.PremiumCurrencyEarned > 0;
    if (PremiumCurrencyEarnedShown) PremiumCurrencyEarnedText = figures.PremiumCurrencyEarned;
    _premiumCurrencyPlayablesController.Play(Hidden_AnimationState);
    mPremiumCurrencyTarget =
        figures.PremiumCurrencyEarned == 0 ? 0 : figures.PremiumCurrency + figures.PremiumCurrencyEarned;
    mLevelUpRewardPremiumCurrency = figures.LevelUpRewardPremiumCurrency;
    ShowFigures();
}

// Copies the view's plain fields into the widgets that are present. Code that changes a field has
// to call this for it to show. Counters are snapped and sliders set without notifying, since the
// coroutines already step the values frame by frame.
void RewardSummaryView::ShowFigures() {
    if (LocalisedText* text = _levelText.Get()) text->SetParameter(static_cast<float>(LevelText), 0);
    if (CounterText* counter = _driverPointsCounterText.Get()) counter->SnapTo(DriverPointsCounter);
    if (LocalisedText* text = _driverPointsPerLevelText.Get()) text->SetParameter(static_cast<float>(DriverPointsPerLevelText), 0);
    if (LocalisedText* text = _driverPointsEarnedText.Get()) {
        text->gameObject()->SetActive(DriverPointsEarnedShown);
        text->SetParameter(static_cast<float>(DriverPointsEarnedText), 0);
    }
    if (CounterText* counter = _premiumCurrencyValueCounterText.Get()) counter->SnapTo(PremiumCurrencyCounter);
    if (LocalisedText* text = _premiumCurrencyEarnedText.Get()) {
        text->gameObject()->SetActive(PremiumCurrencyEarnedShown);
        text->SetParameter(static_cast<float>(PremiumCurrencyEarnedText), 0);
    }
    if (engine::Slider* slider = _driverPointsProgressSlider.Get()) slider->SetValueWithoutNotify(ProgressSlider);
    if (engine::Slider* slider = _driverPointsDeltaSlider.Get()) slider->SetValueWithoutNotify(DeltaSlider);
}

engine::Routine RewardSummaryView::Wait(float seconds) {
    for (float left = seconds; left > 0.0f && !mSkipSequence; left -= engine::Time::deltaTime()) {
        co_await engine::WaitForNextFrame{};
    }
}

engine::Routine RewardSummaryView::WaitFor(SegmentPlayer& player) {
    // The player is fetched again each frame because it can disappear while the routine is
    // suspended.
    while (!mSkipSequence && player.Player.Get() != nullptr && !player.Player->IsFinished() &&
           !player.Player->IsLooping()) {
        co_await engine::WaitForNextFrame{};
    }
}

engine::Routine RewardSummaryView::Count(float& value, float target, float duration, float* slider,
                                         float sliderTarget) {
    // ShowFigures reads the view's fields, so value and slider must refer to those fields for the
    // count to be visible, and they must outlive the routine. Going from 100 to 300 over 1 s shows
    // 150 after 0.25 s.
    const float from = value;
    const float sliderFrom = slider != nullptr ? *slider : 0.0f;
    sliderTarget = std::clamp(sliderTarget, 0.0f, 1.0f);
    for (float t = 0.0f; t < duration && !mSkipSequence; t += engine::Time::deltaTime()) {
        const float k = duration > 0.0f ? t / duration : 1.0f;
        value = from + (target - from) * k;
        if (slider != nullptr) *slider = sliderFrom + (sliderTarget - sliderFrom) * k;
        ShowFigures();
        co_await engine::WaitForNextFrame{};
    }
    // The exact targets are written after the loop, so a skip or a zero duration ends on the same
    // figures as a full count.
    value = target;
    if (slider != nullptr) *slider = sliderTarget;
    ShowFigures();
}

void RewardSummaryView::AnimateRewards(std::function<void(std::int32_t)> onLevelUp,
                                       std::function<void()> onSequenceEnded) {
    StartManagedCoroutine("AnimateRewards", RewardRoutine(std::move(onLevelUp), std::move(onSequenceEnded)));
}

engine::Routine RewardSummaryView::RewardRoutine(std::function<void(std::int32_t)> onLevelUp,
                                                 std::function<void()> onSequenceEnded) {
    co_await Wait(_initialSequenceDelay);
    // The lower bound of 1 keeps the division for the fill defined when no points per level are
    // known.
    const float perLevel = static_cast<float>(std::max(mDriverPointsPerLevel, 1));
    if (mDriverPointsTarget > 0) {
        _driverPointsPlayablesController.Play(Reveal_AnimationTransition);
        co_await WaitFor(_driverPointsPlayablesController);
        _driverPointsPlayablesController.Play(CountingUp_AnimationState);
        const float fillTarget = static_cast<float>(mDriverPointsTarget) / perLevel;
        // A level-up is counted in two halves of the same total duration: first from 850 to 1000
        // with the bar running full, then, after the level-up animation, from 0 to 300 in the new
        // level.
        if (mDidLevelUp) {
            co_await Count(DriverPointsCounter, perLevel, _driverPointsFillDuration * 0.5f, &DeltaSlider, 1.0f);
            _levelUpPlayablesController.Play(LevelUpAnimation);
            co_await WaitFor(_levelUpPlayablesController);
            if (kiln::PlayablesController* levelUp = _levelUpPlayablesController.Player.Get()) levelUp->Resume();
            LevelText = mTargetLevel;
            DriverPointsCounter = 0.0f;
            // The old mark belongs to the previous level, so the progress slider is emptied along
            // with the delta slider.
            ProgressSlider = 0.0f;
            DeltaSlider = 0.0f;
            ShowFigures();
            co_await Count(DriverPointsCounter, static_cast<float>(mDriverPointsTarget), _driverPointsFillDuration * 0.5f,
                           &DeltaSlider, fillTarget);
        } else {
            co_await Count(DriverPointsCounter, static_cast<float>(mDriverPointsTarget), _driverPointsFillDuration,
                           &DeltaSlider, fillTarget);
        }
        DeltaSlider = std::clamp(fillTarget, 0.0f, 1.0f);
        DriverPointsCounter = static_cast<float>(mDriverPointsTarget);
        ShowFigures();
        _driverPointsPlayablesController.Play(Hide_AnimationTransition);
        co_await WaitFor(_driverPointsPlayablesController);
        co_await Wait(_itemDelay);
    }
    // Counts only the currency earned through challenges. The level-up bonus is left out and added
    // by AccumulateLevelUpRewards after the splashes.
    if (mPremiumCurrencyTarget > 0) {
        _premiumCurrencyPlayablesController.Play(Reveal_AnimationTransition);
        co_await WaitFor(_premiumCurrencyPlayablesController);
        co_await Count(PremiumCurrencyCounter, static_cast<float>(mPremiumCurrencyTarget), _currencyCountDuration,
                       nullptr, 0.0f);
        PremiumCurrencyCounter = static_cast<float>(mPremiumCurrencyTarget);
        ShowFigures();
        co_await Wait(_itemDelay);
        _premiumCurrencyPlayablesController.Play(Hide_AnimationTransition);
        co_await WaitFor(_premiumCurrencyPlayablesController);
    }
    if (mDidLevelUp) {
        // The flag is set before the callback because the callback may resume at once, as
        // RewardSummaryController's does. Set afterwards, it would overwrite that and the loop
        // would wait forever. A skip does not end this wait.
        mSequencePaused = true;
        if (onLevelUp) onLevelUp(mTargetLevel);
        while (mSequencePaused) co_await engine::WaitForNextFrame{};
    }
    if (onSequenceEnded) onSequenceEnded();
}

void RewardSummaryView::AccumulateLevelUpRewards() {
    if (mLevelUpRewardPremiumCurrency <= 0) return;
    const float from = PremiumCurrencyCounter;
    // The field jumps to the new total while the widget counts up to it: with 120 shown and a
    // bonus of 20, the field is 140 at once. A ShowFigures call during the count would snap the
    // widget to the end.
    PremiumCurrencyCounter += static_cast<float>(mLevelUpRewardPremiumCurrency);
    // The authored counter counts the bonus in on its own while the claim shows.
    if (CounterText* counter = _premiumCurrencyValueCounterText.Get()) {
        counter->CountToFrom(PremiumCurrencyCounter, from, _currencyCountDuration);
    }
}

RewardSummaryController::RewardSummaryController() = default;
// Defined here, where RewardSplashScreens is a complete type, because destroying the object held
// by mAuthoredSplashes requires that.
RewardSummaryController::~RewardSummaryController() = default;

void RewardSummaryController::UseAuthoredSplashes() {
    // The splashes are built once and kept. The early returns leave nothing behind, so a later
    // call can try again.
    if (mAuthoredSplashes || !engine::AssetSystem::HasCurrent()) return;
    // The splash views stand beside this screen's own view template.
    UIView* own = _viewObject.Get();
    engine::Transform* templates = own != nullptr ? own->transform()->parent() : nullptr;
    if (templates == nullptr) return;
    RewardSplashData data;
    data.Title = Data.Title;
    data.Customisation = Customisation;
    if (LocalisationData* localisation = Data.Localisation) {
        // The function holds the bare localisation pointer and is copied into the splash
        // controllers, so the localisation data must outlive them.
        data.Localise = [localisation](const std::string& id) { return localisation->GetLocalisedText(id, true); };
    }
    // A view that cannot be built costs only the splashes: the failure is logged, SplashTarget
    // stays null, and OnSequenceComplete goes straight to the End event.
    try {
        mAuthoredSplashes = std::make_unique<RewardSplashScreens>(data, templates);
    } catch (const std::exception& error) {
        Logger::LogWarning(std::string("The reward splashes are not shown: ") + error.what());
        return;
    }
    _rewardSplashTransition = mAuthoredSplashes->TransitionOver("RewardSummary_RewardSplash");
}

void RewardSummaryController::OnFirstTimeAddedToHeirarchy() { mEndEvent.State = SessionRewardsEvent::States::End; }

void RewardSummaryController::OnBeforeTransitionIn() {
    if (Data.Title == nullptr || Data.Menu == nullptr) return;
    mFigures = RewardSummaryFigures::Compute(*Data.Title, Data.Menu->UnseenRewards);
    if (RewardSummaryView* view = View()) {
        view->Setup(mFigures);
        if (Data.Localisation != nullptr) Data.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
    }
}

void RewardSummaryController::BeginSequence() {
    if (RewardSummaryView* view = View()) {
        view->AnimateRewards(
            [this](std::int32_t) {
                if (RewardSummaryView* v = View()) v->ResumeSequence();
            },
            [this] { OnSequenceComplete(); });
    }
}

void RewardSummaryController::OnUpdate() {
    if (engine::Input::anyKeyDown()) {
        if (RewardSummaryView* view = View()) view->SkipSequence();
    }
}

RewardSplashController* RewardSummaryController::SplashTarget() const {
    // The typed target wins; the one in the base properties is used only if it is a
    // RewardSplashController. Null means no splash can be shown.
    if (_rewardSplashTransition.ToController != nullptr) return _rewardSplashTransition.ToController;
    return dynamic_cast<RewardSplashController*>(_rewardSplashTransition.UITransitionProperties::ToController.Get());
}

// Marks the unlocks in the menu state and hands them to the splash queue, returning whether there
// is something to announce. The splash may be null: the menu is still updated, so unlocks are not
// lost when no splash can be shown.
bool FillRewardSplashQueue(MenuState& menu, const TitleData& title, const VehicleCustomisationData* customisation,
                           RewardSplashController* splash, const std::function<void()>& save) {
    const MenuState::UnseenRewardState& unseen = menu.UnseenRewards;
    bool show = false;
    if (unseen.UnlockedTierId && !unseen.UnlockedTierId->empty()) {
        menu.SelectionState.PendingTierUnlock = true;
        if (splash != nullptr) splash->TierId = *unseen.UnlockedTierId;
        show = true;
    }
    const std::int32_t level = title.LevelForPoints(unseen.NewXP);
    if (level > title.LevelForPoints(unseen.InitialXP) && level > unseen.InitialRewardedPlayerLevel) {
        if (splash != nullptr) splash->Level = level;
        show = true;
    }
    if (!unseen.UnseenVisualCustomisationItemIds.empty()) {
        for (const std::string& id : unseen.UnseenVisualCustomisationItemIds) {
            if (customisation != nullptr) {
                // An id is tried as a customisation item first and as a vehicle second; a vehicle
                // is marked without a category. An id that is neither is not marked in the menu
                // but still goes to the splash.
                if (const auto* item = customisation->FindItem(id)) {
                    menu.SetVisualCustomisationItemUnseen(id, item->VehicleClassId, item->VehicleId(), item->Category());
                } else if (const auto* vehicle = customisation->FindVehicle(id)) {
                    menu.SetVisualCustomisationItemUnseen(id, vehicle->VehicleClassId(), id, std::nullopt);
                }
            }
            if (splash != nullptr) splash->VisualCustomisationItemIds.push_back(id);
        }
        show = true;
        // Saved once after the loop, so one write covers all the ids marked.
        if (save) save();
    }
    return show;
}

void RewardSummaryController::OnSequenceComplete() {
    if (Data.Title == nullptr || Data.Menu == nullptr) {
        PostEvent(mEndEvent);
        return;
    }
    // The authored splashes are built only when no target is configured, and only now that they
    // may be needed.
    if (SplashTarget() == nullptr) UseAuthoredSplashes();
    RewardSplashController* splash = SplashTarget();
    MenuState* menu = Data.Menu;
    // The call comes first in the condition so that the menu is updated even without a splash. If
    // there is nothing to show, End is posted here; otherwise it waits for OnFocusRegained.
    if (!FillRewardSplashQueue(*menu, *Data.Title, Customisation, splash, [menu] { menu->Serialize(); }) ||
        splash == nullptr) {
        PostEvent(mEndEvent);
        return;
    }
    Transition(_rewardSplashTransition);
}

void RewardSummaryController::OnFocusRegained(const std::string& focusTag) {
    // Focus can also return from other screens; only the tag given to the splash transition means
    // the rewards were announced. The bonus starts counting before End brings up the claim state.
    if (focusTag != _rewardSplashTransition.FocusTag) return;
    if (RewardSummaryView* view = View()) view->AccumulateLevelUpRewards();
    PostEvent(mEndEvent);
}

// ---- Session summary ----

void PostSessionController::OnFirstTimeAddedToHeirarchy() {
    mClaimEvent.EventId = PostRaceRootController::PostRaceEvent::Event::Claim;
    // The child controllers do not call this one directly: the tally's Collect and the summary's
    // End both arrive through this handler.
    AddEventHandler<SessionRewardsEvent>([this](const SessionRewardsEvent& e) { OnSessionRewardsEvent(e); });
}

void PostSessionController::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    UIViewController::AddSubControllers(heirarchy);
    if (SessionTallyController* tally = _sessionTallyController.Get()) heirarchy.AddChildAndLoadViews(*tally, nullptr);
    if (RewardSummaryController* summary = _rewardSummaryController.Get()) {
        heirarchy.AddChildAndLoadViews(*summary, nullptr);
    }
}

void PostSessionController::OnBeforeTransitionIn() {
    // The flags are cleared before the checks below, so a screen shown again does not start with
    // the last session's claim state, even when data is missing.
    mHasPendingUnlocks = false;
    mShowingClaimState = false;
    PostSessionView* view = View();
    if (view == nullptr || Data.Title == nullptr || Data.Menu == nullptr || !Data.Menu->ActiveRaceSession) return;
    const TitleData::Track* track = Data.Title->FindTrack(Data.Menu->ActiveRaceSession->TrackId);
    if (track == nullptr) return;
    const TitleData::Region* region = Data.Title->FindRegion(track->RegionId());
    view->Setup(region != nullptr ? region->IconImagePath() : std::string(), track->TierDifficulty(), track->FullName());
    if (Data.Localisation != nullptr) Data.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void PostSessionController::OnTransitionInComplete() {
    if (SessionTallyController* tally = _sessionTallyController.Get()) tally->BeginSequence();
    PostSessionView* view = View();
    if (view == nullptr) return;
    // Both buttons lead to the same claim. The listener ids are kept for OnBeforeTransitionOut,
    // where 0 stands for not registered; without the removal, showing the screen again would claim
    // twice per press.
    if (engine::Button* claim = view->ClaimButton.Get()) mClaimListener = claim->onClick.AddListener([this] { OnClaim(); });
    if (engine::Button* see = view->SeeUnlocksButton.Get()) {
        mSeeUnlocksListener = see->onClick.AddListener([this] { OnClaim(); });
    }
}

void PostSessionController::OnBeforeTransitionOut() {
    PostSessionView* view = View();
    if (view == nullptr) return;
    if (engine::Button* claim = view->ClaimButton.Get(); claim != nullptr && mClaimListener != 0) {
        claim->onClick.RemoveListener(mClaimListener);
    }
    if (engine::Button* see = view->SeeUnlocksButton.Get(); see != nullptr && mSeeUnlocksListener != 0) {
        see->onClick.RemoveListener(mSeeUnlocksListener);
    }
    mClaimListener = 0;
    mSeeUnlocksListener = 0;
}

void PostSessionController::OnSessionRewardsEvent(const SessionRewardsEvent& sessionRewardsEvent) {
    PostSessionView* view = View();
    if (sessionRewardsEvent.State == SessionRewardsEvent::States::Collect) {
        if (view != nullptr) view->ShowCollectState();
        if (RewardSummaryController* summary = _rewardSummaryController.Get()) summary->BeginSequence();
        return;
    }
    // A state other than Collect is taken as the end. PendingTierUnlock is read only now because
    // FillRewardSplashQueue sets it at the end of the summary.
    mShowingClaimState = true;
    mHasPendingUnlocks = Data.Menu != nullptr && Data.Menu->SelectionState.PendingTierUnlock;
    if (view != nullptr) view->ShowClaimState(mHasPendingUnlocks);
}

void PostSessionController::OnClaim() {
    mClaimEvent.AutoQuitOnClaim = mHasPendingUnlocks;
    PostEvent(mClaimEvent);
}

void PostSessionController::HandleTransitionBack() {
    // Going back acts as a claim, and does nothing until the claim state is shown, so the
    // sequences cannot be left halfway this way.
    if (mShowingClaimState) OnClaim();
}

}  // namespace kiln

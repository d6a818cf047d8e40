/*
 * Fills the reward displays of the post-race screens and drives their animations. The widgets take
 * their figures in a setup call that also picks their starting animation; a coroutine or a
 * timeline event then carries some of them further. The currency panels work in two steps:
 * SetCurrencyReward only stores the figures, and OnBeforeTransitionIn turns them into a thumbnail
 * and texts for the view, so the figures must be set before the transition starts.
 */
#include "screens/postrace/RewardWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "core/resources/ResourceManager.h"
#include "engine/rendering/Texture2D.h"
#include "data/Challenge.h"
#include "data/Globals.h"
#include "engine/loop/Time.h"

namespace kiln {

KILN_FIELD_TABLE(RewardView, UIView, KILN_FIELD(_rewardThumbnail), KILN_FIELD(_rewardText))
KILN_FIELD_TABLE(CashRewardView, RewardView, KILN_FIELD(_cashRewardText))
KILN_FIELD_TABLE(RewardViewController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption))
KILN_FIELD_TABLE(CashRewardViewController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption))

std::optional<float> ChallengeProgressDelta(std::int32_t seenValue, std::int32_t currentValue, bool distance,
                                            bool convertToMi) {
    if (seenValue >= currentValue) return std::nullopt;
    float delta = static_cast<float>(currentValue - seenValue);
    if (distance) {
        delta /= 1000.0f;
        if (convertToMi) delta *= Globals::MiPerKm;
    }
    // Rounding down keeps the text from claiming more than was made: a distance from 1200 to 3480
    // gives 2.28 km and shows 2.2. A gain of 40 gives 0.0, which still counts as progress because
    // the optional holds a value.
    return std::floor(delta * 10.0f) / 10.0f;
}

std::optional<float> ChallengeProgressDelta(const Challenge& challenge, bool convertToMi) {
    return ChallengeProgressDelta(challenge.SeenValue(), challenge.CurrentValue(),
                                  Challenge::IsDistanceMission(challenge.Function()), convertToMi);
}

// ---- ProgressionChallengeRewardWidget ----

void ProgressionChallengeRewardWidget::SetupChallengeElements(std::int32_t seenValue, std::int32_t currentValue,
                                                              std::int32_t targetValue, bool distance,
                                                              bool convertToMi) {
    _playablesController.Play(DefaultAnimationState);
    SliderMaximum = static_cast<float>(targetValue);
    SliderValue = static_cast<float>(seenValue);
    const std::optional<float> delta = ChallengeProgressDelta(seenValue, currentValue, distance, convertToMi);
    mChallengeProgressMade = delta.has_value();
    DeltaText.clear();
    if (delta) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(*delta));
        // The text is rebuilt from the template on each setup, and the template has to contain
        // {0}, since the position found is passed straight to replace.
        DeltaText = DeltaTextString;
        DeltaText.replace(DeltaText.find("{0}"), 3, number);
    }
    mChallengeCompleted = currentValue >= targetValue;
    // A setup during a running fill stops the old routine first; otherwise two routines would
    // write SliderValue in turn.
    if (mProgress) StopRoutine(*mProgress);
    mProgress = StartRoutine(AnimateProgress(currentValue));
}

engine::Routine ProgressionChallengeRewardWidget::AnimateProgress(std::int32_t currentValue) {
    co_await engine::WaitForSeconds{_animationDelaySeconds};
    if (mChallengeProgressMade && enabled()) _playablesController.Play(ProgressIncreasingAnimationState);
    // Progress past the target fills the slider only to its end: seen 20, current 130 and target
    // 100 runs from 20 to 100. The clamp needs a SliderMaximum of zero or more.
    const float target = std::clamp(static_cast<float>(currentValue), 0.0f, SliderMaximum);
    const float from = SliderValue;
    // With a fill duration of zero the loop body is skipped, so nothing is divided by zero and the
    // slider jumps to the target below.
    for (float t = 0.0f; t < _sliderFillDuration; t += engine::Time::deltaTime()) {
        SliderValue = from + (target - from) * (t / _sliderFillDuration);
        co_await engine::WaitForNextFrame{};
    }
    SliderValue = target;
    // The handle is cleared before StartEndState, which would otherwise stop the very routine that
    // is calling it.
    mProgress.reset();
    StartEndState();
}

// Reached at the end of the fill and also through Stop. When it interrupts a fill, SliderValue
// stays at the point it had reached and only the animation moves on.
void ProgressionChallengeRewardWidget::StartEndState() {
    if (mProgress) {
        StopRoutine(*mProgress);
        mProgress.reset();
    }
    if (enabled()) _playablesController.Play(mChallengeCompleted ? TransitionAnimationState : DefaultAnimationState);
}

// ---- RewardStacker ----

void RewardStackerPanel::Setup(std::int32_t medalTime, std::int32_t pointsValue, std::int32_t playerTime) {
    Time = medalTime;
    PointsShown = pointsValue > 0;
    if (PointsShown) Points = pointsValue;
    TimeText = std::max(medalTime, 0);
    // A player time below 1 means no time was set. With a medal time of 60000, a player time of
    // 60000 completes the panel and 60001 does not; a medal time of 0 cannot be completed.
    _playablesController.Play(playerTime >= 1 && playerTime <= medalTime ? CompletedAnimationState : IdleAnimationState);
    _challengeStatePlayablesController.Play(DefaultAnimationState);
}

void RewardStackerPlayerPanel::Setup(std::int32_t personalBestTime, std::int32_t pointsFromRaceTime) {
    PointsShown = pointsFromRaceTime > 0;
    if (PointsShown) Points = pointsFromRaceTime;
    TimeText = std::max(personalBestTime, 0);
    _playablesController.Play(personalBestTime >= 1 ? ActiveAnimation : IdleAnimation);
}

void RewardStacker::SetupMedals(std::int32_t legendTime, std::int32_t personalBestTime, std::int32_t pointsFromRaceTime,
                                std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes,
                                const std::vector<std::int32_t>& medalPoints) {
    // A list too short for the medal yields 0, which hides the points and leaves the panel in its
    // idle state.
    auto at = [](const std::vector<std::int32_t>& values, Medal medal) {
        const auto index = static_cast<std::size_t>(medal);
        return index < values.size() ? values[index] : 0;
    };
    // This order, legend to qualifying, is the order of _panels, and AddMedalChallenge relies on
    // it through fixed indices. Change them together.
    const std::array<std::int32_t, 5> times{legendTime, at(medalTimes, Medal::Gold), at(medalTimes, Medal::Silver),
                                            at(medalTimes, Medal::Bronze), qualifyingTime};
    const std::array<std::int32_t, 5> points{0, at(medalPoints, Medal::Gold), at(medalPoints, Medal::Silver),
                                             at(medalPoints, Medal::Bronze), 0};
    for (std::size_t i = 0; i < _panels.size(); ++i) _panels[i].Setup(times[i], points[i], personalBestTime);
    _personalBestPanel.Setup(personalBestTime, pointsFromRaceTime);
    if (personalBestTime <= 0) {
        PersonalBestSiblingIndex = 5;
    } else {
        // The rank is the number of panel times strictly faster than the personal best. With times
        // 50, 60, 70, 80 and 100 and a best of 65 the index is 2, after legend and gold. A best
        // equal to a panel's time goes in front of that panel.
        PersonalBestSiblingIndex = static_cast<int>(
            std::count_if(times.begin(), times.end(), [&](std::int32_t time) { return time < personalBestTime; }));
    }
}

// Call this after SetupMedals, whose panel setup plays the default challenge state and would undo
// the mark set here.
void RewardStacker::AddMedalChallenge(Medal medal) {
    switch (medal) {
        case Medal::Bronze: _panels[3].SetupChallengeState(); break;
        case Medal::Silver: _panels[2].SetupChallengeState(); break;
        case Medal::Gold: _panels[1].SetupChallengeState(); break;
        case Medal::None: break;
    }
}

// ---- RewardWidget ----

void RewardWidget::Setup(const std::string& icon, const std::string& thumbnail, std::int32_t rewardAmount, bool replace,
                         bool useOutIdle) {
    // Dropping the old action keeps a late consumed event of the previous reward from running it
    // against the new one.
    mPendingConsume = nullptr;
    Icon = icon;
    Thumbnail = thumbnail;
    Value = rewardAmount;
    if (_playablesController) {
        _playablesController->Play(replace ? TransitionReplaceAnimation
                                           : useOutIdle ? OutStateAnimation : IdleStateAnimation);
    }
}

// The action runs when the timeline reports ConsumedAnimationEvent, not when this returns. Without
// a player it is dropped and not called, so a caller must not depend on it to go on.
void RewardWidget::Consume(std::function<void()> onConsumeAction) {
    if (!_playablesController) {
        Logger::LogWarning("Attempting to play animation on reward widget with no PlayablesController.");
        return;
    }
    mPendingConsume = std::move(onConsumeAction);
    _playablesController->Play(ConsumeStateAnimation);
}

void RewardWidget::OnEnable() {
    PlayablesController* player = _playablesController ? _playablesController->Player.Get() : nullptr;
    // Enabling twice with the same player adds the listener once. The player is remembered because
    // OnDisable has to remove the listener from the one it was added to, even if
    // _playablesController has changed since.
    if (player == nullptr || mListeningTo.Get() == player) return;
    player->AddListener<TimelineEventMarker>({this, &RewardWidget::OnTimelineEvent});
    mListeningTo = player;
}

void RewardWidget::OnDisable() {
    if (PlayablesController* player = mListeningTo.Get()) {
        player->RemoveListener<TimelineEventMarker>({this, &RewardWidget::OnTimelineEvent});
    }
    mListeningTo = nullptr;
}

void RewardWidget::OnAnimationEvent(const std::string& eventName) {
    if (eventName == ConsumedAnimationEvent && mPendingConsume) mPendingConsume();
}

// ---- Reward panels ----

namespace {

// Uses the panel's own resource manager when one is set, else the application's. It returns null
// when there is no manager or the texture isn't found, and the panel then shows its texts without
// a picture.
std::shared_ptr<const engine::Sprite> RewardThumbnail(ResourceManager* resources, const UIViewController& screen,
                                                      const std::string& path) {
    if (resources == nullptr) {
        KilnApplication* application = screen.Application();
        resources = application != nullptr ? dynamic_cast<ResourceManager*>(application->Resources()) : nullptr;
    }
    engine::Texture2D* texture = nullptr;
    if (resources == nullptr || !resources->TryGetResource(path, texture) || texture == nullptr) return nullptr;
    return std::make_shared<const engine::Sprite>(engine::Sprite{texture->name()});
}

}  // namespace

void RewardView::Setup(std::shared_ptr<const engine::Sprite> thumbnail, const std::string& rewardStringId,
                       std::int32_t value) {
    if (engine::Image* image = _rewardThumbnail.Get()) image->SetSprite(std::move(thumbnail));
    if (LocalisedText* text = _rewardText.Get()) {
        text->SetStringId(rewardStringId);
        text->SetParameter(static_cast<float>(value), 0);
    }
}

void CashRewardView::Setup(std::shared_ptr<const engine::Sprite> thumbnail, const std::string& rewardStringId,
                           std::int32_t value, std::int32_t cashValue) {
    RewardView::Setup(std::move(thumbnail), rewardStringId, value);
    if (LocalisedText* text = _cashRewardText.Get()) text->SetParameter(static_cast<float>(cashValue), 0);
}

// The unnamed last argument is the cash value of the shared interface, which this panel has no
// text for.
void RewardViewController::SetCurrencyReward(const std::string& currencyId, int value, int) {
    Id = currencyId;
    Value = value;
}

void RewardViewController::OnBeforeTransitionIn() {
    const RewardViewFigures figures = RewardViewFigures::For(Id, Value);
    if (RewardView* view = View()) {
        view->Setup(RewardThumbnail(Resources, *this, figures.Thumbnail), figures.RewardStringId, figures.Value);
    }
}

void CashRewardViewController::SetCurrencyReward(const std::string& currencyId, int value, int cashValue) {
    Id = currencyId;
    Value = value;
    CashValue = cashValue;
}

void CashRewardViewController::OnBeforeTransitionIn() {
    const RewardViewFigures figures = RewardViewFigures::For(Id, Value, CashValue);
    if (CashRewardView* view = View()) {
        view->Setup(RewardThumbnail(Resources, *this, figures.Thumbnail), figures.RewardStringId, figures.Value,
                    figures.CashValue);
    }
}

RewardViewFigures RewardViewFigures::For(const std::string& currencyId, std::int32_t value, std::int32_t cashValue) {
    RewardViewFigures figures;
    // The currency id goes into the resource path unchanged, so its spelling and case must match
    // the thumbnail's name.
    figures.Thumbnail = std::string(Globals::UIRewardDataResourceKey) + "/Thumbnail_StoreCurrency" + currencyId + "_256";
    figures.RewardStringId = Globals::StringIdForCurrencyId(currencyId);
    figures.Value = value;
    figures.CashValue = cashValue;
    return figures;
}

}  // namespace kiln

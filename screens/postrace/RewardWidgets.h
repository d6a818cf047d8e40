#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/ui/Graphic.h"
#include "screens/events/EventSeams.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/LocalisedText.h"
#include "screens/postrace/PostRaceViews.h"

namespace kiln {

class Challenge;
class ResourceManager;

// The " (+{0})" progress a challenge made since the player last saw it:
// none without progress; a distance in kilometres (or miles), floored to one
// decimal.
std::optional<float> ChallengeProgressDelta(const Challenge& challenge, bool convertToMi);
std::optional<float> ChallengeProgressDelta(std::int32_t seenValue, std::int32_t currentValue, bool distance,
                                            bool convertToMi);

// A challenge entry that fills its slider from the seen to the current
// progress after a delay, then settles in its default or completed state.
class ProgressionChallengeRewardWidget : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ProgressionChallengeRewardWidget>(*this);
    }

    float _animationDelaySeconds = 1.0f;
    float _sliderFillDuration = 1.0f;
    SegmentPlayer _playablesController;
    std::string DefaultAnimationState = "State_Default";
    std::string TransitionAnimationState = "Transition_Complete";
    std::string ProgressIncreasingAnimationState = "State_Progress_Increasing";
    std::string DeltaTextString = " (+{0})";

    std::string DeltaText;  // empty without progress
    float SliderMaximum = 0.0f;
    float SliderValue = 0.0f;

    void SetupChallengeElements(std::int32_t seenValue, std::int32_t currentValue, std::int32_t targetValue,
                                bool distance, bool convertToMi);
    void StartEndState();
    void Stop() { StartEndState(); }

private:
    engine::Routine AnimateProgress(std::int32_t currentValue);
    bool mChallengeCompleted = false;
    bool mChallengeProgressMade = false;
    std::optional<engine::RoutineHandle> mProgress;
};

struct RewardStackerPanel {
    SegmentPlayer _playablesController;
    SegmentPlayer _challengeStatePlayablesController;
    std::string IdleAnimationState = "State_Idle";
    std::string CompletedAnimationState = "State_Completed";
    std::string DefaultAnimationState = "State_Default";
    std::string ChallengeAnimationState = "State_Challenge";
    std::int32_t Time = 0;
    bool PointsShown = false;
    std::int32_t Points = 0;
    std::int32_t TimeText = 0;

    void Setup(std::int32_t medalTime, std::int32_t pointsValue, std::int32_t playerTime);
    void SetupChallengeState() { _challengeStatePlayablesController.Play(ChallengeAnimationState); }
};

struct RewardStackerPlayerPanel {
    SegmentPlayer _playablesController;
    std::string IdleAnimation = "Idle";
    std::string ActiveAnimation = "Active";
    bool PointsShown = false;
    std::int32_t Points = 0;
    std::int32_t TimeText = 0;

    void Setup(std::int32_t personalBestTime, std::int32_t pointsFromRaceTime);
};

// A track's ladder of reward panels (legend, gold, silver, bronze,
// qualifying) with the personal best placed at its rank among them.
class RewardStacker : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RewardStacker>(*this); }

    std::array<RewardStackerPanel, 5> _panels;
    RewardStackerPlayerPanel _personalBestPanel;
    int PersonalBestSiblingIndex = 5;

    // Times in ms; medalTimes and medalPoints indexed by Medal.
    void SetupMedals(std::int32_t legendTime, std::int32_t personalBestTime, std::int32_t pointsFromRaceTime,
                     std::int32_t qualifyingTime, const std::vector<std::int32_t>& medalTimes,
                     const std::vector<std::int32_t>& medalPoints);
    void AddMedalChallenge(Medal medal);
};

// A reward icon with its amount and its idle, out, replace and consume animations.
class RewardWidget : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        // A copy listens to its own player once enabled, and has nothing to consume yet.
        auto copy = std::make_unique<RewardWidget>(*this);
        copy->mListeningTo = nullptr;
        copy->mPendingConsume = nullptr;
        return copy;
    }

    std::optional<SegmentPlayer> _playablesController;
    std::string IdleStateAnimation = "State_Idle";
    std::string OutStateAnimation = "State_Out";
    std::string ConsumeStateAnimation = "State_Consume";
    std::string TransitionReplaceAnimation = "Transition_Replace";
    std::string ConsumedAnimationEvent = "Event_Consumed";
    std::string Icon;
    std::string Thumbnail;
    std::int32_t Value = 0;

    void Setup(const std::string& icon, const std::string& thumbnail, std::int32_t rewardAmount, bool replace,
               bool useOutIdle);
    void Consume(std::function<void()> onConsumeAction);
    // A named event of the player's timeline.
    void OnAnimationEvent(const std::string& eventName);

protected:
    // While enabled it hears the named events of its player.
    void OnEnable() override;
    void OnDisable() override;

private:
    void OnTimelineEvent(const TimelineEventMarker& marker) { OnAnimationEvent(marker.Name); }

    std::function<void()> mPendingConsume;
    engine::Ref<PlayablesController> mListeningTo;
};

// A currency reward panel: its thumbnail and amount.
class RewardView : public UIView {
    KILN_REFLECT(RewardView)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RewardView>(*this); }
    engine::Ref<engine::Image> _rewardThumbnail;
    engine::Ref<LocalisedText> _rewardText;

    void Setup(std::shared_ptr<const engine::Sprite> thumbnail, const std::string& rewardStringId, std::int32_t value);
};

// A currency reward with a real-money prize beside it.
class CashRewardView : public RewardView {
    KILN_REFLECT(CashRewardView)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CashRewardView>(*this); }
    engine::Ref<LocalisedText> _cashRewardText;

    void Setup(std::shared_ptr<const engine::Sprite> thumbnail, const std::string& rewardStringId, std::int32_t value,
               std::int32_t cashValue);
};

// The reward panels the event reward splashes show as their children.
class RewardViewController : public UIViewControllerOf<RewardView>, public ICurrencyRewardView {
    KILN_REFLECT(RewardViewController)

public:
    std::string Id;  // currency id
    std::int32_t Value = 0;
    // Where the thumbnails are; the application's resource manager when not set.
    ResourceManager* Resources = nullptr;

    void SetCurrencyReward(const std::string& currencyId, int value, int cashValue) override;

protected:
    void OnBeforeTransitionIn() override;
    std::shared_ptr<const engine::Sprite> Thumbnail(const std::string& path) const;
};

class CashRewardViewController : public UIViewControllerOf<CashRewardView>, public ICurrencyRewardView {
    KILN_REFLECT(CashRewardViewController)

public:
    std::string Id;
    std::int32_t Value = 0;
    std::int32_t CashValue = 0;
    ResourceManager* Resources = nullptr;

    void SetCurrencyReward(const std::string& currencyId, int value, int cashValue) override;

protected:
    void OnBeforeTransitionIn() override;
};

// The currency panels the event reward splashes show.
struct RewardViewFigures {
    std::string Thumbnail;  // "UI-Rewards/Thumbnail_StoreCurrency<ID>_256"
    std::string RewardStringId;  // "CURRENCY_<ID>_X"
    std::int32_t Value = 0;
    std::int32_t CashValue = 0;

    static RewardViewFigures For(const std::string& currencyId, std::int32_t value, std::int32_t cashValue = 0);
};

}  // namespace kiln

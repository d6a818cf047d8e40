/*
 * Declares the post-race screens that count up what a run earned: a tally of times, medals and
 * challenges, a summary of points, level and currency, and the parent screen that holds both.
 * Static Compute functions turn title data and unseen rewards into plain figures. The views keep
 * what they show in public fields and play it out through routines that end in a callback. The two
 * child controllers each hold a SessionRewardsEvent, and the parent has the handler for that
 * event, so State carries progress upwards. Skipping and resuming work through flags on the views.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/MenuState.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/PostRaceViews.h"
#include "screens/postrace/RewardSplash.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/CounterText.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/TimeText.h"

namespace kiln {

// Forward declarations are enough here because Challenge is used only through pointers and
// RewardSplashScreens only through a pointer and a unique_ptr.
class Challenge;
class RewardSplashScreens;

// Between the session summary and its two children.
class SessionRewardsEvent : public UIEvent {
public:
    // A default-constructed event says Collect, so a sender of End has to set State first;
    // mEndEvent below has no initialiser of its own.
    enum class States : int { Collect = 0, End = 1 };
    States State = States::Collect;
};

// ---- Session tally ----

// What the run earned, line by line.
struct TallyFigures {
    std::int32_t InitialTime = -1;  // the stored time before the run
    std::int32_t NewTime = -1;      // this run's time
    std::int32_t QualifyingTime = 0;
    std::int32_t RaceTimePoints = 0;
    // The array does no bounds check with [], so a medal value outside 0 to 2 has to be ruled out
    // before it is used as an index.
    std::array<std::int32_t, 3> MedalRewards{0, 0, 0};  // indexed by Medal, newly earned only

    // Takes the unseen state by const reference: working out the figures does not itself mark a
    // reward as seen.
    static TallyFigures Compute(const TitleData& title, const TitleData::Track& track,
                                const MenuState::UnseenRewardState& unseen);
};

class SessionTallyView : public UIView {
    KILN_REFLECT(SessionTallyView)

public:
    // Goes through the copy constructor, so every field added to the view must be copyable. The
    // copy has its own line items, and pointers from the original's LineItems() still point into
    // the original.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SessionTallyView>(*this); }

    // Common part of a tally row. Nothing here is virtual, so a call through the LineItem pointers
    // from LineItems() runs these versions, even on a medal or challenge row. The view holds the
    // rows by value; don't delete one through such a pointer.
    struct LineItem {
        SegmentPlayer _playablesController;
        engine::Ref<LocalisedText> _valueText;  // optional, as are the authored parts below
        std::string InactiveAnimationState = "State_Inactive";
        std::string InactiveToActiveTransition = "Transition_InactiveToActive";
        bool ShouldAnimate = false;
        std::int32_t Value = 0;
        bool Active = false;  // its animation object is on

        void Setup(std::int32_t value);
        // Plays without looking at ShouldAnimate, so a caller that wants to honour that flag must
        // test it first.
        void BeginTransition() { _playablesController.Play(InactiveToActiveTransition); }
        bool Finished() const;
    };
    struct MedalLineItem : LineItem {
        // The type needs its kiln:: prefix because the member has the same name and hides the enum
        // inside this struct.
        kiln::Medal Medal = kiln::Medal::None;
        // Hides the one-argument Setup, so a medal row can't be set up by accident without its
        // medal; the base version needs its qualified name, as here.
        void Setup(kiln::Medal medal, std::int32_t value) {
            Medal = medal;
            LineItem::Setup(value);
        }
    };
    // Has two players: BeginTransition() drives only the inherited one, while
    // _contentPlayablesController is separate and must be played on its own.
    struct RaceTimeLineItem : MedalLineItem {
        std::string NoTimeSetAnimationState = "State_NoTime";
        std::string FirstPersonalBestAnimationState = "State_FirstPersonalBest";
        std::string PersonalBestAnimationState = "State_PersonalBest";
        std::string SessionBestAnimationState = "State_SessionBest";
        SegmentPlayer _contentPlayablesController;
        engine::Ref<TimeText> _timeText;
        engine::Ref<TimeText> _deltaTimeText;
        std::int32_t Time = -1;
        // Starts at 0, unlike Time: a difference can be negative, so -1 could be a real value
        // here.
        std::int32_t DeltaTime = 0;
    };
    // Keeps its own strings and numbers and no Challenge pointer, so a filled row doesn't depend
    // on the challenge object staying alive.
    struct ChallengeLineItem : LineItem {
        engine::Ref<LocalisedText> _challengeDescriptionText;
        engine::Ref<engine::GameObject> _medalGroup;
        engine::Ref<engine::GameObject> _trackGroup;
        std::string Description;
        std::int32_t TargetValue = 0;
        std::string RewardText;
        std::string CurrencyId;
        kiln::Medal MedalImage = kiln::Medal::None;
        bool MedalGroupShown = false;
    };

    float _initialSequenceDelay = 1.0f;
    float _lineItemDelay = 0.5f;
    float _pointsCountStartDelay = 0.25f;
    // In the order given for LineItems(), race time is 0, gold 1, silver 2 and bronze 3, so the
    // default 4 is the first challenge row. Reordering the rows changes which one this number
    // means.
    int _scrollAfterIndex = 4;
    MedalLineItem _bronzeLineItem;
    MedalLineItem _silverLineItem;
    MedalLineItem _goldLineItem;
    RaceTimeLineItem _raceTimeLineItem;
    // Three rows by default, whatever the number of challenges passed to SetupChallenges, so an
    // index into one list must be checked against the other's size. Resizing can move the rows and
    // leave pointers from LineItems() dangling.
    std::vector<ChallengeLineItem> _challengeLineItems = std::vector<ChallengeLineItem>(3);
    engine::Ref<engine::ScrollRect> _scrollRect;  // optional
    float ScrollPosition = 1.0f;  // vertical, 1 = top

    // The first four arguments share a type, so swapping two of them compiles without complaint;
    // the previous best comes before the current one.
    void SetupRaceTimes(std::int32_t previousPersonalBest, std::int32_t personalBest, std::int32_t qualifyingTime,
                        std::int32_t pointsFromRaceTime, const std::array<std::int32_t, 3>& medalPoints);
    void SetupChallenges(const std::vector<const Challenge*>& challenges, bool convertToMi);
    void BeginSequence(std::function<void()> onComplete);
    // Only raises a flag for the sequence to read; a repeated call changes nothing.
    void SkipSequence() { mSkipSequence = true; }

    // Race time, gold, silver, bronze, then the challenges.
    std::vector<LineItem*> LineItems();

private:
    void ShowScrollPosition();
    // Takes the callback by value because the routine can run on after the caller's own copy is
    // gone.
    engine::Routine CollectSequence(std::function<void()> onComplete);
    bool mSkipSequence = false;
};

class SessionTallyController : public UIViewControllerOf<SessionTallyView> {
public:
    // A plain field with no setter: it must be filled before a hook reads it, and changing it
    // later triggers nothing by itself.
    PostRaceData Data;
    void BeginSequence();
    // Refers to the controller's own member, so it is valid only while the controller lives and
    // changes when the figures are computed again.
    const TallyFigures& Figures() const { return mFigures; }

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnUpdate() override;
    void OnTransitionOutComplete() override;

private:
    SessionRewardsEvent mCollectEvent;
    TallyFigures mFigures;
    // Not owned, and not to be relied on after a refresh; look the challenges up by key then.
    std::vector<const Challenge*> mRewardedChallenges;
    // Their keys: the rewards hold their pictures while the tally shows them, and a
    // refresh of the challenges meanwhile may have replaced the objects.
    std::vector<std::string> mRewardedChallengeIds;
};

// ---- Reward summary ----

struct RewardSummaryFigures {
    std::int32_t Level = 1;
    std::int32_t DriverPointsToNextLevel = 0;
    std::int32_t DriverPointsEarned = 0;
    // Zero until computed, so check it before using it as the divisor for a bar's fraction.
    std::int32_t DriverPointsPerLevel = 0;
    std::int32_t PremiumCurrency = 0;
    std::int32_t PremiumCurrencyEarned = 0;
    std::int32_t LevelUpRewardPremiumCurrency = 0;

    static RewardSummaryFigures Compute(const TitleData& title, const MenuState::UnseenRewardState& unseen);
};

// Shows points and currency as counters moving towards targets that are kept apart in private
// members. The owner steers the sequence with the skip and resume flags and hears back through the
// two callbacks of AnimateRewards().
class RewardSummaryView : public UIView {
    KILN_REFLECT(RewardSummaryView)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RewardSummaryView>(*this); }

    // The authored texts, counters and bars (each optional); the figures below are what they show.
    engine::Ref<LocalisedText> _levelText;
    engine::Ref<CounterText> _driverPointsCounterText;
    engine::Ref<LocalisedText> _driverPointsPerLevelText;
    engine::Ref<LocalisedText> _driverPointsEarnedText;
    engine::Ref<CounterText> _premiumCurrencyValueCounterText;
    engine::Ref<LocalisedText> _premiumCurrencyEarnedText;
    engine::Ref<engine::Slider> _driverPointsProgressSlider;
    engine::Ref<engine::Slider> _driverPointsDeltaSlider;
    SegmentPlayer _driverPointsPlayablesController;
    SegmentPlayer _premiumCurrencyPlayablesController;
    SegmentPlayer _levelUpPlayablesController;
    float _initialSequenceDelay = 0.5f;
    float _driverPointsFillDuration = 2.0f;
    float _currencyCountDuration = 2.0f;
    float _itemDelay = 1.5f;
    std::string Hidden_AnimationState = "State_Hidden";
    std::string CountingUp_AnimationState = "State_CountingUp";
    std::string Reveal_AnimationTransition = "Transition_Reveal";
    std::string Hide_AnimationTransition = "Transition_Hide";
    std::string LevelUpAnimation = "LevelUp";

    // What the view shows.
    std::int32_t LevelText = 0;
    // A float because Count() takes its value as a float reference. Floats hold every whole number
    // exactly only up to 16,777,216, so the integer target remains the exact figure.
    float DriverPointsCounter = 0.0f;
    std::int32_t DriverPointsPerLevelText = 0;
    std::int32_t DriverPointsEarnedText = 0;
    bool DriverPointsEarnedShown = false;
    float PremiumCurrencyCounter = 0.0f;
    std::int32_t PremiumCurrencyEarnedText = 0;
    bool PremiumCurrencyEarnedShown = false;
    float ProgressSlider = 0.0f;
    float DeltaSlider = 0.0f;

    void Setup(const RewardSummaryFigures& figures);
    void AnimateRewards(std::function<void(std::int32_t)> onLevelUp, std::function<void()> onSequenceEnded);
    // Leaves mSequencePaused alone: skipping does not lower the pause flag, which is
    // ResumeSequence()'s job.
    void SkipSequence() { mSkipSequence = true; }
    // Lowers the pause flag and touches nothing else, so counters and targets keep their values.
    void ResumeSequence() { mSequencePaused = false; }
    void AccumulateLevelUpRewards();

    bool DidLevelUp() const { return mDidLevelUp; }
    // The end figure rather than the moving DriverPointsCounter, so it can be read in the middle
    // of a count.
    std::int32_t DriverPointsTarget() const { return mDriverPointsTarget; }
    std::int32_t PremiumCurrencyTarget() const { return mPremiumCurrencyTarget; }

private:
    // Puts the figures on the authored widgets.
    void ShowFigures();
    engine::Routine RewardRoutine(std::function<void(std::int32_t)> onLevelUp, std::function<void()> onSequenceEnded);
    engine::Routine Wait(float seconds);
    // Holds the player by reference while it waits, so pass a member of the view and not a local.
    engine::Routine WaitFor(SegmentPlayer& player);
    // Both value and slider must outlive the routine, which writes over several frames; fields of
    // this view do as long as the view itself lives. The slider is a pointer, so it needs a null
    // check before a write.
    engine::Routine Count(float& value, float target, float duration, float* slider, float sliderTarget);

    std::int32_t mDriverPointsPerLevel = 0;
    std::int32_t mDriverPointsTarget = 0;
    std::int32_t mPremiumCurrencyTarget = 0;
    std::int32_t mLevelUpRewardPremiumCurrency = 0;
    std::int32_t mTargetLevel = 0;
    bool mDidLevelUp = false;
    bool mSequencePaused = false;
    bool mSkipSequence = false;
};

class RewardSummaryController : public UIViewControllerOf<RewardSummaryView> {
public:
    RewardSummaryController();
    // Defined out of line, like the constructor, because destroying mAuthoredSplashes needs the
    // complete RewardSplashScreens type, which is only forward declared here.
    ~RewardSummaryController() override;

    PostRaceData Data;
    // Not owned and null until set; the data must outlive its use by this controller.
    const VehicleCustomisationData* Customisation = nullptr;
    RewardSplashTransition _rewardSplashTransition;

    void BeginSequence();
    const RewardSummaryFigures& Figures() const { return mFigures; }
    void OnSequenceComplete();
    // The authored queue this screen made for itself (none until it needed one).
    RewardSplashScreens* AuthoredSplashes() const { return mAuthoredSplashes.get(); }

protected:
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnUpdate() override;
    void OnFocusRegained(const std::string& focusTag) override;

private:
    RewardSplashController* SplashTarget() const;
    // Without a queue of its own: the authored one, when the content holds it.
    void UseAuthoredSplashes();
    SessionRewardsEvent mEndEvent;
    RewardSummaryFigures mFigures;
    // Sole owner of the queue: the pointer from AuthoredSplashes() dies with this controller. The
    // unique_ptr also makes the controller non-copyable.
    std::unique_ptr<RewardSplashScreens> mAuthoredSplashes;
};

// The splash queue's entries after the reward summary's sequence: the unlocked
// tier (also the selection's pending tier unlock), a level up not rewarded
// before, and the unseen customisation items and cars, which the menu state
// records as unseen (then `save`, when given). True when there is something
// to show; a null queue is only counted.
bool FillRewardSplashQueue(MenuState& menu, const TitleData& title, const VehicleCustomisationData* customisation,
                           RewardSplashController* queue, const std::function<void()>& save);

// ---- Session summary ----

class PostSessionView : public UIAnimatedView {
    KILN_REFLECT(PostSessionView)

public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PostSessionView>(*this); }
    engine::Ref<engine::Button> ClaimButton;
    engine::Ref<engine::Button> SeeUnlocksButton;
    engine::Ref<LocalisedText> _trackNameText;  // optional
    SegmentPlayer _playablesController;
    std::string AnimationState_Default = "State_Default";
    std::string AnimationState_Collect = "State_Collect";
    std::string AnimationState_Claim = "State_Claim";
    std::string AnimationState_SeeUnlocks = "State_SeeUnlocks";
    std::string TrackName;
    std::string RegionIcon;
    std::int32_t Difficulty = -1;

    // Ends by playing the default state, so it must come before ShowCollectState() or
    // ShowClaimState(); a later call would replace the state they chose. The icon and difficulty
    // are only stored, while the track name also goes to its text when there is one.
    void Setup(const std::string& regionIcon, std::int32_t difficulty, const std::string& trackNameString) {
        RegionIcon = regionIcon;
        Difficulty = difficulty;
        TrackName = trackNameString;
        if (LocalisedText* text = _trackNameText.Get()) text->SetLocalisedText(trackNameString);
        _playablesController.Play(AnimationState_Default);
    }
    void ShowCollectState() { _playablesController.Play(AnimationState_Collect); }
    // With unlocks pending it plays State_SeeUnlocks, otherwise State_Claim.
    void ShowClaimState(bool hasPendingUnlocks) {
        _playablesController.Play(hasPendingUnlocks ? AnimationState_SeeUnlocks : AnimationState_Claim);
    }
};

class PostSessionController : public UIViewControllerOf<PostSessionView> {
public:
    PostRaceData Data;
    engine::Ref<SessionTallyController> _sessionTallyController;
    engine::Ref<RewardSummaryController> _rewardSummaryController;

    void OnClaim();
    bool ShowingClaimState() const { return mShowingClaimState; }

protected:
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void HandleTransitionBack() override;

private:
    // State is the event's only field of its own, so the handler learns the phase reached and must
    // get anything else, such as pending unlocks, elsewhere.
    void OnSessionRewardsEvent(const SessionRewardsEvent& sessionRewardsEvent);
    PostRaceRootController::PostRaceEvent mClaimEvent;
    bool mHasPendingUnlocks = false;
    bool mShowingClaimState = false;
    int mClaimListener = 0;
    int mSeeUnlocksListener = 0;
};

// These name nested types, so they have to come after the full SessionTallyView definition.
// LineItem is absent because the view holds it only as the base of these three.
KILN_DECLARE_VALUE_RECORD(SessionTallyView::MedalLineItem)
KILN_DECLARE_VALUE_RECORD(SessionTallyView::RaceTimeLineItem)
KILN_DECLARE_VALUE_RECORD(SessionTallyView::ChallengeLineItem)

}  // namespace kiln

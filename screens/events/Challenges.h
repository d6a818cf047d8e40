/*
 * Shows challenges in three places: a screen with one card per track, a panel after a race and a
 * counter in the info bar. The widgets build on each other by inheritance, each step adding fields
 * to the one before, and ChallengesView finds its cards by track id. Both controllers carry an
 * EventScreenSources for their data, and ChallengesController is also a database subscriber, so it
 * can be told of changed data. Presses leave the widgets and the list through OnButtonPressed
 * callbacks that take a string.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/IDatabaseSubscriber.h"
#include "data/Challenge.h"
#include "engine/containers/OrderedMap.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Slider.h"
#include "race/ui/RaceOverviewView.h"
#include "screens/events/EventScreenSources.h"
#include "screens/events/RatingWidgets.h"
#include "ui/controllers/UIEvents.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"

namespace kiln {

// One challenge: its description, progress text and progress bar; also the
// race overview's challenge widget.
class ChallengeWidgetBase : public engine::Component, public engine::Reflected, public IRaceOverviewChallengeWidget {
    KILN_REFLECT(ChallengeWidgetBase)

public:
    engine::Ref<LocalisedText> _descriptionText;
    engine::Ref<LocalisedText> _progressionText;
    engine::Ref<engine::Image> _challengeIcon;
    engine::Ref<engine::Slider> _progressionSlider;

    const std::string& UniqueId() const { return mUniqueId; }
    // Overrides the interface's Setup, so the race overview can fill a widget through
    // IRaceOverviewChallengeWidget without knowing its concrete class.
    void Setup(const Challenge& challenge, std::shared_ptr<const engine::Sprite> icon, bool convertMi,
               bool useShortDescription) override;

protected:
    // Virtual so that a subclass with more fields can take part; BasicChallengeRewardWidget, which
    // adds a reward text, overrides it. An override replaces this version whole, so the fields
    // above are filled only if the override calls it or sets them itself.
    virtual void SetupChallengeElements(const Challenge& challenge, std::shared_ptr<const engine::Sprite> icon,
                                        bool convertToMi, bool useShortDescription);

private:
    // Private, so subclasses can read it through UniqueId() but cannot set it.
    std::string mUniqueId;
};

// A challenge with its reward.
class BasicChallengeRewardWidget : public ChallengeWidgetBase {
    KILN_REFLECT(BasicChallengeRewardWidget)

public:
    // Copies by concrete type. A subclass needs its own Clone: inheriting this one would give back
    // a plain BasicChallengeRewardWidget without the subclass's fields.
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<BasicChallengeRewardWidget>(*this);
    }

    engine::Ref<LocalisedText> _rewardText;

    // The distance figures as shown: kilometres (or miles) with one decimal, rounded down.
    static float DistanceFigure(std::int32_t metres, bool convertToMi);

protected:
    void SetupChallengeElements(const Challenge& challenge, std::shared_ptr<const engine::Sprite> icon,
                                bool convertToMi, bool useShortDescription) override;
};

// A challenge with its reward, a button to where it can be advanced and a
// timer to the next reset once claimed.
class ChallengeRewardWidget : public BasicChallengeRewardWidget {
    KILN_REFLECT(ChallengeRewardWidget)

public:
    // These are pointers to text, so compare a state name by content, for instance as a
    // std::string. Two const char pointers compared with == compare addresses.
    static constexpr const char* IdleAnimationState = "State_Default";
    static constexpr const char* TimerAnimationState = "State_Timer";
    static constexpr const char* EmptyAnimationState = "State_Empty";
    static constexpr const char* TransitionEmptyToIdleAnimation = "Transition_EmptyToDefault";

    // Spelt out because the copy constructor declared next suppresses the implicit default
    // constructor.
    ChallengeRewardWidget() = default;
    // A member added to this class reaches a clone only if this constructor's definition copies
    // it; otherwise the clone starts with the member's default value.
    ChallengeRewardWidget(const ChallengeRewardWidget& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ChallengeRewardWidget>(*this); }

    std::function<void(const std::string&)> OnButtonPressed;
    engine::Ref<engine::Button> _button;
    engine::Ref<kiln::PlayablesController> _playablesController;
    engine::Ref<CountdownTimerText> _timerText;

    bool IsAnimating() const { return mIsAnimating; }
    // Hides the inherited four-argument Setup for calls made on this type. A call through a base
    // pointer or reference still reaches the inherited one.
    void Setup(kiln::PlayablesController* viewPlayablesController, const Challenge& challenge,
               std::shared_ptr<const engine::Sprite> challengeIcon, engine::DateTime nextResetTime, bool convertMi);
    void Disable();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // Static, so the routine's frame holds a plain pointer to the widget and a Ref of its own to
    // the playables controller. The plain pointer keeps nothing alive: the widget has to exist for
    // as long as the routine uses it.
    static engine::Routine DelayedAnimation(ChallengeRewardWidget* self, engine::Ref<kiln::PlayablesController> view);

    // A second string beside the private one of the same name in ChallengeWidgetBase. UniqueId()
    // reads the base's string, so a change here does not show there.
    std::string mUniqueId;
    bool mIsShowingTimer = false;
    bool mIsAnimating = false;
    int mClickListener = 0;
};

// One card per track: a slot for the distance mission and one per medal.
class ChallengeTrackGroupWidget : public engine::Component, public engine::Reflected {
    KILN_REFLECT(ChallengeTrackGroupWidget)

public:
    ChallengeTrackGroupWidget() = default;
    ChallengeTrackGroupWidget(const ChallengeTrackGroupWidget& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ChallengeTrackGroupWidget>(*this);
    }

    std::function<void(const std::string&)> OnButtonPressed;
    engine::Ref<engine::Image> _regionIcon;
    engine::Ref<engine::Image> _mainHighlight;
    engine::Ref<LocalisedText> _trackNameText;
    engine::Ref<TierDifficultyWidget> _tierWidget;
    // The four slots are typed by the simpler reward widget. A ChallengeRewardWidget fits in them
    // too, but only its virtual overrides are reached through the slot.
    engine::Ref<BasicChallengeRewardWidget> _trackDistanceChallengeWidget;
    engine::Ref<BasicChallengeRewardWidget> _goldMedalChallengeWidget;
    engine::Ref<BasicChallengeRewardWidget> _silverMedalChallengeWidget;
    engine::Ref<BasicChallengeRewardWidget> _bronzeMedalChallengeWidget;

    std::int32_t TrackIndex() const { return mTrackIndex; }
    void Setup(std::int32_t trackIndex, const std::string& trackNameText,
               std::shared_ptr<const engine::Sprite> regionIcon, std::int32_t tierDifficulty);
    // Takes one challenge per call, so a card showing a distance mission and three medals needs
    // four calls.
    void SetChallenge(const Challenge& challenge, bool convertMi);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    std::int32_t mTrackIndex = 0;
    // Keeps each button next to an int, because removing a click listener takes both the button
    // and the id that adding it returned.
    std::vector<std::pair<engine::Ref<engine::Button>, int>> mListeners;
};

// The slot of a challenge kind on a card or the post-race panel.
engine::Ref<BasicChallengeRewardWidget>& ChallengeSlot(Challenge::FunctionType kind,
                                                      engine::Ref<BasicChallengeRewardWidget>& distance,
                                                      engine::Ref<BasicChallengeRewardWidget>& gold,
                                                      engine::Ref<BasicChallengeRewardWidget>& silver,
                                                      engine::Ref<BasicChallengeRewardWidget>& bronze);

// The list of track cards behind the challenges screen. Cards are reached by track id rather than
// by position, so sorting them does not disturb later lookups, and two canvas groups stand for the
// empty and the filled screen.
class ChallengesView : public UIAnimatedView {
    KILN_REFLECT(ChallengesView)

public:
    static constexpr const char* IdleAnimationState = "State_Idle";
    static constexpr const char* RefreshAnimationState = "State_Refresh";

    ChallengesView() = default;
    ChallengesView(const ChallengesView& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ChallengesView>(*this); }

    std::function<void(const std::string&)> OnButtonPressed;
    engine::Ref<engine::GameObject> _trackGroupPrefab;
    engine::Ref<engine::Transform> _trackGroupParent;
    engine::Ref<engine::CanvasGroup> _emptyGroup;
    engine::Ref<engine::CanvasGroup> _fullGroup;

    void Setup();
    // Only looks in the map and creates nothing, so a caller can ask first whether a track still
    // needs a card before giving it a challenge.
    bool HasTrackGroup(const std::string& trackId) const { return mTrackChallengeGroups.contains(trackId); }
    void AddTrackGroup(const std::string& trackId, const std::string& trackNameText, std::int32_t trackIndex,
                       std::shared_ptr<const engine::Sprite> regionIcon, std::int32_t tierDifficulty);
    // The track id here is the same key that AddTrackGroup and Card take, not the track index.
    void AddChallenge(const std::string& trackId, const Challenge& challenge, bool convertMi);
    void SortTracks();
    void SetAnimationState(bool didChallengesChange);
    void SetGroupVisibility(bool showEmpty);

    // Cards in sibling order (shown ones only), for tests and tools.
    std::vector<ChallengeTrackGroupWidget*> ShownCards() const;
    ChallengeTrackGroupWidget* Card(const std::string& trackId) const;
    bool ShowingEmpty() const { return mIsShowingEmpty; }

private:
    std::vector<engine::Ref<ChallengeTrackGroupWidget>> mPrefabPool;
    // Keyed by track id, so a track has at most one card, however many of its challenges are
    // added.
    engine::OrderedMap<std::string, engine::Ref<ChallengeTrackGroupWidget>> mTrackChallengeGroups;
    // Plain pointers without ownership, valid only while the cards they point to exist. Entries
    // must not be used once their card is gone.
    std::vector<ChallengeTrackGroupWidget*> mTemporarySortList;
    bool mIsShowingEmpty = false;
};

// Every unclaimed, unfinished challenge, one card per track, ordered by
// difficulty, region and track; pressing one jumps to where it can be advanced.
class ChallengesController : public UIViewControllerOf<ChallengesView, UIViewController>, public IDatabaseSubscriber {
public:
    ChallengesController();
    ~ChallengesController() override;

    EventScreenSources Sources;
    // The info bar's events, made once by whoever places the screen: the
    // challenges button shown open or closed, and a refresh of the bar.
    std::shared_ptr<const UIEvent> ChallengesButtonOpenEvent;
    std::shared_ptr<const UIEvent> ChallengesButtonClosedEvent;
    std::shared_ptr<const UIEvent> RefreshPlayerInfoBarEvent;

    void Setup(const PlayerData& playerData);
    void OnChallengeButtonPressed(const std::string& uniqueId);
    void OnDatabaseRefresh(Database& database) override;

    std::int32_t ChallengesHashCode() const { return mChallengesHashCode; }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;
    void OnUpdate() override;

private:
    void Post(const std::shared_ptr<const UIEvent>& uiEvent);

    // Starts at 0, so a value of 0 does not by itself tell a computed code from one that was never
    // set.
    std::int32_t mChallengesHashCode = 0;
    // Starts at the latest time there is, so a check for a passed reset stays false until a real
    // time is stored.
    engine::DateTime mNextResetTime = engine::DateTime::MaxValue;
    // Plain pointer without ownership, null at the start. A database holding this controller as a
    // subscriber must let go of it before the controller is destroyed.
    PlayerData* mSubscribed = nullptr;
};

// The post-race panel: the unclaimed challenges the last race could advance.
class ChallengesViewSimple : public UIView {
    KILN_REFLECT(ChallengesViewSimple)

public:
    ChallengesViewSimple() = default;
    // Copies member by member, StopSlot included. A callable that captured the original view by
    // pointer still points at the original after a clone.
    ChallengesViewSimple(const ChallengesViewSimple& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ChallengesViewSimple>(*this); }

    engine::Ref<BasicChallengeRewardWidget> _trackDistanceChallengeWidget;
    engine::Ref<BasicChallengeRewardWidget> _goldMedalChallengeWidget;
    engine::Ref<BasicChallengeRewardWidget> _silverMedalChallengeWidget;
    engine::Ref<BasicChallengeRewardWidget> _bronzeMedalChallengeWidget;

    void Setup();
    void ShowChallenge(const Challenge& challenge, bool convertMi);
    // Stops the slots' reveal animations; the reward stacker slots override it.
    std::function<void(BasicChallengeRewardWidget&)> StopSlot;
    void Stop();
};

// Runs the panel shown after a race. It acts just before the transitions in and out, and it is not
// itself a database subscriber as ChallengesController is, so it adds no handler for data that
// changes while the panel is up.
class ChallengesProgressController : public UIViewControllerOf<ChallengesViewSimple, UIViewController> {
public:
    EventScreenSources Sources;

protected:
    void OnBeforeTransitionIn() override;
    void OnBeforeTransitionOut() override;
};

// The info bar's challenge counter: how many are ready, and a pip per
// challenge with the next one filling up as its wait runs out.
class ChallengeCounterWidget : public engine::Component {
public:
    // Holds the two components of a pip side by side, where _challengeCounterPips lists only the
    // game objects.
    struct ChallengeCounterPip {
        engine::Ref<kiln::PlayablesController> Player;
        engine::Ref<engine::Slider> Slider;
    };
    static constexpr const char* IdleAnimationState = "State_Idle";
    static constexpr const char* TimerAnimationState = "State_Timer";
    static constexpr const char* FullAnimationState = "State_Full";
    static constexpr const char* EmptyAnimationState = "State_Empty";

    // No copy constructor is declared, so the implicit one copies each member as it stands, the
    // list of pips included.
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ChallengeCounterWidget>(*this);
    }

    std::vector<engine::Ref<engine::GameObject>> _challengeCounterPips;
    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<CountdownTimerText> _timerText;
    engine::Ref<LocalisedText> _availableChallengesText;
    bool _showFullStates = false;

    void Setup(std::int32_t availableChallenges, std::int32_t maxChallenges, engine::DateTime nextActiveTime,
               std::int32_t challengeTimerMaxSeconds);
    // Hands out the list itself, not a copy. References to its elements end when the list is
    // rebuilt or grows.
    const std::vector<ChallengeCounterPip>& Pips() const { return mChallengeCounterPips; }

protected:
    void Awake() override;

private:
    std::vector<ChallengeCounterPip> mChallengeCounterPips;
};

}  // namespace kiln

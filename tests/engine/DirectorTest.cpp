/*
 * Drives a SequenceDirector frame by frame and compares text logs of what it reported. MarkerLog
 * notes each marker with the director's time at that moment, and LogMixer notes the life of the
 * playable graph and the inputs computed for its track. The fixture builds a one-second sequence
 * and puts director and receiver on the same object; the tests then add markers or clips, call
 * Play and advance with Frame. Markers, wrap modes, bindings, time bases and activation are
 * covered this way, and a last test checks Animator parameters by themselves.
 */
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/animation/Animator.h"
#include "engine/animation/SequenceDirector.h"

namespace engine::test {
namespace {

class NamedMarker : public Marker {
public:
    std::string name;
};

// Records "<marker>@<director time>" for every notification.
class MarkerLog : public Component, public INotificationReceiver {
public:
    // The copy takes over the log and the callback as they stand.
    std::unique_ptr<Component> Clone() const override { return std::make_unique<MarkerLog>(*this); }
    std::vector<std::string> seen;
    std::function<void(SequenceDirector&, const NamedMarker&)> onMarker;

    void OnNotify(SequenceDirector& origin, const INotification& notification, Object* context) override {
        // Casting to a reference throws std::bad_cast for any other kind of notification, so an
        // unexpected one cannot pass unnoticed.
        const auto& marker = dynamic_cast<const NamedMarker&>(notification);
        EXPECT_EQ(context, nullptr);
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", origin.time());
        seen.push_back(marker.name + "@" + time);
        if (onMarker) onMarker(origin, marker);
    }
};

// Logs the mixer's life and the inputs it is given.
class LogMixer : public PlayableBehaviour {
public:
    // Keeps a reference, so the log must outlive the graph, which still writes "destroy" when it
    // goes.
    explicit LogMixer(std::vector<std::string>& log) : mLog(log) {}
    void OnGraphStart() override { mLog.push_back("start"); }
    void OnPlayableDestroy() override { mLog.push_back("destroy"); }
    void ProcessFrame(const FrameData& frame, Object* bound) override {
        char line[96];
        // Reads the first input without a check, so a track using this mixer needs at least one
        // clip.
        std::snprintf(line, sizeof line, "t=%.2f w=%.2f local=%.2f bound=%s", frame.time, frame.inputs[0].weight,
                      frame.inputs[0].localTime, bound ? bound->name().c_str() : "-");
        mLog.push_back(line);
    }

private:
    std::vector<std::string>& mLog;
};

class LogTrack : public SequenceTrack {
public:
    // Must be set before the graph is built, since creating the mixer dereferences it.
    std::vector<std::string>* log = nullptr;
    std::unique_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph&, GameObject*, int inputCount) override {
        EXPECT_EQ(inputCount, static_cast<int>(clips().size()));
        return std::make_unique<LogMixer>(*log);
    }
};

class Director : public SceneTest {
protected:
    Director() {
        asset = std::make_shared<SequenceAsset>();
        // A set length puts the end at 1.0 whatever markers or clips a test adds.
        asset->SetDuration(1.0);
        object = GameObject::Create("Animated");
        director = object->AddComponent<SequenceDirector>();
        // No test registers the receiver with the director; being on its object is enough to be
        // notified.
        receiver = object->AddComponent<MarkerLog>();
    }
    void AddMarker(const std::string& name, double time) {
        // Each marker gets a track of its own, so reports in time order cannot come from the order
        // inside one track.
        asset->CreateMarkerTrack().AddMarker<NamedMarker>(time).name = name;
    }

    std::shared_ptr<SequenceAsset> asset;
    GameObject* object = nullptr;
    SequenceDirector* director = nullptr;
    MarkerLog* receiver = nullptr;
};

TEST_F(Director, MarkerWindowsIncludeTheStartOnlyOnTheFirstTick) {
    AddMarker("late", 0.5);
    AddMarker("start", 0.0);
    AddMarker("mid", 0.25);
    director->Play(asset, DirectorWrapMode::Hold);
    Frame(0.25f);  // [0, 0.25]
    Frame(0.25f);  // (0.25, 0.5]
    EXPECT_EQ(receiver->seen, (std::vector<std::string>{"start@0.25", "mid@0.25", "late@0.50"}));

    // A time set makes its own time count once.
    receiver->seen.clear();
    // The next tick covers 0.25 to 0.375 with its start included, so "mid" is reported again, at
    // 0.375 printed as 0.38.
    director->SetTime(0.25);
    Frame(0.125f);
    EXPECT_EQ(receiver->seen, (std::vector<std::string>{"mid@0.38"}));
    // Pause and resume do not.
    receiver->seen.clear();
    // The frame spent paused adds no time, so the tick after resuming runs from 0.375 to 0.5 and
    // meets just "late".
    director->Pause();
    Frame(0.25f);
    director->Resume();
    Frame(0.125f);
    EXPECT_EQ(receiver->seen, (std::vector<std::string>{"late@0.50"}));
}

TEST_F(Director, WrapModesAtTheEnd) {
    AddMarker("end", 1.0);
    struct Case {
        DirectorWrapMode mode;
        double time;
        PlayState state;
        bool graph;
    };
    // The two frames add up to 1.2. Hold stops at 1.0 and keeps the graph, Loop carries on at 0.2,
    // and None goes back to 0 and drops the graph. The end marker is seen at 1.00 in all three, so
    // it is reported before the wrap mode takes effect.
    for (const Case& c : {Case{DirectorWrapMode::Hold, 1.0, PlayState::Paused, true},
                          Case{DirectorWrapMode::Loop, 0.2, PlayState::Playing, true},
                          Case{DirectorWrapMode::None, 0.0, PlayState::Paused, false}}) {
        receiver->seen.clear();
        director->Stop();
        director->Play(asset, c.mode);
        Frame(0.5f);
        Frame(0.7f);
        EXPECT_EQ(receiver->seen, std::vector<std::string>{"end@1.00"}) << static_cast<int>(c.mode);
        // Allows a small error, because 0.7f has no exact binary value.
        EXPECT_NEAR(director->time(), c.time, 1e-6) << static_cast<int>(c.mode);
        EXPECT_EQ(director->state(), c.state) << static_cast<int>(c.mode);
        EXPECT_EQ(director->graphValid(), c.graph) << static_cast<int>(c.mode);
    }
}

TEST_F(Director, LoopReportsMarkersAcrossTheWrap) {
    AddMarker("zero", 0.0);
    AddMarker("a", 0.1);
    AddMarker("b", 0.9);
    director->Play(asset, DirectorWrapMode::Loop);
    Frame(0.5f);  // zero, a
    receiver->seen.clear();
    Frame(0.75f);  // 0.5 -> 1.25: b before the wrap, zero and a after it
    // Time is already 1.00 for markers before the wrap and the final 0.25 for those after it.
    EXPECT_EQ(receiver->seen, (std::vector<std::string>{"b@1.00", "zero@0.25", "a@0.25"}));
    // A step longer than the sequence reports the skipped loop too.
    receiver->seen.clear();
    Frame(1.75f);  // 0.25 -> 2.0: b | zero a b | zero
    // The tick ends exactly on a wrap, so time is 0.00 and the new loop's start marker is
    // included, while the loop passed in between is reported at 1.00.
    EXPECT_EQ(receiver->seen,
              (std::vector<std::string>{"b@1.00", "zero@1.00", "a@1.00", "b@1.00", "zero@0.00"}));
}

TEST_F(Director, AReceiverCommandEndsTheTicksReporting) {
    AddMarker("pause", 0.2);
    AddMarker("after", 0.3);
    // Pauses from inside the notification. Both markers fall into the same tick, so "after" would
    // be next if the director did not look at its state between reports.
    receiver->onMarker = [](SequenceDirector& d, const NamedMarker& m) {
        if (m.name == "pause") d.Pause();
    };
    director->Play(asset, DirectorWrapMode::Hold);
    Frame(0.5f);
    EXPECT_EQ(receiver->seen, std::vector<std::string>{"pause@0.50"});
    EXPECT_EQ(director->state(), PlayState::Paused);
}

TEST_F(Director, GraphLifeBindingsAndClipWeights) {
    std::vector<std::string> log;
    auto& track = asset->AddTrack<LogTrack>();
    track.log = &log;
    SequenceClip clip;
    clip.start = 0.2;
    clip.duration = 0.4;
    clip.easeInDuration = 0.2;
    clip.clipIn = 1.0;
    track.AddClip(clip);
    GameObject* target = GameObject::Create("Target");
    director->SetGenericBinding(&track, target);

    director->Play(asset, DirectorWrapMode::None);
    Frame(0.1f);  // before the clip
    Frame(0.2f);  // half way up the ease-in
    Frame(0.2f);  // full weight
    Frame(0.6f);  // the end: evaluated at 1, then stopped
    // At 0.3 the clip is 0.1 into its ease-in of 0.2, hence weight 0.5, and local time is clipIn
    // plus 0.1, so 1.10. Outside the clip the weight is 0 and local time stays at the nearer edge:
    // 1.00 before it, 1.00 + 0.40 after it. The last frame would reach 1.1 and is evaluated at 1.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "t=0.10 w=0.00 local=1.00 bound=Target",
                                             "t=0.30 w=0.50 local=1.10 bound=Target",
                                             "t=0.50 w=1.00 local=1.30 bound=Target",
                                             "t=1.00 w=0.00 local=1.40 bound=Target", "destroy"}));

    // Another asset destroys the graph; Evaluate builds one without playing.
    log.clear();
    director->Evaluate();
    // Destroys the graph while the local log it writes to still exists.
    director->Play(std::make_shared<SequenceAsset>());
    EXPECT_EQ(log, (std::vector<std::string>{"start", "t=0.00 w=0.00 local=1.00 bound=Target", "destroy"}));
    Object::DestroyImmediate(target);
    // A destroyed target reads as null and not as a stale pointer.
    EXPECT_EQ(director->GetGenericBinding(&track), nullptr);
}

TEST_F(Director, NamedReferencesAndTimeBase) {
    GameObject* layout = GameObject::Create("Layout");
    // Starts as true, so the check below proves that the lookup itself set it to false.
    bool valid = true;
    EXPECT_EQ(director->GetReferenceValue("RebuildLayoutTarget", valid), nullptr);
    EXPECT_FALSE(valid);
    director->SetReferenceValue("RebuildLayoutTarget", layout);
    EXPECT_EQ(director->GetReferenceValue("RebuildLayoutTarget", valid), layout);
    EXPECT_TRUE(valid);
    director->ClearReferenceValue("RebuildLayoutTarget");
    EXPECT_EQ(director->GetReferenceValue("RebuildLayoutTarget", valid), nullptr);
    EXPECT_FALSE(valid);

    director->Play(asset, DirectorWrapMode::Hold);
    // With scale 0 the game clock stands still, so time moves only after the switch to unscaled
    // time, and manual mode ignores frames altogether.
    Time::SetTimeScale(0.0f);
    Frame(0.25f);
    EXPECT_EQ(director->time(), 0.0);
    director->timeUpdateMode = DirectorUpdateMode::UnscaledGameTime;
    Frame(0.25f);
    EXPECT_EQ(director->time(), 0.25);
    director->timeUpdateMode = DirectorUpdateMode::Manual;
    Frame(0.25f);
    EXPECT_EQ(director->time(), 0.25);
    // The scale belongs to Time and not to this director, so it is put back before the test ends.
    Time::SetTimeScale(1.0f);
    EXPECT_THROW(director->SetTime(std::nan("")), std::invalid_argument);
}

TEST_F(Director, PlayOnAwakeAndDisabledDirectorsDoNotAdvance) {
    GameObject* other = GameObject::Create("Other");
    // Inactive first, so that the asset is in place by the time the component awakes; no call to
    // Play follows.
    other->SetActive(false);
    auto* auto_ = other->AddComponent<SequenceDirector>();
    auto_->SetPlayableAsset(asset);
    other->SetActive(true);
    EXPECT_EQ(auto_->state(), PlayState::Playing);
    Frame(0.25f);
    auto_->SetEnabled(false);
    Frame(0.25f);
    EXPECT_EQ(auto_->time(), 0.25);
}

TEST(Animator, NamedParameters) {
    // A plain TEST has no fixture to provide an engine, so it makes its own before creating
    // objects.
    Engine engine;
    LogCapture capture;
    auto* animator = GameObject::Create("A")->AddComponent<Animator>();
    animator->AddParameter("Speed", AnimatorParameterType::Float);
    animator->AddParameter("Open", AnimatorParameterType::Trigger);
    animator->SetFloat("Speed", 2.5f);
    animator->SetTrigger("Open");
    EXPECT_EQ(animator->GetFloat("Speed"), 2.5f);
    // A trigger is read as a bool and stays set until it is reset.
    EXPECT_TRUE(animator->GetBool("Open"));
    animator->ResetTrigger("Open");
    EXPECT_FALSE(animator->GetBool("Open"));
    animator->SetInteger("Speed", 3);  // wrong type: warned, unchanged
    animator->SetBool("Missing", true);
    EXPECT_EQ(animator->GetFloat("Speed"), 2.5f);
    // One warning for each of the two bad setters; an assertion, because the second line is read
    // next.
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[1].Message, "Animator: parameter \"Missing\" does not exist");
    // Declaring a name twice throws, even with another type, whereas setting a wrong or missing
    // parameter only warns.
    EXPECT_THROW(animator->AddParameter("Speed", AnimatorParameterType::Bool), std::invalid_argument);
}

}  // namespace
}  // namespace engine::test

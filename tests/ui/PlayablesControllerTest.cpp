/*
 * Drives a PlayablesController through sequences built in code and checks which segment is active,
 * where the director's time ends up and which markers reach the listeners. Markers on a sequence
 * cut it into named segments; Load, or the first play or name query, gathers them into a library,
 * and Play, Set, SetTime, Stop and Resume then move a single director. Frames last a quarter of a
 * second, which binary floating point holds exactly, so most times can be compared without
 * tolerance. Listeners write to a log that pairs each marker with the director's time when it was
 * reported.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/app/CoroutineUtils.h"
#include "core/scene/ComponentUtils.h"
#include "engine/animation/Sequence.h"
#include "engine/animation/SequenceDirector.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "tests/support/AllocationCounter.h"
#include "ui/sequences/PlayablesController.h"

namespace kiln {
namespace {

using engine::DirectorWrapMode;
using engine::LogType;
using engine::SequenceAsset;

// Records "<name>@<director time>" for every event marker it hears.
class EventLog {
public:
    // The log reads the time from the controller it was made with. Tests that replace the
    // fixture's controller therefore cannot use the fixture's log for the new one.
    explicit EventLog(PlayablesController& controller) : mController(controller) {}

    void OnEvent(const TimelineEventMarker& marker) { Record(marker.Name); }
    void OnOther(const TimelineEventMarker& marker) { Record("other:" + marker.Name); }
    void OnVideo(const VideoTimelineEventMarker& marker) { Record("video:" + marker.Name); }
    void OnPlay(const PlayCommandMarker& marker) { Record("play:" + marker.Name); }
    void OnStop(const StopCommandMarker&) { Record("stop"); }

    std::vector<std::string> seen;

private:
    void Record(const std::string& text) {
        char time[32];
        // The time is the director's at the moment of the call, not the marker's own: a marker at
        // 1.0 reported after the first frame shows as "@1.25".
        std::snprintf(time, sizeof time, "%.2f", mController.Director().time());
        seen.push_back(text + "@" + time);
    }
    PlayablesController& mController;
};

// Logs each evaluation's time, to see which frame the director applied.
class TimeMixer : public engine::PlayableBehaviour {
public:
    explicit TimeMixer(std::vector<double>& frames) : mFrames(frames) {}
    void ProcessFrame(const engine::FrameData& frame, engine::Object*) override { mFrames.push_back(frame.time); }

private:
    // The vector belongs to the test and must still exist whenever the director evaluates the
    // track.
    std::vector<double>& mFrames;
};

class TimeTrack : public engine::SequenceTrack {
public:
    // Must be set before the director builds its graph, because creating the mixer dereferences
    // it.
    std::vector<double>* frames = nullptr;
    std::unique_ptr<engine::PlayableBehaviour> CreateTrackMixer(engine::PlayableGraph&, engine::GameObject*,
                                                                int) override {
        return std::make_unique<TimeMixer>(*frames);
    }
};

class PlayablesControllerTest : public ::testing::Test {
protected:
    PlayablesControllerTest() {
        root = engine::GameObject::Create("Canvas");
        object = engine::GameObject::Create("Panel");
        // The parent gives the object a path of more than one level, which the warning texts are
        // compared with.
        object->transform()->SetParent(root->transform());
        controller = object->AddComponent<PlayablesController>();
        events = std::make_unique<EventLog>(*controller);
    }

    static std::shared_ptr<SequenceAsset> Sequence(double duration) {
        auto asset = std::make_shared<SequenceAsset>();
        asset->SetDuration(duration);
        // The marker helpers below use the marker track without a null check, so it is created
        // along with the asset.
        asset->CreateMarkerTrack();
        return asset;
    }
    static void Segment(SequenceAsset& asset, const std::string& name, double time,
                        DirectorWrapMode mode = DirectorWrapMode::None) {
        auto& marker = asset.markerTrack()->AddMarker<TimelineSegmentMarker>(time);
        marker.Name = name;
        marker.WrapMode = mode;
    }
    static void Event(SequenceAsset& asset, const std::string& name, double time) {
        asset.markerTrack()->AddMarker<TimelineEventMarker>(time).Name = name;
    }
    static void StopAt(SequenceAsset& asset, double time) { asset.markerTrack()->AddMarker<StopCommandMarker>(time); }

    void Add(const std::string& name, std::shared_ptr<engine::PlayableAsset> asset,
             DirectorWrapMode mode = DirectorWrapMode::Hold) {
        // Entries have to be added before the library is built, whether by Load or by the first
        // play.
        controller->_playables.push_back({name, mode, std::move(asset)});
    }
    void ListenToEvents() {
        controller->AddListener<TimelineEventMarker>({events.get(), &EventLog::OnEvent});
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            engine.RunFrame(0.25f, 0.25, 0);
        }
    }
    std::string Path() const { return framework::ComponentUtils::GetPath(object->transform()); }
    bool Warned(const std::string& text) const { return capture.Contains(LogType::Warning, text); }
    const TimelineSegment& SegmentNamed(const std::string& name) {
        for (const auto& segment : controller->Segments()) {
            if (segment->Name == name) return *segment;
        }
        // A reference cannot stand for "not found", so an unknown name throws, which fails the
        // test and names the segment.
        throw std::logic_error("no segment " + name);
    }

    engine::LogCapture capture;
    engine::Engine engine;
    engine::GameObject* root = nullptr;
    engine::GameObject* object = nullptr;
    PlayablesController* controller = nullptr;
    std::unique_ptr<EventLog> events;
};

// ---- The segment library ----

struct LibraryCase {
    const char* label;
    std::vector<double> stops;
    double aEnd;
    double bEnd;
    std::vector<std::string> aMarkers;
    std::vector<std::string> bMarkers;
};

TEST_F(PlayablesControllerTest, SegmentsEndAtTheFirstCommandMarkerAtOrAfterTheirStart) {
    // A segment runs from its marker to the first stop at or after it; another segment's marker
    // does not end it. The start is included and the end is not. Without the stop at 0.9, A
    // therefore runs to 2 and also holds B's events, and with a stop at exactly 1, A loses e1
    // while B shrinks to nothing.
    const std::vector<LibraryCase> cases = {
        {"stops at 0.9 and 2", {0.9, 2.0}, 0.9, 2.0, {"e0", "e05"}, {"e1", "e15"}},
        {"no stop at 0.9", {2.0}, 2.0, 2.0, {"e0", "e05", "e1", "e15"}, {"e1", "e15"}},
        {"first stop at exactly 1", {1.0, 2.0}, 1.0, 1.0, {"e0", "e05"}, {}},
    };
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new object for each case keeps the entries and the library of the previous one out of
        // it.
        object = engine::GameObject::Create("Panel");
        controller = object->AddComponent<PlayablesController>();
        auto asset = Sequence(2.0);
        Segment(*asset, "A", 0.0);
        Segment(*asset, "B", 1.0);
        for (double stop : c.stops) StopAt(*asset, stop);
        Event(*asset, "e0", 0.0);
        Event(*asset, "e05", 0.5);
        Event(*asset, "e1", 1.0);
        Event(*asset, "e15", 1.5);
        Add("Main", asset);
        controller->Load();

        ASSERT_EQ(controller->ClipCount(), 2);
        const TimelineSegment& a = SegmentNamed("A");
        const TimelineSegment& b = SegmentNamed("B");
        EXPECT_DOUBLE_EQ(a.StartTime, 0.0);
        EXPECT_DOUBLE_EQ(a.EndTime, c.aEnd);
        EXPECT_DOUBLE_EQ(b.StartTime, 1.0);
        EXPECT_DOUBLE_EQ(b.EndTime, c.bEnd);
        auto names = [](const TimelineSegment& segment) {
            std::vector<std::string> result;
            for (const auto* marker : segment.Markers) {
                // The cast throws for a marker of another type. In the second case B's segment
                // marker lies inside A and must not be among A's markers.
                result.push_back(dynamic_cast<const TimelineEventMarker&>(*marker).Name);
            }
            return result;
        };
        EXPECT_EQ(names(a), c.aMarkers);
        EXPECT_EQ(names(b), c.bMarkers);
    }
}

TEST_F(PlayablesControllerTest, AnEmptySegmentPinsSetTimeAndStopToItsStartButPlaysOnToTheNextStop) {
    auto asset = Sequence(2.0);
    Segment(*asset, "A", 0.0);
    // Start and end of B are both 1, so it has no length.
    Segment(*asset, "B", 1.0, DirectorWrapMode::Hold);
    StopAt(*asset, 1.0);
    StopAt(*asset, 2.0);
    Add("Main", asset);
    controller->Load();

    controller->Play("B");
    // The time counts from the segment's start and is cut off at its end: 1 + 0.5 becomes 1.
    controller->SetTime(0.5, false);
    EXPECT_DOUBLE_EQ(controller->Director().time(), 1.0);
    controller->Stop();
    EXPECT_DOUBLE_EQ(controller->Director().time(), 1.0);

    controller->Play("B");
    // The stop on the start itself is not acted on, otherwise B could not play at all. Time runs
    // on from 1 until the stop at 2 is passed.
    Frames(3);  // 1.75: on, past its own end
    EXPECT_TRUE(controller->Playing());
    Frames(1);  // the stop at 2 holds
    EXPECT_TRUE(controller->IsFinished());
    EXPECT_DOUBLE_EQ(controller->Director().time(), 2.0);
}

TEST_F(PlayablesControllerTest, ASequenceWithoutSegmentMarkersIsOneWholeSegment) {
    auto asset = Sequence(1.0);
    Event(*asset, "e", 0.5);
    Add("Spin", asset, DirectorWrapMode::Loop);
    Add("Plain", std::make_shared<engine::PlayableAsset>());
    controller->Load();

    ASSERT_EQ(controller->ClipCount(), 2);
    const TimelineSegment& spin = SegmentNamed("Spin");
    EXPECT_DOUBLE_EQ(spin.StartTime, 0.0);
    EXPECT_DOUBLE_EQ(spin.EndTime, 1.0);
    // The mode given with the entry is stored apart from the segment's own, which stays None
    // because no segment marker set one.
    EXPECT_EQ(spin.WrapMode, DirectorWrapMode::None);
    EXPECT_EQ(spin.AssetWrapMode, DirectorWrapMode::Loop);
    // The event at 0.5 is not listed on the segment, but the controller still finds it when asked
    // by type.
    EXPECT_TRUE(spin.Markers.empty());
    EXPECT_EQ(SegmentNamed("Plain").AssetWrapMode, DirectorWrapMode::Hold);
    EXPECT_TRUE(controller->HasMarkerOfType<TimelineEventMarker>());
}

TEST_F(PlayablesControllerTest, ALoopingWholeSequenceNeverFinishesButCountsAsLooping) {
    auto asset = Sequence(1.0);
    Add("Spin", asset, DirectorWrapMode::Loop);
    controller->Play("Spin");
    EXPECT_EQ(controller->Director().extrapolationMode(), DirectorWrapMode::Loop);
    // Ten frames are 2.5 seconds, enough to run through the one-second sequence twice.
    Frames(10);
    EXPECT_FALSE(controller->IsFinished());
    EXPECT_TRUE(controller->IsLooping());

    // The same sequence held or played once does not loop, and finishes.
    for (DirectorWrapMode mode : {DirectorWrapMode::Hold, DirectorWrapMode::None}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto* other = engine::GameObject::Create("Other")->AddComponent<PlayablesController>();
        other->_playables = {{"Spin", mode, asset}};
        other->Play("Spin");
        EXPECT_FALSE(other->IsLooping());
        // Four frames reach the end at exactly 1 second.
        Frames(4);
        EXPECT_TRUE(other->IsFinished());
    }
}

TEST_F(PlayablesControllerTest, LibraryWarningsNameTheObjectPath) {
    controller->Load();
    EXPECT_TRUE(Warned("No assets for PlayableController; \nat " + Path() + "."));
    // An empty library still counts as built, so later queries do not report a missing
    // initialisation.
    EXPECT_TRUE(controller->Initialized());
    EXPECT_EQ(controller->ClipCount(), 0);

    // A second controller on the same object has the same path but an unbuilt library of its own.
    PlayablesController* second = object->AddComponent<PlayablesController>();
    auto first = Sequence(1.0);
    Segment(*first, "Idle", 0.0);
    Segment(*first, "", 0.5);
    auto other = Sequence(1.0);
    Segment(*other, "Idle", 0.25);
    second->_playables = {{"A", DirectorWrapMode::Hold, first},
                          {"B", DirectorWrapMode::Hold, other},
                          {"", DirectorWrapMode::Hold, first},
                          {"C", DirectorWrapMode::Hold, nullptr},
                          {"A", DirectorWrapMode::Hold, std::make_shared<engine::PlayableAsset>()}};
    second->Load();
    EXPECT_TRUE(Warned("Skipping empty timeline segment entry; \nat " + Path()));
    EXPECT_TRUE(Warned("Duplicate key exists for Idle; \nat " + Path()));
    EXPECT_TRUE(Warned("Skipping unamed playable entry; \nat " + Path() + "."));
    EXPECT_TRUE(Warned("Skipping null playable entry; \nat " + Path() + "."));
    EXPECT_FALSE(Warned("Duplicate key exists for A; \nat " + Path()));  // "A" made no segment of that name
    // Container B made no segment, so it becomes a whole-sequence segment.
    ASSERT_EQ(second->ClipCount(), 3);
    // Segments from markers come first, in entry order, and whole sequences follow. For a repeated
    // name the first one stays, so Idle starts at 0 and not at 0.25.
    EXPECT_EQ(second->Segments()[0]->Name, "Idle");
    EXPECT_DOUBLE_EQ(second->Segments()[0]->StartTime, 0.0);
    EXPECT_EQ(second->Segments()[1]->Name, "B");
    EXPECT_EQ(second->Segments()[2]->Name, "A");
    EXPECT_TRUE(second->HasAnimation("Idle"));
    // HasPlayable looks at entry names, so C counts even with a null asset. HasAnimation looks at
    // segment names, and Idle is found there alone.
    EXPECT_TRUE(second->HasPlayable("C"));
    EXPECT_FALSE(second->HasPlayable("Idle"));
}

TEST_F(PlayablesControllerTest, AWholeSequenceNameAlreadyTakenWarns) {
    auto asset = Sequence(1.0);
    Segment(*asset, "Idle", 0.0);
    Add("Main", asset);
    Add("Idle", Sequence(1.0));
    // Asking for the count does not build the library, while asking for a name does. The count
    // therefore goes from 0 to 1, with the second Idle dropped.
    EXPECT_EQ(controller->ClipCount(), 0);
    EXPECT_TRUE(controller->HasAnimation("Idle"));
    EXPECT_EQ(controller->ClipCount(), 1);
    EXPECT_TRUE(Warned("Duplicate key exists for Idle; \nat " + Path()));
}

TEST_F(PlayablesControllerTest, MarkerQueriesBeforeTheLibraryIsBuiltReportAnError) {
    auto asset = Sequence(1.0);
    Event(*asset, "e", 0.5);
    Add("Main", asset);
    // Unlike a name query, a marker query does not build the library. It answers false and logs an
    // error, even though the event is there.
    EXPECT_FALSE(controller->HasMarkerOfType<TimelineEventMarker>());
    EXPECT_TRUE(capture.Contains(LogType::Error, "Playables Controller has not been initialized; \nat " + Path()));
    EXPECT_FALSE(controller->Initialized());
    controller->Load();
    EXPECT_TRUE(controller->HasMarkerOfType<TimelineEventMarker>());
    EXPECT_FALSE(controller->HasMarkerOfType<VideoTimelineEventMarker>());
}

// ---- Load and the director ----

TEST_F(PlayablesControllerTest, LoadParksTheEarliestSegmentsAssetAtTimeZero) {
    auto late = Sequence(1.0);
    Segment(*late, "Late", 0.5);
    auto early = Sequence(1.0);
    Segment(*early, "Early", 0.0);
    auto tie = Sequence(2.0);
    Segment(*tie, "Tie", 0.00005);  // within the tolerance of 0: the later one wins
    Add("L", late);
    Add("E", early, DirectorWrapMode::Loop);
    Add("T", tie);
    std::vector<double> frames;
    // The track is added before Load, so the graph that Load evaluates already contains it.
    tie->AddTrack<TimeTrack>().frames = &frames;
    controller->Load();
    engine::SequenceDirector& director = controller->Director();
    EXPECT_EQ(director.playableAsset(), tie);
    EXPECT_EQ(frames, std::vector<double>{0.0});  // the first frame shows
    EXPECT_TRUE(controller->IsFinished());
    // The director is parked at 0, not at the segment's start of 0.00005.
    EXPECT_DOUBLE_EQ(director.time(), 0.0);
    EXPECT_FALSE(director.playOnAwake);
    // Loading chooses an asset to show but makes no segment active.
    EXPECT_EQ(controller->ActiveClip(), nullptr);
    EXPECT_EQ(controller->ActiveClipName(), "");
}

TEST_F(PlayablesControllerTest, TheDirectorIsAddedOnceWithTheLayoutTarget) {
    engine::GameObject* layout = engine::GameObject::Create<engine::RectTransform>("Layout");
    auto* target = dynamic_cast<engine::RectTransform*>(layout->transform());
    ASSERT_NE(target, nullptr);
    // Set before the first call to Director, which creates the director and hands it the target as
    // a named reference.
    controller->_rebuildLayoutTarget = target;
    engine::SequenceDirector& director = controller->Director();
    EXPECT_EQ(&controller->Director(), &director);
    EXPECT_EQ(object->GetComponents<engine::SequenceDirector>().size(), 1u);
    bool valid = false;
    EXPECT_EQ(director.GetReferenceValue("RebuildLayoutTarget", valid), target);
    EXPECT_TRUE(valid);
}

// ---- Playing, markers and commands ----

class PlayingTest : public PlayablesControllerTest {
protected:
    // A runs from 0 to 0.9 and B from 1 to 2, each with an event on its start and one half a
    // second later. Load leaves the director parked at 0 with no active segment.
    PlayingTest() {
        asset = Sequence(2.0);
        Segment(*asset, "A", 0.0);
        Segment(*asset, "B", 1.0);
        StopAt(*asset, 0.9);
        StopAt(*asset, 2.0);
        Event(*asset, "a-start", 0.0);
        Event(*asset, "a-mid", 0.5);
        Event(*asset, "b-start", 1.0);
        Event(*asset, "b-mid", 1.5);
        Add("Main", asset);
        ListenToEvents();
        controller->Load();
    }
    std::shared_ptr<SequenceAsset> asset;
};

TEST_F(PlayingTest, MarkersAreReportedFromTheSegmentStartOnceEach) {
    controller->Play("B");
    EXPECT_EQ(controller->ActiveClipName(), "B");
    EXPECT_DOUBLE_EQ(controller->ActiveClip()->Duration(), 1.0);
    EXPECT_TRUE(controller->Playing());
    Frames(1);
    // The event on the segment's start is not lost although playback begins right on it; it is
    // reported with the first frame.
    EXPECT_EQ(events->seen, (std::vector<std::string>{"b-start@1.25"}));
    Frames(1);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"b-start@1.25", "b-mid@1.50"}));
    Frames(2);  // the stop at 2 (wrap mode none) parks the director at 0
    EXPECT_EQ(events->seen.size(), 2u);
    EXPECT_TRUE(controller->IsFinished());
    EXPECT_DOUBLE_EQ(controller->Director().time(), 0.0);
    EXPECT_EQ(controller->ActiveClipName(), "B");  // the active segment stays
}

TEST_F(PlayingTest, PlayingAgainRestartsFromTheStartAndReportsItsStartMarker) {
    controller->Play("A");
    // This stays short of the stop at 0.9, so the second Play interrupts a segment that is still
    // running.
    Frames(3);  // 0.75
    controller->Play("A");
    Frames(1);
    // The log has a-start twice because Play goes back to 0 and treats the start as not yet
    // reported.
    EXPECT_EQ(events->seen, (std::vector<std::string>{"a-start@0.25", "a-mid@0.50", "a-start@0.25"}));
}

struct StopCase {
    DirectorWrapMode mode;
    bool playing;
    double time;
};

TEST_F(PlayablesControllerTest, PassingAStopMarkerFollowsTheSegmentsWrapMode) {
    // The entries keep the default Hold mode in each case, so it is the mode on the segment marker
    // that decides here.
    const std::vector<StopCase> cases = {
        {DirectorWrapMode::Loop, true, 0.5},   // restarted at 0.5 from the stop at 1.5
        {DirectorWrapMode::Hold, false, 1.5},  // parked on the marker
        {DirectorWrapMode::None, false, 0.0},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        object = engine::GameObject::Create("Panel");
        controller = object->AddComponent<PlayablesController>();
        auto asset = Sequence(3.0);
        Segment(*asset, "S", 0.5, c.mode);
        StopAt(*asset, 1.5);
        Add("Main", asset);
        controller->Play("S");
        Frames(4);  // 0.5 -> 1.5: the stop marker is passed on the last frame
        EXPECT_EQ(controller->Playing(), c.playing);
        EXPECT_EQ(controller->IsFinished(), !c.playing);
        EXPECT_DOUBLE_EQ(controller->Director().time(), c.time);
        // A looping segment counts as looping although its entry's mode is Hold.
        EXPECT_EQ(controller->IsLooping(), c.mode == DirectorWrapMode::Loop);
    }
}

TEST_F(PlayablesControllerTest, ALoopSegmentReportsItsMarkersOnEveryRound) {
    auto asset = Sequence(2.0);
    Segment(*asset, "Loop", 0.0, DirectorWrapMode::Loop);
    Event(*asset, "tick", 0.25);
    StopAt(*asset, 0.5);
    Add("Main", asset);
    ListenToEvents();
    controller->Play("Loop");
    // One round takes two frames: the event comes at 0.25, and the stop at 0.5 sends the director
    // back to 0. Six frames make three rounds.
    Frames(6);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"tick@0.25", "tick@0.25", "tick@0.25"}));
}

TEST_F(PlayablesControllerTest, APlayMarkerAtTheSegmentStartIsReportedButNotCarriedOut) {
    auto asset = Sequence(2.0);
    Segment(*asset, "Intro", 0.0);
    asset->markerTrack()->AddMarker<PlayCommandMarker>(0.0).Name = "Outro";
    Segment(*asset, "Mid", 0.5);
    asset->markerTrack()->AddMarker<PlayCommandMarker>(1.0).Name = "Outro";
    Segment(*asset, "Outro", 1.5, DirectorWrapMode::Hold);
    StopAt(*asset, 2.0);
    Add("Main", asset);
    controller->AddListener<PlayCommandMarker>({events.get(), &EventLog::OnPlay});

    // Carrying out the command on the start would leave Intro in its first frame. Listeners still
    // hear of it.
    controller->Play("Intro");
    Frames(1);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"play:Outro@0.25"}));
    EXPECT_EQ(controller->ActiveClipName(), "Intro");
    EXPECT_TRUE(controller->Playing());

    // Later inside a segment it plays its target.
    controller->Play("Mid");
    // The command at 1.0 jumps to Outro's start within the same frame, so the director already
    // stands at 1.5 when the frame ends.
    Frames(2);  // 0.5 -> 1.0
    EXPECT_EQ(controller->ActiveClipName(), "Outro");
    EXPECT_DOUBLE_EQ(controller->Director().time(), 1.5);
    Frames(2);
    EXPECT_TRUE(controller->IsFinished());
    EXPECT_DOUBLE_EQ(controller->Director().time(), 2.0);
}

TEST_F(PlayablesControllerTest, APauseMarkerPausesOnItsTimeAndResumeGoesOn) {
    auto asset = Sequence(2.0);
    Segment(*asset, "S", 0.0, DirectorWrapMode::Hold);
    asset->markerTrack()->AddMarker<PauseCommandMarker>(0.6);
    Event(*asset, "after", 1.0);
    StopAt(*asset, 2.0);
    Add("Main", asset);
    ListenToEvents();
    controller->Play("S");
    // The third frame would reach 0.75, but the director is set back to the marker's own time.
    Frames(3);
    EXPECT_TRUE(controller->IsFinished());
    EXPECT_DOUBLE_EQ(controller->Director().time(), 0.6);
    // Resuming from exactly 0.6 must not trigger the same pause marker again, or playback would
    // stay stuck on it.
    controller->Resume();
    Frames(2);  // 0.6 -> 1.1
    EXPECT_EQ(events->seen, (std::vector<std::string>{"after@1.10"}));
}

TEST_F(PlayingTest, SetTimeReportsTheMarkersPassedForwardAndStaysPaused) {
    controller->Play("B");  // 1 .. 2
    // b-start lies at the command time (the segment's start); the listener
    // runs before the director moves.
    controller->SetTime(0.5, true);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"b-mid@1.00"}));
    EXPECT_DOUBLE_EQ(controller->Director().time(), 1.5);
    EXPECT_TRUE(controller->IsFinished());

    // Nothing again at the same time, nor backwards, nor forward past nothing new.
    controller->SetTime(0.5, true);
    controller->SetTime(0.6, true);
    controller->SetTime(0.2, true);
    EXPECT_EQ(events->seen.size(), 1u);
    // From 1.2 forward again, b-mid is passed again.
    controller->SetTime(0.6, true);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"b-mid@1.00", "b-mid@1.20"}));

    // Beyond the end is clamped to the segment's end.
    controller->SetTime(5.0, false);
    EXPECT_DOUBLE_EQ(controller->Director().time(), 2.0);
}

TEST_F(PlayingTest, SetTimeWithoutASegmentWalksTheWholeMarkerCache) {
    // With no active segment the time is the director's own, counted from 0 and not from a
    // segment's start.
    controller->SetTime(0.75, true);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"a-mid@0.00"}));  // a-start is at the command time 0
    EXPECT_DOUBLE_EQ(controller->Director().time(), 0.75);
}

TEST_F(PlayingTest, StopSnapsToTheEndAndSetShowsTheFirstFrame) {
    std::vector<double> frames;
    auto& track = asset->AddTrack<TimeTrack>();
    track.frames = &frames;
    // The fixture has already loaded the controller, so the graph is built anew to include the
    // track just added.
    controller->Director().RebuildGraph();
    controller->Play("A");
    Frames(1);
    // Stop goes to the segment's end at 0.9 even though its wrap mode is None. Running past the
    // stop marker would have parked the director at 0 instead.
    controller->Stop();
    EXPECT_DOUBLE_EQ(controller->Director().time(), 0.9);
    EXPECT_TRUE(controller->IsFinished());
    EXPECT_EQ(controller->ActiveClipName(), "A");

    // Set makes B active and evaluates its first frame without playing. The last recorded time of
    // 1 proves the evaluation, and the two frames below prove that time stands still.
    controller->Set("B");
    EXPECT_TRUE(controller->IsFinished());
    EXPECT_DOUBLE_EQ(controller->Director().time(), 1.0);
    ASSERT_FALSE(frames.empty());
    EXPECT_DOUBLE_EQ(frames.back(), 1.0);
    Frames(2);
    EXPECT_DOUBLE_EQ(controller->Director().time(), 1.0);
}

TEST_F(PlayingTest, DisabledAndUnknownPlaysWarnAndChangeNothing) {
    controller->Play("A");
    // A failed Play leaves the active segment alone, so A remains current.
    controller->Play("Nope");
    EXPECT_TRUE(Warned("Clip not found for Nope; \nat " + Path()));
    EXPECT_EQ(controller->ActiveClipName(), "A");
    // Clearing the log first lets the count of zero show that TryPlay makes no warning for an
    // unknown name.
    capture.Clear();
    EXPECT_FALSE(controller->TryPlay("Nope"));
    EXPECT_EQ(capture.Count(LogType::Warning), 0);
    EXPECT_TRUE(controller->TryPlay("B"));

    Frames(1);
    controller->DisableComponent();
    EXPECT_FALSE(controller->ComponentEnabled());
    EXPECT_TRUE(controller->IsFinished());  // disabling pauses where it is
    EXPECT_DOUBLE_EQ(controller->Director().time(), 1.25);
    // The library does contain A; the call is refused because the component is disabled, and B
    // stays active.
    controller->Play("A");
    EXPECT_FALSE(controller->TryPlay("A"));
    EXPECT_TRUE(Warned("Attempting to play animation A whilst disabled. \nat " + Path()));
    EXPECT_EQ(controller->ActiveClipName(), "B");

    // Enabled again, Resume carries on with the segment.
    controller->EnableComponent();
    // Resume continues from 1.25, so b-start is not reported a second time.
    controller->Resume();
    Frames(1);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"b-start@1.25", "b-mid@1.50"}));
}

TEST_F(PlayablesControllerTest, PlayOnAwakePlaysEachTimeTheComponentIsEnabled) {
    auto asset = Sequence(2.0);
    Segment(*asset, "Idle", 0.5, DirectorWrapMode::Loop);
    Add("Main", asset);
    controller->_playOnAwake = "Idle";
    // The component was already enabled when the name was set, so it is switched off and on to
    // trigger the play.
    controller->DisableComponent();
    controller->EnableComponent();
    EXPECT_EQ(controller->ActiveClipName(), "Idle");
    EXPECT_TRUE(controller->Playing());
    EXPECT_DOUBLE_EQ(controller->Director().time(), 0.5);
}

// ---- Waiting for an animation ----

engine::Routine WaitAndCount(PlayablesController* controller, int* endedAt) {
    // The frame number is written once the wait is over, so the int must outlive the routine. If
    // the wait ends at once, the write happens inside StartRoutine.
    co_await CoroutineUtils::WaitForPlayablesController(controller);
    *endedAt = engine::Time::frameCount();
}

TEST_F(PlayablesControllerTest, WaitingEndsWhenASegmentFinishesAndAtOnceOnALoopingWholeSequence) {
    auto once = Sequence(1.0);
    Segment(*once, "Once", 0.0, DirectorWrapMode::Hold);
    StopAt(*once, 0.5);
    Add("Main", once);
    Add("Spin", Sequence(1.0), DirectorWrapMode::Loop);

    controller->Play("Once");
    int endedAt = -1;
    const int start = engine::Time::frameCount();
    controller->StartRoutine(WaitAndCount(controller, &endedAt));
    // Frame 1 reaches 0.25 and frame 2 the stop at 0.5; the routine sees the finished state in
    // frame 3. Two more frames show that nothing is written later.
    Frames(5);
    EXPECT_EQ(endedAt - start, 3);  // the stop at 0.5 is passed in frame 2, seen at the next resumption

    controller->Play("Spin");
    // Reset so that the number from the first wait cannot be taken for this one.
    endedAt = -1;
    // A looping whole sequence does not finish, so waiting for its end would hang. The wait is
    // over before any frame runs, and the sequence keeps playing.
    controller->StartRoutine(WaitAndCount(controller, &endedAt));
    EXPECT_EQ(endedAt, engine::Time::frameCount());
    EXPECT_TRUE(controller->Playing());
}

// ---- Listeners ----

TEST_F(PlayablesControllerTest, ListenersAreCalledByExactTypeInRegistrationOrder) {
    auto asset = Sequence(1.0);
    Segment(*asset, "S", 0.0);
    Event(*asset, "plain", 0.25);
    // The video marker reaches the listener registered for its own type and neither of the two
    // registered for TimelineEventMarker.
    auto& video = asset->markerTrack()->AddMarker<VideoTimelineEventMarker>(0.5);
    video.Name = "clip";
    Add("Main", asset);
    controller->AddListener<TimelineEventMarker>({events.get(), &EventLog::OnEvent});
    controller->AddListener<TimelineEventMarker>({events.get(), &EventLog::OnOther});
    controller->AddListener<VideoTimelineEventMarker>({events.get(), &EventLog::OnVideo});
    controller->Play("S");
    Frames(2);
    EXPECT_EQ(events->seen, (std::vector<std::string>{"plain@0.25", "other:plain@0.25", "video:clip@0.50"}));
}

TEST_F(PlayablesControllerTest, ARepeatedRegistrationWarnsAndRemovalWarnsWhenNothingMatches) {
    auto asset = Sequence(1.0);
    Segment(*asset, "S", 0.0);
    Event(*asset, "e", 0.25);
    Add("Main", asset);
    // Two delegates are equal when target and method both match, which lets a listener be removed
    // later with a newly built one.
    const EventHandlerDelegate<TimelineEventMarker> handler(events.get(), &EventLog::OnEvent);
    controller->AddListener(handler);
    // The repeated registration is refused and not stored twice, so the event below is logged
    // once.
    controller->AddListener(handler);
    EXPECT_TRUE(Warned("EventHandlerDelegate is already a registered listener."));
    controller->Play("S");
    Frames(1);
    EXPECT_EQ(events->seen.size(), 1u);

    controller->RemoveListener(handler);
    EXPECT_FALSE(Warned("No matching listener found for EventHandlerDelegate"));
    controller->RemoveListener(handler);
    EXPECT_TRUE(Warned("No matching listener found for EventHandlerDelegate"));
    controller->Play("S");
    // The log still has its one entry from the first play, which shows that the removed listener
    // is no longer called.
    Frames(1);
    EXPECT_EQ(events->seen.size(), 1u);

    // Another target with the same method is another listener.
    EventLog second(*controller);
    controller->AddListener(handler);
    controller->AddListener<TimelineEventMarker>({&second, &EventLog::OnEvent});
    // Removing takes out the entry for the fixture's log alone; the other log uses the same method
    // but is a different target.
    controller->RemoveListener(handler);
    controller->Play("S");
    Frames(1);
    EXPECT_EQ(events->seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 1u);
}

TEST_F(PlayablesControllerTest, AListenerMayRemoveItselfWhileItIsCalled) {
    struct SelfRemoving {
        PlayablesController* controller;
        int calls = 0;
        void OnEvent(const TimelineEventMarker&) {
            ++calls;
            // The list of listeners changes while the controller is going through it, so the
            // controller must cope with an entry vanishing during the call.
            controller->RemoveListener<TimelineEventMarker>({this, &SelfRemoving::OnEvent});
        }
    } self{controller};
    auto asset = Sequence(1.0);
    Segment(*asset, "S", 0.0);
    Event(*asset, "e", 0.25);
    Event(*asset, "f", 0.5);
    Add("Main", asset);
    controller->AddListener<TimelineEventMarker>({&self, &SelfRemoving::OnEvent});
    // Registered second, so that this listener is the one that moves up when the first removes
    // itself.
    ListenToEvents();
    controller->Play("S");
    Frames(2);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(events->seen.size(), 1u);  // moved up into the removed one's place for "e"; heard "f"
}

class CountingListener {
public:
    // Counts and nothing more: the string building in EventLog could allocate and spoil the
    // measurement below.
    void OnEvent(const TimelineEventMarker&) { ++calls; }
    int calls = 0;
};

TEST_F(PlayablesControllerTest, ReportingAMarkerAllocatesNothing) {
    auto asset = Sequence(1.0);
    Segment(*asset, "S", 0.0);
    Event(*asset, "e", 0.5);
    Add("Main", asset);
    CountingListener first;
    CountingListener second;
    controller->AddListener<TimelineEventMarker>({&first, &CountingListener::OnEvent});
    controller->AddListener<TimelineEventMarker>({&second, &CountingListener::OnEvent});
    controller->Play("S");
    controller->Director().SetTime(0.75);
    // The event at 0.5 was added after the segment marker at 0 and is also the later one, so it is
    // the last in the list.
    const engine::Marker& marker = *asset->markerTrack()->markers().back();

    std::size_t allocations = 0;
    {
        test::AllocationCounter counter;
        // The notification is sent directly and not through a frame, so the count covers just the
        // handing out to both listeners.
        controller->OnNotify(controller->Director(), marker, nullptr);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
}

}  // namespace
}  // namespace kiln

#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class GameObject;
class Object;
class SequenceDirector;
class SequenceTrack;
struct SequenceClip;

// What a director hands to the factories and behaviours of one evaluation
// graph: the director that owns it.
class PlayableGraph {
public:
    explicit PlayableGraph(SequenceDirector& director) : mDirector(&director) {}
    SequenceDirector& director() const { return *mDirector; }

private:
    SequenceDirector* mDirector;
};

// One input of a mixer at one evaluation: the clip's behaviour, its blend
// weight and its local time (seconds from the clip's start, plus clip-in).
struct MixerInput {
    class PlayableBehaviour* behaviour = nullptr;
    const SequenceClip* clip = nullptr;
    float weight = 0.0f;
    double localTime = 0.0;
    // localTime / clip duration; 0 for a clip without length.
    double normalizedTime = 0.0;
};

struct FrameData {
    double time = 0.0;  // the director's time
    std::vector<MixerInput> inputs;
};

// Run-time state a graph makes for a clip (or a track's mixer).
class PlayableBehaviour {
public:
    virtual ~PlayableBehaviour() = default;
    virtual void OnGraphStart() {}
    // The end step: the graph is being destroyed.
    virtual void OnPlayableDestroy() {}
    // Once per evaluation; for a mixer `frame` lists its inputs, and
    // `boundObject` is the director's binding for the track (or null).
    virtual void ProcessFrame(const FrameData& /*frame*/, Object* /*boundObject*/) {}
};

// Clip capability flags.
enum ClipCaps : int {
    ClipCapsNone = 0,
    ClipCapsLooping = 1,
    ClipCapsExtrapolation = 2,
    ClipCapsClipIn = 4,
    ClipCapsSpeedMultiplier = 8,
    ClipCapsBlending = 16,
    ClipCapsAutoScale = 40,  // includes the speed multiplier
};

// Authored clip data that makes the clip's behaviour.
class SequenceClipAsset {
public:
    virtual ~SequenceClipAsset() = default;
    virtual int clipCaps() const { return ClipCapsNone; }
    virtual std::unique_ptr<PlayableBehaviour> CreateBehaviour(PlayableGraph& graph, GameObject* owner) = 0;
};

// What a clip gives outside its time range.
enum class ClipExtrapolation { None, Hold };

struct SequenceClip {
    std::string displayName;
    double start = 0.0;
    double duration = 0.0;
    // Linear weight ramps at the clip's two ends.
    double easeInDuration = 0.0;
    double easeOutDuration = 0.0;
    double clipIn = 0.0;
    ClipExtrapolation preExtrapolation = ClipExtrapolation::None;
    ClipExtrapolation postExtrapolation = ClipExtrapolation::None;
    std::shared_ptr<SequenceClipAsset> asset;
    // The track that holds the clip; set by SequenceTrack::AddClip.
    SequenceTrack* parentTrack = nullptr;

    double end() const { return start + duration; }
};

// A track of clips, optionally with sub-tracks. Derived tracks make the
// per-clip behaviours and the mixer that combines them.
class SequenceTrack {
public:
    virtual ~SequenceTrack() = default;

    std::string name;

    SequenceClip& AddClip(SequenceClip clip);
    const std::vector<std::unique_ptr<SequenceClip>>& clips() const { return mClips; }

    template <typename T>
    T& AddSubTrack();
    const std::vector<std::unique_ptr<SequenceTrack>>& subTracks() const { return mSubTracks; }
    SequenceTrack* parent() const { return mParent; }

    // By default the clip's asset makes the behaviour (none without an asset).
    virtual std::unique_ptr<PlayableBehaviour> CreateClipBehaviour(PlayableGraph& graph, GameObject* owner,
                                                                   const SequenceClip& clip);
    // By default a track has no mixer and is not evaluated.
    virtual std::unique_ptr<PlayableBehaviour> CreateTrackMixer(PlayableGraph& /*graph*/, GameObject* /*go*/,
                                                                int /*inputCount*/) {
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<SequenceClip>> mClips;  // stable addresses
    std::vector<std::unique_ptr<SequenceTrack>> mSubTracks;
    SequenceTrack* mParent = nullptr;
};

// A notification a director sends to the receivers on its object.
class INotification {
public:
    virtual ~INotification() = default;
    virtual std::string id() const { return {}; }
};

enum NotificationFlags : int {
    NotificationFlagsNone = 0,
    NotificationFlagsTriggerInEditMode = 1,
    NotificationFlagsRetroactive = 2,
    NotificationFlagsTriggerOnce = 4,
};

// A point on a sequence's marker track. Derived marker types add their fields.
class Marker : public INotification {
public:
    double time = 0.0;
    virtual int flags() const { return NotificationFlagsTriggerInEditMode; }
};

class MarkerTrack {
public:
    // Markers stay in the order they were added (track order).
    template <typename T>
    T& AddMarker(double time);
    const std::vector<std::unique_ptr<Marker>>& markers() const { return mMarkers; }

private:
    std::vector<std::unique_ptr<Marker>> mMarkers;
};

// Anything a director can play; it has a length.
class PlayableAsset {
public:
    virtual ~PlayableAsset() = default;
    std::string name;
    virtual double duration() const { return mDuration; }
    // Throws std::invalid_argument for a negative or non-finite length.
    void SetDuration(double duration);

private:
    double mDuration = 0.0;
};

// An authored animation sequence: output tracks and an optional marker track.
class SequenceAsset : public PlayableAsset {
public:
    template <typename T>
    T& AddTrack();
    const std::vector<std::unique_ptr<SequenceTrack>>& tracks() const { return mTracks; }
    // Every track with its sub-tracks, in pre-order.
    std::vector<SequenceTrack*> GetOutputTracks() const;

    MarkerTrack* markerTrack() const { return mMarkerTrack.get(); }
    MarkerTrack& CreateMarkerTrack();

private:
    std::vector<std::unique_ptr<SequenceTrack>> mTracks;
    std::unique_ptr<MarkerTrack> mMarkerTrack;
};

template <typename T>
T& SequenceTrack::AddSubTrack() {
    static_assert(std::is_base_of_v<SequenceTrack, T>, "a sub-track is a track");
    auto track = std::make_unique<T>();
    T& result = *track;
    track->mParent = this;
    mSubTracks.push_back(std::move(track));
    return result;
}

template <typename T>
T& MarkerTrack::AddMarker(double time) {
    static_assert(std::is_base_of_v<Marker, T>, "AddMarker needs a marker type");
    auto marker = std::make_unique<T>();
    marker->time = time;
    T& result = *marker;
    mMarkers.push_back(std::move(marker));
    return result;
}

template <typename T>
T& SequenceAsset::AddTrack() {
    static_assert(std::is_base_of_v<SequenceTrack, T>, "AddTrack needs a track type");
    auto track = std::make_unique<T>();
    T& result = *track;
    mTracks.push_back(std::move(track));
    return result;
}

}  // namespace engine

#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/Sequence.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {

enum class DirectorWrapMode { Hold = 0, Loop = 1, None = 2 };
enum class PlayState { Paused, Playing };
// Which clock a playing director advances by; Manual never advances.
enum class DirectorUpdateMode { GameTime, UnscaledGameTime, Manual };

// A component that receives the markers a director on its object passes.
class INotificationReceiver {
public:
    virtual ~INotificationReceiver() = default;
    // `context` is always null here.
    virtual void OnNotify(SequenceDirector& origin, const INotification& notification, Object* context) = 0;
};

// Plays one asset on its object. While enabled and playing it advances once a
// frame at the service stage (after the per-frame routines, before
// LateUpdate), evaluates its graph and then reports the markers passed, in
// time order (track order at equal times), to every receiver component on
// its object. The graph (each track's clip behaviours and mixer) is built on
// the first play or evaluation and destroyed on a play with another asset,
// an asset change, a stop and destruction.
//
// Markers passed in one advance are those in (previous time, new time]; on
// the first advance after a play from a stopped or paused state, or after a
// time set, a marker at exactly the previous time counts too. At the end:
//   Hold: time stays at the duration and the director pauses (not playing);
//   Loop: markers up to the end, then from 0 (inclusive) to the wrapped time;
//   None: markers up to the end, then a stop (graph destroyed, time 0).
// A receiver that plays, pauses, resumes, stops or sets the time ends the
// reporting of that advance.
class SequenceDirector : public Component {
public:
    SequenceDirector() = default;
    SequenceDirector(const SequenceDirector& other);
    ~SequenceDirector() override;
    std::unique_ptr<Component> Clone() const override { return std::make_unique<SequenceDirector>(*this); }

    // Play on enable when an asset is set.
    bool playOnAwake = true;
    DirectorUpdateMode timeUpdateMode = DirectorUpdateMode::GameTime;

    const std::shared_ptr<PlayableAsset>& playableAsset() const { return mAsset; }
    // A different asset destroys the graph.
    void SetPlayableAsset(std::shared_ptr<PlayableAsset> asset);
    DirectorWrapMode extrapolationMode() const { return mWrapMode; }
    void SetExtrapolationMode(DirectorWrapMode mode) { mWrapMode = mode; }

    double time() const { return mTime; }
    // Moves the play head; the frame there is applied by the next advance or
    // Evaluate.
    void SetTime(double time);
    double duration() const { return mAsset ? mAsset->duration() : 0.0; }
    PlayState state() const { return mState; }
    bool graphValid() const { return mGraphBuilt; }

    void Play();
    void Play(std::shared_ptr<PlayableAsset> asset);
    void Play(std::shared_ptr<PlayableAsset> asset, DirectorWrapMode mode);
    void Pause();
    void Resume();
    // Pauses, destroys the graph and returns the time to 0.
    void Stop();
    // Applies the frame at the current time (building the graph when needed);
    // reports no markers.
    void Evaluate();
    void RebuildGraph();

    // Advances as a frame would; the frame stage calls it with the chosen
    // clock's step.
    void Advance(double deltaTime);

    void SetGenericBinding(const SequenceTrack* track, Object* value);
    Object* GetGenericBinding(const SequenceTrack* track) const;

    void SetReferenceValue(const std::string& name, Object* value);
    void ClearReferenceValue(const std::string& name);
    // Null with `valid` false when nothing is stored under the name.
    Object* GetReferenceValue(const std::string& name, bool& valid) const;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct TrackGraph {
        SequenceTrack* track;
        std::unique_ptr<PlayableBehaviour> mixer;
        std::vector<std::unique_ptr<PlayableBehaviour>> clips;
    };

    void BuildGraph();
    void DestroyGraph();
    void EvaluateGraph();
    // Reports markers in (from, to] (and at `from` when includeFrom) with the
    // time set to `to`; false when a receiver issued a command.
    bool Notify(double from, double to, bool includeFrom, unsigned serial);
    void Command() { ++mCommandSerial; }

    std::shared_ptr<PlayableAsset> mAsset;
    DirectorWrapMode mWrapMode = DirectorWrapMode::Hold;
    double mTime = 0.0;
    PlayState mState = PlayState::Paused;
    bool mIncludeStart = true;
    unsigned mCommandSerial = 0;

    std::vector<std::pair<const SequenceTrack*, Ref<Object>>> mBindings;
    std::vector<std::pair<std::string, Ref<Object>>> mReferences;

    // Run-time state; never copied.
    std::vector<TrackGraph> mGraph;
    bool mGraphBuilt = false;
    int mHookId = 0;
};

}  // namespace engine

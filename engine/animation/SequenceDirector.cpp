/*
 * Plays a sequence asset by moving a clock, feeding clip weights and times to track mixers and
 * sending the markers passed to receivers. Play, Resume and Evaluate build the graph when it is
 * absent; Stop and a change of asset destroy it. While the component is enabled, a frame hook
 * calls Advance, which evaluates the graph and then notifies, except that a loop reports its old
 * lap first. Receivers may command the director in the middle of a step, so Advance compares
 * mCommandSerial before it finishes the step.
 */
#include "engine/animation/SequenceDirector.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"

namespace engine {

// The play state, graph and frame hook are not copied: the behaviours belong to one director, so
// the copy builds its own. Bindings keyed by track remain usable because both directors share the
// asset.
SequenceDirector::SequenceDirector(const SequenceDirector& other)
    : Component(other),
      playOnAwake(other.playOnAwake),
      timeUpdateMode(other.timeUpdateMode),
      mAsset(other.mAsset),
      mWrapMode(other.mWrapMode),
      mTime(other.mTime),
      mBindings(other.mBindings),
      mReferences(other.mReferences) {}

SequenceDirector::~SequenceDirector() = default;

void SequenceDirector::SetPlayableAsset(std::shared_ptr<PlayableAsset> asset) {
    if (asset != mAsset) {
        // Must come before the asset is replaced, since the graph holds plain pointers to its
        // tracks. The time is not reset, so Play with a new asset starts from the current time.
        DestroyGraph();
        mAsset = std::move(asset);
    }
}

void SequenceDirector::SetTime(double time) {
    if (!std::isfinite(time)) {
        throw std::invalid_argument("SequenceDirector: the time must be finite");
    }
    mTime = time;
    // Lets the next step report a marker lying exactly at the new time.
    mIncludeStart = true;
    Command();
}

void SequenceDirector::Play() {
    if (!mAsset) {
        return;
    }
    if (!mGraphBuilt) {
        BuildGraph();
    }
    // A director that is already playing is not re-armed, or a marker at the current time could be
    // reported twice.
    if (mState != PlayState::Playing) {
        mIncludeStart = true;
    }
    mState = PlayState::Playing;
    Command();
}

void SequenceDirector::Play(std::shared_ptr<PlayableAsset> asset) {
    SetPlayableAsset(std::move(asset));
    Play();
}

void SequenceDirector::Play(std::shared_ptr<PlayableAsset> asset, DirectorWrapMode mode) {
    mWrapMode = mode;
    Play(std::move(asset));
}

void SequenceDirector::Pause() {
    mState = PlayState::Paused;
    Command();
}

// Unlike Play, this does not set mIncludeStart, so a marker at the time of the pause is not
// repeated.
void SequenceDirector::Resume() {
    if (mAsset) {
        if (!mGraphBuilt) BuildGraph();
        mState = PlayState::Playing;
    }
    Command();
}

void SequenceDirector::Stop() {
    mState = PlayState::Paused;
    DestroyGraph();
    mTime = 0.0;
    mIncludeStart = true;
    Command();
}

// Evaluates at the current time without moving the clock or reporting markers.
void SequenceDirector::Evaluate() {
    if (!mAsset) {
        return;
    }
    if (!mGraphBuilt) {
        BuildGraph();
    }
    EvaluateGraph();
}

void SequenceDirector::RebuildGraph() {
    DestroyGraph();
    if (mAsset) BuildGraph();
}

void SequenceDirector::BuildGraph() {
    // Set before the type check, so an asset that is no sequence counts as built with an empty
    // graph.
    mGraphBuilt = true;
    auto* sequence = dynamic_cast<SequenceAsset*>(mAsset.get());
    if (sequence == nullptr) {
        return;
    }
    PlayableGraph graph(*this);
    for (SequenceTrack* track : sequence->GetOutputTracks()) {
        TrackGraph entry{track, nullptr, {}};
        for (const auto& clip : track->clips()) {
            // A null behaviour is stored too, because EvaluateGraph pairs behaviours with clips by
            // index. After clips are added to a track, RebuildGraph is needed before the next
            // evaluation.
            entry.clips.push_back(track->CreateClipBehaviour(graph, gameObject(), *clip));
        }
        entry.mixer = track->CreateTrackMixer(graph, gameObject(), static_cast<int>(track->clips().size()));
        mGraph.push_back(std::move(entry));
    }
    // Starts run only after each track has been built, with a track's clips before its mixer;
    // DestroyGraph ends the mixer first.
    for (TrackGraph& entry : mGraph) {
        for (auto& clip : entry.clips) {
            if (clip) clip->OnGraphStart();
        }
        if (entry.mixer) entry.mixer->OnGraphStart();
    }
}

void SequenceDirector::DestroyGraph() {
    // Taken out first, so that an end step that reaches the director sees no graph.
    std::vector<TrackGraph> graph = std::move(mGraph);
    mGraph.clear();
    mGraphBuilt = false;
    for (TrackGraph& entry : graph) {
        if (entry.mixer) entry.mixer->OnPlayableDestroy();
        for (auto& clip : entry.clips) {
            if (clip) clip->OnPlayableDestroy();
        }
    }
}

namespace {

// For a clip with start 2, length 4, ease-in 1 and clip-in 0.5, time 2.25 gives weight 0.25, local
// time 0.75 and normalized time 0.0625. Outside the range the local time stays at the nearer edge,
// and the weight is 0 unless that side holds.
MixerInput InputAt(const SequenceClip& clip, double time) {
    MixerInput input;
    input.clip = &clip;
    if (time < clip.start) {
        if (clip.preExtrapolation == ClipExtrapolation::Hold) {
            input.weight = 1.0f;
        }
        input.localTime = clip.clipIn;
    } else if (time > clip.end()) {
        if (clip.postExtrapolation == ClipExtrapolation::Hold) {
            input.weight = 1.0f;
        }
        input.localTime = clip.clipIn + clip.duration;
    } else {
        const double in = time - clip.start;
        const double out = clip.end() - time;
        double weight = 1.0;
        if (clip.easeInDuration > 0.0 && in < clip.easeInDuration) weight = in / clip.easeInDuration;
        // Where the two ramps overlap the lower weight wins. The exact end belongs to the clip, so
        // an ease-out reaches 0 there.
        if (clip.easeOutDuration > 0.0 && out < clip.easeOutDuration) weight = std::min(weight, out / clip.easeOutDuration);
        input.weight = static_cast<float>(weight);
        input.localTime = clip.clipIn + in;
    }
    input.normalizedTime = clip.duration > 0.0 ? (input.localTime - clip.clipIn) / clip.duration : 0.0;
    return input;
}

}  // namespace

void SequenceDirector::EvaluateGraph() {
    for (TrackGraph& entry : mGraph) {
        // Clip behaviours are not called directly here; they only reach the mixer as inputs, so a
        // track without one has no effect.
        if (!entry.mixer) {
            continue;
        }
        FrameData frame;
        frame.time = mTime;
        const auto& clips = entry.track->clips();
        for (std::size_t i = 0; i < clips.size(); ++i) {
            MixerInput input = InputAt(*clips[i], mTime);
            input.behaviour = entry.clips[i].get();
            frame.inputs.push_back(input);
        }
        entry.mixer->ProcessFrame(frame, GetGenericBinding(entry.track));
    }
}

bool SequenceDirector::Notify(double from, double to, bool includeFrom, unsigned serial) {
    auto* sequence = dynamic_cast<SequenceAsset*>(mAsset.get());
    if (sequence == nullptr || sequence->markerTrack() == nullptr) {
        return true;
    }
    std::vector<const Marker*> passed;
    for (const auto& marker : sequence->markerTrack()->markers()) {
        // The range excludes its start unless includeFrom is set: for steps 0.9 to 1.0 and 1.0 to
        // 1.1, a marker at 1.0 is reported by the first alone.
        if ((marker->time > from || (includeFrom && marker->time == from)) && marker->time <= to) {
            passed.push_back(marker.get());
        }
    }
    // Stable, so markers at the same time keep their track order.
    std::stable_sort(passed.begin(), passed.end(), [](const Marker* a, const Marker* b) { return a->time < b->time; });
    // Set before the receivers run and not afterwards, so a time set by a receiver is kept.
    mTime = to;
    for (const Marker* marker : passed) {
        for (INotificationReceiver* receiver : gameObject()->GetComponents<INotificationReceiver>()) {
            receiver->OnNotify(*this, *marker, nullptr);
        }
        // Checked once per marker: its remaining receivers are still called, but later markers are
        // dropped. The false result tells Advance to leave the state alone.
        if (serial != mCommandSerial) {
            return false;
        }
    }
    return true;
}

void SequenceDirector::Advance(double deltaTime) {
    if (mState != PlayState::Playing || !mAsset) {
        return;
    }
    const unsigned serial = mCommandSerial;
    const bool includeStart = mIncludeStart;
    // Cleared before any receiver runs, so a SetTime or Stop made during the step can set it
    // again.
    mIncludeStart = false;
    const double previous = mTime;
    const double next = previous + deltaTime;
    const double end = duration();
    if (next < end) {
        mTime = next;
        EvaluateGraph();
        Notify(previous, next, includeStart, serial);
        return;
    }
    switch (mWrapMode) {
        case DirectorWrapMode::Hold:
            mTime = end;
            EvaluateGraph();
            // Pauses only if no receiver intervened, since otherwise its command would be
            // overridden.
            if (Notify(previous, end, includeStart, serial)) {
                mState = PlayState::Paused;
            }
            return;
        case DirectorWrapMode::None:
            mTime = end;
            EvaluateGraph();
            if (Notify(previous, end, includeStart, serial)) {
                Stop();
            }
            return;
        case DirectorWrapMode::Loop: {
            // A loop without length must leave here, because subtracting zero below would never
            // end.
            if (end <= 0.0) {
                mTime = 0.0;
                EvaluateGraph();
                Notify(previous, 0.0, includeStart, serial);
                return;
            }
            if (!Notify(previous, end, includeStart, serial)) {
                return;
            }
            // With length 2, time 1.5 and a step of 5, the old lap reports 1.5 to 2 and rest is
            // 4.5. Two whole laps reduce it to 0.5, where the graph is evaluated once. Each new
            // lap includes its start, so a marker at 0 is reported every time round.
            double rest = next - end;
            // Whole loops skipped in one step still report their markers.
            while (rest >= end) {
                if (!Notify(0.0, end, true, serial)) return;
                rest -= end;
            }
            mTime = rest;
            EvaluateGraph();
            Notify(0.0, rest, true, serial);
            return;
        }
    }
}

void SequenceDirector::SetGenericBinding(const SequenceTrack* track, Object* value) {
    // Replacing the existing entry keeps one binding per track, which the lookup relies on as it
    // returns the first match.
    for (auto& [key, bound] : mBindings) {
        if (key == track) {
            bound = value;
            return;
        }
    }
    mBindings.emplace_back(track, Ref<Object>(value));
}

Object* SequenceDirector::GetGenericBinding(const SequenceTrack* track) const {
    for (const auto& [key, bound] : mBindings) {
        if (key == track) return bound.Get();
    }
    return nullptr;
}

void SequenceDirector::SetReferenceValue(const std::string& name, Object* value) {
    for (auto& [key, bound] : mReferences) {
        if (key == name) {
            bound = value;
            return;
        }
    }
    mReferences.emplace_back(name, Ref<Object>(value));
}

void SequenceDirector::ClearReferenceValue(const std::string& name) {
    std::erase_if(mReferences, [&name](const auto& entry) { return entry.first == name; });
}

// The valid flag tells a name set to null, which is found, from a name never set or since cleared.
Object* SequenceDirector::GetReferenceValue(const std::string& name, bool& valid) const {
    for (const auto& [key, bound] : mReferences) {
        if (key == name) {
            valid = true;
            return bound.Get();
        }
    }
    valid = false;
    return nullptr;
}

void SequenceDirector::OnEnable() {
    mHookId = Engine::Current().AddFrameHook(FrameHook::Services, [this] {
        // The mode is read on each call, so changing it needs no new hook.
        switch (timeUpdateMode) {
            case DirectorUpdateMode::GameTime: Advance(static_cast<double>(Time::deltaTime())); break;
            case DirectorUpdateMode::UnscaledGameTime: Advance(static_cast<double>(Time::unscaledDeltaTime())); break;
            case DirectorUpdateMode::Manual: break;
        }
    });
    // Applies on every enable. A director disabled while playing keeps its state and simply
    // continues through the new hook.
    if (playOnAwake && mAsset && mState != PlayState::Playing) {
        Play();
    }
}

void SequenceDirector::OnDisable() {
    // The hook captures this, so it must go before the object does. The engine may already be gone
    // at shutdown, and an id of 0 means no hook is held.
    if (mHookId != 0 && Engine::HasCurrent()) {
        Engine::Current().RemoveFrameHook(mHookId);
    }
    mHookId = 0;
}

// Runs the behaviours' end steps, which the defaulted destructor does not call.
void SequenceDirector::OnDestroy() { DestroyGraph(); }

}  // namespace engine

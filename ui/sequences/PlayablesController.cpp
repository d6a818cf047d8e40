/*
 * Turns authored sequences into named segments and plays them through one director component on
 * the same object. The segment library is built once, from the marker tracks, by whichever of Load
 * or a name lookup comes first. Play requests then meet in PlayInternal, which positions the
 * director and starts it. Marker notifications from the director, and those SetTime makes itself,
 * go through NotifyInternal, which calls listeners and then carries out commands. mCommandTime
 * ties these paths together: it holds the time of the last jump, pause or resume, and markers
 * before it are ignored.
 */
#include "ui/sequences/PlayablesController.h"

#include <algorithm>

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"
#include "engine/log/Log.h"
#include "engine/scene/ComponentRegistry.h"

namespace kiln {

namespace {

// The director's exposed reference that the size tracks look up.
constexpr const char* RebuildLayoutTargetName = "RebuildLayoutTarget";

}  // namespace

// Copies only the fields set in the editor. Segments, listeners, the active segment and the
// director reference start empty, so a clone builds its own library and finds its own director
// instead of pointing into the source's.
PlayablesController::PlayablesController(const PlayablesController& other)
    : UIViewComponent(other),
      IUIPreloadViewComponent(other),
      engine::INotificationReceiver(other),
      _playOnAwake(other._playOnAwake),
      _rebuildLayoutTarget(other._rebuildLayoutTarget),
      _playables(other._playables) {}

PlayablesController::~PlayablesController() = default;

std::string PlayablesController::Path() const { return framework::ComponentUtils::GetPath(transform()); }

void PlayablesController::Warn(std::string_view text) const { Logger::LogWarning(text); }

void PlayablesController::ReportNotInitialised() const {
    engine::Log::Error(std::string("Playables Controller has not been initialized; ") + "\nat " + Path());
}

// ---- Segment library ----

void PlayablesController::InitialisePlayablesLibrary() {
    // Cleared before the segments it points into are destroyed; the name index holds the same kind
    // of non-owning pointer.
    mActiveSegment = nullptr;
    mPlayableSegments.clear();
    mSegmentsByName.clear();
    mMarkerCache.clear();

    if (_playables.empty()) {
        Warn("No assets for PlayableController; \nat " + Path() + ".");
    }

    // The index entry must be made before the move, which empties the local pointer. Each segment
    // lives on the heap, so indexed pointers stay valid when the vector grows.
    auto addSegment = [this](std::unique_ptr<TimelineSegment> segment) {
        mSegmentsByName.emplace(segment->Name, segment.get());
        mPlayableSegments.push_back(std::move(segment));
    };
    // Runs across t: starts before or at t and ends after it.
    auto spans = [](const TimelineSegment& segment, double t) {
        // Both comparisons allow mPrecision of slack: a segment from 1.0 to 3.0 spans 1.0 but not
        // 3.0, nor 2.99995.
        return !After(segment.StartTime, t) && After(segment.EndTime, t);
    };

    for (const PlayableContainer& container : _playables) {
        if (!container.Asset) {
            Warn("Skipping null playable entry; \nat " + Path() + ".");
            continue;
        }
        if (container.Name.empty()) {
            Warn("Skipping unamed playable entry; \nat " + Path() + ".");
            continue;
        }
        // Limits the passes below to this container's segments, so marker times are not compared
        // with segments of another asset. It also shows afterwards whether the container produced
        // any.
        const std::size_t firstNew = mPlayableSegments.size();

        const auto* sequence = dynamic_cast<const engine::SequenceAsset*>(container.Asset.get());
        const engine::MarkerTrack* track = sequence != nullptr ? sequence->markerTrack() : nullptr;
        if (track != nullptr && !track->markers().empty()) {
            const auto& markers = track->markers();
            for (const auto& marker : markers) {
                // The dynamic type is the key, so a VideoTimelineEventMarker is cached under its
                // own type and not under TimelineEventMarker.
                const std::type_index type(typeid(*marker));
                auto cached = std::find_if(mMarkerCache.begin(), mMarkerCache.end(),
                                           [&type](const auto& entry) { return entry.first == type; });
                if (cached == mMarkerCache.end()) {
                    mMarkerCache.emplace_back(type, std::vector<const engine::Marker*>{});
                    cached = std::prev(mMarkerCache.end());
                }
                cached->second.push_back(marker.get());

                const auto* segmentMarker = dynamic_cast<const TimelineSegmentMarker*>(marker.get());
                if (segmentMarker == nullptr) {
                    continue;
                }
                if (segmentMarker->Name.empty()) {
                    Warn("Skipping empty timeline segment entry; \nat " + Path());
                } else if (mSegmentsByName.contains(segmentMarker->Name)) {
                    Warn("Duplicate key exists for " + segmentMarker->Name + "; \nat " + Path());
                } else {
                    auto segment = std::make_unique<TimelineSegment>();
                    segment->Name = segmentMarker->Name;
                    segment->Asset = container.Asset;
                    segment->StartTime = segmentMarker->time;
                    // Provisional end: the next pass pulls it back to the earliest play or stop
                    // marker that the segment spans.
                    segment->EndTime = container.Asset->duration();
                    segment->WrapMode = segmentMarker->WrapMode;
                    addSegment(std::move(segment));
                }
            }
            // Needs all segments of the asset to exist, since markers are not assumed to be
            // sorted. The result does not depend on marker order: for a segment from 1 to 10,
            // markers at 6 and then 4 give ends 6 and then 4, while 4 first leaves 6 outside the
            // span.
            for (const auto& marker : markers) {
                if (dynamic_cast<const PlayCommandMarker*>(marker.get()) == nullptr &&
                    dynamic_cast<const StopCommandMarker*>(marker.get()) == nullptr) {
                    continue;
                }
                for (std::size_t i = firstNew; i < mPlayableSegments.size(); ++i) {
                    if (spans(*mPlayableSegments[i], marker->time)) {
                        mPlayableSegments[i]->EndTime = marker->time;
                    }
                }
            }
            // Runs last because it relies on the final end times; earlier, a segment would also
            // collect markers lying beyond its cut. Pause command markers do not derive from
            // PlayablesControlMarker, so they are listed and SetTime can carry them out.
            for (const auto& marker : markers) {
                if (dynamic_cast<const PlayablesControlMarker*>(marker.get()) != nullptr) {
                    continue;
                }
                for (std::size_t i = firstNew; i < mPlayableSegments.size(); ++i) {
                    if (spans(*mPlayableSegments[i], marker->time)) {
                        mPlayableSegments[i]->Markers.push_back(marker.get());
                    }
                }
            }
        }

        // Reached without a usable marker track, and also when every segment marker was rejected.
        // The whole asset then becomes one segment under the container's name, and looping is left
        // to the director through AssetWrapMode. Segments made from markers leave that at None and
        // rely on their stop marker.
        if (mPlayableSegments.size() == firstNew) {
            if (mSegmentsByName.contains(container.Name)) {
                Warn("Duplicate key exists for " + container.Name + "; \nat " + Path());
            } else {
                auto segment = std::make_unique<TimelineSegment>();
                segment->Name = container.Name;
                segment->Asset = container.Asset;
                segment->StartTime = 0.0;
                segment->EndTime = container.Asset->duration();
                segment->WrapMode = engine::DirectorWrapMode::None;
                segment->AssetWrapMode = container.WrapMode;
                addSegment(std::move(segment));
            }
        }
    }
    // Set even when nothing was added, so later lookups do not rebuild and repeat the warnings.
    mInitialized = true;
}

TimelineSegment* PlayablesController::FindSegment(const std::string& name) {
    auto found = mSegmentsByName.find(name);
    return found != mSegmentsByName.end() ? found->second : nullptr;
}

// Builds the library on demand, so playing by name works before Load.
TimelineSegment* PlayablesController::Lookup(const std::string& name) {
    if (!mInitialized) {
        InitialisePlayablesLibrary();
    }
    return FindSegment(name);
}

bool PlayablesController::HasAnimation(const std::string& name) { return Lookup(name) != nullptr; }

// Checks container names, not segments. A container "intro" split by markers into "a" and "b" is
// found here, while HasAnimation("intro") is false.
bool PlayablesController::HasPlayable(const std::string& name) const {
    return std::any_of(_playables.begin(), _playables.end(),
                       [&name](const PlayableContainer& container) { return container.Name == name; });
}

void PlayablesController::Load() {
    // If a lookup has already built the library, playback may be under way, and the rewind below
    // would disturb it.
    if (mInitialized) {
        return;
    }
    InitialisePlayablesLibrary();
    const TimelineSegment* first = nullptr;
    for (const auto& segment : mPlayableSegments) {
        // A later segment wins a tie.
        if (first == nullptr || !After(segment->StartTime, first->StartTime)) {
            first = segment.get();
        }
    }
    if (first != nullptr) {
        // Gives the director an asset to show. mActiveSegment stays null, so until a segment is
        // played SetTime takes plain sequence times.
        Director().Play(first->Asset, first->AssetWrapMode);
    }
    StopInternal(0.0);
    if (first != nullptr) {
        // The snap evaluates only when the time moves; a paused director
        // applies nothing by itself, and the view must show the first frame.
        Director().Evaluate();
    }
}

// ---- Playing ----

bool PlayablesController::PlayChecked(const std::string& name, bool warnMissing) {
    // Tested before the lookup, so a disabled controller does not build its library. This warning
    // is logged for TryPlay as well.
    if (!isActiveAndEnabled()) {
        Warn("Attempting to play animation " + name + " whilst disabled. \nat " + Path());
        return false;
    }
    TimelineSegment* segment = Lookup(name);
    if (segment == nullptr) {
        if (warnMissing) {
            Warn("Clip not found for " + name + "; \nat " + Path());
        }
        return false;
    }
    // Passing the director's own time means the pause inside PlayInternal does not first move it
    // elsewhere.
    PlayInternal(*segment, Director().time());
    return true;
}

void PlayablesController::Play(const std::string& name) { PlayChecked(name, true); }

bool PlayablesController::TryPlay(const std::string& name) { return PlayChecked(name, false); }

void PlayablesController::Set(const std::string& name) {
    Play(name);
    engine::SequenceDirector& director = Director();
    // Also reached when Play refused the name; the director is then paused where it stands.
    director.Pause();
    director.Evaluate();
}

// The reference may be the active segment itself, when a loop restarts; clearing mActiveSegment
// drops only the pointer. A loop from 2.0 to 5.0 whose stop marker is handled at 5.016 settles on
// 5.0, then goes back to 2.0 and resumes.
void PlayablesController::PlayInternal(TimelineSegment& segment, double commandTime) {
    engine::SequenceDirector& director = Director();
    mActiveSegment = nullptr;
    if (segment.Asset != director.playableAsset()) {
        StopInternal(commandTime);
    } else {
        PauseInternal(commandTime);
    }
    mActiveSegment = &segment;
    // Must follow the pause or stop above, which writes mCommandTime too. Left at the old
    // position, it would make NotifyInternal drop the markers between the new start and that
    // position.
    mCommandTime = segment.StartTime;
    director.SetTime(segment.StartTime);
    // Resuming is enough only if both asset and wrap mode match; otherwise the director has to be
    // given them again.
    if (director.playableAsset() == segment.Asset && director.extrapolationMode() == segment.AssetWrapMode) {
        director.Resume();
    } else {
        director.Play(segment.Asset, segment.AssetWrapMode);
    }
}

// Differences within mPrecision cause no evaluation, but the command time is taken over exactly in
// either case.
void PlayablesController::Snap(double time) {
    engine::SequenceDirector& director = Director();
    if (Before(director.time(), time) || After(director.time(), time)) {
        director.SetTime(time);
        director.Evaluate();
    }
    mCommandTime = time;
}

void PlayablesController::StopInternal(double time) {
    Director().Pause();
    Snap(time);
}

// A negative time means "stay here": the current time is recorded and nothing is moved. Otherwise
// Snap replaces the recorded time with the requested one.
void PlayablesController::PauseInternal(double time) {
    engine::SequenceDirector& director = Director();
    mCommandTime = director.time();
    director.Pause();
    if (!Before(time, 0.0)) {
        Snap(time);
    }
}

void PlayablesController::Pause() { PauseInternal(-1.0); }

void PlayablesController::Resume() {
    engine::SequenceDirector& director = Director();
    // Lets playback continue past a pause marker. After pausing at 3.0 the command time is 3.0
    // again, so a repeated notification of that marker reaches listeners but does not pause a
    // second time.
    mCommandTime = director.time();
    director.Resume();
}

// The active segment stays set, so a later SetTime is still relative to it.
void PlayablesController::Stop() { StopInternal(mActiveSegment != nullptr ? mActiveSegment->EndTime : 0.0); }

void PlayablesController::SetTime(double time, bool evaluateMarkers) {
    if (mActiveSegment != nullptr) {
        const double duration = std::max(0.0, mActiveSegment->Duration());
        // Converts segment time to sequence time: in a segment from 2.0 to 5.0, a request for 4.0
        // is clamped to 3.0 and becomes 5.0.
        time = std::min(std::max(time, 0.0), duration) + mActiveSegment->StartTime;
    }
    if (evaluateMarkers && After(time, Director().time())) {
        auto report = [this, time](const std::vector<const engine::Marker*>& markers) {
            for (const engine::Marker* marker : markers) {
                // The start is excluded and the target included: moving from command time 2.0 to
                // 4.0 reports a marker at 4.0 but not one at 2.0.
                if (After(marker->time, mCommandTime) && !After(marker->time, time)) {
                    NotifyInternal(*marker, time);
                }
            }
        };
        if (mActiveSegment != nullptr) {
            report(mActiveSegment->Markers);
        } else {
            for (const auto& entry : mMarkerCache) {
                report(entry.second);
            }
        }
    }
    // Comes after the reports, because it moves mCommandTime to the target and the window would
    // then be empty.
    PauseInternal(time);
}

// ---- Markers ----

void PlayablesController::OnNotify(engine::SequenceDirector& origin, const engine::INotification& notification,
                                   engine::Object* /*context*/) {
    if (const auto* marker = dynamic_cast<const engine::Marker*>(&notification)) {
        NotifyInternal(*marker, origin.time());
    }
}

void PlayablesController::NotifyInternal(const engine::Marker& marker, double time) {
    // Drops markers left behind by a jump: after playing from 2.0, one at 1.5 is ignored. Unlike
    // the window in SetTime, a marker exactly at the command time passes.
    if (Before(marker.time, mCommandTime) || After(marker.time, time)) {
        return;
    }
    // By index, re-finding the list each time: a listener may add or remove
    // listeners while it is called.
    const std::type_index type(typeid(marker));
    for (std::size_t i = 0;; ++i) {
        Listeners* listeners = FindListeners(type);
        if (listeners == nullptr || i >= listeners->size()) {
            break;
        }
        // The copied pointer keeps the context alive if the listener removes itself during the
        // call.
        std::shared_ptr<PlayablesEventHandlerContextBase> context = (*listeners)[i];
        context->Call(marker);
    }

    // Command markers at the command time are reported but not carried out.
    if (!After(marker.time, mCommandTime)) {
        // mCommandTime is read again after the listeners ran. If one of them paused at 3.02 while
        // handling a marker at 3.0, the marker's command is skipped.
        return;
    }
    if (const auto* play = dynamic_cast<const PlayCommandMarker*>(&marker)) {
        Play(play->Name);
    } else if (dynamic_cast<const PauseCommandMarker*>(&marker) != nullptr) {
        // Uses the marker's time, not the director's, so a frame that overshot to 3.016 is pulled
        // back to 3.0.
        PauseInternal(marker.time);
    } else if (dynamic_cast<const StopCommandMarker*>(&marker) != nullptr) {
        if (mActiveSegment != nullptr && mActiveSegment->WrapMode == engine::DirectorWrapMode::Loop) {
            PlayInternal(*mActiveSegment, marker.time);
        } else if (mActiveSegment != nullptr && mActiveSegment->WrapMode == engine::DirectorWrapMode::Hold) {
            StopInternal(marker.time);
        } else {
            // Any other wrap mode, or no active segment, rewinds to the start of the sequence
            // rather than of the segment.
            StopInternal(0.0);
        }
    }
}

// The result points into mMarkerEventActions and is valid only until a list for a new type is
// added.
PlayablesController::Listeners* PlayablesController::FindListeners(std::type_index type) {
    for (auto& entry : mMarkerEventActions) {
        if (entry.first == type) {
            return &entry.second;
        }
    }
    return nullptr;
}

const std::vector<const engine::Marker*>* PlayablesController::FindCachedMarkers(std::type_index type) const {
    for (const auto& entry : mMarkerCache) {
        if (entry.first == type) {
            return &entry.second;
        }
    }
    return nullptr;
}

// ---- State ----

bool PlayablesController::IsFinished() { return Director().state() != engine::PlayState::Playing; }

bool PlayablesController::Playing() { return Director().state() == engine::PlayState::Playing; }

bool PlayablesController::IsLooping() const {
    // A whole-sequence segment with a looping asset never finishes either;
    // counting it as looping keeps every waiter from waiting without end.
    return mActiveSegment != nullptr && (mActiveSegment->WrapMode == engine::DirectorWrapMode::Loop ||
                                         mActiveSegment->AssetWrapMode == engine::DirectorWrapMode::Loop);
}

// The director is set up once and then reused through mDirector. A layout target changed later is
// therefore not passed on while that reference still resolves.
engine::SequenceDirector& PlayablesController::Director() {
    if (engine::SequenceDirector* director = mDirector.Get()) {
        return *director;
    }
    auto* director = framework::ComponentUtils::GetOrAddComponent<engine::SequenceDirector>(gameObject());
    director->playOnAwake = false;
    if (_rebuildLayoutTarget) {
        director->ClearReferenceValue(RebuildLayoutTargetName);
        director->SetReferenceValue(RebuildLayoutTargetName, _rebuildLayoutTarget.Get());
    }
    mDirector = director;
    return *director;
}

// ---- Life cycle ----

void PlayablesController::OnEnable() {
    if (!_playOnAwake.empty()) {
        Play(_playOnAwake);
    }
}

void PlayablesController::OnDisable() {
    // Reads the reference directly, since Director() would add a component just to pause it.
    engine::SequenceDirector* director = mDirector.Get();
    if (director == nullptr) {
        return;  // never made, so nothing plays
    }
    if (director->state() == engine::PlayState::Playing) {
        // Records where playback stood; a director that is not playing keeps the command time it
        // already had.
        PauseInternal(-1.0);
    } else {
        director->Pause();
    }
}

// mInitialized stays true, so a late lookup finds nothing instead of rebuilding the library.
void PlayablesController::OnDestroy() {
    mActiveSegment = nullptr;
    mPlayableSegments.clear();
    mSegmentsByName.clear();
    mMarkerCache.clear();
    mMarkerEventActions.clear();
}

void RegisterPlayablesComponents() {
    if (!engine::ComponentRegistry::IsRegistered("PlayablesController")) {
        engine::ComponentRegistry::Register<PlayablesController>("PlayablesController");
    }
}

}  // namespace kiln

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/animation/Sequence.h"
#include "engine/animation/SequenceDirector.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "ui/EventHandlerDelegate.h"
#include "ui/sequences/PlayablesMarkers.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {

// Anything the controller can report as playing: it has a length.
class IPlayablesClip {
public:
    virtual ~IPlayablesClip() = default;
    virtual double Duration() const = 0;
};

// One named stretch of a sequence asset.
class TimelineSegment final : public IPlayablesClip {
public:
    std::string Name;
    double StartTime = 0.0;
    double EndTime = 0.0;
    // What a stop command marker inside the segment does.
    engine::DirectorWrapMode WrapMode = engine::DirectorWrapMode::None;
    // What the director is given for the asset.
    engine::DirectorWrapMode AssetWrapMode = engine::DirectorWrapMode::None;
    std::shared_ptr<engine::PlayableAsset> Asset;
    // The non-control markers inside the segment, in marker-track order.
    std::vector<const engine::Marker*> Markers;

    double Duration() const override { return EndTime - StartTime; }
    const std::string& GetName() const { return Name; }
};

// One sequence a controller plays; set in the editor.
struct PlayableContainer {
    std::string Name;
    // Used when the whole sequence is played as one segment.
    engine::DirectorWrapMode WrapMode = engine::DirectorWrapMode::Hold;
    std::shared_ptr<engine::PlayableAsset> Asset;
};

class PlayablesEventHandlerContextBase {
public:
    virtual ~PlayablesEventHandlerContextBase() = default;
    virtual void Call(const engine::Marker& marker) = 0;
};

// A listener for markers of type T.
template <typename T>
class PlayablesEventHandlerContext final : public PlayablesEventHandlerContextBase {
public:
    explicit PlayablesEventHandlerContext(EventHandlerDelegate<T> handler) : mEventHandler(std::move(handler)) {}

    void Call(const engine::Marker& marker) override {
        if (const auto* typed = dynamic_cast<const T*>(&marker); typed != nullptr && mEventHandler) {
            mEventHandler(*typed);
        }
    }
    bool Equals(const EventHandlerDelegate<T>& handler) const { return mEventHandler == handler; }
    std::size_t Hash() const { return mEventHandler.Hash(); }

private:
    EventHandlerDelegate<T> mEventHandler;
};

// Plays the segments of authored sequences on the director of its object,
// carries out the command markers in them and hands every other marker that
// playback passes to the listeners of its exact type.
//
// Done-ness for waiters: an animation counts as done when IsFinished() or
// IsLooping() holds.
class PlayablesController : public UIViewComponent,
                            public IUIPreloadViewComponent,
                            public engine::INotificationReceiver {
public:
    PlayablesController() = default;
    PlayablesController(const PlayablesController& other);
    ~PlayablesController() override;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<PlayablesController>(*this);
    }

    // ---- Set in the editor ----
    // Played each time the component is enabled; empty: nothing.
    std::string _playOnAwake;
    // The layout root that size animations rebuild.
    engine::Ref<engine::RectTransform> _rebuildLayoutTarget;
    std::vector<PlayableContainer> _playables;

    void Play(const std::string& name);
    // As Play; false (without a message) for an unknown name, and when the
    // segment was not started.
    bool TryPlay(const std::string& name);
    // Plays, then pauses on the segment's first frame.
    void Set(const std::string& name);
    void Pause();
    void Resume();
    // Pauses on the active segment's end (0 without one).
    void Stop();
    // Moves to `time` inside the active segment (a sequence time without one)
    // and stays paused; with evaluateMarkers, reports the markers passed on
    // the way forward.
    void SetTime(double time, bool evaluateMarkers);

    bool HasAnimation(const std::string& name);
    bool HasPlayable(const std::string& name) const;

    void Load() override;
    void OnNotify(engine::SequenceDirector& origin, const engine::INotification& notification,
                  engine::Object* context) override;

    template <typename T>
    void AddListener(const EventHandlerDelegate<T>& handler);
    template <typename T>
    void RemoveListener(const EventHandlerDelegate<T>& handler);
    template <typename T>
    bool HasMarkerOfType() const;

    // The director is not playing (also before any play and after a pause or stop).
    bool IsFinished();
    bool Playing();
    // The active segment loops: its stop marker restarts it, or, for a
    // whole-sequence segment, the director loops the asset. Either way the
    // segment never finishes, so waiters treat it as done.
    bool IsLooping() const;
    const IPlayablesClip* ActiveClip() const { return mActiveSegment; }
    const TimelineSegment* ActiveSegment() const { return mActiveSegment; }
    std::string ActiveClipName() const { return mActiveSegment != nullptr ? mActiveSegment->Name : std::string(); }
    int ClipCount() const { return static_cast<int>(mPlayableSegments.size()); }
    bool Initialized() const { return mInitialized; }
    // The director of this object, added (with play-on-load off) on first use.
    engine::SequenceDirector& Director();

    // Segments in the order they were made.
    const std::vector<std::unique_ptr<TimelineSegment>>& Segments() const { return mPlayableSegments; }

    static constexpr double mPrecision = 1e-4;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    using Listeners = std::vector<std::shared_ptr<PlayablesEventHandlerContextBase>>;

    void InitialisePlayablesLibrary();
    TimelineSegment* FindSegment(const std::string& name);
    TimelineSegment* Lookup(const std::string& name);
    bool PlayChecked(const std::string& name, bool warnMissing);
    void PlayInternal(TimelineSegment& segment, double commandTime);
    void PauseInternal(double time);
    void StopInternal(double time);
    void Snap(double time);
    void NotifyInternal(const engine::Marker& marker, double time);
    std::string Path() const;
    void Warn(std::string_view text) const;
    void ReportNotInitialised() const;

    Listeners* FindListeners(std::type_index type);
    const std::vector<const engine::Marker*>* FindCachedMarkers(std::type_index type) const;

    static bool Before(double a, double b) { return a < b - mPrecision; }
    static bool After(double a, double b) { return a > b + mPrecision; }

    bool mInitialized = false;
    engine::Ref<engine::SequenceDirector> mDirector;
    // Insertion ordered, with a name index for lookups.
    std::vector<std::unique_ptr<TimelineSegment>> mPlayableSegments;
    std::unordered_map<std::string, TimelineSegment*> mSegmentsByName;
    // Both levels in the order first met.
    std::vector<std::pair<std::type_index, std::vector<const engine::Marker*>>> mMarkerCache;
    std::vector<std::pair<std::type_index, Listeners>> mMarkerEventActions;
    TimelineSegment* mActiveSegment = nullptr;
    double mCommandTime = 0.0;
};

// Registers the player with the component registry so that templates can
// name it ("PlayablesController"). Safe to call again.
void RegisterPlayablesComponents();

template <typename T>
void PlayablesController::AddListener(const EventHandlerDelegate<T>& handler) {
    static_assert(std::is_base_of_v<engine::Marker, T>, "listeners take a marker type");
    Listeners* listeners = FindListeners(typeid(T));
    if (listeners == nullptr) {
        mMarkerEventActions.emplace_back(std::type_index(typeid(T)), Listeners{});
        listeners = &mMarkerEventActions.back().second;
    }
    for (const auto& context : *listeners) {
        if (static_cast<const PlayablesEventHandlerContext<T>&>(*context).Equals(handler)) {
            Warn(std::string(EventHandlerDelegate<T>::TypeName) + " is already a registered listener.");
            return;
        }
    }
    listeners->push_back(std::make_shared<PlayablesEventHandlerContext<T>>(handler));
}

template <typename T>
void PlayablesController::RemoveListener(const EventHandlerDelegate<T>& handler) {
    Listeners* listeners = FindListeners(typeid(T));
    if (listeners == nullptr) {
        return;
    }
    for (auto it = listeners->begin(); it != listeners->end(); ++it) {
        if (static_cast<const PlayablesEventHandlerContext<T>&>(**it).Equals(handler)) {
            listeners->erase(it);
            return;
        }
    }
    Warn("No matching listener found for " + std::string(EventHandlerDelegate<T>::TypeName));
}

template <typename T>
bool PlayablesController::HasMarkerOfType() const {
    if (!mInitialized) {
        ReportNotInitialised();
    }
    const auto* markers = FindCachedMarkers(typeid(T));
    return markers != nullptr && !markers->empty();
}

}  // namespace kiln

/*
 * Wraps the track's fields in plain functions that turn its references into raw pointers. The
 * pointers are borrowed from the scene, and an unset start slot comes back as null.
 */
#include "race/TrackAccess.h"

#include "physics/BoxShape.h"
#include "physics/SimplePhysicsProp.h"
#include "tracks/Track.h"

namespace kiln::TrackAccess {

engine::GameObject* Root(Track& track) { return track.gameObject(); }

engine::Spline* NavigationSpline(const Track& track) { return track.NavigationSpline.Get(); }

std::int32_t StartGridCount(const Track& track) { return static_cast<std::int32_t>(track.StartGrid.size()); }

engine::Transform* StartGridSlot(const Track& track, std::int32_t index) {
    // The index is not checked, so it must lie between 0 and StartGridCount - 1; RaceManager wraps
    // its slot into that range first.
    const auto& slot = track.StartGrid[static_cast<std::size_t>(index)];
    return slot ? slot->transform() : nullptr;
}

engine::Bounds ResetVolume(const Track& track) { return track.ResetVolume; }

std::vector<BoxShape*> CheckpointTriggers(const Track& track) {
    std::vector<BoxShape*> triggers;
    for (const auto& trigger : track.CheckpointTriggers) {
        // Skipped entries leave no gap, so a trigger's position in the result can be lower than in
        // the track's own list.
        if (trigger) triggers.push_back(trigger.Get());
    }
    return triggers;
}

std::vector<SimplePhysicsProp*> SimplePhysicsProps(const Track& track) {
    std::vector<SimplePhysicsProp*> props;
    for (const auto& prop : track.SimplePhysicsProps) {
        if (prop) props.push_back(prop.Get());
    }
    return props;
}

void SetStadiumTime(Track& track, std::int32_t milliseconds) { track.SetStadiumTime(static_cast<double>(milliseconds)); }

}  // namespace kiln::TrackAccess

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "race/ghosts/Ghost.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

// A loaded ghost as races and screens see it.
class GhostHandle {
public:
    std::string Id;  // the owner's player id, or "Track"
    std::string Name;
    std::int32_t Time = 0;  // ms
    std::unique_ptr<kiln::Ghost> Ghost;
    // The owner's car and its looks, filled once known; may stay none.
    // Shared with the player data's cache of set-ups.
    std::shared_ptr<const kiln::VehicleSetup> VehicleSetup;

    // The ghost's track id; empty without a ghost.
    const std::string& TrackId() const;
    // Identifies a ghost by time, owner and track, computed on each read.
    std::int32_t HashKey() const { return ComputeHashKey(Time, Id, TrackId()); }

    // The one rule for that key, which the title data's ghost descriptions
    // must share so that a described ghost and its loaded handle compare
    // equal: time ^ 1, then ^ the string hash of the owner id and of the
    // track id, each only when not empty.
    static std::int32_t ComputeHashKey(std::int32_t time, const std::string& ownerId, const std::string& trackId);
};

}  // namespace kiln

/*
 * Looks up the track id by reference, falling back to a static empty string that outlives the
 * call, and forwards key hashing.
 */
#include "race/ghosts/GhostHandle.h"

#include "core/ghosts/GhostHashKey.h"


namespace kiln {

const std::string& GhostHandle::TrackId() const {
    static const std::string none;
    return Ghost ? Ghost->TrackId : none;
}

std::int32_t GhostHandle::ComputeHashKey(std::int32_t time, const std::string& ownerId, const std::string& trackId) {
    return GhostHashKey(time, ownerId, trackId);
}

}  // namespace kiln

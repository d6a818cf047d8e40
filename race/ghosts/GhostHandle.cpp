#include "race/ghosts/GhostHandle.h"

#include "engine/text/StringHash.h"

namespace kiln {

const std::string& GhostHandle::TrackId() const {
    static const std::string none;
    return Ghost ? Ghost->TrackId : none;
}

std::int32_t GhostHandle::ComputeHashKey(std::int32_t time, const std::string& ownerId, const std::string& trackId) {
    std::int32_t h = time;
    if (ownerId.empty()) {
        h ^= 1;
    } else {
        h ^= engine::StringHash(ownerId) ^ 1;
    }
    if (!trackId.empty()) {
        h ^= engine::StringHash(trackId);
    }
    return h;
}

}  // namespace kiln

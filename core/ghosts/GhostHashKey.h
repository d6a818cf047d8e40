#pragma once

#include <cstdint>
#include <string_view>

#include "engine/text/StringHash.h"

namespace kiln {

// Identifies a ghost by its time, owner and track. A loaded ghost and the title
// data's description of the same rated ghost must give equal keys, so both use
// this one rule. An empty owner or track adds nothing of its own.
inline std::int32_t GhostHashKey(std::int32_t time, std::string_view ownerId, std::string_view trackId) {
    std::int32_t key = time ^ 1;
    if (!ownerId.empty()) {
        key ^= engine::StringHash(ownerId);
    }
    if (!trackId.empty()) {
        key ^= engine::StringHash(trackId);
    }
    return key;
}

}  // namespace kiln

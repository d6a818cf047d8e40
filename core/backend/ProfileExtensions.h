#pragma once

#include "backend/client/PlayFabClientModels.h"

#include <string_view>

namespace kiln {

namespace ProfileExtensions {
// The service writes tags with a namespace prefix, so a tag is matched by
// how a tag value ends.
inline bool HasTag(const backend::PlayerProfileModel& profile, std::string_view tag) {
    if (!profile.Tags) {
        return false;
    }
    for (const backend::TagModel& value : *profile.Tags) {
        if (std::string_view(value.TagValue).ends_with(tag)) {
            return true;
        }
    }
    return false;
}
}  // namespace ProfileExtensions

}  // namespace kiln

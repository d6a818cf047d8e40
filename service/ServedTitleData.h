#pragma once

// The title data as the service serves it: the stored keys, with the daily
// race schedule rolled forward from the seed's rotation at the server's time,
// so that a current daily race always exists. The cloud functions read the
// same title through the game's own TitleData.

#include "service/ServiceStore.h"
#include "data/TitleData.h"

#include <memory>
#include <optional>
#include <string_view>

namespace backend {

inline constexpr std::string_view DailyRaceScheduleTitleKey = "DailyRaceSchedule";
inline constexpr std::string_view DailyRaceRotationTitleKey = "DailyRaceRotation";

// The stored title data of the keys asked for (none: every key). When a
// rotation is stored and the schedule is asked for, "DailyRaceSchedule" holds
// the stored entries (if any) followed by the rotation's previous, current
// and next race around `now`; a rotation entry replaces a stored one of the
// same unique id. A stored rotation or schedule that does not read is a
// std::runtime_error naming the key.
StringMap<std::string> ReadServedTitleData(ServiceStore::Transaction& tx, const std::optional<StringList>& keys,
                                           const engine::DateTime& now);

// The served title read into the game's TitleData and refreshed, so that the
// server computes with the game's own rules (localisation left out). A stored
// record that does not read is a std::runtime_error naming the key.
std::unique_ptr<kiln::TitleData> LoadServedTitle(ServiceStore::Transaction& tx, const engine::DateTime& now);

}  // namespace backend

#pragma once

#include "engine/fields/EnumInfo.h"

#include <cstdint>

namespace kiln {

// A track's `MedalTimes` and `XPReward` are indexed by it (Bronze 0 .. Gold 2).
enum class Medal : std::int32_t { None = -1, Bronze = 0, Silver = 1, Gold = 2 };
KILN_ENUM(Medal, None, Bronze, Silver, Gold)

enum class RaceType : std::int32_t { Tutorial = 0, Campaign = 1, Daily = 2 };
KILN_ENUM(RaceType, Tutorial, Campaign, Daily)

// The kinds of time-limited event in the daily schedule.
enum class LimitedSeriesType : std::int32_t { Daily = 0, ProCup = 1 };
KILN_ENUM(LimitedSeriesType, Daily, ProCup)

}  // namespace kiln

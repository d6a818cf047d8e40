#pragma once

#include "engine/fields/EnumInfo.h"

namespace kiln {

// Enumerations shared by the game data, the race and the screens. Values are
// the ones the server's records and the saved state use.
enum class RaceType { Tutorial = 0, Campaign = 1, Daily = 2 };
KILN_ENUM(RaceType, Tutorial, Campaign, Daily)

// Indexes a track's MedalTimes and XPReward (None is no medal).
enum class Medal { None = -1, Bronze = 0, Silver = 1, Gold = 2 };
KILN_ENUM(Medal, None, Bronze, Silver, Gold)

enum class TierDifficulty { Easy = 0, Medium = 1, Hard = 2, Expert = 3 };
KILN_ENUM(TierDifficulty, Easy, Medium, Hard, Expert)

enum class LimitedSeriesType { Daily = 0, ProCup = 1 };
KILN_ENUM(LimitedSeriesType, Daily, ProCup)

enum class UnitSystem { Metric = 0, Imperial = 1 };
KILN_ENUM(UnitSystem, Metric, Imperial)

}  // namespace kiln

#pragma once

#include "data/TitleData.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/time/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiln {

// The seed's rule for a daily race that never runs out: one race per UTC
// day on the next track record of the rotation. The back-end service
// expands it into the title's "DailyRaceSchedule" key when it serves the
// title data, so a current event always exists.
class DailyRaceRotation : public engine::Reflected {
    KILN_REFLECT(DailyRaceRotation)

public:
    std::vector<std::string> Tracks;  // TrackData record ids, in turn
    std::int32_t DurationHours = 24;
    std::int32_t ClaimHours = 48;      // after the race ends
    std::string CurrencyId;
    std::vector<std::int32_t> RewardTiers;
    std::string RankCurrencyId;
    std::vector<std::int32_t> RankRewards;

    // The entries of the previous, current and next race around `nowUtc`,
    // and of every earlier race whose rewards are still claimable, in start
    // order, keyed "daily_yyyyMMdd" (also the track id and the statistic name).
    // std::invalid_argument for a rotation without tracks or with a duration
    // that does not divide a day.
    engine::OrderedMap<std::string, TitleData::DailyRaceScheduleData> ScheduleAround(engine::DateTime nowUtc) const;
};

}  // namespace kiln

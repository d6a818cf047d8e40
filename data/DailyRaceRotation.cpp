/*
 * Expands a rotation into schedule entries by cutting time since tick zero into slots of
 * DurationHours and giving slot n the track at n modulo the track count. ScheduleAround depends
 * only on the rotation's fields and the time passed in, so the same moment gives the same entries.
 * It runs from the oldest slot still needed to the one after the current.
 */
#include "data/DailyRaceRotation.h"

#include <algorithm>

#include "engine/time/TimeSpan.h"

#include <cstdio>
#include <stdexcept>

namespace kiln {

KILN_FIELD_TABLE(DailyRaceRotation, engine::Reflected, KILN_FIELD(Tracks), KILN_FIELD(DurationHours),
                 KILN_FIELD(ClaimHours), KILN_FIELD(CurrencyId), KILN_FIELD(RewardTiers), KILN_FIELD(RankCurrencyId),
                 KILN_FIELD(RankRewards))

namespace {

// Writes whole seconds with a trailing Z and converts nothing, so the time passed in must already
// be UTC.
std::string IsoUtc(engine::DateTime time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", time.Year(), time.Month(), time.Day(),
                  time.Hour(), time.Minute(), time.Second());
    return text;
}

}  // namespace

engine::OrderedMap<std::string, TitleData::DailyRaceScheduleData> DailyRaceRotation::ScheduleAround(
    engine::DateTime nowUtc) const {
    if (Tracks.empty()) {
        throw std::invalid_argument("A daily race rotation needs at least one track.");
    }
    // With a divisor of 24 the slots start at the same hours each day: 6 gives 0, 6, 12 and 18,
    // while 5 is refused. The first test also keeps zero from reaching the modulo.
    if (DurationHours <= 0 || 24 % DurationHours != 0 || ClaimHours < 0) {
        throw std::invalid_argument("A daily race rotation's duration must divide a day.");
    }
    const std::int64_t slot = DurationHours * engine::TimeSpan::TicksPerHour;
    const std::int64_t current = nowUtc.Ticks() / slot;
    // A race's rewards stay claimable for ClaimHours after its end, so every
    // race whose claim window is still open is served, not only the previous
    // one: race i is claimable up to and including (i + 1) x slot + ClaimHours.
    const std::int64_t claimTicks = ClaimHours * engine::TimeSpan::TicksPerHour;
    const std::int64_t sinceClaimable = std::max<std::int64_t>(0, nowUtc.Ticks() - claimTicks);
    // Rounding up keeps a window that closes exactly now. In days, with 24-hour slots, 48 claim
    // hours and now at 10.5: 8.5 rounds up to 9, less 1 gives race 8, which ends at 9 and expires
    // at 11.
    const std::int64_t oldestClaimable = (sinceClaimable + slot - 1) / slot - 1;
    const std::int64_t first = std::max<std::int64_t>(0, std::min(current - 1, oldestClaimable));
    engine::OrderedMap<std::string, TitleData::DailyRaceScheduleData> schedule;
    for (std::int64_t index = first; index <= current + 1; ++index) {
        const engine::DateTime start(index * slot, engine::DateTimeKind::Utc);
        const engine::DateTime end((index + 1) * slot, engine::DateTimeKind::Utc);
        char id[40];
        std::snprintf(id, sizeof id, "daily_%04d%02d%02d", start.Year(), start.Month(), start.Day());
        std::string uniqueId = id;
        // Several races start on one day here, so the start hour keeps their keys apart.
        if (DurationHours != 24) {
            uniqueId += "_" + std::to_string(start.Hour());
        }
        TitleData::DailyRaceScheduleData entry;
        entry.TrackId = uniqueId;
        entry.TrackDataId = Tracks[static_cast<std::size_t>(index % static_cast<std::int64_t>(Tracks.size()))];
        entry.StatisticName = uniqueId;
        entry.StartDateUTC = IsoUtc(start);
        entry.EndDateUTC = IsoUtc(end);
        entry.RewardClaimStartDateUTC = IsoUtc(end);
        entry.RewardExpireDateUTC = IsoUtc(end + engine::TimeSpan(ClaimHours * engine::TimeSpan::TicksPerHour));
        entry.Category = LimitedSeriesType::Daily;
        entry.CurrencyId = CurrencyId;
        entry.RewardTiers = RewardTiers;
        entry.RankCurrencyId = RankCurrencyId;
        entry.RankRewards = RankRewards;
        schedule.insert_or_assign(uniqueId, std::move(entry));
    }
    return schedule;
}

}  // namespace kiln

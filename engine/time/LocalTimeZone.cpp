/*
 * Keeps one process-wide offset in an atomic, so a reader on another thread gets the old or the
 * new value whole.
 */
#include "engine/time/LocalTimeZone.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace engine {

namespace {
std::atomic<std::int64_t> gOffsetTicks{0};
}

void LocalTimeZone::SetUtcOffset(TimeSpan offset) {
    const std::int64_t ticks = offset.Ticks();
    const std::int64_t limit = 14 * TimeSpan::TicksPerHour;
    // Both limits are inclusive, and negative offsets pass: -5:30 also leaves a remainder of 0.
    if (ticks % TimeSpan::TicksPerMinute != 0 || ticks > limit || ticks < -limit) {
        throw std::invalid_argument("LocalTimeZone: offset of " + std::to_string(offset.TotalSeconds()) +
                                    " s is not whole minutes within 14 hours");
    }
    gOffsetTicks.store(ticks);
}

TimeSpan LocalTimeZone::UtcOffset() { return TimeSpan(gOffsetTicks.load()); }

}  // namespace engine

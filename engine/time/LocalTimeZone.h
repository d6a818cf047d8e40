#pragma once

#include "engine/time/TimeSpan.h"

namespace engine {

// The device's local zone as one fixed offset from UTC. It is a setting, not
// read from the host, so every run converts the same way; the default is 0.
class LocalTimeZone {
public:
    // Whole minutes within ±14:00; anything else throws std::invalid_argument.
    static void SetUtcOffset(TimeSpan offset);
    static TimeSpan UtcOffset();
};

}  // namespace engine

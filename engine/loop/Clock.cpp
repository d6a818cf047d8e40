/*
 * Supplies time in seconds, read from the steady clock or moved by hand.
 */
#include "engine/loop/Clock.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {

double SteadyClock::Now() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void ManualClock::Advance(double seconds) {
    // NaN fails the first test and infinity the second, so mNow can neither go back nor stop being
    // a number.
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
        throw std::invalid_argument("ManualClock::Advance: step " + std::to_string(seconds) +
                                    " is not a finite non-negative number of seconds");
    }
    mNow += seconds;
}

}  // namespace engine

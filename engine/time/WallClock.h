#pragma once

#include "engine/time/DateTime.h"

#include <functional>

namespace engine {

// Where DateTime::UtcNow reads the current time. The default source is the
// system clock; tests and headless runs set their own so results repeat.
class WallClock {
public:
    using Source = std::function<DateTime()>;

    // The source's results are taken as Utc whatever their kind. An empty
    // source restores the system clock. Safe to call from any thread.
    static void SetSource(Source source);
    static void ResetSource() { SetSource(nullptr); }

    static DateTime UtcNow();
};

}  // namespace engine

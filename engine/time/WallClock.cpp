/*
 * Serves the current UTC time from a replaceable source, or from the system clock when none is
 * set.
 */
#include "engine/time/WallClock.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace engine {

namespace {

constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;  // 1970-01-01T00:00:00Z

std::mutex gSourceMutex;
std::shared_ptr<const WallClock::Source> gSource;

DateTime SystemUtcNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // The system clock's own tick length differs between platforms; the cast truncates it to 100
    // ns.
    const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(sinceEpoch);
    return DateTime(UnixEpochTicks + ticks.count(), DateTimeKind::Utc);
}

}  // namespace

void WallClock::SetSource(Source source) {
    // An empty function is stored as a null pointer, which is what UtcNow tests for.
    std::shared_ptr<const Source> next = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
    std::lock_guard lock(gSourceMutex);
    gSource = std::move(next);
}

DateTime WallClock::UtcNow() {
    // The local copy keeps the source alive if another thread replaces it, and calling it unlocked
    // lets it use WallClock itself without deadlock.
    std::shared_ptr<const Source> source;
    {
        std::lock_guard lock(gSourceMutex);
        source = gSource;
    }
    if (!source) {
        return SystemUtcNow();
    }
    return DateTime((*source)().Ticks(), DateTimeKind::Utc);
}

}  // namespace engine

/*
 * Counts recent failed log-ins in two tables, by account and by address, each key holding the
 * times of its failures, oldest first. The caller asks Allows before an attempt and reports a
 * failure with Failed; Allows itself records nothing. Both lock mMutex for the private helpers,
 * which rely on it being held.
 */
#include "service/LoginThrottle.h"

namespace backend {

namespace {

// Beyond this many keys, every expired one is swept at the next failure, so
// that many guessed accounts cannot grow the tables without end.
constexpr std::size_t SweepAbove = 10'000;

}  // namespace

LoginThrottle::LoginThrottle(int perAccount, int perAddress, engine::TimeSpan window)
    : mPerAccount(perAccount), mPerAddress(perAddress), mWindowTicks(window.Ticks()) {}

bool LoginThrottle::Prune(Failures& failures, Failures::iterator entry, std::int64_t now) {
    std::deque<std::int64_t>& times = entry->second;
    // With a window of 100 ticks and now at 250, a failure at 150 is dropped and one at 151 still
    // counts.
    while (!times.empty() && times.front() <= now - mWindowTicks) {
        times.pop_front();
    }
    if (times.empty()) {
        // The iterator is dead after this, so callers may use it only when true is returned.
        failures.erase(entry);
        return false;
    }
    return true;
}

bool LoginThrottle::Over(Failures& failures, std::string_view key, int limit, std::int64_t now) {
    if (limit <= 0) {
        return false;
    }
    const auto entry = failures.find(std::string(key));
    if (entry == failures.end() || !Prune(failures, entry, now)) {
        return false;
    }
    // With a limit of 5, the fifth failure still in the window blocks the next attempt.
    return entry->second.size() >= static_cast<std::size_t>(limit);
}

void LoginThrottle::Add(Failures& failures, std::string_view key, int limit, std::int64_t now) {
    if (limit <= 0) {
        return;
    }
    if (failures.size() > SweepAbove) {
        for (auto entry = failures.begin(); entry != failures.end();) {
            // Taken before Prune, which may erase entry; erasing leaves the map's other iterators
            // valid.
            auto next = std::next(entry);
            Prune(failures, entry, now);
            entry = next;
        }
    }
    std::deque<std::int64_t>& times = failures[std::string(key)];
    times.push_back(now);
    // Only the newest `limit` decide; older ones need not be kept.
    while (times.size() > static_cast<std::size_t>(limit)) {
        times.pop_front();
    }
}

bool LoginThrottle::Allows(std::string_view account, std::string_view address, const engine::DateTime& now) {
    std::lock_guard lock(mMutex);
    const std::int64_t ticks = now.Ticks();
    return !Over(mAccounts, account, mPerAccount, ticks) && !Over(mAddresses, address, mPerAddress, ticks);
}

void LoginThrottle::Failed(std::string_view account, std::string_view address, const engine::DateTime& now) {
    std::lock_guard lock(mMutex);
    const std::int64_t ticks = now.Ticks();
    Add(mAccounts, account, mPerAccount, ticks);
    Add(mAddresses, address, mPerAddress, ticks);
}

}  // namespace backend

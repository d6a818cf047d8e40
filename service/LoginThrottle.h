#pragma once

// Failed log-ins remembered for a while, per account and per client address,
// so that passwords cannot be guessed at the speed of the service. Kept in
// memory: a restart forgets them, which costs an attacker a restart each time.

#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace backend {

class LoginThrottle {
public:
    // At most perAccount failures for one account and perAddress from one
    // address within the window; 0 or less: no limit of that kind.
    LoginThrottle(int perAccount, int perAddress, engine::TimeSpan window);

    // Whether a log-in to the account from the address may be tried now.
    bool Allows(std::string_view account, std::string_view address, const engine::DateTime& now);
    void Failed(std::string_view account, std::string_view address, const engine::DateTime& now);

private:
    using Failures = std::unordered_map<std::string, std::deque<std::int64_t>>;
    // Drops the failures older than the window; false when the key has none left.
    bool Prune(Failures& failures, Failures::iterator entry, std::int64_t now);
    bool Over(Failures& failures, std::string_view key, int limit, std::int64_t now);
    void Add(Failures& failures, std::string_view key, int limit, std::int64_t now);

    const int mPerAccount;
    const int mPerAddress;
    const std::int64_t mWindowTicks;
    std::mutex mMutex;
    Failures mAccounts;
    Failures mAddresses;
};

}  // namespace backend

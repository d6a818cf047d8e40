#pragma once

#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace backend {

struct BackendServiceSettings {
    // A file path, or ":memory:" for a database that lives as long as the service.
    std::string DatabasePath = ":memory:";
    // The seed folder (content/backend): title data, catalogue, stores and
    // currencies are replaced from it at start-up. None: the database keeps
    // what it holds.
    std::optional<std::filesystem::path> ContentFolder;
    // PBKDF2-HMAC-SHA256 rounds for new password hashes (stored hashes keep
    // their own count). Tests lower it; the default follows current advice.
    int PasswordIterations = 600'000;
    // How long a session ticket is accepted after its log-in.
    engine::TimeSpan SessionLifetime = engine::TimeSpan(1, 0, 0, 0);
    // How long a heartbeat holds the player's session for its device.
    engine::TimeSpan HeartbeatLifetime = engine::TimeSpan(0, 0, 5, 0);
    // The country code "ResetCountryCode" derives when the client names none
    // (no location service here); empty: the player then has no code.
    std::string DefaultCountryCode;
    // Heartbeats from older clients answer VersionError.
    int MinimumClientVersion = 0;
    // Larger request bodies are refused.
    std::size_t MaxRequestBytes = 1 << 20;
    std::size_t MaxGhostBytes = 2 << 20;
    // A request body with an object of more members is refused.
    std::size_t MaxRequestMembers = 10'000;
    // A player keeps at most this many keys of each kind of user data; a
    // client write that would leave more is refused (OverLimit).
    std::size_t MaxUserDataKeys = 1'000;
    // E-mail log-ins: after this many failures within the window, for one
    // account (its address) or from one client address, further tries are
    // refused (APIClientRequestRateLimitExceeded) until the window moves on.
    int MaxFailedLoginsPerAccount = 10;
    int MaxFailedLoginsPerAddress = 50;
    engine::TimeSpan FailedLoginWindow = engine::TimeSpan(0, 0, 15, 0);
    // A lap faster than this share of its track's best medal time is refused.
    double GhostTimeFloor = 0.5;

    // The HTTP server (BackendHttpServer).
    // Threads that run calls; one SQLite connection each.
    int HttpWorkers = 16;
    // Connections open at once, in all and from one peer address; more are
    // answered busy (503) and closed.
    std::size_t HttpMaxConnections = 1024;
    std::size_t HttpMaxConnectionsPerAddress = 256;
    // Complete requests waiting for a worker; more are answered busy at once.
    std::size_t HttpMaxQueuedRequests = 256;
    std::size_t HttpMaxHeadBytes = 16 << 10;
    // A request's head must arrive within this of its first byte, its body
    // within the next; a kept-alive connection may idle this long between
    // requests; a reply must be taken within the write time.
    std::chrono::milliseconds HttpHeadTimeout{10'000};
    std::chrono::milliseconds HttpBodyTimeout{30'000};
    std::chrono::milliseconds HttpIdleTimeout{30'000};
    std::chrono::milliseconds HttpWriteTimeout{10'000};
    // The service's clock, read from any thread; none: DateTime::UtcNow.
    std::function<engine::DateTime()> Clock;
};

}  // namespace backend

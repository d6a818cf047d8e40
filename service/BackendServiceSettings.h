#pragma once

#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"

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
    // The service's clock, read from any thread; none: DateTime::UtcNow.
    std::function<engine::DateTime()> Clock;
};

}  // namespace backend

#pragma once

// Cloud functions: server code the client runs by name through
// ExecuteFunction, as the signed-in player. A function gets the call (its
// store, clock and caller) and the JSON parameter, and returns its JSON
// result. A function that raises FunctionError ran but failed: the client
// gets a successful call whose result carries the error.

#include "engine/json/Json.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

struct ServiceCall;

class FunctionError : public std::runtime_error {
public:
    // error: a short code ("InvalidArguments"); message: what went wrong.
    FunctionError(std::string error, const std::string& message)
        : std::runtime_error(message), Error(std::move(error)) {}

    std::string Error;
};

using CloudFunction = std::function<engine::Json(ServiceCall& call, const engine::Json& parameter)>;

// Thread-safe; a registration replaces a function of the same name.
class CloudFunctionRegistry {
public:
    void Register(std::string name, CloudFunction function);
    std::optional<CloudFunction> Find(std::string_view name) const;
    std::vector<std::string> Names() const;  // sorted

private:
    mutable std::mutex mMutex;
    std::map<std::string, CloudFunction, std::less<>> mFunctions;
};

// "Heartbeat" and "ReleaseHeartbeat": one live heartbeat per player, held by
// one device until it expires or is released.
void RegisterHeartbeatFunctions(CloudFunctionRegistry& registry);

// The game's own functions (GameFunctions.h registers them).
inline constexpr const char* GameFunctionNames[] = {
    "FetchTrackStatistics", "ResetCountryCode",    "ClaimEventReward",   "SyncVisualCustomisation", "SubmitTrackResult",
    "RollbackTrackTimes",   "ResolveTrackResults", "EvaluateChallenges", "UpdateDisplayName",
};

}  // namespace backend

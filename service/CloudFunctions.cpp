/*
 * Runs named cloud functions for a signed-in player and supplies the two heartbeat functions,
 * which let one device at a time hold a player's session. A call reaches ExecuteFunction through
 * the operation table, after the service has filled in the player, entity and ticket hash. It
 * finds the function in the registry and puts its result, or its FunctionError, into an ordinary
 * reply. The heartbeat functions keep their state in the heartbeats table and check and change it
 * within one transaction.
 */
#include "service/CloudFunctions.h"

#include "backend/client/PlayFabCloudScriptModels.h"
#include "service/Credentials.h"
#include "service/ServiceOperations.h"

#include <chrono>

namespace backend {

namespace {

using engine::Json;

// ---- Heartbeat ----

// The parameter record both heartbeat functions get.
struct HeartbeatParameters : engine::Reflected {
    KILN_REFLECT(HeartbeatParameters)
    std::int32_t ClientVersion = 0;
    std::string DeviceId;
    std::string SessionTicket;
};

}  // namespace

KILN_FIELD_TABLE(HeartbeatParameters, engine::Reflected,
    KILN_FIELD(ClientVersion),
    KILN_FIELD(DeviceId),
    KILN_FIELD(SessionTicket))

namespace {

// Every bad parameter becomes a FunctionError, which ExecuteFunction reports as the function's own
// error. A JsonError let through would instead fail the whole call.
HeartbeatParameters ReadHeartbeatParameters(const Json& parameter) {
    if (!parameter.is_object()) {
        throw FunctionError("InvalidArguments", "The parameter must be an object.");
    }
    HeartbeatParameters parameters;
    try {
        parameters = engine::ClientJsonPlugin::FromJson<HeartbeatParameters>(parameter);
    } catch (const engine::JsonError& error) {
        throw FunctionError("InvalidArguments", error.what());
    }
    // The device id is what tells holders apart, so a heartbeat without one could not be matched
    // to a device.
    if (parameters.DeviceId.empty()) {
        throw FunctionError("InvalidArguments", "DeviceId is required.");
    }
    return parameters;
}

// The time depends on the result: the new expiry for "Valid", the other device's expiry for
// "DeviceError", and the current time for the rest.
Json HeartbeatAnswer(const char* result, const engine::DateTime& expireTime) {
    return Json{{"HeartbeatResult", result}, {"UTCExpireTime", engine::ClientJsonPlugin::ToJson(expireTime)}};
}

// The ticket in the parameter must be the one the call came with: a session
// vouches only for itself.
bool IsCallersTicket(const ServiceCall& call, const HeartbeatParameters& parameters) {
    // The call carries the hash of its header ticket in TicketHash, so the parameter's ticket is
    // hashed the same way before comparing.
    return SecureEquals(HashTicket(parameters.SessionTicket), call.TicketHash);
}

struct HeldHeartbeat {
    std::string DeviceId;
    engine::DateTime ExpireTime;
};

// A heartbeat is live only while its expiry is strictly later than the call's time; one that
// expires exactly now no longer counts. Expired rows may remain in the table and are treated as
// absent. The caller passes its own transaction so that the check and the write that follows
// belong together.
std::optional<HeldHeartbeat> FindLiveHeartbeat(ServiceStore::Transaction& tx, const ServiceCall& call) {
    SqliteStatement statement =
        tx.Prepare("SELECT device_id, expires_at FROM heartbeats WHERE player_id = ?1 AND expires_at > ?2");
    statement.Bind(1, call.PlayerId).Bind(2, ToStored(call.Now));
    if (!statement.Step()) {
        return std::nullopt;
    }
    return HeldHeartbeat{statement.Text(0), FromStored(statement.Int64(1))};
}

// Valid while no other device holds a live heartbeat; the holder's expiry
// is renewed with each beat.
Json Heartbeat(ServiceCall& call, const Json& parameter) {
    const HeartbeatParameters parameters = ReadHeartbeatParameters(parameter);
    if (!IsCallersTicket(call, parameters)) {
        return HeartbeatAnswer("NotAuthenticated", call.Now);
    }
    if (parameters.ClientVersion < call.Settings.MinimumClientVersion) {
        return HeartbeatAnswer("VersionError", call.Now);
    }
    auto tx = call.Store.Begin();
    // The same device passes and renews. With a lifetime of 5 minutes, a beat at 12:00 holds until
    // 12:05: another device gets "DeviceError" with 12:05 at 12:03, and can take over at 12:05.
    // Returning here leaves the transaction uncommitted, with nothing written.
    if (auto held = FindLiveHeartbeat(tx, call); held.has_value() && held->DeviceId != parameters.DeviceId) {
        return HeartbeatAnswer("DeviceError", held->ExpireTime);
    }
    const engine::DateTime expireTime = call.Now + call.Settings.HeartbeatLifetime;
    // One row per player: the first beat inserts it, and later ones overwrite both device and
    // expiry, including a row another device let expire.
    SqliteStatement statement = tx.Prepare(
        "INSERT INTO heartbeats(player_id, device_id, expires_at) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(player_id) DO UPDATE SET device_id = excluded.device_id, expires_at = excluded.expires_at");
    statement.Bind(1, call.PlayerId).Bind(2, parameters.DeviceId).Bind(3, ToStored(expireTime));
    statement.Run();
    tx.Commit();
    return HeartbeatAnswer("Valid", expireTime);
}

// Gives the heartbeat up so that another device may take it at once. Only
// the device that holds it can.
Json ReleaseHeartbeat(ServiceCall& call, const Json& parameter) {
    const HeartbeatParameters parameters = ReadHeartbeatParameters(parameter);
    if (!IsCallersTicket(call, parameters)) {
        return HeartbeatAnswer("NotAuthenticated", call.Now);
    }
    auto tx = call.Store.Begin();
    // Only another device's live heartbeat blocks the release. With none held the delete still
    // runs, so repeating a release gives the same answer and also clears an expired row.
    if (auto held = FindLiveHeartbeat(tx, call); held.has_value() && held->DeviceId != parameters.DeviceId) {
        return HeartbeatAnswer("DeviceError", held->ExpireTime);
    }
    SqliteStatement statement = tx.Prepare("DELETE FROM heartbeats WHERE player_id = ?1");
    statement.Bind(1, call.PlayerId);
    statement.Run();
    tx.Commit();
    // "Invalid" is the answer of a successful release: no heartbeat is held any more, as of now.
    return HeartbeatAnswer("Invalid", call.Now);
}

// ---- ExecuteFunction ----

Json ExecuteFunction(ServiceCall& call) {
    const auto request = ReadRequest<ExecuteFunctionRequest>(call);
    if (request.FunctionName.empty()) {
        throw InvalidParams("FunctionName", "FunctionName is required.");
    }
    // Entity may be left out; when given, it must match the entity the session was resolved to, so
    // a caller can't run a function as someone else.
    if (request.Entity.has_value() && request.Entity->Id != call.EntityId) {
        throw InvalidParams("Entity", "A function runs only as the signed-in player.");
    }
    ExecuteFunctionResult result;
    result.FunctionName = request.FunctionName;
    // A steady clock, so that a change of the system time can't distort the measured duration. The
    // lookup is included in it.
    const auto started = std::chrono::steady_clock::now();
    const std::optional<CloudFunction> function = call.Functions.Find(request.FunctionName);
    if (!function.has_value()) {
        FunctionExecutionError error;
        error.Error = "FunctionNotFound";
        error.Message = "No cloud function is named " + request.FunctionName + ".";
        result.Error = std::move(error);
    } else {
        try {
            result.FunctionResult = (*function)(call, request.FunctionParameter);
        } catch (const FunctionError& raised) {
            // Only FunctionError is caught here. Other exceptions travel on to the service, which
            // answers them as a failed call.
            FunctionExecutionError error;
            error.Error = raised.Error;
            error.Message = raised.what();
            result.Error = std::move(error);
        }
    }
    result.ExecutionTimeMilliseconds = static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    return WriteResult(result);
}

}  // namespace

// A name registered again gets the new function; calls that already fetched the old one finish
// with it.
void CloudFunctionRegistry::Register(std::string name, CloudFunction function) {
    std::lock_guard lock(mMutex);
    mFunctions.insert_or_assign(std::move(name), std::move(function));
}

std::optional<CloudFunction> CloudFunctionRegistry::Find(std::string_view name) const {
    std::lock_guard lock(mMutex);
    auto found = mFunctions.find(name);
    if (found == mFunctions.end()) {
        return std::nullopt;
    }
    // Returns a copy, so the function runs after the lock is released. It may take long or use the
    // registry itself without blocking or deadlocking.
    return found->second;
}

// A snapshot taken under the lock; functions registered later don't appear in it.
std::vector<std::string> CloudFunctionRegistry::Names() const {
    std::lock_guard lock(mMutex);
    std::vector<std::string> names;
    for (const auto& [name, function] : mFunctions) {
        names.push_back(name);
    }
    return names;
}

void RegisterHeartbeatFunctions(CloudFunctionRegistry& registry) {
    registry.Register("Heartbeat", Heartbeat);
    registry.Register("ReleaseHeartbeat", ReleaseHeartbeat);
}

// The true flag demands a session, so cloud functions run only once PlayerId and TicketHash are
// set, which the heartbeat functions depend on.
void AddCloudScriptOperations(OperationTable& table) { table["ExecuteFunction"] = {true, ExecuteFunction}; }

}  // namespace backend

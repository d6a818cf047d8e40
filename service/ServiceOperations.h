#pragma once

// The service's operations: each reads its request record from the call's
// JSON body, works in the store and returns its result record as JSON, or
// throws ServiceError. The tables are filled by one function per area.

#include "backend/client/PlayFabWire.h"
#include "service/BackendServiceSettings.h"
#include "service/ServiceError.h"
#include "service/ServiceStore.h"
#include "engine/json/ClientJsonPlugin.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

class CloudFunctionRegistry;

// One call as an operation sees it.
struct ServiceCall {
    ServiceStore& Store;
    const BackendServiceSettings& Settings;
    CloudFunctionRegistry& Functions;
    const PlayFabCall& Call;
    engine::DateTime Now;
    engine::Json Body;  // the request: always a JSON object
    // The signed-in caller; empty for the calls that need no session.
    std::string PlayerId;
    std::string EntityId;
    std::vector<std::uint8_t> TicketHash;
};

struct Operation {
    bool NeedsSession = true;
    std::function<engine::Json(ServiceCall& call)> Handler;
};

using OperationTable = std::map<std::string, Operation, std::less<>>;

void AddAccountOperations(OperationTable& table);     // log-ins, links, account, profile, reports
void AddPlayerDataOperations(OperationTable& table);  // title data, user data, statistics, leaderboards
void AddStoreOperations(OperationTable& table);       // inventory, catalogue, stores, purchases
void AddEventOperations(OperationTable& table);       // player events, server time
void AddCloudScriptOperations(OperationTable& table); // ExecuteFunction

// The request record of the call; a body of the wrong shape is InvalidParams.
template <typename TRequest>
TRequest ReadRequest(const ServiceCall& call) {
    try {
        return engine::ClientJsonPlugin::FromJson<TRequest>(call.Body);
    } catch (const engine::JsonError& error) {
        throw ServiceError(400, PlayFabErrorCode::InvalidParams, std::string("The request is malformed: ") + error.what());
    }
}

template <typename TResult>
engine::Json WriteResult(const TResult& result) {
    return engine::ClientJsonPlugin::ToJson(result);
}

// The player a read is about: the one named, who must exist, or the caller.
std::string TargetPlayer(ServiceStore::Transaction& tx, const ServiceCall& call,
                         const std::optional<std::string>& playFabId);

// The combined read shared by GetPlayerCombinedInfo and the log-ins. For
// another player than the caller only what is public is returned; title data
// is served as at `now`.
GetPlayerCombinedInfoResultPayload ReadCombinedInfo(ServiceStore::Transaction& tx, std::string_view playerId,
                                                    bool isCaller, const GetPlayerCombinedInfoRequestParams& what,
                                                    const engine::DateTime& now);

// Checks shared by several operations.
bool IsValidEmail(std::string_view email);
std::string LowerAscii(std::string_view text);

}  // namespace backend

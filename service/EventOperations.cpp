// Player events and the server's time.

#include "service/Credentials.h"
#include "service/ServiceOperations.h"

#include <algorithm>
#include <cctype>

namespace backend {

namespace {

using engine::Json;

// The error text in WritePlayerEvent repeats this limit, so change both together.
constexpr std::size_t MaximumEventNameLength = 64;
constexpr std::size_t EventIdBytes = 16;

// The lambda takes unsigned char because isalnum is undefined for negative values, which a plain
// char can hold for bytes above 127.
bool IsValidEventName(std::string_view name) {
    return !name.empty() && name.size() <= MaximumEventNameLength &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

// Stored as sent, for whoever runs the service to read.
Json WritePlayerEvent(ServiceCall& call) {
    const auto request = ReadRequest<WriteClientPlayerEventRequest>(call);
    if (!IsValidEventName(request.EventName)) {
        throw InvalidParams("EventName", "An event name has 1 to 64 letters, digits and underscores.");
    }
    // A missing body is allowed and is stored below as an empty object.
    if (!request.Body.is_null() && !request.Body.is_object()) {
        throw InvalidParams("Body", "The event body must be a JSON object.");
    }
    WriteEventResponse result;
    // 16 random bytes give an id of 32 hexadecimal characters.
    result.EventId = RandomHex(EventIdBytes);
    auto tx = call.Store.Begin();
    SqliteStatement statement = tx.Prepare(
        "INSERT INTO player_events(event_id, player_id, name, body, timestamp, received_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    // The event's timestamp is the client's when it sends one, while the received time is always
    // the service's clock. Without a client timestamp the two are equal.
    statement.Bind(1, result.EventId)
        .Bind(2, call.PlayerId)
        .Bind(3, request.EventName)
        .Bind(4, engine::DumpJson(request.Body.is_null() ? Json::object() : request.Body))
        .Bind(5, ToStored(request.Timestamp.value_or(call.Now)))
        .Bind(6, ToStored(call.Now));
    statement.Run();
    tx.Commit();
    return WriteResult(result);
}

Json GetTime(ServiceCall& call) {
    ReadRequest<GetTimeRequest>(call);
    GetTimeResult result;
    // The same clock reading that WritePlayerEvent stores as the received time.
    result.Time = call.Now;
    return WriteResult(result);
}

}  // namespace

void AddEventOperations(OperationTable& table) {
    table["WritePlayerEvent"] = {true, WritePlayerEvent};
    table["GetTime"] = {true, GetTime};
}

}  // namespace backend

#pragma once

#include "engine/containers/OrderedMap.h"
#include "engine/fields/EnumInfo.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// The service's error codes. The numbers are the service's own and travel on
// the wire ("errorCode"); the names are printed in logs. Codes the game tests
// by number are all here; the ones the service alone answers are grouped last.
enum class PlayFabErrorCode : int {
    Success = 0,
    Unknown = 1,
    ConnectionError = 2,
    InvalidParams = 1000,
    AccountNotFound = 1001,
    AccountBanned = 1002,
    InvalidEmailAddress = 1005,
    EmailAddressNotAvailable = 1006,
    InvalidUsername = 1007,
    InvalidPassword = 1008,
    UsernameNotAvailable = 1009,
    AccountAlreadyLinked = 1011,
    ItemNotFound = 1047,
    InsufficientFunds = 1059,
    InvalidDeviceID = 1060,
    StoreNotFound = 1071,
    NotAuthenticated = 1074,
    ServiceUnavailable = 1123,
    DownstreamServiceUnavailable = 1127,
    InvalidAPIEndpoint = 1131,
    ConcurrentEditError = 1133,
    InvalidEmailOrPassword = 1142,
    APIClientRequestRateLimitExceeded = 1199,
    CloudScriptAPIRequestError = 1210,
    OverLimit = 1214,
    ProfaneDisplayName = 1234,
    DataUpdateRateExceeded = 1287,
    NoContactEmailAddressFound = 1325,
    EntityTokenMissing = 1334,
    EntityTokenInvalid = 1335,
    EntityTokenExpired = 1336,
    EntityTokenRevoked = 1337,
    APIConcurrentRequestLimitExceeded = 1342,
    EmailRecipientBlacklisted = 1427,
};
KILN_ENUM(PlayFabErrorCode, Success, Unknown, ConnectionError, InvalidParams, AccountNotFound, AccountBanned,
          InvalidEmailAddress, EmailAddressNotAvailable, InvalidUsername, InvalidPassword, UsernameNotAvailable,
          AccountAlreadyLinked, ItemNotFound, InsufficientFunds, InvalidDeviceID, StoreNotFound, NotAuthenticated,
          ServiceUnavailable, DownstreamServiceUnavailable, InvalidAPIEndpoint, ConcurrentEditError, InvalidEmailOrPassword, APIClientRequestRateLimitExceeded,
          CloudScriptAPIRequestError, OverLimit, ProfaneDisplayName, DataUpdateRateExceeded, NoContactEmailAddressFound,
          EntityTokenMissing, EntityTokenInvalid, EntityTokenExpired, EntityTokenRevoked,
          APIConcurrentRequestLimitExceeded, EmailRecipientBlacklisted)

// The value name ("NotAuthenticated"), or the number in decimal for a value
// the enumeration does not define.
std::string PlayFabErrorCodeName(PlayFabErrorCode code);
// The code of that number or name (exact case), or none when the enumeration
// has no such value.
std::optional<PlayFabErrorCode> FindPlayFabErrorCode(std::int64_t number);
std::optional<PlayFabErrorCode> FindPlayFabErrorCode(std::string_view name);

// Per field, the service's messages about what was wrong with it.
using PlayFabErrorDetails = engine::OrderedMap<std::string, std::vector<std::string>>;

// A failed call: the service's answer, or what kept the call from getting one
// (HttpCode 0 then).
struct PlayFabError {
    int HttpCode = 0;        // the reply's HTTP status; 0 when there was no reply
    std::string HttpStatus;  // its text ("Bad Request")
    PlayFabErrorCode Error = PlayFabErrorCode::Unknown;
    std::string ErrorMessage;
    std::optional<PlayFabErrorDetails> ErrorDetails;
    std::any CustomData;  // the custom data handed to the call

    // The message, then one line "field: message" per detail.
    std::string GenerateErrorReport() const;
};

}  // namespace backend

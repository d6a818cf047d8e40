#pragma once

// The wire form shared by the client library, both transports and the local
// service (docs/backend-protocol.md): a call is a POST of the request record
// as JSON to a path below the base address; the reply is an envelope
//   {"code": 200, "status": "OK", "data": {...result record...}}
//   {"code": 400, "status": "Bad Request", "error": "InvalidParams",
//    "errorCode": 1000, "errorMessage": "...", "errorDetails": {...}}

#include "backend/client/PlayFabError.h"
#include "engine/json/Json.h"
#include "engine/network/HttpRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

inline constexpr std::string_view ContentTypeHeader = "Content-Type";
inline constexpr std::string_view JsonContentType = "application/json";
inline constexpr std::string_view AuthorizationHeader = "X-Authorization";  // the session ticket
inline constexpr std::string_view TitleIdHeader = "X-TitleId";
// Optional on PurchaseItem: the same id on a retry makes the service answer
// the first purchase again instead of charging twice.
inline constexpr std::string_view PurchaseIdHeader = "X-Purchase-Id";

// "/Client/" + the operation's name, e.g. "/Client/GetTime".
std::string ClientApiPath(std::string_view operationName);
inline constexpr std::string_view ExecuteFunctionPath = "/CloudScript/ExecuteFunction";

// One call as it travels, whatever the transport.
struct PlayFabCall {
    std::string Path;  // below the base address, e.g. "/Client/GetTime"
    std::string Body;  // the request record in the client JSON style
    std::vector<engine::HttpHeader> Headers;

    // By name, without regard to ASCII case.
    std::optional<std::string> FindHeader(std::string_view name) const;
};

// The standard reason phrase of an HTTP status ("Bad Request"), or empty for
// a status it does not know.
std::string HttpReasonPhrase(int httpCode);

// Reply texts, as the service writes them. The status text is the reason
// phrase of the code.
std::string EncodeSuccessReply(const engine::Json& data, int httpCode = 200);
std::string EncodeErrorReply(int httpCode, PlayFabErrorCode error, std::string_view errorMessage,
                             const std::optional<PlayFabErrorDetails>& errorDetails = std::nullopt);

// A decoded reply: the result record's JSON, or the error.
struct PlayFabReply {
    engine::Json Data;
    std::optional<PlayFabError> Error;
};

// Decodes a reply text. Never throws: a text that is not a well-formed
// envelope gives MalformedReplyError. An error envelope gives its own code and
// HTTP status; an error number the enumeration lacks falls back to the name,
// then to Unknown. transportStatus is the transport's own HTTP status (0 when
// it has none), used only when the text cannot be read.
PlayFabReply DecodeReply(std::string_view path, std::string_view text, int transportStatus);

// The error for a reply that could not be read (as an envelope, or its data
// as the result record): ServiceUnavailable with the transport's status and
// a message naming the path and what was wrong.
PlayFabError MalformedReplyError(std::string_view path, int transportStatus, std::string_view what);

}  // namespace backend

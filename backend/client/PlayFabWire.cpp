/*
 * Builds and reads the JSON envelope around each reply: "code" and "status", then either "data" or
 * the error members. The encoders write what DecodeReply reads, and both sides share the reason
 * phrases and the error-code table. Decoding checks the envelope step by step and turns any
 * departure from the expected shape into a ServiceUnavailable error, so the caller gets a
 * PlayFabReply holding either data or an error.
 */
#include "backend/client/PlayFabWire.h"

#include "engine/text/Utf8.h"

#include <cstdint>

namespace backend {

namespace {

using engine::Json;

// The pointer refers into the object passed in, so it is good only while that object lives
// unchanged. A member that is present but null gives a pointer to a null value, not nullptr.
const Json* Member(const Json& object, const char* name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// An HTTP status as the envelope carries it: an integer from 100 to 599.
std::optional<int> ReadHttpCode(const Json& value) {
    // Parsed text such as -1, 200.0 or "200" is not an unsigned integer and is refused here.
    if (!value.is_number_unsigned()) {
        return std::nullopt;
    }
    // Read at full width and narrowed only after the range check; otherwise 4294967496 could be
    // cut down to 200 and pass.
    const std::uint64_t number = value.get<std::uint64_t>();
    if (number < 100 || number > 599) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// {"field": ["message", ...], ...}; false when the value has another shape.
bool ReadErrorDetails(const Json& value, PlayFabErrorDetails& details) {
    if (!value.is_object()) {
        return false;
    }
    for (const auto& [field, messages] : value.items()) {
        if (!messages.is_array()) {
            return false;
        }
        // Creates the entry before any message is read, so a field with an empty list is kept. On
        // a false return details may be partly filled, and the caller must drop it.
        std::vector<std::string>& list = details[field];
        for (const Json& message : messages) {
            if (!message.is_string()) {
                return false;
            }
            list.push_back(message.get<std::string>());
        }
    }
    return true;
}

// The number wins over the name: 1001 with "AccountBanned" resolves to AccountNotFound. The name
// counts only when the number is missing or not in the enumeration, so 9999 with "AccountBanned"
// gives AccountBanned.
PlayFabErrorCode ResolveErrorCode(const Json* number, const Json* name) {
    if (number != nullptr && number->is_number_integer()) {
        if (auto code = FindPlayFabErrorCode(number->get<std::int64_t>())) {
            return *code;
        }
    }
    if (name != nullptr && name->is_string()) {
        if (auto code = FindPlayFabErrorCode(name->get_ref<const std::string&>())) {
            return *code;
        }
    }
    return PlayFabErrorCode::Unknown;
}

}  // namespace

std::string ClientApiPath(std::string_view operationName) { return "/Client/" + std::string(operationName); }

// The first matching header wins when a name occurs more than once. A header with an empty value
// still counts as found, unlike a missing one.
std::optional<std::string> PlayFabCall::FindHeader(std::string_view name) const {
    for (const engine::HttpHeader& header : Headers) {
        if (engine::HttpHeaderNameEquals(header.Name, name)) {
            return header.Value;
        }
    }
    return std::nullopt;
}

std::string HttpReasonPhrase(int httpCode) {
    switch (httpCode) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 417:
            return "Expectation Failed";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            // A status not listed, including the 0 of a transport without one, has an empty
            // phrase.
            return {};
    }
}

// DecodeReply accepts the result only when data is an object and httpCode lies from 200 to 299;
// neither is checked here.
std::string EncodeSuccessReply(const Json& data, int httpCode) {
    Json reply = Json::object();
    reply["code"] = httpCode;
    reply["status"] = HttpReasonPhrase(httpCode);
    reply["data"] = data;
    return engine::DumpJson(reply);
}

std::string EncodeErrorReply(int httpCode, PlayFabErrorCode error, std::string_view errorMessage,
                             const std::optional<PlayFabErrorDetails>& errorDetails) {
    Json reply = Json::object();
    reply["code"] = httpCode;
    reply["status"] = HttpReasonPhrase(httpCode);
    // For a value outside the enumeration this is the number as text, so 9999 travels as "9999"
    // and 9999, and DecodeReply resolves it to Unknown.
    reply["error"] = PlayFabErrorCodeName(error);
    reply["errorCode"] = static_cast<int>(error);
    // Messages may quote outside input: whatever it held, the reply is UTF-8.
    reply["errorMessage"] = engine::ToValidUtf8(errorMessage);
    if (errorDetails.has_value()) {
        Json details = Json::object();
        for (const auto& [field, messages] : *errorDetails) {
            Json texts = Json::array();
            for (const std::string& message : messages) {
                texts.push_back(engine::ToValidUtf8(message));
            }
            // Field names are converted as well, since keys are part of the text that must be
            // UTF-8.
            details[engine::ToValidUtf8(field)] = std::move(texts);
        }
        reply["errorDetails"] = std::move(details);
    }
    return engine::DumpJson(reply);
}

// HttpCode is the transport's own status, not the envelope's "code", because an envelope that
// failed its checks cannot vouch for one.
PlayFabError MalformedReplyError(std::string_view path, int transportStatus, std::string_view what) {
    PlayFabError error;
    error.HttpCode = transportStatus;
    error.HttpStatus = HttpReasonPhrase(transportStatus);
    error.Error = PlayFabErrorCode::ServiceUnavailable;
    error.ErrorMessage = "Malformed reply to " + std::string(path) + ": " + std::string(what);
    return error;
}

PlayFabReply DecodeReply(std::string_view path, std::string_view text, int transportStatus) {
    auto malformed = [&](std::string_view what) {
        return PlayFabReply{Json(), MalformedReplyError(path, transportStatus, what)};
    };
    std::string parseError;
    // Owns the parsed tree for the whole function. The Member pointers below refer into it, so
    // whatever goes into the returned reply has to be copied out.
    const std::optional<Json> parsed = engine::TryParseJson(text, &parseError);
    if (!parsed.has_value()) {
        return malformed(parseError);
    }
    const Json& reply = *parsed;
    if (!reply.is_object()) {
        return malformed("the reply is not a JSON object");
    }
    const Json* code = Member(reply, "code");
    const std::optional<int> httpCode = code != nullptr ? ReadHttpCode(*code) : std::nullopt;
    if (!httpCode.has_value()) {
        return malformed("\"code\" is not an HTTP status");
    }
    const Json* status = Member(reply, "status");
    if (status == nullptr || !status->is_string()) {
        return malformed("\"status\" is not a string");
    }

    // The presence of "error" decides, before the status is looked at: code 200 with an "error"
    // string is still a failure. A null "error" counts as present and fails the string check
    // below.
    if (const Json* name = Member(reply, "error"); name != nullptr) {
        const Json* number = Member(reply, "errorCode");
        const Json* message = Member(reply, "errorMessage");
        const Json* details = Member(reply, "errorDetails");
        if (!name->is_string()) {
            return malformed("\"error\" is not a string");
        }
        // A missing "errorCode" is accepted and leaves the name to decide, but one of the wrong
        // type spoils the whole reply.
        if (number != nullptr && !number->is_number_integer()) {
            return malformed("\"errorCode\" is not an integer");
        }
        if (message != nullptr && !message->is_string() && !message->is_null()) {
            return malformed("\"errorMessage\" is not a string");
        }
        PlayFabError error;
        error.HttpCode = *httpCode;
        error.HttpStatus = status->get<std::string>();
        error.Error = ResolveErrorCode(number, name);
        // A missing or null message becomes an empty string, so the error itself still gets
        // through.
        error.ErrorMessage = message != nullptr && message->is_string() ? message->get<std::string>() : std::string();
        if (details != nullptr && !details->is_null()) {
            // Read into a local first, so a list that fails halfway never reaches the error. An
            // empty object gives details with no fields, while null or a missing member gives
            // none.
            PlayFabErrorDetails read;
            if (!ReadErrorDetails(*details, read)) {
                return malformed("\"errorDetails\" is not an object of string lists");
            }
            error.ErrorDetails = std::move(read);
        }
        return PlayFabReply{Json(), std::move(error)};
    }

    // Reached only without an "error" member. A bare 404 therefore becomes a malformed reply, not
    // a success with odd data.
    if (*httpCode < 200 || *httpCode > 299) {
        return malformed("a failure status without an error");
    }
    const Json* data = Member(reply, "data");
    // An operation with nothing to return must still send {}; null, a list or a missing member is
    // refused.
    if (data == nullptr || !data->is_object()) {
        return malformed("\"data\" is not an object");
    }
    return PlayFabReply{*data, std::nullopt};
}

}  // namespace backend

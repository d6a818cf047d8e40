/*
 * Prepares GET and PUT requests for the caller, and decides which results deserve a warning and
 * which status codes may be tried again. Both builders create the request first and then add the
 * caller's headers in the order given.
 */
#include "core/network/WWWUtils.h"

#include "core/log/Logger.h"

namespace kiln {

engine::HttpRequest WWWUtils::GetFile(std::string url, int timeoutSeconds, std::span<const engine::HttpHeader> headers) {
    engine::HttpRequest request = engine::HttpRequest::Get(std::move(url), timeoutSeconds);
    for (const engine::HttpHeader& header : headers) {
        request.SetRequestHeader(header.Name, header.Value);
    }
    return request;
}

engine::HttpRequest WWWUtils::SendFile(std::string url, int timeoutSeconds, std::span<const engine::HttpHeader> headers,
                                       std::vector<std::uint8_t> data) {
    engine::HttpRequest request = engine::HttpRequest::Put(std::move(url), timeoutSeconds, std::move(data));
    for (const engine::HttpHeader& header : headers) {
        request.SetRequestHeader(header.Name, header.Value);
    }
    request.SetRequestHeader("content-type", "application/octet-stream; charset=UTF-8");
    return request;
}

void WWWUtils::LogError(const engine::HttpOperation& operation) {
    const engine::HttpResponse& response = operation.Response();
    switch (response.Result) {
        case engine::HttpResult::Success:
        // A request still in progress is no failure, so it is as silent as a success.
        case engine::HttpResult::InProgress: return;
        case engine::HttpResult::ProtocolError:
            // A 503 is logged as "503 - " and the error text.
            if (response.StatusCode != 0 && response.StatusCode != 200) {
                Logger::LogWarning(std::to_string(response.StatusCode) + " - " + response.Error);
            }
            return;
        case engine::HttpResult::ConnectionError:
        case engine::HttpResult::DataProcessingError: Logger::LogWarning(response.Error); return;
    }
}

// Any other code counts as retryable, 401 and 500 included; no attempts are counted here, so a
// limit has to come from the caller.
bool WWWUtils::CanRetryHttpCode(int code) { return code != 400 && code != 403 && code != 404; }

}  // namespace kiln

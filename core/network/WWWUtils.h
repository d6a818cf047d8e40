#pragma once

#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kiln {

// The plain web requests of the ghost web service and of the HTTP data
// source, and how their failures are logged and retried.
class WWWUtils {
public:
    // A GET with the time-out (whole seconds) and every header given.
    static engine::HttpRequest GetFile(std::string url, int timeoutSeconds,
                                       std::span<const engine::HttpHeader> headers = {});
    // A PUT of `data` with the headers given and, set after them,
    // "content-type: application/octet-stream; charset=UTF-8".
    static engine::HttpRequest SendFile(std::string url, int timeoutSeconds, std::span<const engine::HttpHeader> headers,
                                        std::vector<std::uint8_t> data);
    // A warning for a failed request: "{status} - {error}" for an error
    // status (none for 0 or 200), the error text for any other failure.
    static void LogError(const engine::HttpOperation& operation);
    // False for 400, 403 and 404.
    static bool CanRetryHttpCode(int code);
};

}  // namespace kiln

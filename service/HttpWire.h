#pragma once

// The server side of HTTP/1.1 as the service speaks it: reading a request's
// head from the bytes received so far, and writing a response. Pure
// functions over bytes, so that any input can be tried on them (tests, fuzzing).

#include "engine/network/HttpRequest.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

struct HttpRequestHead {
    std::string Method;
    std::string Path;  // percent-decoded, without the query; valid UTF-8
    std::vector<engine::HttpHeader> Headers;
    std::size_t ContentLength = 0;
    bool KeepAlive = true;
    bool ExpectsContinue = false;
};

// Why a head cannot be served: the status to answer and a fixed text that
// quotes nothing of the input.
struct HttpHeadError {
    int Status = 400;
    std::string Message;
};

struct HttpHeadResult {
    // None: the head is not complete yet (and within maxHeadBytes).
    std::optional<HttpRequestHead> Head;
    std::optional<HttpHeadError> Error;
    std::size_t HeadBytes = 0;  // the head's length, the blank line included
};

// Reads the head at the start of `received`. Refuses: a malformed request
// line or header, a version other than HTTP/1.0 and 1.1, a head longer than
// maxHeadBytes (431), a Content-Length that is not one decimal number or is
// given twice, any Transfer-Encoding (501: bodies come with their length), a
// path that is not absolute, holds NUL or is not UTF-8 once decoded.
HttpHeadResult ReadRequestHead(std::string_view received, std::size_t maxHeadBytes);

// A whole response: status line, Content-Type, Content-Length, the extra
// headers, "Connection: close" when closing, and the body.
std::string FormatHttpResponse(int status, std::string_view contentType, std::string_view body, bool close,
                               const std::vector<engine::HttpHeader>& extraHeaders = {});

}  // namespace backend

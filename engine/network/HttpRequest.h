#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class HttpMethod { Get, Put, Post };

const char* HttpMethodName(HttpMethod method);

struct HttpHeader {
    std::string Name;
    std::string Value;
};

// Header names compare without regard to ASCII case.
bool HttpHeaderNameEquals(std::string_view a, std::string_view b);

// An HTTP request, not yet sent: method, address, time-out, headers and body.
class HttpRequest {
public:
    // timeoutSeconds covers the whole exchange; 0 means no time-out.
    static HttpRequest Get(std::string url, int timeoutSeconds);
    static HttpRequest Put(std::string url, int timeoutSeconds, std::vector<std::uint8_t> body);
    static HttpRequest Post(std::string url, int timeoutSeconds, std::vector<std::uint8_t> body);

    // Replaces a header of the same name. A name must be an HTTP token and a
    // value may not hold CR, LF or NUL, so that no text can add headers of its
    // own; otherwise std::invalid_argument.
    void SetRequestHeader(std::string_view name, std::string_view value);

    HttpMethod Method() const { return mMethod; }
    const std::string& Url() const { return mUrl; }
    int TimeoutSeconds() const { return mTimeoutSeconds; }
    const std::vector<HttpHeader>& Headers() const { return mHeaders; }
    std::optional<std::string> FindHeader(std::string_view name) const;
    const std::vector<std::uint8_t>& Body() const { return mBody; }

    // A reply body longer than this ends the exchange as a DataProcessingError
    // (0, the default: no cap).
    void SetMaxResponseBytes(std::size_t bytes) { mMaxResponseBytes = bytes; }
    std::size_t MaxResponseBytes() const { return mMaxResponseBytes; }

private:
    HttpRequest(HttpMethod method, std::string url, int timeoutSeconds, std::vector<std::uint8_t> body);

    HttpMethod mMethod;
    std::string mUrl;
    int mTimeoutSeconds;
    std::vector<HttpHeader> mHeaders;
    std::vector<std::uint8_t> mBody;
    std::size_t mMaxResponseBytes = 0;
};

enum class HttpResult {
    InProgress,
    Success,              // answered with a 2xx status
    ConnectionError,      // no answer: refused, unreachable, timed out, bad address
    ProtocolError,        // answered with any other status, redirects included (never followed)
    DataProcessingError,  // answered, but the body could not be taken in
};

const char* HttpResultName(HttpResult result);

struct HttpResponse {
    HttpResult Result = HttpResult::InProgress;
    int StatusCode = 0;  // 0 when the server did not answer
    // Empty on success. For a ProtocolError the server's status line
    // ("HTTP/1.1 404 Not Found"); otherwise what failed.
    std::string Error;
    std::vector<HttpHeader> Headers;  // in the order received
    std::vector<std::uint8_t> Body;

    std::optional<std::string> FindHeader(std::string_view name) const;
    std::string Text() const { return std::string(Body.begin(), Body.end()); }
};

}  // namespace engine

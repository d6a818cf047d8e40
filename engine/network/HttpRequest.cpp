/*
 * Builds requests whose method, address, time-out and body are fixed at construction and whose
 * headers are checked as they are added. The factories all go through the private constructor, so
 * the time-out check there covers each of them. Header lookup is shared: requests and responses
 * use the same linear search with the same case-blind name comparison that SetRequestHeader uses
 * to spot a repeated name.
 */
#include "engine/network/HttpRequest.h"

#include <algorithm>
#include <stdexcept>

namespace engine {
namespace {

// Works by character range rather than std::tolower, so the locale has no say and bytes outside
// A-Z pass through unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Gives a copy of the first match. A response may carry a name twice, and then the earliest one
// received wins; nullopt means absent, which differs from a header present with an empty value.
std::optional<std::string> FindIn(const std::vector<HttpHeader>& headers, std::string_view name) {
    auto it = std::find_if(headers.begin(), headers.end(),
                           [name](const HttpHeader& header) { return HttpHeaderNameEquals(header.Name, name); });
    if (it == headers.end()) {
        return std::nullopt;
    }
    return it->Value;
}

}  // namespace

const char* HttpMethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get: return "GET";
        case HttpMethod::Put: return "PUT";
        case HttpMethod::Post: return "POST";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "?";
}

const char* HttpResultName(HttpResult result) {
    switch (result) {
        case HttpResult::InProgress: return "InProgress";
        case HttpResult::Success: return "Success";
        case HttpResult::ConnectionError: return "ConnectionError";
        case HttpResult::ProtocolError: return "ProtocolError";
        case HttpResult::DataProcessingError: return "DataProcessingError";
    }
    return "?";
}

bool HttpHeaderNameEquals(std::string_view a, std::string_view b) {
    // The sizes must be compared first, because this form of std::equal reads as many characters
    // from b as a holds.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

HttpRequest::HttpRequest(HttpMethod method, std::string url, int timeoutSeconds, std::vector<std::uint8_t> body)
    : mMethod(method), mUrl(std::move(url)), mTimeoutSeconds(timeoutSeconds), mBody(std::move(body)) {
    // Zero passes, since it stands for no time-out.
    if (timeoutSeconds < 0) {
        throw std::invalid_argument("HttpRequest: negative time-out " + std::to_string(timeoutSeconds) + " s");
    }
}

HttpRequest HttpRequest::Get(std::string url, int timeoutSeconds) {
    return HttpRequest(HttpMethod::Get, std::move(url), timeoutSeconds, {});
}

HttpRequest HttpRequest::Put(std::string url, int timeoutSeconds, std::vector<std::uint8_t> body) {
    return HttpRequest(HttpMethod::Put, std::move(url), timeoutSeconds, std::move(body));
}

HttpRequest HttpRequest::Post(std::string url, int timeoutSeconds, std::vector<std::uint8_t> body) {
    return HttpRequest(HttpMethod::Post, std::move(url), timeoutSeconds, std::move(body));
}

void HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    // The empty name needs its own test because all_of is true for an empty range.
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
        throw std::invalid_argument("HttpRequest::SetRequestHeader: invalid header name \"" + std::string(name) + "\"");
    }
    // The explicit length 3 keeps the NUL in the search set; without it the view would end before
    // that character. An empty value passes.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        throw std::invalid_argument("HttpRequest::SetRequestHeader: value of \"" + std::string(name) +
                                    "\" holds a line break or NUL");
    }
    // Overwrites in place, so the header keeps its position and takes the new spelling: setting
    // "accept" after "Accept" leaves one entry, named "accept".
    for (HttpHeader& header : mHeaders) {
        if (HttpHeaderNameEquals(header.Name, name)) {
            header.Name = std::string(name);
            header.Value = std::string(value);
            return;
        }
    }
    mHeaders.push_back(HttpHeader{std::string(name), std::string(value)});
}

std::optional<std::string> HttpRequest::FindHeader(std::string_view name) const { return FindIn(mHeaders, name); }

std::optional<std::string> HttpResponse::FindHeader(std::string_view name) const { return FindIn(Headers, name); }

}  // namespace engine

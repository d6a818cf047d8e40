/*
 * Finds and parses the head of an HTTP request in the bytes received so far, and renders responses
 * as text. The parser keeps no state between calls: each call searches from the start of the
 * buffer, and a result with neither head nor error means it must be called again with more bytes.
 * Once the blank line is there, the request line is checked first and then the headers in order,
 * so the first rule broken decides the status.
 */
#include "service/HttpWire.h"

#include "backend/client/PlayFabWire.h"
#include "engine/text/Utf8.h"

#include <algorithm>
#include <charconv>

namespace backend {

namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return true;
    }
    // Setting bit 0x20 folds ASCII capitals onto small letters: 'A' (0x41) becomes 'a' (0x61). The
    // neighbours '@' and '[' become 0x60 and 0x7B, just outside the range, so they stay refused.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return IsTokenChar(c); });
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return engine::HttpHeaderNameEquals(a, b); }

// Compares whole list items with the blanks around them trimmed: "keep-alive, close" contains
// "close", while "closed" does not.
bool ContainsToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (EqualsIgnoringCase(TrimSpaces(list.substr(0, comma)), token)) {
            return true;
        }
        // On the last item npos + 1 would wrap to 0 and remove nothing, so without this stop the
        // loop would never end.
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Cuts the query off before decoding, so an encoded "%3F" stays part of the path: "/a%20b?x=1"
// gives "/a b". Decoding is done once, so "%2541" gives "%41".
std::optional<std::string> DecodePath(std::string_view target) {
    target = target.substr(0, target.find('?'));
    std::string path;
    path.reserve(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            path.push_back(target[i]);
            continue;
        }
        // Both digits must lie inside the target: "%41" has size 3 and passes at i = 0 (2 < 3),
        // while "%4" has size 2 and is refused.
        if (i + 2 >= target.size() || HexValue(target[i + 1]) < 0 || HexValue(target[i + 2]) < 0) {
            return std::nullopt;
        }
        path.push_back(static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2])));
        i += 2;
    }
    return path;
}

// Leaves Head empty and HeadBytes at 0, so a refused request never carries a half-filled head.
HttpHeadResult Refuse(int status, std::string message) {
    HttpHeadResult result;
    result.Error = HttpHeadError{status, std::move(message)};
    return result;
}

}  // namespace

HttpHeadResult ReadRequestHead(std::string_view received, std::size_t maxHeadBytes) {
    // Lines end with CRLF; a bare LF is taken too, as most servers do.
    std::size_t end = received.find("\n\r\n");
    // The match starts at the LF ending the last line, and the blank line's CRLF follows it. In
    // "GET / HTTP/1.1\r\n\r\n" that LF is at 15, so the head is 18 bytes long. 0 stands for not
    // found.
    std::size_t headBytes = end == std::string_view::npos ? 0 : end + 3;
    // Whichever blank line comes first ends the head; otherwise a "\r\n\r\n" inside the body could
    // stretch a head that ended with bare LFs.
    if (const std::size_t bare = received.find("\n\n"); bare != std::string_view::npos &&
                                                        (headBytes == 0 || bare + 2 < headBytes)) {
        headBytes = bare + 2;
    }
    if (headBytes == 0) {
        // An unfinished head is refused as soon as it outgrows the limit, so the caller need not
        // buffer without bound while waiting for a blank line.
        if (received.size() > maxHeadBytes) {
            return Refuse(431, "The request's headers are too large.");
        }
        return {};
    }
    if (headBytes > maxHeadBytes) {
        return Refuse(431, "The request's headers are too large.");
    }

    HttpRequestHead head;
    std::string_view rest = received.substr(0, headBytes);
    // Takes the next line off the front of rest without its line ending. It needs an LF to be
    // left, which holds because rest ends with the blank line and the header loop stops there.
    auto nextLine = [&rest]() {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        return line;
    };

    const std::string_view requestLine = nextLine();
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t lastSpace = requestLine.rfind(' ');
    // Two separate spaces are needed. Taking the first and the last puts surplus spaces into the
    // target, where the next check refuses them.
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) {
        return Refuse(400, "The request line is malformed.");
    }
    const std::string_view method = requestLine.substr(0, firstSpace);
    const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = requestLine.substr(lastSpace + 1);
    if (!IsToken(method) || target.empty() || target.find(' ') != std::string_view::npos) {
        return Refuse(400, "The request line is malformed.");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return Refuse(505, "Only HTTP/1.0 and HTTP/1.1 are served.");
    }
    if (target.front() != '/') {
        return Refuse(400, "The request's path is not absolute.");
    }
    std::optional<std::string> path = DecodePath(target);
    // Checked after decoding, because "%00" or a broken UTF-8 sequence cannot be seen in the raw
    // target.
    if (!path.has_value() || path->find('\0') != std::string::npos || !engine::IsValidUtf8(*path)) {
        return Refuse(400, "The request's path is not valid UTF-8 text.");
    }
    head.Method = std::string(method);
    head.Path = std::move(*path);
    // The version sets the default, which a Connection header below may override.
    head.KeepAlive = version == "HTTP/1.1";

    bool sawLength = false;
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        if (line.front() == ' ' || line.front() == '\t') {
            return Refuse(400, "A header is folded over lines.");
        }
        const std::size_t colon = line.find(':');
        // The name must be a token right up to the colon, so "Host : x" is refused for its blank
        // and ": x" for its empty name.
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
            return Refuse(400, "A header is malformed.");
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = TrimSpaces(line.substr(colon + 1));
        if (value.find('\0') != std::string_view::npos) {
            return Refuse(400, "A header holds a NUL byte.");
        }
        if (EqualsIgnoringCase(name, "Content-Length")) {
            // Two lengths, even equal ones, leave it open where the body ends.
            if (sawLength) {
                return Refuse(400, "The request has more than one Content-Length.");
            }
            sawLength = true;
            std::size_t length = 0;
            // Parsing into an unsigned type refuses "-1", and from_chars takes no "+" either. A
            // number too large for size_t sets error, and "5, 5" stops at the comma, short of the
            // end.
            const auto [parsed, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (value.empty() || error != std::errc() || parsed != value.data() + value.size()) {
                return Refuse(400, "The request's Content-Length is not a number.");
            }
            head.ContentLength = length;
        } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
            return Refuse(501, "Request bodies must come with a Content-Length.");
        } else if (EqualsIgnoringCase(name, "Connection")) {
            // Close is looked for first, so it wins when one value names both.
            if (ContainsToken(value, "close")) {
                head.KeepAlive = false;
            } else if (ContainsToken(value, "keep-alive")) {
                head.KeepAlive = true;
            }
        } else if (EqualsIgnoringCase(name, "Expect")) {
            if (!EqualsIgnoringCase(value, "100-continue")) {
                return Refuse(417, "Only \"Expect: 100-continue\" is understood.");
            }
            head.ExpectsContinue = true;
        }
        head.Headers.push_back(engine::HttpHeader{std::string(name), std::string(value)});
    }
    HttpHeadResult result;
    result.Head = std::move(head);
    // Tells the caller where the body starts within the received bytes.
    result.HeadBytes = headBytes;
    return result;
}

// Content-Length is the byte count of body, so body must already be in its final form. The extra
// headers are written as they come: they must hold no line breaks and must not repeat the headers
// written here.
std::string FormatHttpResponse(int status, std::string_view contentType, std::string_view body, bool close,
                               const std::vector<engine::HttpHeader>& extraHeaders) {
    std::string reason = HttpReasonPhrase(status);
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + (reason.empty() ? "Unknown" : reason) + "\r\n";
    if (!contentType.empty()) {
        text.append("Content-Type: ").append(contentType).append("\r\n");
    }
    text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    for (const engine::HttpHeader& header : extraHeaders) {
        text.append(header.Name).append(": ").append(header.Value).append("\r\n");
    }
    if (close) {
        text.append("Connection: close\r\n");
    }
    text.append("\r\n");
    text.append(body);
    return text;
}

}  // namespace backend

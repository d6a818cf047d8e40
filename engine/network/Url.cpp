/*
 * Splits an http or https address into scheme and host, and tells whether a host is the local
 * machine. Parsing cuts out the authority, separates host from port, checks the characters of both
 * and returns nullopt at the first thing it can't accept. The port is checked but not returned.
 * IsLoopbackHost compares exact text, so it expects the lower-case, bracketed form that
 * ParseHttpUrlHost produces.
 */
#include "engine/network/Url.h"

#include <cctype>

namespace engine {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool IsDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool IsHostName(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

// Checks the characters only and doesn't parse the address groups. The minimum of three rules out
// "[]".
bool IsBracketedIpv6(std::string_view host) {
    if (host.size() < 3 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    for (char c : host.substr(1, host.size() - 2)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<UrlHost> ParseHttpUrlHost(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    UrlHost parsed{Lower(url.substr(0, schemeEnd)), {}};
    if (parsed.Scheme != "http" && parsed.Scheme != "https") {
        return std::nullopt;
    }
    std::string_view authority = url.substr(schemeEnd + 3);
    // Cutting at the earliest of these keeps a colon or "@" in a path or query out of the host;
    // with none present the whole rest is the authority.
    authority = authority.substr(0, authority.find_first_of("/?#"));

    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled first because the address itself contains colons. "[::1]:8080" gives
    // host "[::1]", rest ":8080" and port "8080".
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port = rest.substr(1);
        }
        if (!IsBracketedIpv6(host)) {
            return std::nullopt;
        }
    } else {
        // User info fails on either side of this split: "user@host" has a character no host name
        // may hold, and "user:80@host" leaves the port "80@host", which isn't all digits.
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!IsHostName(host)) {
            return std::nullopt;
        }
    }
    if (!port.empty() && !IsDigits(port)) {
        return std::nullopt;
    }
    parsed.Host = Lower(host);
    return parsed;
}

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    // Four decimal octets, the first 127.
    int octets = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos) {
            end = host.size();
        }
        const std::string_view octet = host.substr(start, end - start);
        // The order matters: digits only and at most three of them means std::stoi can neither
        // throw nor overflow.
        if (!IsDigits(octet) || octet.size() > 3 || std::stoi(std::string(octet)) > 255) {
            return false;
        }
        if (octets == 0 && octet != "127") {
            return false;
        }
        ++octets;
        start = end + 1;
    }
    return octets == 4;
}

}  // namespace engine

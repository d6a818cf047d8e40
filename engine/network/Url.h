#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The scheme and host of an absolute http or https address, both in lower
// case ("HTTP://[::1]:8080/x" gives "http" and "[::1]"). None when the text
// is not such an address or when its authority holds anything beyond a plain
// host and port (user info, stray characters), so that callers deciding
// what an address may receive never act on a host they misread.
struct UrlHost {
    std::string Scheme;
    std::string Host;
};
std::optional<UrlHost> ParseHttpUrlHost(std::string_view url);

// "localhost", an IPv4 address in 127.0.0.0/8, or "[::1]".
bool IsLoopbackHost(std::string_view host);

}  // namespace engine

/*
 * Checks how the host is taken out of an HTTP address and whether that host counts as loopback.
 * Each row goes through the parser first, and the parsed host alone, not the raw text, is passed
 * to the loopback test.
 */
#include "engine/network/Url.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(UrlTest, HostsOfHttpAddressesAndWhetherTheyAreLoopback) {
    struct Case {
        const char* Url;
        const char* Scheme;  // null when the address is refused
        const char* Host;
        bool Loopback;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/data", "http", "127.0.0.1", true},
        {"HTTP://LocalHost/x?y", "http", "localhost", true},
        {"http://[::1]:99/", "http", "[::1]", true},
        {"http://127.255.3.4", "http", "127.255.3.4", true},
        {"https://example.com/db.json", "https", "example.com", false},
        {"http://127.0.0.1.example.com/", "http", "127.0.0.1.example.com", false},
        {"http://128.0.0.1/", "http", "128.0.0.1", false},
        {"http://127.0.0.256/", "http", "127.0.0.256", false},
        {"http://127.0.0/", "http", "127.0.0", false},
        {"http://example.com#@127.0.0.1/", "http", "example.com", false},
        {"http://127.0.0.1@example.com/", nullptr, nullptr, false},
        {"http://127.0.0.1\\@example.com/", nullptr, nullptr, false},
        {"http://127.0.0.1:80x/", nullptr, nullptr, false},
        {"http:///path", nullptr, nullptr, false},
        {"ftp://127.0.0.1/", nullptr, nullptr, false},
        {"127.0.0.1/x", nullptr, nullptr, false},
        {"", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        const std::optional<UrlHost> parsed = ParseHttpUrlHost(c.Url);
        // A refused address has no value to read, so the remaining checks are skipped.
        if (c.Scheme == nullptr) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->Scheme, c.Scheme);
        EXPECT_EQ(parsed->Host, c.Host);
        EXPECT_EQ(IsLoopbackHost(parsed->Host), c.Loopback);
    }
}

}  // namespace
}  // namespace engine

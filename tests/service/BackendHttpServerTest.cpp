// The loopback HTTP server of the service: where it may listen, and what it
// says when it cannot.

#include "BackendServiceFixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

namespace backend::testing {
namespace {

using namespace std::chrono_literals;

TEST(BackendHttpServerTest, ListensOnLoopbackOnly) {
    struct Case {
        const char* Address;
        bool Loopback;
    };
    const Case cases[] = {{"127.0.0.1", true}, {"127.1.2.3", true},  {"::1", true},      {"localhost", true},
                          {"0.0.0.0", false},  {"192.168.1.2", false}, {"::", false},      {"128.0.0.1", false},
                          {"", false},         {"127.0.0.1 ", false}, {"example.com", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(BackendHttpServer::IsLoopbackAddress(c.Address), c.Loopback) << c.Address;
    }
    ServiceHarness harness;
    harness.Start();
    BackendHttpServer server(harness.Service());
    EXPECT_THROW(server.Start("0.0.0.0", 0), std::invalid_argument);
    // The address is a good one here, so only the port can be the cause: 70000 is above 65535, the
    // largest TCP port.
    EXPECT_THROW(server.Start("127.0.0.1", 70000), std::invalid_argument);
}

TEST(BackendHttpServerTest, APortInUseIsAClearError) {
    ServiceHarness harness;
    harness.Start();
    BackendHttpServer first(harness.Service());
    // Port 0 lets the system pick a free port, which Port() then reports, so the test depends on
    // no fixed number.
    first.Start("127.0.0.1", 0);
    BackendHttpServer second(harness.Service());
    try {
        second.Start("127.0.0.1", first.Port());
        FAIL() << "a second server took the port";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(std::to_string(first.Port())), std::string::npos) << error.what();
    }
}

TEST(BackendHttpServerTest, StoppingCutsAnInjectedDelayShort) {
    ServiceHarness harness(TransportKind::Http);
    harness.Start();
    InjectedFault slow;
    slow.Delay = 30s;
    harness.Service().InjectFault("GetTime", slow);
    std::thread caller([port = harness.Port()] {
        httplib::Client client("127.0.0.1", port);
        // Longer than the 30 s delay, so the client does not end the wait by itself.
        client.set_read_timeout(40, 0);
        client.Post("/Client/GetTime", "{}", "application/json");
    });
    // Gives the request time to reach the delay; a Stop before that would have nothing to cut
    // short.
    std::this_thread::sleep_for(200ms);
    const auto started = std::chrono::steady_clock::now();
    harness.Stop();
    caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace backend::testing

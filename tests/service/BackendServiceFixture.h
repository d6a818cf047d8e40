/*
 * Runs a seeded backend service under a test and hands out clients joined to it directly or
 * through a loopback HTTP server. ServiceHarness owns the service, the server when there is one,
 * and the clock that the service reads. BackendServiceTest adds one dispatcher and the clients
 * made for the test. Call starts an operation and pumps that dispatcher until a callback has
 * filled in the CallResult, so asynchronous operations read like plain calls. The service has to
 * be started before a client is made, and clients have to go before it stops.
 */
#pragma once

// The real service behind the client library, over either transport: in
// process (the endpoint) or HTTP to its loopback server. Suites written as
// TEST_P on BackendServiceTest run against both.

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "backend/client/PlayFabHttpTransport.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "service/BackendHttpServer.h"
#include "service/BackendService.h"
#include "engine/json/Json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace backend::testing {

enum class TransportKind { InProcess, Http };

// GoogleTest appends this to the test's name, so it must be unique per value and hold only
// letters, digits and underscores.
inline std::string TransportName(const ::testing::TestParamInfo<TransportKind>& info) {
    return info.param == TransportKind::InProcess ? "InProcess" : "Http";
}

inline std::filesystem::path SeedFolder() { return std::filesystem::path(KILN_FIXTURES_DIR) / "backend"; }

// What one call ended with.
template <typename TResult>
struct CallResult {
    std::shared_ptr<const TResult> Result;
    std::optional<PlayFabError> Error;
    // Stays false when neither callback ran in time; Result and Error are then both empty.
    bool Done = false;

    bool Succeeded() const { return Done && Result != nullptr; }
    // Success here means only that no error arrived, which is also so for an unanswered call.
    // Succeeded is the check for a good answer.
    PlayFabErrorCode Code() const { return Error.has_value() ? Error->Error : PlayFabErrorCode::Success; }
};

// A service with the test seed, a settable clock and cheap password hashes.
class ServiceHarness {
public:
    static constexpr std::int64_t StartTicks = 638'400'000'000'000'000;  // early 2024

    explicit ServiceHarness(TransportKind kind = TransportKind::InProcess) : mKind(kind) {}
    ~ServiceHarness() { Stop(); }

    BackendServiceSettings DefaultSettings() {
        BackendServiceSettings settings;
        settings.ContentFolder = SeedFolder();
        settings.PasswordIterations = 1000;
        // Reads mTicks at the moment of asking, so Advance reaches a service that is already
        // running. The lambda holds this harness by pointer, so the settings must not be used
        // after it is gone.
        settings.Clock = [this] { return engine::DateTime(mTicks.load(), engine::DateTimeKind::Utc); };
        return settings;
    }

    // Replaces a running service with a new one. The clock is not set back: time added by Advance
    // carries over the restart. To vary a setting, change a copy from DefaultSettings and pass it
    // here.
    void Start(BackendServiceSettings settings) {
        Stop();
        mService = std::make_unique<BackendService>(std::move(settings));
        if (mKind == TransportKind::Http) {
            mServer = std::make_unique<BackendHttpServer>(*mService);
            // Port 0 lets the system pick a free port, so test programs running side by side do
            // not collide. Port() tells which one it was.
            mServer->Start("127.0.0.1", 0);
        }
    }
    void Start() { Start(DefaultSettings()); }

    // The server was built on a reference to the service, so it goes first. A second call finds
    // both pointers empty and does nothing.
    void Stop() {
        mServer.reset();
        mService.reset();
    }

    // Valid only between Start and Stop, as it dereferences the pointer unchecked.
    BackendService& Service() { return *mService; }
    // 0 when there is no server: in process, before Start or after Stop.
    int Port() const { return mServer ? mServer->Port() : 0; }

    void Advance(engine::TimeSpan span) { mTicks += span.Ticks(); }
    engine::DateTime Now() const { return engine::DateTime(mTicks.load(), engine::DateTimeKind::Utc); }

    // Call after Start: the transport is built from the current service or its current port. The
    // time-out applies to HTTP only; the in-process transport is not given one.
    std::unique_ptr<IPlayFabTransport> MakeTransport(engine::MainThreadDispatcher& dispatcher, int timeoutSeconds = 10) {
        if (mKind == TransportKind::InProcess) {
            return std::make_unique<PlayFabInProcessTransport>(dispatcher, *mService);
        }
        return std::make_unique<PlayFabHttpTransport>(dispatcher, "http://127.0.0.1:" + std::to_string(Port()),
                                                      timeoutSeconds);
    }

private:
    TransportKind mKind;
    std::atomic<std::int64_t> mTicks{StartTicks};
    std::unique_ptr<BackendService> mService;
    // Declared after mService so that it is also destroyed before it.
    std::unique_ptr<BackendHttpServer> mServer;
};

// One signed-in or signed-out client of the service.
struct TestClient {
    std::unique_ptr<PlayFabClientAPI> Client;
    // Built from *Client, so it is declared second and destroyed first.
    std::unique_ptr<PlayFabCloudScriptAPI> CloudScript;
};

class BackendServiceTest : public ::testing::TestWithParam<TransportKind> {
protected:
    static constexpr const char* TitleId = "K1LN";

    BackendServiceTest() : mHarness(GetParam()) {}

    // GoogleTest builds a new fixture object for every test, so purchases and injected faults in
    // one test do not reach the next one's service.
    void SetUp() override { mHarness.Start(); }
    void TearDown() override {
        // The clients' transports were made from the harness's service, so they are dropped while
        // it still exists.
        mClients.clear();
        mHarness.Stop();
    }

    BackendService& Service() { return mHarness.Service(); }

    // The reference outlives later calls: growing mClients moves the owning pointers, not the API
    // objects they point to. The clients share mDispatcher, so one pump serves them all.
    PlayFabClientAPI& NewClient(int timeoutSeconds = 10) {
        TestClient client;
        client.Client = std::make_unique<PlayFabClientAPI>(mDispatcher, mHarness.MakeTransport(mDispatcher, timeoutSeconds),
                                                           TitleId);
        client.CloudScript = std::make_unique<PlayFabCloudScriptAPI>(*client.Client);
        mClients.push_back(std::move(client));
        return *mClients.back().Client;
    }

    PlayFabCloudScriptAPI& CloudScriptOf(PlayFabClientAPI& client) {
        // Matches by address, so only a client made by NewClient in this test is found.
        for (TestClient& entry : mClients) {
            if (entry.Client.get() == &client) {
                return *entry.CloudScript;
            }
        }
        throw std::logic_error("not a client of this test");
    }

    // Runs one cloud function as the client and waits for its answer.
    CallResult<ExecuteFunctionResult> RunFunction(PlayFabClientAPI& client, const std::string& name,
                                                  engine::Json parameter) {
        ExecuteFunctionRequest request;
        request.Entity = client.Entity();
        request.FunctionName = name;
        request.FunctionParameter = std::move(parameter);
        return Call(CloudScriptOf(client), &PlayFabCloudScriptAPI::ExecuteFunction, request);
    }

    // Makes one call and pumps like the frame loop until it is answered.
    template <typename Api, typename TRequest, typename TResult>
    CallResult<TResult> Call(Api& api,
                             void (Api::*operation)(const TRequest&, ResultCallback<TResult>, ErrorCallback, std::any,
                                                    const ExtraHeaders&),
                             const std::type_identity_t<TRequest>& request, const ExtraHeaders& headers = {}) {
        // The callbacks write here by reference, and the loop below reads Done without a lock, so
        // they have to run on this thread, from the pump.
        CallResult<TResult> outcome;
        (api.*operation)(
            request,
            [&outcome](std::shared_ptr<const TResult> result) {
                outcome.Result = std::move(result);
                outcome.Done = true;
            },
            [&outcome](const PlayFabError& error) {
                outcome.Error = error;
                outcome.Done = true;
            },
            {}, headers);
        // Longer than the default ten-second client time-out, so a timed-out request normally ends
        // in its own error and not in "no answer".
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!outcome.Done && std::chrono::steady_clock::now() < deadline) {
            mDispatcher.Pump();
            if (!outcome.Done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(outcome.Done) << "no answer";
        return outcome;
    }

    // A device log-in that creates the account when needed.
    std::shared_ptr<const LoginResult> LogIn(PlayFabClientAPI& client, const std::string& deviceId) {
        LoginWithAndroidDeviceIDRequest request;
        request.AndroidDeviceId = deviceId;
        request.CreateAccount = true;
        request.TitleId = TitleId;
        auto outcome = Call(client, &PlayFabClientAPI::LoginWithAndroidDeviceID, request);
        EXPECT_TRUE(outcome.Succeeded()) << (outcome.Error ? outcome.Error->ErrorMessage : "");
        // Null when the log-in failed; the failure is already recorded above.
        return outcome.Result;
    }

    // A new client, signed in as a new player.
    PlayFabClientAPI& NewPlayer(const std::string& deviceId) {
        // Use a device id that is new to the test: one already used would sign in to its existing
        // account, with whatever that has spent.
        PlayFabClientAPI& client = NewClient();
        LogIn(client, deviceId);
        return client;
    }

    // Destroyed in reverse order: clients, then the dispatcher their transports use, then the
    // service.
    ServiceHarness mHarness;
    engine::MainThreadDispatcher mDispatcher;
    std::vector<TestClient> mClients;
};

// Place once per suite at namespace scope; a TEST_P suite has no runnable tests without an
// instantiation. It gives names such as Transports/BackendStoreTest.ADelayedReplyComesLate/Http.
#define KILN_BACKEND_BOTH_TRANSPORTS(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Transports, Suite,                                                               \
                             ::testing::Values(TransportKind::InProcess, TransportKind::Http), TransportName)

}  // namespace backend::testing

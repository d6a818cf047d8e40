/*
 * Runs the real service, the client and the data connection in one process, so a test drives
 * client code and then checks the recorded calls or the service's own store. A call goes from the
 * client through the in-process transport to the recorder, which notes it and passes it to the
 * service; the answer comes back through the engine's dispatcher, so nothing arrives unless the
 * test runs frames. Construction signs the player in and then empties the record, so each test
 * starts with an account and no calls. Time is one tick count that only the test moves, however
 * many frames run.
 */
#pragma once

// The local back-end service in process, a client library signed in as a new
// player, and the data connection, on a running engine: what the session
// holds when it makes its per-login objects. Every call the client sends is
// recorded (operation, body, headers) before the service answers it. The
// wall clock that validity times read is the test's, and the service reads
// the same one.

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "backend/client/PlayFabWire.h"
#include "service/BackendService.h"
#include "service/ServiceStore.h"
#include "service/Sqlite.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "engine/json/Json.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"
#include "engine/time/WallClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace kiln::testing {

// Passes every call on to the service after noting it.
class RecordingEndpoint final : public backend::IPlayFabEndpoint {
public:
    struct Call {
        std::string Operation;  // "GetLeaderboard"
        engine::Json Body;
        std::optional<std::string> PurchaseId;
    };

    explicit RecordingEndpoint(backend::IPlayFabEndpoint& target) : mTarget(target) {}

    // Noted before it is forwarded, so a call counts from the moment it reaches the service,
    // whether or not an answer has come.
    void HandleCall(const backend::PlayFabCall& call, Reply reply) override {
        {
            // The lock covers the list only and is let go before the call is forwarded. Held any
            // longer, a reply delivered inside HandleCall that asked for Calls() would lock the
            // same mutex twice.
            std::lock_guard lock(mMutex);
            // The operation is the text after the last slash; a path without a slash is kept
            // whole, because npos + 1 wraps to 0.
            mCalls.push_back({call.Path.substr(call.Path.rfind('/') + 1), engine::ParseJson(call.Body),
                              call.FindHeader(backend::PurchaseIdHeader)});
        }
        mTarget.HandleCall(call, std::move(reply));
    }

    std::vector<Call> Calls() const {
        std::lock_guard lock(mMutex);
        return mCalls;
    }
    std::vector<Call> CallsOf(const std::string& operation) const {
        std::vector<Call> found;
        // Filters a copy taken under the lock, so the list may grow meanwhile without disturbing
        // the loop.
        for (const Call& call : Calls()) {
            if (call.Operation == operation) {
                found.push_back(call);
            }
        }
        return found;
    }
    int Count(const std::string& operation) const { return static_cast<int>(CallsOf(operation).size()); }
    void Clear() {
        std::lock_guard lock(mMutex);
        mCalls.clear();
    }

private:
    backend::IPlayFabEndpoint& mTarget;
    mutable std::mutex mMutex;
    std::vector<Call> mCalls;
};

class PlayerServicesTest : public ::testing::Test {
protected:
    static constexpr std::int64_t StartTicks = 638'400'000'000'000'000;  // early 2024

    PlayerServicesTest()
        : Service(Settings()),
          Recorder(Service),
          Client(Engine.dispatcher(), std::make_unique<backend::PlayFabInProcessTransport>(Engine.dispatcher(), Recorder),
                 "K1LN"),
          CloudScript(Client) {
        // The source captures this fixture, so the destructor has to reset it before the object
        // goes.
        engine::WallClock::SetSource([this] { return Now(); });
        PlayFabClientLibrary::Install(Client, CloudScript);
        backend::LoginWithCustomIDRequest login;
        login.CustomId = "player-services-test";
        login.CreateAccount = true;
        login.TitleId = "K1LN";
        bool signedIn = false;
        Client.LoginWithCustomID(
            login, [&signedIn](const std::shared_ptr<const backend::LoginResult>&) { signedIn = true; },
            [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; });
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // does not allow that.
        EXPECT_TRUE(Until([&] { return signedIn; }));
        PlayerId = Client.PlayFabId();
        // Forgets the sign-in's own calls, so a test's counts start from zero.
        Recorder.Clear();
    }

    ~PlayerServicesTest() override {
        // The destructor body runs while the members still exist, so the global library and clock
        // are detached before Client, CloudScript and mTicks are destroyed.
        PlayFabClientLibrary::Uninstall();
        engine::WallClock::ResetSource();
        PlayFabErrorHelper::SimulateFailure = false;
        std::error_code ignored;
        std::filesystem::remove_all(mSeedFolder, ignored);
    }

    // The test seed: the game's catalogue version, one store, two currencies.
    backend::BackendServiceSettings Settings() {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        mSeedFolder = std::filesystem::temp_directory_path() /
                      ("kiln-player-services-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mSeedFolder);
        // The prices differ on purpose between here and the store: rims_gold costs 40 EC in the
        // catalogue and 30 EC in the store, and decal_star 10 EC here but 2 RM there. free_decal
        // has no price, and car_gold's 3000000000 is above the signed 32-bit limit of 2147483647.
        Write("Catalog.json", R"({"CatalogVersion": "DefaultVersion", "Items": [
            {"ItemId": "car_red", "ItemClass": "Vehicle", "VirtualCurrencyPrices": {"EC": 100}},
            {"ItemId": "rims_gold", "ItemClass": "WheelRims", "VirtualCurrencyPrices": {"EC": 40},
             "CustomData": {"HeaderStringId": "RIMS_GOLD"}},
            {"ItemId": "decal_star", "ItemClass": "Decal", "VirtualCurrencyPrices": {"EC": 10},
             "CustomData": {"Layer": 3}},
            {"ItemId": "free_decal", "ItemClass": "Decal"},
            {"ItemId": "car_gold", "ItemClass": "Vehicle", "VirtualCurrencyPrices": {"EC": 3000000000}}]})");
        Write("Stores.json", R"([{"StoreId": "VisualCustomisationItemStore", "Items": [
            {"ItemId": "rims_gold", "VirtualCurrencyPrices": {"EC": 30}, "CustomData": {"Offer": "Spring"}},
            {"ItemId": "decal_star", "VirtualCurrencyPrices": {"RM": 2}}]}])");
        Write("Currencies.json", R"({"EC": {"InitialDeposit": 150}, "RM": {"InitialDeposit": 5}})");
        backend::BackendServiceSettings settings;
        settings.ContentFolder = mSeedFolder;
        settings.PasswordIterations = 1000;
        settings.Clock = [this] { return Now(); };
        return settings;
    }

    engine::DateTime Now() const { return engine::DateTime(mTicks.load(), engine::DateTimeKind::Utc); }
    void Advance(double seconds) { mTicks += engine::TimeSpan::FromSeconds(seconds).Ticks(); }

    // Frames (with the service's own thread answering meanwhile) until the
    // condition holds; false when it did not within a few seconds.
    bool Until(const std::function<bool()>& condition) {
        // Real time, not the test's clock, which stands still here and would never reach a
        // deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Engine.RunFrame(0.25f, 0.25);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The connection's next pass, now.
    void Pass() { Connection->ProcessRequests(10.0f); }

    // A few frames for late answers (there should be none to see).
    void Settle() {
        // Twenty frames always run, since the absence of an answer gives no condition to wait for.
        for (int i = 0; i < 20; ++i) {
            Engine.RunFrame(0.25f, 0.25);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    bool Logged(engine::LogType type, const std::string& text) const { return Log.Contains(type, text); }

    // Server-side changes for a test's player.
    void Sql(const std::string& sql, const std::vector<std::string>& values) {
        auto tx = Service.Store().Begin();
        backend::SqliteStatement statement = tx.Prepare(sql);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // SQLite numbers its parameters from 1, so values[0] fills the first placeholder.
            statement.Bind(static_cast<int>(i + 1), values[i]);
        }
        while (statement.Step()) {
        }
        tx.Commit();
    }

    std::int64_t Balance(const std::string& currency) {
        auto tx = Service.Store().Begin();
        // -1 stands for no balance found, which keeps it apart from a balance of 0.
        return backend::FindBalance(tx, PlayerId, currency).value_or(-1);
    }

    engine::LogCapture Log;
    // Declared ahead of Engine and Service because members are built in this order: Settings()
    // runs while Service is being built, fills mSeedFolder and hands out a clock that reads
    // mTicks. Atomic because the service's thread may read it while the test advances it.
    std::atomic<std::int64_t> mTicks{StartTicks};
    std::filesystem::path mSeedFolder;
    engine::Engine Engine;
    backend::BackendService Service;
    RecordingEndpoint Recorder;
    backend::PlayFabClientAPI Client;
    backend::PlayFabCloudScriptAPI CloudScript;
    std::shared_ptr<PlayFabDataDatabaseConnection> Connection = std::make_shared<PlayFabDataDatabaseConnection>();
    std::string PlayerId;

private:
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(mSeedFolder / name) << text;
    }
};

}  // namespace kiln::testing

// Many clients at once over loopback HTTP: 50 clients each make a seeded mix
// of calls (writes, purchases, retried purchases, reads), all in flight
// together. Afterwards every write is there and every balance matches what
// was bought. Bounded: a fixed number of calls, and a deadline.

#include "BackendServiceFixture.h"

#include "engine/random/Random.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

namespace backend::testing {
namespace {

using namespace std::chrono_literals;

constexpr int ClientCount = 50;
constexpr int CallsPerClient = 60;
// A balance of 150 pays for three purchases at 40 and leaves 30, so a fourth is refused.
constexpr std::int32_t RimsPrice = 40;
constexpr std::int32_t InitialBalance = 150;

// What one client did and what the service acknowledged, which the test later compares with the
// store. Callbacks hold a reference to it across calls, so it must stay at one address; the
// fixture keeps it behind a unique_ptr for that.
struct LoadClient {
    int Index = 0;
    std::unique_ptr<PlayFabClientAPI> Client;
    engine::Random Draws{0};
    int Step = 0;
    bool Finished = false;
    std::string PlayerId;
    std::map<std::string, std::string> Written;  // key → the last value written and acknowledged
    // A set, so a retried purchase that succeeds twice under one id still counts once.
    std::set<std::string> Bought;                 // purchase ids that succeeded
    std::string LastPurchaseId;
    std::vector<std::string> Unexpected;
};

class BackendLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs side by side apart, and the removal below clears what an
        // earlier process with the same id left.
        mFolder = std::filesystem::temp_directory_path() / ("kiln-load-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        BackendServiceSettings settings = mHarness.DefaultSettings();
        settings.DatabasePath = (mFolder / "load.sqlite3").string();
        mHarness.Start(settings);
    }
    void TearDown() override {
        // The clients go before the service their transports talk to, and the folder goes last
        // because the database file lies in it.
        mClients.clear();
        mHarness.Stop();
        std::filesystem::remove_all(mFolder);
    }

    // Records the error and carries on with the next step, so a failed call does not stall the
    // client: it still reaches Finished, and the test reports the errors at the end.
    void Fail(LoadClient& client, const std::string& what, const PlayFabError& error) {
        client.Unexpected.push_back(what + ": " + PlayFabErrorCodeName(error.Error) + " " + error.ErrorMessage);
        Next(client);
    }

    // The client's next call; each completion starts the one after.
    void Next(LoadClient& client) {
        // The only place that sets Finished. The login is step 0 and counts as one of the 60
        // calls.
        if (client.Step >= CallsPerClient) {
            client.Finished = true;
            return;
        }
        // Advanced before the call goes out, so the Next in its completion sees the following
        // step. A client has one call in flight at a time; the load comes from 50 such chains side
        // by side.
        const int step = client.Step++;
        PlayFabClientAPI& api = *client.Client;
        // Builds an error callback that knows the name of its call. The inner lambda outlives this
        // method, which is why it copies the pointer what (string literals throughout) and refers
        // to the LoadClient itself, not to a local.
        auto onError = [this, &client](const char* what) {
            return [this, &client, what](const PlayFabError& error) { Fail(client, what, error); };
        };
        // Login comes first because the later calls act for the logged-in player. The index in the
        // device id gives every client an account of its own.
        if (step == 0) {
            LoginWithAndroidDeviceIDRequest login;
            login.AndroidDeviceId = "load-device-" + std::to_string(client.Index);
            login.CreateAccount = true;
            api.LoginWithAndroidDeviceID(login, [this, &client](std::shared_ptr<const LoginResult> result) {
                client.PlayerId = result->PlayFabId;
                Next(client);
            }, onError("login"));
            return;
        }
        // The thresholds are cumulative: 35 in 100 draws write, 20 purchase, 15 read data, 10 read
        // the inventory, 10 send an event and 10 ask for the time.
        const int kind = client.Draws.Next(100);
        if (kind < 35) {
            // Only eight keys, so a client often overwrites its own. The value names client and
            // step, such as "7:12", so a lost or misplaced write shows up as a wrong value.
            const std::string key = "key-" + std::to_string(client.Draws.Next(8));
            const std::string value = std::to_string(client.Index) + ":" + std::to_string(step);
            UpdateUserDataRequest update;
            update.Data = StringMap<std::string>{{key, value}};
            api.UpdateUserData(update, [this, &client, key, value](auto) {
                // Noted only on success. As the client waits for each answer, the last value noted
                // is also the last one sent.
                client.Written[key] = value;
                Next(client);
            }, onError("update"));
        } else if (kind < 55) {
            // A new purchase, or the last one again as a retry would send it.
            const bool retry = !client.LastPurchaseId.empty() && client.Draws.Next(3) == 0;
            // About one purchase in three repeats the previous id once there is one; a new id
            // looks like "purchase-7-12". The id is remembered before the outcome is known, so a
            // retry may also repeat a purchase that was refused.
            const std::string id = retry ? client.LastPurchaseId
                                         : "purchase-" + std::to_string(client.Index) + "-" + std::to_string(step);
            client.LastPurchaseId = id;
            PurchaseItemRequest purchase;
            purchase.ItemId = "rims_gold";
            purchase.Price = RimsPrice;
            purchase.VirtualCurrency = "EC";
            api.PurchaseItem(purchase, [this, &client, id](auto) {
                client.Bought.insert(id);
                Next(client);
            }, [this, &client](const PlayFabError& error) {
                // Running out of money is expected after three purchases, so it is not recorded as
                // an error and the id stays out of Bought.
                if (error.Error != PlayFabErrorCode::InsufficientFunds) {
                    Fail(client, "purchase", error);
                    return;
                }
                // The id travels in a header, so a retry has the same request body as a new
                // purchase and differs only here.
                Next(client);
            }, {}, ExtraHeaders{{std::string(PurchaseIdHeader), id}});
        } else if (kind < 70) {
            api.GetUserData(GetUserDataRequest{}, [this, &client](auto) { Next(client); }, onError("read"));
        } else if (kind < 80) {
            api.GetUserInventory(GetUserInventoryRequest{}, [this, &client](auto) { Next(client); },
                                 onError("inventory"));
        } else if (kind < 90) {
            WriteClientPlayerEventRequest event;
            event.EventName = "player_race_summary";
            event.Body = engine::Json{{"Track", "usa_easy_01"}, {"Step", step}};
            api.WritePlayerEvent(event, [this, &client](auto) { Next(client); }, onError("event"));
        } else {
            api.GetTime(GetTimeRequest{}, [this, &client](auto) { Next(client); }, onError("time"));
        }
    }

    ServiceHarness mHarness{TransportKind::Http};
    // Declared before mClients, so it is destroyed after the clients that refer to it.
    engine::MainThreadDispatcher mDispatcher;
    std::vector<std::unique_ptr<LoadClient>> mClients;
    std::filesystem::path mFolder;
};

TEST_F(BackendLoadTest, FiftyClientsAtOnceLoseNoWriteAndKeepBalances) {
    for (int i = 0; i < ClientCount; ++i) {
        auto client = std::make_unique<LoadClient>();
        client->Index = i;
        // A fixed seed per client, 1000 to 1049, repeats the same draws in every run, although the
        // order in which the calls of different clients meet still varies.
        client->Draws = engine::Random(1000 + i);
        client->Client = std::make_unique<PlayFabClientAPI>(mDispatcher, mHarness.MakeTransport(mDispatcher, 20), "K1LN");
        mClients.push_back(std::move(client));
    }
    for (auto& client : mClients) {
        Next(*client);
    }
    // The steady clock does not jump when the system time is set, so the limit holds for all 3000
    // calls.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto allFinished = [&] {
        return std::all_of(mClients.begin(), mClients.end(), [](const auto& client) { return client->Finished; });
    };
    while (!allFinished() && std::chrono::steady_clock::now() < deadline) {
        // Pumps the dispatcher that the clients and their transports were given, on the test's own
        // thread; the short sleep keeps the loop from spinning.
        mDispatcher.Pump();
        std::this_thread::sleep_for(1ms);
    }
    // An assert, because the checks below would compare the store with clients that are still
    // writing.
    ASSERT_TRUE(allFinished()) << "the clients did not finish in time";

    // Reads the store directly, so the result does not depend on the calls under test.
    auto tx = mHarness.Service().Store().Begin();
    std::set<std::string> players;
    int purchases = 0;
    for (const auto& client : mClients) {
        SCOPED_TRACE("client " + std::to_string(client->Index));
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // vector.
        EXPECT_TRUE(client->Unexpected.empty()) << client->Unexpected.front();
        ASSERT_FALSE(client->PlayerId.empty());
        players.insert(client->PlayerId);
        const auto data = ReadUserData(tx, client->PlayerId, UserDataKind::Private, std::nullopt, false);
        // Equal sizes rule out extra keys; the loop below then rules out missing and wrong ones.
        EXPECT_EQ(data.size(), client->Written.size());
        for (const auto& [key, value] : client->Written) {
            ASSERT_TRUE(data.contains(key)) << key;
            EXPECT_EQ(data.at(key).Value, value) << key;
        }
        const auto bought = static_cast<std::int32_t>(client->Bought.size());
        purchases += bought;
        EXPECT_LE(bought, InitialBalance / RimsPrice);
        // Three purchases must leave 150 - 3 * 40 = 30. A retry charged twice would lower the
        // balance without adding an id to Bought.
        EXPECT_EQ(FindBalance(tx, client->PlayerId, "EC"), InitialBalance - bought * RimsPrice);
        // A retry delivered twice would show here as one item too many.
        EXPECT_EQ(ReadInventory(tx, client->PlayerId).size(), client->Bought.size());
    }
    // The set drops duplicates, so 50 entries mean that no two clients were given the same
    // account.
    EXPECT_EQ(players.size(), static_cast<std::size_t>(ClientCount));
    EXPECT_GT(purchases, ClientCount);  // the mix did exercise the store
}

}  // namespace
}  // namespace backend::testing

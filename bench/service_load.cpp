// One service over loopback HTTP, 50 clients at once, each on its own
// kept-alive connection, each making a seeded mix of calls one after another:
// writes of user data (35 %), purchases with a purchase id, a third of them
// retries of the last one (20 %), reads of user data (15 %), inventory reads
// (10 %), player events (10 %) and server time (10 %). The service is the real
// one over a database file (write-ahead log), as kiln-backend runs it; the
// clients write their requests by hand (the service tests' raw connection),
// so that the figure is the service's, not a client library's.
//
// calls_per_second is the figure to watch. Afterwards every acknowledged write
// is read back and every balance checked against what was bought: failed,
// lost_writes and bad_balances must stay 0, or the run reports an error.
#include <benchmark/benchmark.h>

#include "backend/client/PlayFabWire.h"
#include "engine/json/Json.h"
#include "engine/random/Random.h"
#include "service/BackendHttpServer.h"
#include "service/BackendService.h"
#include "tests/service/RawHttp.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Json;

constexpr int ClientCount = 50;
constexpr int CallsPerClient = 600;
constexpr std::int64_t RimsPrice = 40;
constexpr std::int64_t InitialBalance = 150;

// A kept-alive connection that sends one request and reads its reply: the
// status and body, status 0 when the connection failed.
std::pair<int, std::string> Post(backend::testing::RawConnection& connection, const std::string& path,
                                 const std::string& body, const std::string& headers) {
    if (!connection.Send(backend::testing::RawPost(path, body, headers))) {
        return {0, {}};
    }
    std::optional<backend::testing::RawResponse> response = connection.Read(std::chrono::seconds(60));
    if (!response.has_value()) {
        return {0, {}};
    }
    return {response->Status, std::move(response->Body)};
}

struct Client {
    std::string PlayerId;
    std::map<std::string, std::string> Written;
    std::set<std::string> Bought;
    int Calls = 0;
    int Failed = 0;
};

void RunClient(int port, int index, Client& client) {
    backend::testing::RawConnection connection(port);
    engine::Random draws(1000 + index);
    auto [status, body] = Post(connection,
        "/Client/LoginWithCustomID", Json{{"CustomId", "bench-" + std::to_string(index)}, {"CreateAccount", true}}.dump(),
        "");
    ++client.Calls;
    const backend::PlayFabReply login = backend::DecodeReply("login", body, status);
    if (login.Error.has_value()) {
        ++client.Failed;
        return;
    }
    client.PlayerId = login.Data.value("PlayFabId", "");
    const std::string auth = "X-Authorization: " + login.Data.value("SessionTicket", "") + "\r\n";
    std::string lastPurchase;
    for (int step = 1; step < CallsPerClient; ++step) {
        const int kind = draws.Next(100);
        std::string path;
        std::string request = "{}";
        std::string headers = auth;
        std::string key;
        std::string value;
        std::string purchaseId;
        if (kind < 35) {
            key = "key-" + std::to_string(draws.Next(8));
            value = std::to_string(index) + ":" + std::to_string(step);
            path = "/Client/UpdateUserData";
            request = Json{{"Data", {{key, value}}}}.dump();
        } else if (kind < 55) {
            const bool retry = !lastPurchase.empty() && draws.Next(3) == 0;
            purchaseId = retry ? lastPurchase : "purchase-" + std::to_string(index) + "-" + std::to_string(step);
            lastPurchase = purchaseId;
            path = "/Client/PurchaseItem";
            request = Json{{"ItemId", "rims_gold"}, {"Price", RimsPrice}, {"VirtualCurrency", "EC"}}.dump();
            headers += "X-Purchase-Id: " + purchaseId + "\r\n";
        } else if (kind < 70) {
            path = "/Client/GetUserData";
        } else if (kind < 80) {
            path = "/Client/GetUserInventory";
        } else if (kind < 90) {
            path = "/Client/WritePlayerEvent";
            request = Json{{"EventName", "player_race_summary"}, {"Body", {{"Step", step}}}}.dump();
        } else {
            path = "/Client/GetTime";
        }
        auto [replyStatus, replyBody] = Post(connection, path, request, headers);
        ++client.Calls;
        const backend::PlayFabReply reply = backend::DecodeReply(path, replyBody, replyStatus);
        if (reply.Error.has_value()) {
            if (!purchaseId.empty() && reply.Error->Error == backend::PlayFabErrorCode::InsufficientFunds) {
                continue;  // spent out: an answer as good as any
            }
            ++client.Failed;
            continue;
        }
        if (!key.empty()) {
            client.Written[key] = value;
        }
        if (!purchaseId.empty()) {
            client.Bought.insert(purchaseId);
        }
    }
}

void BM_ServiceLoad_50Clients(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kiln-service-load-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::int64_t calls = 0;
    std::int64_t failed = 0;
    std::int64_t lostWrites = 0;
    std::int64_t badBalances = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder / "load.sqlite3");
        backend::BackendServiceSettings settings;
        settings.DatabasePath = (folder / "load.sqlite3").string();
        settings.ContentFolder = std::filesystem::path(KILN_SOURCE_DIR) / "tests" / "fixtures" / "backend";
        auto service = std::make_unique<backend::BackendService>(settings);
        backend::BackendHttpServer server(*service);
        server.Start("127.0.0.1", 0);
        std::vector<Client> clients(ClientCount);
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int i = 0; i < ClientCount; ++i) {
            threads.emplace_back([&, i] { RunClient(server.Port(), i, clients[static_cast<std::size_t>(i)]); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        state.PauseTiming();
        server.Stop();
        auto tx = service->Store().BeginRead();
        for (const Client& client : clients) {
            calls += client.Calls;
            failed += client.Failed;
            const auto data =
                backend::ReadUserData(tx, client.PlayerId, backend::UserDataKind::Private, std::nullopt, false);
            for (const auto& [key, value] : client.Written) {
                const auto found = data.find(key);
                lostWrites += found == data.end() || found->second.Value != value ? 1 : 0;
            }
            const auto bought = static_cast<std::int64_t>(client.Bought.size());
            const bool balanced = backend::FindBalance(tx, client.PlayerId, "EC") == InitialBalance - bought * RimsPrice &&
                                  static_cast<std::int64_t>(backend::ReadInventory(tx, client.PlayerId).size()) == bought;
            badBalances += balanced ? 0 : 1;
        }
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    state.counters["calls_per_second"] = static_cast<double>(calls) / seconds;
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["lost_writes"] = static_cast<double>(lostWrites);
    state.counters["bad_balances"] = static_cast<double>(badBalances);
    if (failed != 0 || lostWrites != 0 || badBalances != 0) {
        state.SkipWithError("a call failed, a write was lost or a balance does not add up");
    }
}
BENCHMARK(BM_ServiceLoad_50Clients)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The service against clients that misbehave: slow or many connections,
// malformed or hostile heads and bodies, guessed passwords, forged laps, a
// database it may not write. Bounded: fixed counts, loopback only, and
// generous deadlines that only a stuck server misses.

#include "BackendServiceFixture.h"
#include "RawHttp.h"

#include "engine/io/BinaryWriter.h"
#include "engine/text/Utf8.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>

namespace backend::testing {
namespace {

using namespace std::chrono_literals;
using engine::Json;

// What a raw reply says, read as the client library reads it.
PlayFabReply Decoded(const RawResponse& response) { return DecodeReply("raw", response.Body, response.Status); }

class BackendHttpHardeningTest : public ::testing::Test {
protected:
    void Start(const std::function<void(BackendServiceSettings&)>& change = {}) {
        BackendServiceSettings settings = mHarness.DefaultSettings();
        if (change) {
            change(settings);
        }
        mHarness.Start(settings);
    }

    // A call on a fresh connection; its reply, or none.
    std::optional<RawResponse> Exchange(const std::string& request, std::chrono::milliseconds within = 10s) {
        RawConnection connection(mHarness.Port());
        if (!connection.Connected() || !connection.Send(request)) {
            return std::nullopt;
        }
        return connection.Read(within);
    }

    std::string LogIn(const std::string& customId) {
        const auto reply = Exchange(RawPost("/Client/LoginWithCustomID",
                                            Json{{"CustomId", customId}, {"CreateAccount", true}}.dump()));
        EXPECT_TRUE(reply.has_value());
        return reply ? Decoded(*reply).Data.value("SessionTicket", "") : std::string();
    }

    ServiceHarness mHarness{TransportKind::Http};
};

// Connections that trickle a byte at a time hold no worker: other calls are
// answered at once, and the trickling ones are cut off at the head deadline.
TEST_F(BackendHttpHardeningTest, SlowClientsStopNoOtherCall) {
    Start([](BackendServiceSettings& settings) { settings.HttpHeadTimeout = 2s; });
    constexpr int SlowCount = 80;
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < SlowCount; ++i) {
        slow.push_back(std::make_unique<RawConnection>(mHarness.Port()));
        ASSERT_TRUE(slow.back()->Connected());
    }
    std::atomic<bool> trickling = true;
    std::thread trickle([&] {
        const std::string head = RawPost("/Client/GetTime", "{}");
        for (std::size_t i = 0; i < head.size() && trickling; ++i) {
            for (auto& connection : slow) {
                connection->Send(head.substr(i, 1));
            }
            std::this_thread::sleep_for(250ms);
        }
    });
    struct Joined {
        std::atomic<bool>& Flag;
        std::thread& Thread;
        ~Joined() {
            Flag = false;
            Thread.join();
        }
    } joined{trickling, trickle};
    std::this_thread::sleep_for(500ms);  // every slow connection has begun its head

    const auto answered = Exchange(RawPost("/Client/GetTime", "{}"), 5s);
    ASSERT_TRUE(answered.has_value()) << "a slow client stopped another call";
    EXPECT_EQ(answered->Status, 401);

    // The head deadline ends the slow ones with a 408, well before they finish.
    int timedOut = 0;
    for (auto& connection : slow) {
        if (const auto reply = connection->Read(15s); reply && reply->Status == 408) {
            ++timedOut;
        }
    }
    EXPECT_EQ(timedOut, SlowCount);
}

TEST_F(BackendHttpHardeningTest, ConnectionsPerAddressAreCappedWithABusyReply) {
    Start([](BackendServiceSettings& settings) { settings.HttpMaxConnectionsPerAddress = 4; });
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(mHarness.Port()));
        ASSERT_TRUE(held.back()->Send(RawPost("/Client/GetTime", "{}")));
        ASSERT_TRUE(held.back()->Read().has_value());  // kept alive, and counted
    }
    const auto refused = Exchange(RawPost("/Client/GetTime", "{}"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->Status, 503);
    EXPECT_EQ(Decoded(*refused).Error->Error, PlayFabErrorCode::ServiceUnavailable);
    EXPECT_NE(refused->Head.find("Retry-After"), std::string::npos);

    held.pop_back();
    std::optional<RawResponse> again;
    for (int attempt = 0; attempt < 100 && !(again && again->Status == 401); ++attempt) {
        std::this_thread::sleep_for(50ms);  // until the server has seen the close
        again = Exchange(RawPost("/Client/GetTime", "{}"));
    }
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->Status, 401);
}

// With every worker busy and the queue full, a call is answered busy at
// once instead of waiting behind the others.
TEST_F(BackendHttpHardeningTest, AFullQueueAnswersBusyAtOnce) {
    Start([](BackendServiceSettings& settings) {
        settings.HttpWorkers = 1;
        settings.HttpMaxQueuedRequests = 1;
    });
    InjectedFault slow;
    slow.Delay = 3s;
    mHarness.Service().InjectFault("GetTime", slow);
    RawConnection first(mHarness.Port());
    RawConnection second(mHarness.Port());
    ASSERT_TRUE(first.Send(RawPost("/Client/GetTime", "{}")));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(second.Send(RawPost("/Client/GetTime", "{}")));
    std::this_thread::sleep_for(300ms);
    const auto busy = Exchange(RawPost("/Client/GetTime", "{}"), 2s);
    ASSERT_TRUE(busy.has_value()) << "the call waited behind the others";
    EXPECT_EQ(busy->Status, 503);
    mHarness.Service().ClearFaults();
    EXPECT_TRUE(first.Read(20s).has_value());
}

TEST_F(BackendHttpHardeningTest, HeadsThatLeaveTheBodyUnclearAreRefused) {
    Start([](BackendServiceSettings& settings) { settings.MaxRequestBytes = 64 * 1024; });
    struct Case {
        const char* What;
        std::string Request;
        int Status;
    };
    const Case cases[] = {
        {"two lengths", "POST /Client/GetTime HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}", 400},
        {"a length that is no number", "POST /Client/GetTime HTTP/1.1\r\nContent-Length: 2x\r\n\r\n{}", 400},
        {"a chunked body", "POST /Client/GetTime HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         501},
        {"no version", "POST /Client/GetTime\r\n\r\n", 400},
        {"a folded header", "POST /Client/GetTime HTTP/1.1\r\nX-A: 1\r\n b\r\nContent-Length: 0\r\n\r\n", 400},
        {"a head that never ends", "POST /Client/GetTime HTTP/1.1\r\nX-Pad: " + std::string(64 * 1024, 'a'), 431},
    };
    for (const Case& c : cases) {
        const auto reply = Exchange(c.Request);
        ASSERT_TRUE(reply.has_value()) << c.What;
        EXPECT_EQ(reply->Status, c.Status) << c.What;
        EXPECT_TRUE(Decoded(*reply).Error.has_value()) << c.What << ": " << reply->Body;
    }

    // A body larger than the service takes is refused before it is sent, and
    // no 100 Continue is promised for it.
    RawConnection large(mHarness.Port());
    ASSERT_TRUE(large.Send("POST /Client/GetTime HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1073741824\r\n\r\n"));
    const auto refused = large.Read();
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(large.mSawContinue);
    EXPECT_EQ(refused->Status, 400);
    EXPECT_NE(Decoded(*refused).Error->ErrorMessage.find("larger than 65536 bytes"), std::string::npos);

    // A body within the limit gets its 100 Continue, then its answer.
    RawConnection small(mHarness.Port());
    ASSERT_TRUE(small.Send("POST /Client/GetTime HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
    ASSERT_TRUE(small.ClosedWithin(300ms) == false);
    EXPECT_NE(small.Received().find("100 Continue"), std::string::npos);
    ASSERT_TRUE(small.Send("{}"));
    const auto answered = small.Read();
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->Status, 401);
}

// Bytes that are not UTF-8 get the service's 400 envelope, in UTF-8, with
// no exception text and nothing of the input echoed.
TEST_F(BackendHttpHardeningTest, TextThatIsNotUtf8IsABadRequest) {
    Start();
    const std::string ticket = LogIn("utf8-tester");
    ASSERT_FALSE(ticket.empty());
    const std::string auth = "X-Authorization: " + ticket + "\r\n";
    const std::string requests[] = {
        RawPost("/Client/Get\xff\xfeTime", "{}", auth),
        RawPost("/Client/%C3%28", "{}", auth),
        RawPost("/Client/UpdateUserData", "{\"Data\":{\"k\":\"\xc3\x28\"}}", auth),
        RawPost("/Client/UpdateUserData", "{\"Data\":{\"\xff\":\"v\"}}", auth),
        RawPost("/Client/GetTime", "\xef\xbb\xbf\xff", auth),
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(engine::ToValidUtf8(request.substr(0, 40)));
        const auto reply = Exchange(request);
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->Status, 400);
        EXPECT_TRUE(engine::IsValidUtf8(reply->Head + reply->Body));
        EXPECT_EQ(reply->Head.find("EXCEPTION"), std::string::npos) << reply->Head;
        const PlayFabReply decoded = Decoded(*reply);
        ASSERT_TRUE(decoded.Error.has_value()) << reply->Body;
        EXPECT_EQ(decoded.Error->Error, PlayFabErrorCode::InvalidParams);
        EXPECT_EQ(decoded.Error->ErrorMessage.find("json.exception"), std::string::npos);
    }
}

// The header is there, empty: that is a bad purchase id, not none.
TEST_F(BackendHttpHardeningTest, AnEmptyPurchaseIdIsRefused) {
    Start();
    const std::string ticket = LogIn("empty-purchase-id");
    const std::string purchase = Json{{"ItemId", "rims_gold"}, {"Price", 40}, {"VirtualCurrency", "EC"}}.dump();
    for (const char* header : {"X-Purchase-Id:\r\n", "X-Purchase-Id:   \r\n"}) {
        const auto reply =
            Exchange(RawPost("/Client/PurchaseItem", purchase, "X-Authorization: " + ticket + "\r\n" + header));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->Status, 400) << reply->Body;
        EXPECT_EQ(Decoded(*reply).Error->Error, PlayFabErrorCode::InvalidParams);
    }
    const auto inventory = Exchange(RawPost("/Client/GetUserInventory", "{}", "X-Authorization: " + ticket + "\r\n"));
    ASSERT_TRUE(inventory.has_value());
    EXPECT_EQ(Decoded(*inventory).Data["VirtualCurrency"]["EC"], 150);  // nothing charged
}

// ---- The service itself, through either transport ----

class BackendHardeningTest : public BackendServiceTest {};

// The ticket is checked before the body is read: a caller without a session
// learns nothing of how its body parses, and costs no parse.
TEST_P(BackendHardeningTest, TheSessionIsCheckedBeforeTheBody) {
    ServiceReply reply = Service().Process(PlayFabCall{"/Client/GetUserData", "{not json", {}});
    EXPECT_EQ(reply.HttpStatus, 401);
    EXPECT_EQ(DecodeReply("p", *reply.Body, reply.HttpStatus).Error->Error, PlayFabErrorCode::NotAuthenticated);
    // Log-ins need none, so their bodies are read as before.
    reply = Service().Process(PlayFabCall{"/Client/LoginWithCustomID", "{not json", {}});
    EXPECT_EQ(reply.HttpStatus, 400);
}

TEST_P(BackendHardeningTest, ObjectsAndPlayersHaveCappedKeys) {
    BackendServiceSettings settings = mHarness.DefaultSettings();
    settings.MaxRequestMembers = 50;
    settings.MaxUserDataKeys = 5;
    mHarness.Start(settings);
    PlayFabClientAPI& client = NewPlayer("capped-keys");

    UpdateUserDataRequest many;
    many.Data = StringMap<std::string>();
    for (int i = 0; i < 51; ++i) {
        (*many.Data)["k" + std::to_string(i)] = "v";
    }
    auto refused = Call(client, &PlayFabClientAPI::UpdateUserData, many);
    EXPECT_EQ(refused.Code(), PlayFabErrorCode::InvalidParams);

    UpdateUserDataRequest five;
    five.Data = StringMap<std::string>{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}};
    EXPECT_TRUE(Call(client, &PlayFabClientAPI::UpdateUserData, five).Succeeded());
    UpdateUserDataRequest sixth;
    sixth.Data = StringMap<std::string>{{"a", "changed"}, {"f", "6"}};
    auto over = Call(client, &PlayFabClientAPI::UpdateUserData, sixth);
    EXPECT_EQ(over.Code(), PlayFabErrorCode::OverLimit);
    // Changing what is there, or swapping a key for another, stays within it.
    UpdateUserDataRequest swap;
    swap.Data = StringMap<std::string>{{"a", "changed"}, {"f", "6"}};
    swap.KeysToRemove = StringList{"b"};
    EXPECT_TRUE(Call(client, &PlayFabClientAPI::UpdateUserData, swap).Succeeded());
    auto data = Call(client, &PlayFabClientAPI::GetUserData, GetUserDataRequest{});
    ASSERT_TRUE(data.Succeeded());
    EXPECT_EQ(data.Result->Data.size(), 5u);
    EXPECT_EQ(data.Result->Data.at("a").Value, "changed");
}

// A null value is neither a text nor a removal (KeysToRemove is): refused,
// and nothing of the call is written.
TEST_P(BackendHardeningTest, ANullDataValueIsRefused) {
    PlayFabClientAPI& client = NewPlayer("null-value");
    PlayFabCall call{"/Client/UpdateUserData", R"({"Data":{"kept":"1","gone":null}})",
                     {{std::string(AuthorizationHeader), client.SessionTicket()}}};
    const ServiceReply reply = Service().Process(call);
    EXPECT_EQ(reply.HttpStatus, 400);
    auto data = Call(client, &PlayFabClientAPI::GetUserData, GetUserDataRequest{});
    ASSERT_TRUE(data.Succeeded());
    EXPECT_TRUE(data.Result->Data.empty());
}

// An unknown address and a wrong password answer alike; failures are
// limited per account and per address, a good password included once over.
TEST_P(BackendHardeningTest, EmailLogInsAnswerAlikeAndAreLimited) {
    BackendServiceSettings settings = mHarness.DefaultSettings();
    settings.MaxFailedLoginsPerAccount = 3;
    settings.MaxFailedLoginsPerAddress = 6;
    mHarness.Start(settings);
    PlayFabClientAPI& owner = NewPlayer("email-owner");
    AddUsernamePasswordRequest add;
    add.Email = "owner@example.org";
    add.Username = "owner";
    add.Password = "correct horse";
    ASSERT_TRUE(Call(owner, &PlayFabClientAPI::AddUsernamePassword, add).Succeeded());

    auto logIn = [this](const std::string& email, const std::string& password) {
        PlayFabClientAPI& client = NewClient();
        LoginWithEmailAddressRequest request;
        request.Email = email;
        request.Password = password;
        request.TitleId = TitleId;
        return Call(client, &PlayFabClientAPI::LoginWithEmailAddress, request);
    };
    const auto unknown = logIn("nobody@example.org", "correct horse");
    const auto wrong = logIn("owner@example.org", "wrong horse");
    ASSERT_TRUE(unknown.Error.has_value() && wrong.Error.has_value());
    EXPECT_EQ(unknown.Error->Error, wrong.Error->Error);
    EXPECT_EQ(unknown.Error->HttpCode, wrong.Error->HttpCode);
    EXPECT_EQ(unknown.Error->ErrorMessage, wrong.Error->ErrorMessage);
    EXPECT_EQ(wrong.Error->Error, PlayFabErrorCode::InvalidEmailOrPassword);

    EXPECT_TRUE(logIn("owner@example.org", "correct horse").Succeeded());  // 1 failure so far
    logIn("owner@example.org", "wrong 2");
    logIn("OWNER@example.org", "wrong 3");
    const auto limited = logIn("owner@example.org", "correct horse");
    EXPECT_EQ(limited.Code(), PlayFabErrorCode::APIClientRequestRateLimitExceeded);

    // The address has failed four times; two more, on any accounts, and it is limited too.
    logIn("a@example.org", "x1");
    logIn("b@example.org", "x2");
    EXPECT_EQ(logIn("c@example.org", "x3").Code(), PlayFabErrorCode::APIClientRequestRateLimitExceeded);

    // Both wear off with time.
    mHarness.Advance(engine::TimeSpan(0, 1, 0, 0));
    EXPECT_TRUE(logIn("owner@example.org", "correct horse").Succeeded());
}

KILN_BACKEND_BOTH_TRANSPORTS(BackendHardeningTest);

// ---- Laps ----

std::vector<std::uint8_t> GhostBytes(const std::string& playerId, const std::string& trackId, std::int32_t time,
                                     std::int32_t frames) {
    engine::BinaryWriter writer;
    writer.WriteInt32(13);
    writer.WriteString(playerId);
    writer.WriteString("Driver");
    writer.WriteString(trackId);
    writer.WriteString("Scene");
    writer.WriteInt32(time);
    writer.WriteBoolean(true);
    writer.WriteInt32(frames);
    writer.WriteString("2024-01-02T03:04:05.0000000Z");
    writer.WriteInt32(120);
    for (std::int32_t i = 0; i < frames * 27; ++i) {
        writer.WriteByte(0);
    }
    const auto bytes = writer.Bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A lap whose frames do not cover its time, or faster than the track's
// medal times allow, is refused and ranks nowhere.
TEST(BackendLapFloorTest, ForgedLapsAreRefused) {
    ServiceHarness harness;
    harness.Start();
    BackendService& service = harness.Service();
    {
        auto tx = service.Store().Begin();
        SqliteStatement update = tx.Prepare("UPDATE title_data SET value = ?1 WHERE key = 'TrackData'");
        update.Bind(1, Json{{"usa_easy_01", {{"QualifyingTime", 60000}}},
                            {"medal_track", {{"QualifyingTime", 60000}, {"MedalTimes", {50000, 40000, 30000}}}}}
                           .dump());
        update.Run();
        tx.Commit();
    }
    const ServiceReply login = service.Process(PlayFabCall{
        "/Client/LoginWithCustomID", Json{{"CustomId", "forger"}, {"CreateAccount", true}}.dump(), {}});
    const Json data = DecodeReply("login", *login.Body, login.HttpStatus).Data;
    const std::string player = data.value("PlayFabId", "");
    const std::string ticket = data.value("SessionTicket", "");
    auto upload = [&](const std::string& track, std::int32_t time, std::int32_t frames) {
        GhostRequest request{"PUT", "/VerifyGhost/k1ln", {{"Ticket", ticket}}, GhostBytes(player, track, time, frames)};
        return service.ProcessGhost(request).Reply->Status;
    };
    struct Case {
        const char* What;
        const char* Track;
        std::int32_t Time;
        std::int32_t Frames;
        int Status;
    };
    const Case cases[] = {
        {"no frames, 1 ms", "usa_easy_01", 1, 0, 400},
        {"no frames, 1.9 s", "usa_easy_01", 1900, 0, 400},
        {"a tenth of the frames", "usa_easy_01", 1900, 22, 400},
        {"below half the best medal time", "medal_track", 14999, 14999 * 120 / 1000, 400},
        {"at half the best medal time", "medal_track", 15000, 15000 * 120 / 1000, 200},
        {"an honest short lap", "usa_easy_01", 1900, 228, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(upload(c.Track, c.Time, c.Frames), c.Status) << c.What;
    }
}

// ---- The store ----

class BackendStoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = std::filesystem::temp_directory_path() / ("kiln-store-" + std::to_string(::getpid()));
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        ::chmod(mFolder.c_str(), 0755);
    }
    void TearDown() override {
        ::chmod(mFolder.c_str(), 0755);
        std::filesystem::remove_all(mFolder);
    }

    // The error opening the store gives as a user without rights to the
    // file (root's rights are dropped in a child process for it), or "" when it opens.
    std::string OpenError(const std::string& path) {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            return "no pipe";
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            std::string message;
            if (::geteuid() == 0 && ::setuid(65534) != 0) {
                message = "cannot drop rights";
            } else {
                try {
                    ServiceStore store(path);
                } catch (const std::exception& error) {
                    message = error.what();
                    if (message.empty()) {
                        message = "?";
                    }
                }
            }
            [[maybe_unused]] const ssize_t written = ::write(pipe[1], message.data(), message.size());
            ::_exit(0);
        }
        ::close(pipe[1]);
        std::string message;
        char chunk[512];
        for (ssize_t got; (got = ::read(pipe[0], chunk, sizeof(chunk))) > 0;) {
            message.append(chunk, static_cast<std::size_t>(got));
        }
        ::close(pipe[0]);
        ::waitpid(child, nullptr, 0);
        return message;
    }

    std::filesystem::path mFolder;
};

TEST_F(BackendStoreFileTest, ADatabaseThatCannotBeWrittenIsNamed) {
    const std::string file = (mFolder / "service.sqlite3").string();
    { ServiceStore store(file); }
    ::chmod(file.c_str(), 0644);  // another user may read it, not write it
    const std::string readOnlyFile = OpenError(file);
    EXPECT_NE(readOnlyFile.find(file), std::string::npos) << readOnlyFile;
    EXPECT_EQ(readOnlyFile.find("cannot create"), std::string::npos) << readOnlyFile;

    ::chmod(file.c_str(), 0666);
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
    ::chmod(mFolder.c_str(), 0555);  // the file may be written, its folder not
    const std::string readOnlyFolder = OpenError(file);
    EXPECT_NE(readOnlyFolder.find(file), std::string::npos) << readOnlyFolder;
}

// Reads run beside a write that is under way, and see the last commit.
TEST_F(BackendStoreFileTest, ReadsRunBesideAWrite) {
    ServiceStore store((mFolder / "parallel.sqlite3").string());
    {
        auto tx = store.Begin();
        tx.Prepare("INSERT INTO title_data(key, value, position) VALUES('k', 'old', 0)").Run();
        tx.Commit();
    }
    std::promise<void> writing;
    std::atomic<bool> release = false;
    std::thread writer([&] {
        auto tx = store.Begin();
        tx.Prepare("UPDATE title_data SET value = 'new' WHERE key = 'k'").Run();
        writing.set_value();
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
        tx.Commit();
    });
    writing.get_future().wait();
    auto read = std::async(std::launch::async, [&store] {
        auto tx = store.BeginRead();
        return FindTitleData(tx, "k").value_or("");
    });
    const bool beside = read.wait_for(10s) == std::future_status::ready;
    release = true;
    writer.join();
    ASSERT_TRUE(beside) << "a read waited for the write";
    EXPECT_EQ(read.get(), "old");
    auto after = store.BeginRead();
    EXPECT_EQ(FindTitleData(after, "k"), "new");
    EXPECT_THROW(after.Prepare("DELETE FROM title_data"), std::logic_error);
}

// A write that ends while the next one waits for its turn leaves its commit
// to that one: it is not seen, and its Commit does not return, until the
// group is committed; the next write's rollback undoes only its own part.
TEST_F(BackendStoreFileTest, WritesThatFollowEachOtherShareACommit) {
    ServiceStore store((mFolder / "group.sqlite3").string());
    auto insert = [](ServiceStore::Transaction& tx, const char* key) {
        tx.Prepare("INSERT INTO title_data(key, value, position) VALUES(?1, 'v', 0)").Bind(1, key).Run();
    };
    auto seen = [&store](const char* key) {
        auto tx = store.BeginRead();
        return FindTitleData(tx, key).has_value();
    };
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 10000 && !done(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };
    std::atomic<bool> firstInside = false;
    std::atomic<bool> commitFirst = false;
    std::atomic<bool> secondInside = false;
    std::atomic<bool> endSecond = false;
    std::atomic<bool> firstCommitted = false;
    std::thread first([&] {
        auto tx = store.Begin();
        insert(tx, "first");
        SqliteStatement kept = tx.Prepare("SELECT COUNT(*) FROM title_data");
        EXPECT_TRUE(kept.Step());
        firstInside = true;
        while (!commitFirst) {
            std::this_thread::sleep_for(1ms);
        }
        tx.Commit();
        firstCommitted = true;
        // Ended with its transaction: it may not touch a connection another write now holds.
        EXPECT_THROW(kept.Step(), std::logic_error);
    });
    const bool firstIn = waitFor([&] { return firstInside.load(); });
    std::thread second([&] {
        auto tx = store.Begin();
        insert(tx, "second");
        secondInside = true;
        while (!endSecond) {
            std::this_thread::sleep_for(1ms);
        }
        // Rolled back: not committed.
    });
    const bool waiting = waitFor([&] { return store.WritesWaiting() == 1; });
    commitFirst = true;
    const bool inside = waitFor([&] { return secondInside.load(); });
    std::this_thread::sleep_for(50ms);
    const bool firstWaited = !firstCommitted;
    const bool firstHidden = !seen("first");
    endSecond = true;
    first.join();
    second.join();
    EXPECT_TRUE(firstIn && waiting && inside);
    EXPECT_TRUE(firstWaited) << "the first write returned before its group was committed";
    EXPECT_TRUE(firstHidden) << "a write was seen before its commit";
    EXPECT_TRUE(seen("first"));
    EXPECT_FALSE(seen("second"));
}

// Many writers at once, some of them rolling back: exactly the committed
// writes are there, whichever commits they shared.
TEST_F(BackendStoreFileTest, WritersAtOnceKeepExactlyTheirCommits) {
    ServiceStore store((mFolder / "writers.sqlite3").string());
    constexpr int Threads = 8;
    constexpr int Writes = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < Writes; ++i) {
                auto tx = store.Begin();
                tx.Prepare("INSERT INTO title_data(key, value, position) VALUES(?1, 'v', 0)")
                    .Bind(1, std::to_string(t) + "-" + std::to_string(i))
                    .Run();
                if (i % 3 != 0) {
                    tx.Commit();
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    auto tx = store.BeginRead();
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < Writes; ++i) {
            EXPECT_EQ(FindTitleData(tx, std::to_string(t) + "-" + std::to_string(i)).has_value(), i % 3 != 0)
                << t << "-" << i;
        }
    }
}

}  // namespace
}  // namespace backend::testing

/*
 * Drives a database object through its bindings and a JSON-backed connection, and checks the field
 * values, outcomes and log lines that result. A test builds a connection over a file, a text asset
 * or an HTTP address, gives it to bindings that map stored keys to fields, and makes a database
 * from both. Refresh and Write only queue work: the test then has to call ProcessRequests on the
 * connection and pump the dispatcher, because decoding runs on a worker pool and results return to
 * the main thread. The HTTP tests add a loopback server on its own thread, and a mutex guards what
 * its handler shares with the test.
 */
#include "core/storage/Database.h"
#include "core/storage/PlayFabJsonDatabaseBinding.h"
#include "core/storage/PlayFabJsonFileDatabaseConnection.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "core/storage/PlayFabJsonHTTPDatabaseConnection.h"
#include "core/storage/PlayFabJsonReadOnlyFileDatabaseConnection.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/storage/Files.h"
#include "tests/core/RecordFixtures.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace kiln::testing {
namespace {

using namespace std::chrono_literals;
using engine::LogType;

// Written to storage as the lower-case name, while decoding ignores case: the text "FR" in quotes
// gives fr.
enum class Lang { en, fr };
KILN_ENUM(Lang, en, fr)

class JsonDatabase : public Database {
    KILN_REFLECT(JsonDatabase)

public:
    // The start value differs from 0, which is what missing or empty text decodes to. A test can
    // therefore tell a field that was never touched (-1) from one that was given its default (0).
    std::int32_t A = -1;
    std::int32_t B = -1;
    // No value is stored as empty text, and empty text decodes to no value again.
    std::optional<std::string> Nick;
    std::string Text;
    Lang Language = Lang::en;
    std::vector<float> Laps;

    // An asset: a connection and its bindings.
    static std::unique_ptr<JsonDatabase> Asset(std::shared_ptr<DatabaseConnection> connection,
                                               std::vector<std::shared_ptr<DatabaseBinding>> bindings) {
        // Fills the inherited fields directly and does not call Initialize. Make treats the result
        // as a template and initializes only its clone.
        auto asset = std::make_unique<JsonDatabase>();
        asset->_connection = std::move(connection);
        asset->_bindings = std::move(bindings);
        return asset;
    }
};
// The second half of each mapping, such as "A" in {"a", "A"}, names an entry of this table.
KILN_FIELD_TABLE(JsonDatabase, Database, KILN_FIELD(A), KILN_FIELD(B), KILN_FIELD(Nick), KILN_FIELD(Text),
                 KILN_FIELD(Language), KILN_FIELD(Laps))

std::string RawFile(const std::filesystem::path& path) {
    // Binary mode keeps the byte order mark and line ends as stored, so tests can compare exact
    // bytes. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A main thread with a dispatcher and a worker pool, and databases made the
// way the data manager makes them: an asset, a clone, Initialize.
class JsonDatabaseTest : public ::testing::Test {
protected:
    using Mappings = std::vector<DataKey>;

    // The binding decodes on the fixture's pool, so a refresh through it needs the dispatcher
    // pumped before its outcome arrives. A test that must control the worker builds its binding by
    // hand instead.
    std::shared_ptr<PlayFabJsonDatabaseBinding> Binding(std::shared_ptr<PlayFabJsonDatabaseConnection> connection,
                                                        Mappings mappings, const std::string& name = "Json") {
        auto binding = std::make_shared<PlayFabJsonDatabaseBinding>(std::move(connection), std::move(mappings), mPool,
                                                                    mDispatcher);
        // These settings are filled in by the serializer, the way stored asset data would set
        // them. The name is what LastAppliedBindings reports after a successful refresh.
        engine::JsonObjectSerializer::OverwriteFromJson({{"_name", name}, {"_refreshPolicy", 2}}, *binding);
        return binding;
    }

    std::unique_ptr<JsonDatabase> Make(std::shared_ptr<DatabaseConnection> connection,
                                       std::vector<std::shared_ptr<DatabaseBinding>> bindings) {
        // The temporary asset is destroyed at the end of this statement, so the clone must not
        // depend on it afterwards.
        std::unique_ptr<Database> clone =
            Database::Instantiate(*JsonDatabase::Asset(std::move(connection), std::move(bindings)));
        // Instantiate returns the base type. The cast relies on the clone having the same runtime
        // type as the asset it was made from.
        auto database = std::unique_ptr<JsonDatabase>(static_cast<JsonDatabase*>(clone.release()));
        database->Initialize();
        return database;
    }

    // Ticks the connection and pumps the main thread until `done` or 5 s.
    template <typename Done>
    void RunUntil(DatabaseConnection& connection, Done done) {
        // The limit is in real time on the steady clock, so a change of the system clock cannot
        // shorten or extend it.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // Each pass reports 5.0 as elapsed although about a millisecond really goes by, so a
            // wait that a connection counts in this value does not slow the test down.
            connection.ProcessRequests(5.0f);
            mDispatcher.Pump();
            // Gives the workers and the HTTP threads time to finish what the next pass will
            // collect.
            std::this_thread::sleep_for(1ms);
        }
        // A fatal assertion returns only from this function, so the caller carries on after a
        // timeout. The predicate is evaluated once more here and must give the same answer when
        // repeated.
        ASSERT_TRUE(done()) << "timed out";
    }

    // Refresh (or write) everything and wait for the outcome.
    std::optional<bool> RefreshAll(Database& database, DatabaseConnection& connection) {
        // Stays empty until the callback runs. After a timeout the caller gets nullopt, which
        // equals neither true nor false, so an expectation of either outcome fails.
        std::optional<bool> outcome;
        database.Refresh(std::nullopt, [&](bool success) { outcome = success; });
        RunUntil(connection, [&] { return outcome.has_value(); });
        return outcome;
    }
    std::optional<bool> WriteAll(Database& database, DatabaseConnection& connection) {
        std::optional<bool> outcome;
        database.Write(std::nullopt, [&](bool success) { outcome = success; });
        RunUntil(connection, [&] { return outcome.has_value(); });
        return outcome;
    }

    void WriteRaw(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary: it is flushed and closed at the end of the statement, before
        // a connection opens the file. An existing file is truncated first.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Members are destroyed in reverse order, so the pool goes before the dispatcher that the
    // bindings use with it, and the folder goes last.
    engine::TemporaryFolder mTemp;
    engine::MainThreadDispatcher mDispatcher;
    engine::WorkerPool mPool{2};
    engine::LogCapture mLog;
};

// The decoder returns a std::any, and any_cast throws unless the held type matches exactly. Each
// line therefore checks the type that will be assigned to the field as well as its value.
TEST(StoredTextTest, DecodesEachKindOfField) {
    JsonDatabase database;
    const engine::FieldTable& table = database.GetFieldTable();
    const auto decode = [&](const char* field, std::optional<std::string> text) {
        return detail::DecodeStoredText(*table.Find(field), text);
    };
    EXPECT_EQ(std::any_cast<std::int32_t>(decode("A", "5")), 5);
    // Blanks around a number are accepted.
    EXPECT_EQ(std::any_cast<std::int32_t>(decode("A", " -7 ")), -7);
    // Absent text and empty text both give the type's zero value, not the -1 that the member
    // starts with.
    EXPECT_EQ(std::any_cast<std::int32_t>(decode("A", std::nullopt)), 0);
    EXPECT_EQ(std::any_cast<std::int32_t>(decode("A", "")), 0);
    EXPECT_EQ(std::any_cast<std::string>(decode("Text", "\"abc\"")), "abc");
    // Text that is not a quoted JSON string is taken as it stands, so both forms give abc.
    EXPECT_EQ(std::any_cast<std::string>(decode("Text", "abc")), "abc");
    // A JSON string keeps its quotes and backslashes.
    EXPECT_EQ(std::any_cast<std::string>(decode("Text", R"("a\"b\\c\u00e9")")), "a\"b\\c\xC3\xA9");
    EXPECT_EQ(std::any_cast<std::optional<std::string>>(decode("Nick", "")), std::nullopt);
    EXPECT_EQ(std::any_cast<std::optional<std::string>>(decode("Nick", "\"n\"")), "n");
    EXPECT_EQ(std::any_cast<Lang>(decode("Language", "\"FR\"")), Lang::fr);
    EXPECT_EQ(std::any_cast<std::vector<float>>(decode("Laps", "[1.5,2]")), (std::vector<float>{1.5f, 2.0f}));
    // A number must use up the whole text: 1,5 is refused rather than read as 1.
    EXPECT_THROW(decode("A", "1,5"), StorageError);
    // The value is above 2147483647, the largest 32-bit integer, and is refused instead of
    // wrapping round.
    EXPECT_THROW(decode("A", "99999999999"), StorageError);
    // A wrong element inside a JSON value raises the JSON layer's own exception type, so code that
    // calls the decoder has to expect both types.
    EXPECT_THROW(decode("Laps", "[\"x\"]"), engine::JsonError);
}

TEST_F(JsonDatabaseTest, FetchFailsOnAMissingKeyAndAppliesOnlyWhenEveryKeyIsThere) {
    const std::filesystem::path file = mTemp.Path() / "db.json";
    // The file starts with a UTF-8 byte order mark, which the reader must skip, and holds A but
    // not B.
    WriteRaw(file, "\xEF\xBB\xBF{\"A\":\"5\"}");
    auto connection = std::make_shared<PlayFabJsonFileDatabaseConnection>(file.string());
    auto database = Make(connection, {Binding(connection, {{"A", "A"}, {"B", "B"}})});
    EXPECT_EQ(RefreshAll(*database, *connection), false);
    EXPECT_TRUE(HasLine(mLog, LogType::Exception, "No matching Key for B"));
    // The value 5 was found for A, yet it is not applied, because one missing key fails the whole
    // fetch.
    EXPECT_EQ(database->A, -1);

    // The same connection and file now succeed, since this binding does not ask for B.
    auto onlyA = Make(connection, {Binding(connection, {{"A", "A"}})});
    EXPECT_EQ(RefreshAll(*onlyA, *connection), true);
    EXPECT_EQ(onlyA->A, 5);
    EXPECT_EQ(onlyA->LastAppliedBindings(), (std::vector<std::string>{"Json"}));
}

TEST_F(JsonDatabaseTest, FieldsRoundTripThroughTheFileAndAnAbsentValueIsStoredAsEmptyText) {
    const std::filesystem::path file = mTemp.Path() / "saves" / "player.json";  // neither exists yet
    auto connection = std::make_shared<PlayFabJsonFileDatabaseConnection>(file.string());
    // The mappings cover each kind of field, and both databases use the same list, so what one
    // writes the other can read.
    const Mappings mappings = {{"a", "A"}, {"nick", "Nick"}, {"text", "Text"}, {"lang", "Language"}, {"laps", "Laps"}};
    auto database = Make(connection, {Binding(connection, mappings)});
    database->A = 12;
    // Quotes and a backslash make sure that escaping is undone exactly once on the way back.
    database->Text = "say \"hi\" \\o/";
    database->Language = Lang::fr;
    // Both numbers are exact in binary floating point, so the lists can be compared with plain
    // equality later.
    database->Laps = {61.25f, 60.5f};
    EXPECT_EQ(WriteAll(*database, *connection), true);
    // A file that does not exist counts as an empty store and is logged as information, and the
    // write then creates both folder and file.
    EXPECT_TRUE(mLog.Contains(LogType::Info, "No existing file to load at: " + file.string()));

    const std::string raw = RawFile(file);
    ASSERT_TRUE(raw.starts_with("\xEF\xBB\xBF"));
    const engine::Json stored = engine::ParseJson(raw);
    // Each stored value is a string that itself holds encoded text: 12 becomes the string 12, and
    // the language becomes fr with its own quotes inside the string.
    EXPECT_EQ(stored["a"], "12");
    EXPECT_EQ(stored["nick"], "");
    EXPECT_EQ(stored["lang"], "\"fr\"");

    // A new connection (a new run) reads it back.
    auto reopened = std::make_shared<PlayFabJsonFileDatabaseConnection>(file.string());
    auto loaded = Make(reopened, {Binding(reopened, mappings)});
    // Gives the field a value first, so the check below proves that stored empty text clears it.
    // Otherwise an untouched field would pass too.
    loaded->Nick = "stale";
    EXPECT_EQ(RefreshAll(*loaded, *reopened), true);
    EXPECT_EQ(loaded->A, 12);
    EXPECT_EQ(loaded->Nick, std::nullopt);
    EXPECT_EQ(loaded->Text, database->Text);
    EXPECT_EQ(loaded->Language, Lang::fr);
    EXPECT_EQ(loaded->Laps, database->Laps);
}

TEST_F(JsonDatabaseTest, WritesOfOneBatchAreFiledOnceAndReportedAfterTheFileIsWritten) {
    const std::filesystem::path file = mTemp.Path() / "db.json";
    auto connection = std::make_shared<PlayFabJsonFileDatabaseConnection>(file.string());
    // Both bindings write to the same key, so one Write queues two requests that compete for k,
    // First with 1 and then Second with 2.
    auto database = Make(connection, {Binding(connection, {{"k", "A"}}, "First"), Binding(connection, {{"k", "B"}}, "Second")});
    database->A = 1;
    database->B = 2;
    int fileWrites = 0;
    std::optional<bool> outcome;
    // The hook is installed for this thread only. It sees the file write because the write happens
    // on the thread that calls ProcessRequests.
    engine::SetAtomicWriteHookForThisThread([&](const std::filesystem::path&) {
        ++fileWrites;
        EXPECT_FALSE(outcome.has_value()) << "reported before the file was written";
    });
    database->Write(std::nullopt, [&](bool success) { outcome = success; });
    RunUntil(*connection, [&] { return outcome.has_value(); });
    // The hook refers to local variables, so it has to be removed before they go out of scope.
    engine::SetAtomicWriteHookForThisThread({});
    EXPECT_EQ(outcome, true);
    // Two requests, one file write: the connection merges the batch in memory and then files the
    // result.
    EXPECT_EQ(fileWrites, 1);
    EXPECT_EQ(engine::ParseJson(RawFile(file))["k"], "2");  // the later request wins
}

TEST_F(JsonDatabaseTest, AFailedFileWriteIsReportedAndForgotten) {
    const std::filesystem::path file = mTemp.Path() / "db.json";
    WriteRaw(file, R"({"a":"1"})");
    auto connection = std::make_shared<PlayFabJsonFileDatabaseConnection>(file.string());
    auto database = Make(connection, {Binding(connection, {{"a", "A"}})});
    database->A = 7;
    // An exception from the hook plays the part of a disk failure during the write.
    engine::SetAtomicWriteHookForThisThread([](const std::filesystem::path&) { throw std::runtime_error("disk full"); });
    EXPECT_EQ(WriteAll(*database, *connection), false);
    engine::SetAtomicWriteHookForThisThread({});
    EXPECT_TRUE(HasLine(mLog, LogType::Exception, "disk full"));
    // The old bytes are still there, without the byte order mark that a completed write would have
    // added.
    EXPECT_EQ(RawFile(file), R"({"a":"1"})");
    // The database in memory holds what the file holds.
    EXPECT_EQ(RefreshAll(*database, *connection), true);
    // The field held 7 until this refresh. Reading back 1 shows that the connection also dropped
    // the failed value from its own copy and would not file it with a later write.
    EXPECT_EQ(database->A, 1);
}

TEST_F(JsonDatabaseTest, AMalformedFileStaysClosedAndIsNeverOverwritten) {
    // The first text is cut off. The other two are valid JSON but not objects, so they cannot hold
    // keys and are refused as well.
    for (const std::string contents : {"{\"a\":", "[1,2]", "null"}) {
        SCOPED_TRACE(contents);
        const std::filesystem::path file = mTemp.Path() / "bad.json";
        WriteRaw(file, contents);
        auto connection = std::make_shared<PlayFabJsonFileDatabaseConnection>(file.string());
        auto database = Make(connection, {Binding(connection, {{"a", "A"}})});
        EXPECT_EQ(RefreshAll(*database, *connection), false);
        EXPECT_FALSE(connection->IsOpen());
        // If the write were accepted, a save that could not be read would be replaced by one
        // holding only the mapped keys.
        EXPECT_EQ(WriteAll(*database, *connection), false);
        EXPECT_EQ(RawFile(file), contents);
    }
}

TEST_F(JsonDatabaseTest, ReadOnlyAssetAnswersReadsAndRefusesWrites) {
    auto asset = std::make_shared<engine::TextAsset>(engine::TextAsset{"TitleSeed", R"({"a":"3","b":4})"});
    auto connection = std::make_shared<PlayFabJsonReadOnlyFileDatabaseConnection>(asset);
    auto database = Make(connection, {Binding(connection, {{"a", "A"}, {"b", "B"}})});
    // A value that is not a string reads as no text: the field's default.
    EXPECT_EQ(RefreshAll(*database, *connection), true);
    EXPECT_EQ(database->A, 3);
    // The result is 0, neither the 4 in the asset nor the initial -1: the key is present, so the
    // fetch succeeds and assigns the default.
    EXPECT_EQ(database->B, 0);

    EXPECT_EQ(WriteAll(*database, *connection), false);
    EXPECT_TRUE(HasLine(mLog, LogType::Exception, "ReadOnly Json Database does not support Write operations."));
    // A refused write must still end the writing state, or the database would look busy for good.
    EXPECT_FALSE(database->IsWriting());

    // With no asset at all a read fails and reports it, unlike a missing save file, which counts
    // as empty.
    auto unset = std::make_shared<PlayFabJsonReadOnlyFileDatabaseConnection>();
    auto empty = Make(unset, {Binding(unset, {{"a", "A"}})});
    EXPECT_EQ(RefreshAll(*empty, *unset), false);
    EXPECT_TRUE(mLog.Contains(LogType::Info, "No database file specified."));
}

// A request type that the three connections do not know. Its class name appears in the error they
// log.
class ForeignRequest : public DatabaseRequest<int> {};

TEST_F(JsonDatabaseTest, ForeignRequestsAndServerFunctionsAreRefusedWithFalse) {
    engine::HttpClient client(mDispatcher);
    const std::vector<std::pair<std::shared_ptr<DatabaseConnection>, std::string>> connections = {
        {std::make_shared<PlayFabJsonFileDatabaseConnection>((mTemp.Path() / "x.json").string()),
         "Json Database does not support Run operations."},
        {std::make_shared<PlayFabJsonReadOnlyFileDatabaseConnection>(), "Json Database does not support Run operations."},
        {std::make_shared<PlayFabJsonHTTPDatabaseConnection>(client, nullptr),
         "Json Database is a test connection for locally debugging data."},
    };
    for (const auto& [connection, refusal] : connections) {
        SCOPED_TRACE(refusal);
        // The log is cleared in each round so that the counts below belong to one connection.
        mLog.Clear();
        std::optional<bool> ran;
        // Starts empty so that a callback receiving 0, the default for int, differs from a
        // callback that never ran.
        std::optional<int> value;
        connection->Run("Heartbeat", engine::Json::object(), [&](bool success) { ran = success; });
        connection->Run<int>("Heartbeat", engine::Json::object(), std::function<void(int)>([&](int v) { value = v; }));
        EXPECT_EQ(ran, false);
        EXPECT_EQ(value, 0);
        // One exception is logged for each of the two Run calls.
        EXPECT_EQ(mLog.Count(LogType::Exception), 2);
        EXPECT_TRUE(HasLine(mLog, LogType::Exception, refusal));

        auto foreign = std::make_shared<ForeignRequest>();
        std::optional<bool> read;
        foreign->OnComplete = [&](bool success) { read = success; };
        connection->QueueReadRequest(foreign);
        connection->ProcessRequests(5.0f);
        // The request is completed with false rather than dropped, so whoever queued it is not
        // left waiting.
        EXPECT_EQ(read, false);
        EXPECT_TRUE(mLog.Contains(LogType::Error, "Unsupported request type ForeignRequest, expected ReadRequest"));
    }
}

// A log-out while the decode of a fetch is still running: the reset waits
// for it and drops its outcome, and nothing reaches the destroyed database.
TEST_F(JsonDatabaseTest, ResetDuringADecodeDiscardsIt) {
    // With a single worker, one blocked job is enough to hold back the decode. The fixture's pool
    // has two and would let it through.
    engine::WorkerPool single(1);
    const std::filesystem::path file = mTemp.Path() / "db.json";
    WriteRaw(file, R"({"a":"5"})");
    auto connection = std::make_shared<PlayFabJsonFileDatabaseConnection>(file.string());
    auto binding = std::make_shared<PlayFabJsonDatabaseBinding>(connection, Mappings{{"a", "A"}}, single, mDispatcher);
    auto database = Make(connection, {binding});

    std::promise<void> gate;
    // The future is shared because a lambda that captures a plain future can be moved but not
    // copied.
    single.Submit([opened = gate.get_future().share()] { opened.wait(); });  // holds the only worker
    bool called = false;
    database->Refresh(std::nullopt, [&](bool) { called = true; });
    connection->ProcessRequests(5.0f);  // the read completes; the decode waits for the worker
    EXPECT_TRUE(database->IsRefreshing());
    // Reset blocks this thread until the decode has finished, so another thread has to open the
    // gate. The delay gives Reset time to start waiting first.
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        gate.set_value();
    });
    database->Reset();
    opener.join();
    // The database is destroyed before the dispatcher is pumped, so a completion still queued
    // there would run after its target is gone.
    database.reset();
    for (int i = 0; i < 20; ++i) {
        mDispatcher.Pump();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(called);
    EXPECT_FALSE(binding->Refreshing());
    EXPECT_EQ(mLog.Count(LogType::Exception), 0);
}

// The HTTP source against a loopback server that records each GET.
class JsonHttpTest : public JsonDatabaseTest {
protected:
    void SetUp() override {
        // The handler runs on the server's threads, so it takes the mutex before it touches
        // anything the test also uses.
        mServer.Get("/db", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mMutex);
            mSeen.push_back({request.get_header_value("Ticket"), request.get_header_value("TitleId"),
                             request.has_header("Ticket") || request.has_header("TitleId")});
            // A GET is recorded before this wait, so Gets counts one that is still held. The wait
            // gives up the mutex, which lets the test call Gets and Release meanwhile, and it ends
            // after 5 s so that a failed test cannot hang the server.
            mRelease.wait_for(lock, 5s, [this] { return mReleased; });
            // Status and reply are read after the wait, so an Answer given during a hold still
            // applies.
            response.status = mStatus;
            response.set_content(mReply, "application/json");
        });
        // Each connection serves one request and is then closed, so no idle connection is left to
        // delay the server's stop.
        mServer.set_keep_alive_max_count(1);
        // The system picks a free port, so test runs side by side do not collide.
        mPort = mServer.bind_to_any_port("127.0.0.1");
        ASSERT_GT(mPort, 0);
        // This call blocks until the server is stopped, hence the separate thread. The loop below
        // waits up to about a second (500 times 2 ms) for it to start.
        mServerThread = std::thread([this] { mServer.listen_after_bind(); });
        for (int i = 0; i < 500 && !mServer.is_running(); ++i) {
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(mServer.is_running());
    }
    void TearDown() override {
        // Held handlers are let go first, otherwise stopping could take as long as their 5 s wait.
        // The join has to come before the fixture is destroyed, because a thread that is still
        // joinable ends the process.
        Release();
        mServer.stop();
        mServerThread.join();
    }

    std::shared_ptr<PlayFabJsonHTTPDatabaseConnection> Connection(const std::string& host, int retries = 0) {
        auto connection = std::make_shared<PlayFabJsonHTTPDatabaseConnection>(
            mClient, [] { return PlayFabJsonHTTPDatabaseConnection::Credentials{"ticket-1", "T1"}; });
        const std::string url = "http://" + host + ":" + std::to_string(mPort) + "/db";
        // The normal address uses a reserved name that never resolves, so a read succeeds only if
        // the development switch is honoured.
        engine::JsonObjectSerializer::OverwriteFromJson(
            {{"_url", "http://unused.invalid/"}, {"_useDevelopmentURL", true}, {"_developmentURL", url},
             {"_retryAttempts", retries}},
            *connection);
        return connection;
    }

    void Answer(int status, std::string reply) {
        std::lock_guard lock(mMutex);
        mStatus = status;
        mReply = std::move(reply);
    }
    void Hold() {
        std::lock_guard lock(mMutex);
        mReleased = false;
    }
    void Release() {
        {
            std::lock_guard lock(mMutex);
            mReleased = true;
        }
        // Notifying after the lock is released lets a woken handler take the mutex at once.
        mRelease.notify_all();
    }
    std::size_t Gets() {
        std::lock_guard lock(mMutex);
        return mSeen.size();
    }

    // The flag is stored separately because a missing header and an empty one both read as an
    // empty string.
    struct Seen {
        std::string Ticket;
        std::string TitleId;
        bool AnyCredentialHeader;
    };

    // Uses the base fixture's dispatcher, which is constructed before this member and destroyed
    // after it.
    engine::HttpClient mClient{mDispatcher};
    httplib::Server mServer;
    int mPort = 0;
    std::thread mServerThread;
    std::mutex mMutex;
    std::condition_variable mRelease;
    bool mReleased = true;
    int mStatus = 200;
    std::string mReply = R"({"a":"5","b":"\"x\""})";
    std::vector<Seen> mSeen;
};

TEST_F(JsonHttpTest, SendsTheCredentialHeadersOnlyToLoopbackOrHttps) {
    auto connection = Connection("127.0.0.1");
    auto database = Make(connection, {Binding(connection, {{"a", "A"}, {"b", "Text"}})});
    EXPECT_EQ(RefreshAll(*database, *connection), true);
    EXPECT_EQ(database->A, 5);
    EXPECT_EQ(database->Text, "x");
    // Fatal on purpose, since the next lines index the first record.
    ASSERT_EQ(Gets(), 1u);
    EXPECT_EQ(mSeen[0].Ticket, "ticket-1");
    EXPECT_EQ(mSeen[0].TitleId, "T1");
    EXPECT_TRUE(HasLine(mLog, LogType::Info, " bytes from http://127.0.0.1:"));

    // The same server by an address that is not loopback by its name.
    auto remote = Connection("[::ffff:127.0.0.1]");
    auto other = Make(remote, {Binding(remote, {{"a", "A"}})});
    // The read still succeeds: only the headers are withheld, the request itself is sent.
    EXPECT_EQ(RefreshAll(*other, *remote), true);
    ASSERT_EQ(Gets(), 2u);
    EXPECT_FALSE(mSeen[1].AnyCredentialHeader);
    EXPECT_TRUE(HasLine(mLog, LogType::Warning, "Ticket and TitleId withheld from http://[::ffff:127.0.0.1]:"));
}

TEST_F(JsonHttpTest, RetriesRetryableFailuresAndGivesUpOnRefusedStatuses) {
    struct Case {
        int Status;
        std::size_t ExpectedGets;
    };
    // With 2 retries, status 500 leads to 1 + 2 = 3 GETs, while 404 and 403 are final after the
    // first one.
    for (const Case& c : {Case{500, 3}, Case{404, 1}, Case{403, 1}}) {
        SCOPED_TRACE(c.Status);
        {
            std::lock_guard lock(mMutex);
            mSeen.clear();
        }
        mLog.Clear();
        Answer(c.Status, "{}");
        auto connection = Connection("127.0.0.1", 2);
        auto database = Make(connection, {Binding(connection, {{"a", "A"}})});
        EXPECT_EQ(RefreshAll(*database, *connection), false);
        EXPECT_EQ(Gets(), c.ExpectedGets);
        // Each GET logs its own warning, so the warnings match the GETs one for one.
        EXPECT_EQ(mLog.Count(LogType::Warning), static_cast<int>(c.ExpectedGets));
        EXPECT_TRUE(HasLine(mLog, LogType::Warning, std::to_string(c.Status) + " - "));
    }
}

TEST_F(JsonHttpTest, TheSimulatedFailureSwitchFailsReadsWithoutAGet) {
    auto connection = Connection("127.0.0.1");
    auto database = Make(connection, {Binding(connection, {{"a", "A"}})});
    PlayFabErrorHelper::SimulateFailure = true;
    const std::optional<bool> outcome = RefreshAll(*database, *connection);
    // The switch is static and would fail later tests too, so it is turned off before anything is
    // checked.
    PlayFabErrorHelper::SimulateFailure = false;
    EXPECT_EQ(outcome, false);
    EXPECT_EQ(Gets(), 0u);
    EXPECT_EQ(database->A, -1);
}

TEST_F(JsonHttpTest, ADownServerIsTriedOncePlusItsRetries) {
    auto connection = std::make_shared<PlayFabJsonHTTPDatabaseConnection>(mClient, nullptr);
    // Stopping the server closes the port, so each GET fails to connect. TearDown stops it again
    // and still joins the thread.
    mServer.stop();
    engine::JsonObjectSerializer::OverwriteFromJson(
        {{"_url", "http://127.0.0.1:" + std::to_string(mPort) + "/db"}, {"_retryAttempts", 2}}, *connection);
    auto database = Make(connection, {Binding(connection, {{"a", "A"}})});
    EXPECT_EQ(RefreshAll(*database, *connection), false);
    // One first try and 2 retries give 3.
    EXPECT_EQ(mLog.Count(LogType::Warning), 3);  // one connection error per GET
}

TEST_F(JsonHttpTest, ReadsQueuedWhileAGetIsOutShareItsReply) {
    auto connection = Connection("127.0.0.1");
    auto first = Make(connection, {Binding(connection, {{"a", "A"}}, "First")});
    auto second = Make(connection, {Binding(connection, {{"b", "Text"}}, "Second")});
    // Holding the server keeps the first GET open until the second read has been queued.
    Hold();
    std::optional<bool> firstDone;
    std::optional<bool> secondDone;
    first->Refresh(std::nullopt, [&](bool success) { firstDone = success; });
    connection->ProcessRequests(5.0f);
    // Without a GET in flight the rest of the test would prove nothing about sharing, so it stops
    // here.
    ASSERT_TRUE(connection->RequestInFlight());
    second->Refresh(std::nullopt, [&](bool success) { secondDone = success; });
    // This pass must attach the second read to the open GET instead of sending another.
    connection->ProcessRequests(5.0f);
    Release();
    RunUntil(*connection, [&] { return firstDone.has_value() && secondDone.has_value(); });
    EXPECT_EQ(firstDone, true);
    EXPECT_EQ(secondDone, true);
    EXPECT_EQ(first->A, 5);
    EXPECT_EQ(second->Text, "x");
    EXPECT_EQ(Gets(), 1u);
}

TEST_F(JsonHttpTest, AReplyThatIsNotAMapOfTextsFailsEveryPendingRead) {
    // Here a number in place of text fails the whole reply, unlike the read-only asset, which
    // reads it as the default.
    Answer(200, R"({"a":5})");
    auto connection = Connection("127.0.0.1");
    auto database = Make(connection, {Binding(connection, {{"a", "A"}})});
    EXPECT_EQ(RefreshAll(*database, *connection), false);
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Failed to deserialize json object."));
    EXPECT_EQ(database->A, -1);

    // Writes are not for this source.
    EXPECT_EQ(WriteAll(*database, *connection), false);
    EXPECT_TRUE(mLog.Contains(LogType::Error, "Unsupported request type WriteRequest, expected WriteRequest"));
}

}  // namespace
}  // namespace kiln::testing

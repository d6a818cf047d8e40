#pragma once

// An in-memory source that records what its connection hands it, bindings
// that copy one int into a database field, and a database with three such
// fields; shared by the database and data manager tests.

#include "core/storage/Database.h"
#include "core/storage/DatabaseBinding.h"
#include "core/storage/DatabaseConnection.h"
#include "core/storage/DatabaseRequest.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/time/DateTime.h"
#include "engine/time/WallClock.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kiln::testing {

// What every fake appends to, so tests can check the order of events.
using EventLog = std::vector<std::string>;

// A read or write of one binding; Tag names the binding.
class FakeRequest : public DatabaseResultRequest<std::string, std::int32_t> {};

class FakeConnection : public DatabaseConnection {
    KILN_REFLECT(FakeConnection)

public:
    using DatabaseConnection::Run;

    struct Batch {
        bool Write = false;
        std::int32_t AtMillis = 0;
        std::vector<std::string> Tags;
    };

    // Every batch handed over, in order, with the fake clock of the tick.
    std::vector<Batch> Batches;
    // Handed over and not yet completed.
    DatabaseRequestList Pending;
    std::int32_t NowMillis = 0;

    struct RunCall {
        std::string FunctionName;
        engine::Json Parameter;
    };
    std::vector<RunCall> Runs;
    bool RunSucceeds = true;
    std::any RunResult;

    // Completes every pending request, in order; reads get `value`.
    void CompleteAll(bool success, std::int32_t value = 0) {
        DatabaseRequestList pending;
        pending.swap(Pending);
        for (const std::shared_ptr<IDatabaseRequest>& request : pending) {
            if (auto* fake = dynamic_cast<FakeRequest*>(request.get())) {
                fake->Result = value;
            }
            request->Complete(success);
        }
    }

    void Run(const std::string& functionName, const engine::Json& functionParameter,
             std::function<void(bool)> onComplete) override {
        Runs.push_back({functionName, functionParameter});
        if (onComplete) {
            onComplete(RunSucceeds);
        }
    }

protected:
    void RunForResult(const std::string& functionName, const engine::Json& functionParameter,
                      const engine::TypeDescriptor&, std::function<void(std::any)> onComplete) override {
        Runs.push_back({functionName, functionParameter});
        onComplete(RunResult);
    }

    void ProcessReadRequests(const DatabaseRequestList& requests) override { Take(requests, false); }
    void ProcessWriteRequests(const DatabaseRequestList& requests) override { Take(requests, true); }

private:
    void Take(const DatabaseRequestList& requests, bool write) {
        Batch batch{write, NowMillis, {}};
        for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
            batch.Tags.push_back(static_cast<FakeRequest&>(*request).Data);
            Pending.push_back(request);
        }
        Batches.push_back(std::move(batch));
    }
};
inline KILN_FIELD_TABLE(FakeConnection, DatabaseConnection)

// Reads one int into the database field named like the binding (A, B or C)
// and writes it back.
class FakeBinding : public DatabaseBindingOf<FakeConnection> {
    KILN_REFLECT(FakeBinding)

public:
    FakeBinding(std::shared_ptr<FakeConnection> connection, EventLog& events) : mEvents(&events) {
        _connection = std::move(connection);
        mRead->Data = mWrite->Data = "";
        mRead->OnComplete = [this](bool success) {
            mFetched = mRead->Result;
            OnFetchComplete(success);
        };
        mWrite->OnComplete = [this](bool success) { OnWriteComplete(success); };
    }

    // The editor fields, set as an asset sets them.
    void Configure(const std::string& name,
                   DatabaseBindingRefreshPolicy policy = DatabaseBindingRefreshPolicy::Manual,
                   std::int32_t intervalSeconds = 300) {
        engine::JsonObjectSerializer::OverwriteFromJson(
            {{"_name", name}, {"_refreshPolicy", static_cast<int>(policy)}, {"_refreshIntervalSeconds", intervalSeconds}},
            *this);
    }

    // When set, a fetch or write fails inside its start, without the connection.
    bool FailAtStart = false;
    int Prepared = 0;
    int Cleared = 0;

    void Finish(bool success) { OnFetchComplete(success); }

protected:
    void OnPrepare(Database&) override { ++Prepared; }

    void OnFetch() override {
        if (FailAtStart) {
            OnFetchComplete(false);
            return;
        }
        mRead->Data = Name();
        Connection()->QueueReadRequest(mRead);
    }

    void OnWrite(Database& database) override {
        if (FailAtStart) {
            OnWriteComplete(false);
            return;
        }
        mWrite->Data = Name();
        mWrite->Result = Field(database);
        Connection()->QueueWriteRequest(mWrite);
    }

    void Apply(Database& database) override {
        mEvents->push_back("apply " + Name());
        Field(database) = mFetched;
    }

    void Clear() override {
        ++Cleared;
        mFetched = 0;
    }

private:
    std::int32_t& Field(Database& database) const {
        return engine::FieldTable::Of(database).Find(Name())->Value<std::int32_t>(database);
    }

    EventLog* mEvents;
    std::shared_ptr<FakeRequest> mRead = std::make_shared<FakeRequest>();
    std::shared_ptr<FakeRequest> mWrite = std::make_shared<FakeRequest>();
    std::int32_t mFetched = 0;
};
inline KILN_FIELD_TABLE(FakeBinding, DatabaseBinding)

class TestDatabase : public Database {
    KILN_REFLECT(TestDatabase)

public:
    std::int32_t A = -1;
    std::int32_t B = -1;
    std::int32_t C = -1;
    EventLog* Events = nullptr;

    // An asset: a name, a connection and its bindings.
    static std::unique_ptr<TestDatabase> Make(const std::string& name, std::shared_ptr<DatabaseConnection> connection,
                                              std::vector<std::shared_ptr<DatabaseBinding>> bindings) {
        auto database = std::make_unique<TestDatabase>();
        engine::JsonObjectSerializer::OverwriteFromJson({{"_name", name}}, *database);
        database->_connection = std::move(connection);
        database->_bindings = std::move(bindings);
        return database;
    }

protected:
    void OnRefreshed() override {
        if (Events != nullptr) {
            Events->push_back("refreshed");
        }
    }
};
inline KILN_FIELD_TABLE(TestDatabase, Database, KILN_FIELD(A), KILN_FIELD(B), KILN_FIELD(C))

// A database class derived from another, for the exact-class lookups.
class DerivedTestDatabase : public TestDatabase {
    KILN_REFLECT(DerivedTestDatabase)
};
inline KILN_FIELD_TABLE(DerivedTestDatabase, TestDatabase)

class RecordingSubscriber : public IDatabaseSubscriber {
public:
    RecordingSubscriber(EventLog& events, std::string name) : mEvents(&events), mName(std::move(name)) {}
    void OnDatabaseRefresh(Database& database) override {
        mEvents->push_back(mName + " told of " + database.Name());
    }

private:
    EventLog* mEvents;
    std::string mName;
};

// Holds the wall clock at a fixed time that tests move by hand.
class FixedClock {
public:
    explicit FixedClock(engine::DateTime start = engine::DateTime(2024, 5, 1, 12, 0, 0, engine::DateTimeKind::Utc))
        : mNow(std::make_shared<engine::DateTime>(start)) {
        engine::WallClock::SetSource([now = mNow] { return *now; });
    }
    ~FixedClock() { engine::WallClock::ResetSource(); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    engine::DateTime Now() const { return *mNow; }
    void Advance(double seconds) { *mNow += engine::TimeSpan::FromSeconds(seconds); }

private:
    std::shared_ptr<engine::DateTime> mNow;
};

}  // namespace kiln::testing

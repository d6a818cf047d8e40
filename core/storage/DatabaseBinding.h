#pragma once

#include "core/storage/DatabaseRequest.h"
#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"
#include "engine/time/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiln {

class Database;
class DatabaseConnection;

// Covers some fields of a database and moves them through one connection.
// A data asset: the clones of a database share their binding objects, so a
// binding keeps its runtime state from clone to clone and reports to the
// database that prepared it last. Concrete bindings derive from
// DatabaseBindingOf, put KILN_REFLECT in their body and give a field table.
class DatabaseBinding : public engine::Reflected {
    KILN_REFLECT(DatabaseBinding)

public:
    enum class DatabaseBindingRefreshPolicy { Manual = 0, Interval = 1, Optional = 2 };
    using Callback = std::function<void(bool)>;

    ~DatabaseBinding() override = default;
    DatabaseBinding(const DatabaseBinding&) = delete;
    DatabaseBinding& operator=(const DatabaseBinding&) = delete;

    // The name set on the asset, or the binding's class name.
    const std::string& Name() const;
    std::int32_t RefreshIntervalSeconds() const { return _refreshIntervalSeconds; }
    DatabaseBindingRefreshPolicy RefreshPolicy() const { return _refreshPolicy; }
    bool Refreshing() const { return mRefreshing; }
    bool Writing() const { return mWriting; }
    const engine::DateTime& LastRefreshTimeUTC() const { return mLastRefreshTimeUTC; }
    void SetLastRefreshTimeUTC(const engine::DateTime& time) { mLastRefreshTimeUTC = time; }
    // Optional: always. Manual: once fetched since the last reset. Interval:
    // fetched within the last RefreshIntervalSeconds.
    bool IsValid() const;

    virtual DatabaseConnection* Connection() const = 0;

    // Points the two callbacks at `database` (replacing earlier ones), runs
    // OnPrepare the first time, then resets the binding.
    void Prepare(Database& database, Callback onWriteDelegate, Callback onFetchDelegate);
    void Reset();
    void Fetch();
    void Write(Database& database);

protected:
    DatabaseBinding() = default;

    // One-time set-up against the database's class.
    virtual void OnPrepare(Database& database);
    // Start writing this binding's fields of the database; end with OnWriteComplete.
    virtual void OnWrite(Database& database) = 0;
    // Copy the fetched data into the database's fields; only after a cycle
    // in which every fetch succeeded.
    virtual void Apply(Database& database) = 0;
    // Drop the fetched data: after Apply, instead of it, and on Reset.
    virtual void Clear() = 0;
    // Start reading through the connection; end with OnFetchComplete.
    virtual void OnFetch() = 0;

    // Called once per started fetch or write, on the main thread, later or
    // from inside OnFetch / OnWrite. A report for a fetch or write that a
    // Reset has since abandoned is ignored.
    void OnFetchComplete(bool result);
    void OnWriteComplete(bool result);
    // The binding's reused requests: a Reset abandons them (see
    // IDatabaseRequest::Abandon), so late replies are dropped.
    void TrackRequest(const std::shared_ptr<IDatabaseRequest>& request) { mRequests.push_back(request); }

    std::string _name;
    DatabaseBindingRefreshPolicy _refreshPolicy = DatabaseBindingRefreshPolicy::Manual;
    std::int32_t _refreshIntervalSeconds = 300;

private:
    friend class Database;

    engine::DateTime mLastRefreshTimeUTC = engine::DateTime::MinValue;
    Callback mOnWriteDelegate;
    Callback mOnFetchDelegate;
    bool mInitialized = false;
    bool mRefreshing = false;
    bool mWriting = false;
    std::vector<std::weak_ptr<IDatabaseRequest>> mRequests;
};

KILN_ENUM(DatabaseBinding::DatabaseBindingRefreshPolicy, Manual, Interval, Optional)

// The base of every concrete binding: it talks to a connection of class TConnection.
template <typename TConnection>
class DatabaseBindingOf : public DatabaseBinding {
public:
    TConnection* Connection() const override { return _connection.get(); }

protected:
    DatabaseBindingOf() = default;

    std::shared_ptr<TConnection> _connection;
};

}  // namespace kiln

#pragma once

#include "core/storage/DatabaseBinding.h"
#include "core/storage/DatabaseConnection.h"
#include "core/storage/IDatabaseSubscriber.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/json/Json.h"
#include "engine/time/DateTime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

// One coherent set of game data in the public fields of a derived class,
// filled from and saved to its sources through named bindings. A data
// asset: the data manager works on clones (Instantiate), which share the
// template's binding and connection objects. Derived databases put
// KILN_REFLECT in their body and a field table whose base is Database; the
// bindings find the fields they map through it.
//
// Refresh and write cycles are all or nothing and run on the main thread: a
// cycle takes in every Refresh (or Write) made before its last binding has
// reported, and its callbacks all hear the one outcome.
class Database : public engine::Reflected {
    KILN_REFLECT(Database)

public:
    using Callback = std::function<void(bool)>;
    using BindingMap = engine::OrderedMap<std::string, DatabaseBinding*>;

    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A copy of the template's fields (every field of its table) in a new
    // instance of its exact class, sharing its connection and bindings. The
    // class must be concrete and default-constructible.
    static std::unique_ptr<Database> Instantiate(const Database& database);

    // The name set on the asset, or the database's class name.
    const std::string& Name() const;
    const BindingMap& Bindings() const { return mBindings; }
    const std::vector<std::string>& LastAppliedBindings() const { return mLastAppliedBindings; }
    const std::shared_ptr<DatabaseConnection>& Connection() const { return _connection; }

    // Prepares every binding and files it under its name; once per instance.
    // Two bindings of one name (or a missing one) throw std::invalid_argument.
    void Initialize();
    // Before the instance goes: flags back to true, queued callbacks dropped
    // uncalled, every binding reset.
    void Reset();

    // Fetch (or write) the named bindings, or all of them when `names` is
    // absent; an empty list matches nothing. Names that match no binding
    // are ignored; when none matches, "No matching bindings found." is
    // logged and the callback hears false at once.
    void Refresh(const std::optional<std::vector<std::string>>& names = std::nullopt, Callback onComplete = nullptr);
    void Write(const std::optional<std::vector<std::string>>& names = std::nullopt, Callback onComplete = nullptr);

    // Straight to the connection's server functions.
    void Run(const std::string& functionName, const engine::Json& functionParameter, std::function<void(bool)> onComplete);
    template <typename T>
    void Run(const std::string& functionName, const engine::Json& functionParameter, std::function<void(T)> onComplete) {
        RequireConnection().Run<T>(functionName, functionParameter, std::move(onComplete));
    }

    // Subscribers are kept as plain pointers; see IDatabaseSubscriber.
    void Subscribe(IDatabaseSubscriber& subscriber);
    void Unsubscribe(IDatabaseSubscriber& subscriber);

    bool IsValid() const;
    bool IsWriting() const;
    bool IsRefreshing() const;
    // That binding's last refresh, or the smallest time when no binding has the name.
    engine::DateTime GetLastRefreshTimeUTC(const std::string& bindingName) const;

    // The callbacks every binding reports to.
    void OnBindingWritten(bool success);
    void OnBindingFetched(bool success);

protected:
    Database();

    // After an applied refresh, before the subscribers; derived databases
    // rebuild their derived data here.
    virtual void OnRefreshed() {}

    std::string _name;
    std::shared_ptr<DatabaseConnection> _connection;
    std::vector<std::shared_ptr<DatabaseBinding>> _bindings;

private:
    DatabaseConnection& RequireConnection() const;
    static bool Matches(const std::optional<std::vector<std::string>>& names, const std::string& name);
    void CompleteRefreshCycle();
    void CompleteWriteCycle();

    std::vector<IDatabaseSubscriber*> mSubscribers;
    std::vector<std::string> mDirtyBindings;
    std::vector<Callback> mQueuedWriteCallbacks;
    std::vector<Callback> mQueuedRefreshCallbacks;
    bool mAllBindingsRefreshSucceeded = true;
    bool mAllBindingWritesSucceeded = true;
    BindingMap mBindings;
    std::vector<std::string> mLastAppliedBindings;

    // While Refresh or Write is starting bindings, reports that arrive from
    // inside the start are only counted; the call ends the cycle itself once
    // every binding has been started, so its callback is never left behind.
    int mStartingRefresh = 0;
    int mStartingWrite = 0;
    bool mRefreshReported = false;
    bool mWriteReported = false;

    // The bindings' callbacks hold this weakly, so a reply that arrives after
    // the instance is gone reaches nothing.
    std::shared_ptr<Database*> mLifeToken;
};

}  // namespace kiln

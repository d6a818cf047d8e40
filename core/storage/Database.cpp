/*
 * Gathers the separate reports of a database's bindings into one refresh or write outcome. Refresh
 * and Write start the matching idle bindings and queue the caller's callback; each binding reports
 * through the callbacks given to it in Initialize, and the cycle completes once no binding is
 * busy. Fetched data reaches the fields only when every report of the cycle was a success. Refresh
 * and write cycles keep separate flags and queues, so one can run while the other does. Initialize
 * must come first, since all binding lookups go through the map it fills.
 */
#include "core/storage/Database.h"

#include "core/log/Logger.h"
#include "engine/fields/CopyFields.h"
#include "engine/util/TypeName.h"

#include <algorithm>
#include <stdexcept>

namespace kiln {

KILN_FIELD_TABLE(Database, engine::Reflected,
    KILN_SAVED_FIELD(_name))

namespace {

// Counts a Refresh or Write that is starting bindings, also when a binding
// breaks its contract and throws.
class StartScope {
public:
    // A count rather than a flag, so that a start nested inside another does not end the outer one
    // when it leaves scope.
    explicit StartScope(int& depth) : mDepth(depth) { ++mDepth; }
    ~StartScope() { --mDepth; }
    StartScope(const StartScope&) = delete;
    StartScope& operator=(const StartScope&) = delete;

private:
    int& mDepth;
};

}  // namespace

Database::Database() : mLifeToken(std::make_shared<Database*>(this)) {}

Database::~Database() = default;

std::unique_ptr<Database> Database::Instantiate(const Database& database) {
    const engine::FieldTable& table = engine::FieldTable::Of(database);
    std::unique_ptr<engine::Reflected> made = table.Create();
    engine::CopyFields(table, database, *made);
    std::unique_ptr<Database> clone(static_cast<Database*>(made.release()));
    // The field table lists only the name at this level, so the connection and bindings are copied
    // by hand. Subscribers, cycle state and the binding map start empty in the clone, which
    // therefore needs its own Initialize.
    clone->_connection = database._connection;
    clone->_bindings = database._bindings;
    return clone;
}

const std::string& Database::Name() const {
    return _name.empty() ? engine::FieldTable::Of(*this).TypeName() : _name;
}

void Database::Initialize() {
    const std::weak_ptr<Database*> life = mLifeToken;
    for (const std::shared_ptr<DatabaseBinding>& binding : _bindings) {
        if (!binding) {
            throw std::invalid_argument("database " + Name() + " lists a missing binding");
        }
        // The write callback goes first and the fetch callback second. Both have the same type, so
        // swapping them would still compile but end the wrong cycle.
        binding->Prepare(
            *this,
            [life](bool success) {
                if (const std::shared_ptr<Database*> self = life.lock()) {
                    (*self)->OnBindingWritten(success);
                }
            },
            [life](bool success) {
                if (const std::shared_ptr<Database*> self = life.lock()) {
                    (*self)->OnBindingFetched(success);
                }
            });
        if (!mBindings.try_emplace(binding->Name(), binding.get()).second) {
            throw std::invalid_argument("database " + Name() + " has two bindings named " + binding->Name());
        }
    }
}

void Database::Reset() {
    mAllBindingsRefreshSucceeded = true;
    mAllBindingWritesSucceeded = true;
    mRefreshReported = false;
    mWriteReported = false;
    // The queues are emptied before the bindings are reset, so a report made from inside a
    // binding's Reset finds no caller to answer.
    mQueuedWriteCallbacks.clear();
    mQueuedRefreshCallbacks.clear();
    for (const std::shared_ptr<DatabaseBinding>& binding : _bindings) {
        if (binding) {
            binding->Reset();
        }
    }
}

bool Database::Matches(const std::optional<std::vector<std::string>>& names, const std::string& name) {
    return !names || std::find(names->begin(), names->end(), name) != names->end();
}

// Starts the matching bindings and queues the callback for the cycle's end. For example, with A
// still refreshing, a Refresh of A and B starts only B, and both callers hear one result after A
// and B have reported.
void Database::Refresh(const std::optional<std::vector<std::string>>& names, Callback onComplete) {
    bool matched = false;
    {
        StartScope starting(mStartingRefresh);
        for (const auto& [name, binding] : mBindings) {
            if (!Matches(names, name)) {
                continue;
            }
            matched = true;
            // A binding already refreshing is not fetched again: the caller
            // joins the cycle that is running.
            if (!binding->Refreshing()) {
                mDirtyBindings.push_back(name);
                binding->Fetch();
            }
        }
    }
    if (!matched) {
        Logger::LogError("No matching bindings found.");
        if (onComplete) {
            onComplete(false);
        }
        return;
    }
    if (onComplete) {
        mQueuedRefreshCallbacks.push_back(std::move(onComplete));
    }
    // Ends the cycle here only when the bindings answered from inside Fetch. If A answered at once
    // and B is still busy, this is skipped and B's later report ends it. The callback is queued
    // above so that it hears either ending.
    if (mStartingRefresh == 0 && mRefreshReported && !IsRefreshing()) {
        CompleteRefreshCycle();
    }
}

void Database::OnBindingFetched(bool success) {
    mAllBindingsRefreshSucceeded = mAllBindingsRefreshSucceeded && success;
    if (mStartingRefresh > 0) {
        mRefreshReported = true;
        return;
    }
    // A binding must already read as not refreshing when it reports. If the last one still counted
    // as busy, this would return and nothing would be left to end the cycle.
    if (IsRefreshing()) {
        return;
    }
    CompleteRefreshCycle();
}

void Database::CompleteRefreshCycle() {
    // The cycle's state is taken out first, so a Refresh made by a subscriber
    // or a callback starts a cycle of its own instead of being swallowed.
    const bool succeeded = mAllBindingsRefreshSucceeded;
    std::vector<std::string> dirty;
    dirty.swap(mDirtyBindings);
    std::vector<Callback> callbacks;
    callbacks.swap(mQueuedRefreshCallbacks);
    mAllBindingsRefreshSucceeded = true;
    mRefreshReported = false;

    for (const std::string& name : dirty) {
        const auto found = mBindings.find(name);
        if (found == mBindings.end()) {
            continue;
        }
        // After a failed cycle even the bindings that fetched well are cleared without being
        // applied, so the fields keep their old values instead of a mix of old and new data.
        if (succeeded) {
            found->second->Apply(*this);
        }
        found->second->Clear();
    }
    if (succeeded) {
        mLastAppliedBindings = dirty;
        OnRefreshed();
        // A subscriber may unsubscribe others, or end this database.
        const std::weak_ptr<Database*> life = mLifeToken;
        // The loop walks a copy because subscribers may change the list while being told. One
        // removed meanwhile is skipped by the lookup in the live list, and one added meanwhile
        // waits for the next refresh.
        const std::vector<IDatabaseSubscriber*> subscribers = mSubscribers;
        for (IDatabaseSubscriber* subscriber : subscribers) {
            if (std::find(mSubscribers.begin(), mSubscribers.end(), subscriber) == mSubscribers.end()) {
                continue;
            }
            subscriber->OnDatabaseRefresh(*this);
            // Must be tested before the next pass, which reads mSubscribers, a member that is gone
            // once the database has been destroyed.
            if (life.expired()) {
                break;
            }
        }
    }
    // Uses only local variables, so the callers are answered even when a subscriber has ended the
    // database.
    for (const Callback& callback : callbacks) {
        callback(succeeded);
    }
}

// Follows the same steps as Refresh, but each binding takes its data from this database when it
// starts, so there is nothing to apply or clear at the end.
void Database::Write(const std::optional<std::vector<std::string>>& names, Callback onComplete) {
    bool matched = false;
    {
        StartScope starting(mStartingWrite);
        for (const auto& [name, binding] : mBindings) {
            if (!Matches(names, name)) {
                continue;
            }
            matched = true;
            if (!binding->Writing()) {
                binding->Write(*this);
            }
        }
    }
    if (!matched) {
        Logger::LogError("No matching bindings found.");
        if (onComplete) {
            onComplete(false);
        }
        return;
    }
    if (onComplete) {
        mQueuedWriteCallbacks.push_back(std::move(onComplete));
    }
    if (mStartingWrite == 0 && mWriteReported && !IsWriting()) {
        CompleteWriteCycle();
    }
}

void Database::OnBindingWritten(bool success) {
    mAllBindingWritesSucceeded = mAllBindingWritesSucceeded && success;
    if (mStartingWrite > 0) {
        mWriteReported = true;
        return;
    }
    if (IsWriting()) {
        return;
    }
    CompleteWriteCycle();
}

void Database::CompleteWriteCycle() {
    const bool succeeded = mAllBindingWritesSucceeded;
    std::vector<Callback> callbacks;
    // Taken out before the calls, so a callback that starts another Write queues into a fresh
    // cycle and does not alter the list being walked.
    callbacks.swap(mQueuedWriteCallbacks);
    mAllBindingWritesSucceeded = true;
    mWriteReported = false;
    for (const Callback& callback : callbacks) {
        callback(succeeded);
    }
}

// The connection is checked at each Run, not in Instantiate or Initialize, so a missing one shows
// up only when a server function is called.
DatabaseConnection& Database::RequireConnection() const {
    if (!_connection) {
        throw std::logic_error("database " + Name() + " has no connection");
    }
    return *_connection;
}

void Database::Run(const std::string& functionName, const engine::Json& functionParameter,
                   std::function<void(bool)> onComplete) {
    RequireConnection().Run(functionName, functionParameter, std::move(onComplete));
}

void Database::Subscribe(IDatabaseSubscriber& subscriber) {
    // Entries are compared by address and kept once, so one refresh tells a subscriber once and a
    // single Unsubscribe removes it.
    if (std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber) != mSubscribers.end()) {
        Logger::LogWarning("Subscribers already contains entry for " + engine::TypeNameOf(subscriber));
        return;
    }
    mSubscribers.push_back(&subscriber);
}

void Database::Unsubscribe(IDatabaseSubscriber& subscriber) {
    const auto found = std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber);
    if (found == mSubscribers.end()) {
        Logger::LogWarning("No matching subscriber found for " + engine::TypeNameOf(subscriber));
        return;
    }
    mSubscribers.erase(found);
}

bool Database::IsValid() const {
    // True when there are no bindings, and so also before Initialize has filled the map.
    return std::all_of(mBindings.begin(), mBindings.end(), [](const auto& entry) { return entry.second->IsValid(); });
}

bool Database::IsWriting() const {
    return std::any_of(mBindings.begin(), mBindings.end(), [](const auto& entry) { return entry.second->Writing(); });
}

bool Database::IsRefreshing() const {
    return std::any_of(mBindings.begin(), mBindings.end(), [](const auto& entry) { return entry.second->Refreshing(); });
}

engine::DateTime Database::GetLastRefreshTimeUTC(const std::string& bindingName) const {
    const auto found = mBindings.find(bindingName);
    return found == mBindings.end() ? engine::DateTime::MinValue : found->second->LastRefreshTimeUTC();
}

}  // namespace kiln

#pragma once

// Everything the service keeps, in one SQLite database, and the reads and
// writes of it that more than one operation shares. Every statement binds
// its values as parameters; every call works inside short Transactions, a
// read wherever it only reads.

#include "backend/client/PlayFabClientModels.h"
#include "service/Sqlite.h"
#include "engine/json/Json.h"
#include "engine/time/DateTime.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// The four kinds of per-player data (numbers as stored).
enum class UserDataKind { Private = 0, ReadOnly = 1, Publisher = 2, PublisherReadOnly = 3 };

// How a new statistic value combines with the stored one.
enum class StatisticUpdate { Replace, Max };

// The ways to log in (as stored).
enum class IdentityKind { AndroidDevice, IOSDevice, CustomId };
const char* IdentityKindName(IdentityKind kind);

class ServiceStore {
public:
    static constexpr int SchemaVersion = 1;
    // Read connections a file database opens at most: as many reads work at
    // once, and the rest wait for one.
    static constexpr std::size_t DefaultConnections = 32;
    // Writes one commit holds at most, so that a steady stream of writes
    // still commits often.
    static constexpr std::size_t MaxGroupWrites = 64;
    // Write-ahead log pages after which a background checkpoint copies the
    // log into the database (off the writers' path).
    static constexpr int CheckpointPages = 1000;

    // Opens (or creates) the database and its schema. Throws SqliteError, or
    // std::runtime_error for a database of a newer schema; both name the file.
    // A ":memory:" database has a single connection, so its calls run one at
    // a time and each write commits on its own.
    explicit ServiceStore(const std::string& path, std::size_t maxConnections = DefaultConnections);
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    // One call's SQLite transaction. Reads run beside each other and beside
    // the writes (write-ahead log), each on a pooled connection and a
    // snapshot of the last commit. Writes take turns on the one write
    // connection, each in a savepoint of its own; writes that follow each
    // other closely share one commit (group commit): Commit returns once the
    // group is committed, and throws SqliteError when the group's commit
    // failed, so no call is answered for a write that did not last. Rolled
    // back unless committed. A transaction never opens another one.
    class Transaction {
    public:
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();

        // Throws std::logic_error for a statement that writes in a read.
        SqliteStatement Prepare(std::string_view sql);
        // Ends the transaction (and a write's turn); nothing is prepared after it.
        void Commit();

    private:
        friend class ServiceStore;
        Transaction(ServiceStore& store, bool write);

        ServiceStore* mStore;
        bool mWrite;
        bool mSavepoint = false;  // a write's savepoint is open
        std::unique_lock<std::mutex> mWriteLock;
        std::unique_ptr<SqliteConnection> mPooled;  // a read's connection
        SqliteConnection* mConnection = nullptr;
        std::optional<SqliteTransaction> mTransaction;  // a read's
    };

    // Reads and writes.
    Transaction Begin() { return Transaction(*this, true); }
    // Reads only.
    Transaction BeginRead() { return Transaction(*this, false); }

    // Writes waiting for their turn now (for tests and monitoring).
    int WritesWaiting() const { return mWaitingWriters.load(); }

private:
    struct Group;
    class Checkpointer;

    std::unique_ptr<SqliteConnection> Open() const;
    std::unique_ptr<SqliteConnection> Acquire();
    void Release(std::unique_ptr<SqliteConnection> connection);
    // Ends a write's turn (the write lock held): commits the open group
    // unless another write is about to join it. Returns the group a
    // committed write belongs to, for it to wait on.
    std::shared_ptr<Group> EndWriteTurn(bool joined);
    void CommitGroup();

    const std::string mPath;
    const bool mMemory;
    const std::size_t mMaxConnections;
    // Pooled read connections.
    std::mutex mPoolMutex;
    std::condition_variable mPoolReturned;
    std::vector<std::unique_ptr<SqliteConnection>> mIdle;
    std::size_t mOpen = 0;
    // The write connection and its open group (under mWriteMutex).
    std::mutex mWriteMutex;
    std::unique_ptr<SqliteConnection> mWriter;
    std::shared_ptr<Group> mGroup;
    std::size_t mGroupMembers = 0;
    std::atomic<int> mWaitingWriters{0};
    // Group commits are announced under mGroupMutex.
    std::mutex mGroupMutex;
    std::condition_variable mGroupDone;
    std::unique_ptr<Checkpointer> mCheckpointer;
};

// ---- Shared reads and writes (inside a transaction) ----

std::int64_t ToStored(const engine::DateTime& time);
engine::DateTime FromStored(std::int64_t ticks);

// The player whose live session has this ticket hash, or none.
std::optional<std::string> FindSessionPlayer(ServiceStore::Transaction& tx, const std::vector<std::uint8_t>& ticketHash,
                                             const engine::DateTime& now);

bool AccountExists(ServiceStore::Transaction& tx, std::string_view playerId);
// AccountNotFound (400) unless the player exists.
void RequireAccount(ServiceStore::Transaction& tx, std::string_view playerId);

// Title data: the value of a key, or none; the values of the keys asked
// for (none: every key, in seed order).
std::optional<std::string> FindTitleData(ServiceStore::Transaction& tx, std::string_view key);
StringMap<std::string> ReadTitleData(ServiceStore::Transaction& tx, const std::optional<StringList>& keys);

// Per-player data. A read of another player's data (publicOnly) sees only
// records with the Public permission. Keys none: every key.
StringMap<UserDataRecord> ReadUserData(ServiceStore::Transaction& tx, std::string_view playerId, UserDataKind kind,
                                       const std::optional<StringList>& keys, bool publicOnly);
std::uint32_t UserDataVersion(ServiceStore::Transaction& tx, std::string_view playerId, UserDataKind kind);
// Writes and removes keys and raises the kind's data version once; returns it.
std::uint32_t WriteUserData(ServiceStore::Transaction& tx, std::string_view playerId, UserDataKind kind,
                            const StringMap<std::string>& values, const StringList& keysToRemove,
                            UserDataPermission permission, const engine::DateTime& now);

// Statistics. A statistic's current version is 0 until it is reset.
std::uint32_t CurrentStatisticVersion(ServiceStore::Transaction& tx, std::string_view name);
// Sets the player's value of the current version (Max keeps the larger).
void UpdateStatistic(ServiceStore::Transaction& tx, std::string_view playerId, std::string_view name,
                     std::int32_t value, StatisticUpdate update, const engine::DateTime& now);
// Starts the next version of a statistic; returns it. Older versions stay readable.
std::uint32_t ResetStatistic(ServiceStore::Transaction& tx, std::string_view name);
// The player's values of the current versions, by name.
std::vector<StatisticValue> ReadStatistics(ServiceStore::Transaction& tx, std::string_view playerId,
                                           const std::optional<StringList>& names);

// Virtual currencies: the balance (the currency's initial deposit until the
// first change), and a change that may not take it below zero.
std::optional<std::int64_t> FindBalance(ServiceStore::Transaction& tx, std::string_view playerId,
                                        std::string_view currency);
void SetBalance(ServiceStore::Transaction& tx, std::string_view playerId, std::string_view currency,
                std::int64_t amount);
StringMap<std::int32_t> ReadBalances(ServiceStore::Transaction& tx, std::string_view playerId);

std::vector<ItemInstance> ReadInventory(ServiceStore::Transaction& tx, std::string_view playerId);

// The player's profile with the parts the constraints ask for (none: the
// display name only).
PlayerProfileModel ReadProfile(ServiceStore::Transaction& tx, std::string_view playerId,
                               const std::optional<PlayerProfileViewConstraints>& constraints);
std::string ReadDisplayName(ServiceStore::Transaction& tx, std::string_view playerId);

}  // namespace backend

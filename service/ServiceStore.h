#pragma once

// Everything the service keeps, in one SQLite database, and the reads and
// writes of it that more than one operation shares. Every statement binds
// its values as parameters; every call works inside one Transaction.

#include "backend/client/PlayFabClientModels.h"
#include "service/Sqlite.h"
#include "engine/json/Json.h"
#include "engine/time/DateTime.h"

#include <cstdint>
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

    // Opens (or creates) the database and its schema. Throws SqliteError, or
    // std::runtime_error for a database of a newer schema.
    explicit ServiceStore(const std::string& path);

    // The store's lock and one SQLite transaction: calls of all threads run
    // one at a time. Rolled back unless committed.
    class Transaction {
    public:
        SqliteStatement Prepare(std::string_view sql) { return mStore.mConnection.Prepare(sql); }
        void Commit() { mTransaction.Commit(); }

    private:
        friend class ServiceStore;
        explicit Transaction(ServiceStore& store)
            : mStore(store), mLock(store.mMutex), mTransaction(store.mConnection) {}

        ServiceStore& mStore;
        std::unique_lock<std::mutex> mLock;
        SqliteTransaction mTransaction;
    };

    Transaction Begin() { return Transaction(*this); }

private:
    std::mutex mMutex;
    SqliteConnection mConnection;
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

/*
 * Keeps the service's data in one SQLite database and gives each call a transaction on it. Reads
 * of a file database run side by side on pooled connections, while writes take turns on a single
 * connection and share one COMMIT as a group, each inside its own savepoint. A write's Commit()
 * returns only when its group's outcome is known, and a transaction destroyed without Commit() is
 * undone. A background thread moves the write-ahead log into the database. The free functions at
 * the end read and write the tables through a Transaction the caller has opened and, for writes,
 * must commit.
 */
#include "service/ServiceStore.h"

#include "service/ServiceError.h"
#include "engine/log/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <thread>

namespace backend {

namespace {

// Runs only on a database whose user_version is 0. The constructor refuses any other version that
// differs from SchemaVersion and does not migrate, so a changed table needs a new SchemaVersion
// and a plan for existing files.
constexpr const char* Schema = R"sql(
CREATE TABLE accounts(
    player_id TEXT PRIMARY KEY,
    entity_id TEXT NOT NULL UNIQUE,
    created_at INTEGER NOT NULL,
    display_name TEXT NOT NULL DEFAULT '',
    username TEXT,
    username_key TEXT UNIQUE,
    email TEXT,
    email_key TEXT UNIQUE,
    password_salt BLOB,
    password_hash BLOB,
    password_iterations INTEGER,
    contact_email TEXT);
CREATE TABLE identities(
    kind TEXT NOT NULL,
    identifier TEXT NOT NULL,
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    linked_at INTEGER NOT NULL,
    PRIMARY KEY(kind, identifier));
CREATE INDEX identities_by_player ON identities(player_id, kind);
CREATE TABLE sessions(
    ticket_hash BLOB PRIMARY KEY,
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL);
CREATE INDEX sessions_by_expiry ON sessions(expires_at);
CREATE TABLE service_settings(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL);
CREATE TABLE title_data(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    position INTEGER NOT NULL);
CREATE TABLE user_data(
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    kind INTEGER NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    permission INTEGER NOT NULL,
    last_updated INTEGER NOT NULL,
    PRIMARY KEY(player_id, kind, key));
CREATE TABLE user_data_versions(
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    kind INTEGER NOT NULL,
    version INTEGER NOT NULL,
    PRIMARY KEY(player_id, kind));
CREATE TABLE statistic_versions(
    name TEXT PRIMARY KEY,
    version INTEGER NOT NULL);
CREATE TABLE statistics(
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    name TEXT NOT NULL,
    version INTEGER NOT NULL,
    value INTEGER NOT NULL,
    reached_at INTEGER NOT NULL,
    PRIMARY KEY(name, version, player_id));
CREATE INDEX statistics_board ON statistics(name, version, value DESC, reached_at, player_id);
CREATE INDEX statistics_by_player ON statistics(player_id, name);
CREATE TABLE currencies(
    code TEXT PRIMARY KEY,
    initial_deposit INTEGER NOT NULL,
    position INTEGER NOT NULL);
CREATE TABLE balances(
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    code TEXT NOT NULL,
    amount INTEGER NOT NULL,
    PRIMARY KEY(player_id, code));
CREATE TABLE catalog_items(
    catalog_version TEXT NOT NULL,
    item_id TEXT NOT NULL,
    item_class TEXT NOT NULL,
    display_name TEXT NOT NULL,
    custom_data TEXT NOT NULL,
    prices TEXT NOT NULL,
    position INTEGER NOT NULL,
    PRIMARY KEY(catalog_version, item_id));
CREATE TABLE stores(
    catalog_version TEXT NOT NULL,
    store_id TEXT NOT NULL,
    position INTEGER NOT NULL,
    PRIMARY KEY(catalog_version, store_id));
CREATE TABLE store_items(
    catalog_version TEXT NOT NULL,
    store_id TEXT NOT NULL,
    item_id TEXT NOT NULL,
    prices TEXT NOT NULL,
    custom_data TEXT NOT NULL,
    position INTEGER NOT NULL,
    PRIMARY KEY(catalog_version, store_id, item_id));
CREATE TABLE inventory(
    sequence INTEGER PRIMARY KEY,
    item_instance_id TEXT NOT NULL UNIQUE,
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    item_id TEXT NOT NULL,
    item_class TEXT NOT NULL,
    catalog_version TEXT NOT NULL,
    display_name TEXT NOT NULL,
    purchase_date INTEGER NOT NULL,
    unit_currency TEXT NOT NULL,
    unit_price INTEGER NOT NULL);
CREATE INDEX inventory_by_player ON inventory(player_id, sequence);
CREATE TABLE purchases(
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    purchase_id TEXT NOT NULL,
    request TEXT NOT NULL,
    result TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    PRIMARY KEY(player_id, purchase_id));
CREATE TABLE player_events(
    sequence INTEGER PRIMARY KEY,
    event_id TEXT NOT NULL UNIQUE,
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    name TEXT NOT NULL,
    body TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    received_at INTEGER NOT NULL);
CREATE TABLE player_reports(
    sequence INTEGER PRIMARY KEY,
    reporter_id TEXT NOT NULL REFERENCES accounts(player_id),
    reportee_id TEXT NOT NULL REFERENCES accounts(player_id),
    comment TEXT NOT NULL,
    created_at INTEGER NOT NULL);
CREATE INDEX player_reports_by_reporter ON player_reports(reporter_id, created_at);
CREATE TABLE recovery_emails(
    sequence INTEGER PRIMARY KEY,
    email TEXT NOT NULL,
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    requested_at INTEGER NOT NULL);
CREATE TABLE heartbeats(
    player_id TEXT PRIMARY KEY REFERENCES accounts(player_id),
    device_id TEXT NOT NULL,
    expires_at INTEGER NOT NULL);
CREATE TABLE player_tags(
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    tag TEXT NOT NULL,
    PRIMARY KEY(player_id, tag));
CREATE TABLE ghosts(
    title_id TEXT NOT NULL,
    track_id TEXT NOT NULL,
    player_id TEXT NOT NULL REFERENCES accounts(player_id),
    time_ms INTEGER NOT NULL,
    bytes BLOB NOT NULL,
    uploaded_at INTEGER NOT NULL,
    PRIMARY KEY(title_id, track_id, player_id));
)sql";

// SQLite integers have 64 bits while the wire records hold 32. A plain cast would wrap, so
// 3000000000 becomes 2147483647 here and not a negative number.
std::int32_t ClampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

const char* IdentityKindName(IdentityKind kind) {
    switch (kind) {
        case IdentityKind::AndroidDevice:
            return "AndroidDevice";
        case IdentityKind::IOSDevice:
            return "IOSDevice";
        case IdentityKind::CustomId:
            return "CustomId";
    }
    // Reached only by a value outside the enumerators handled above. Without a default case, a
    // compiler that checks switches can point out a newly added kind.
    return "Unknown";
}

// The outcome of one group commit, which its writes wait for.
struct ServiceStore::Group {
    // Both fields are written and read under mGroupMutex. The waiting writes hold the group by
    // shared_ptr, so it outlives the store's own pointer, which CommitGroup() drops.
    bool Done = false;
    std::optional<SqliteError> Failure;
};

// Copies the write-ahead log into the database on a thread and connection of
// its own once the log has grown, so that no write waits for a checkpoint
// (SQLite's own would run inside a commit). A passive checkpoint takes no
// lock that readers or the writer wait on.
class ServiceStore::Checkpointer {
public:
    Checkpointer(std::unique_ptr<SqliteConnection> connection, SqliteConnection& writer)
        : mConnection(std::move(connection)) {
        // The order matters: SQLite implements automatic checkpoints as a write-ahead log hook, so
        // turning them off after the next line would remove the hook just installed.
        sqlite3_wal_autocheckpoint(writer.Handle(), 0);
        // The writer keeps this raw pointer, so no commit may run on that connection once the
        // Checkpointer is gone.
        sqlite3_wal_hook(writer.Handle(), &Checkpointer::OnCommit, this);
        // Started last, when everything Run() uses has been set up.
        mThread = std::thread([this] { Run(); });
    }
    ~Checkpointer() {
        {
            // The flag is set under the mutex so that the thread cannot miss it between testing
            // its condition and going to sleep. The join then waits out a checkpoint already under
            // way.
            std::lock_guard lock(mMutex);
            mStopping = true;
        }
        mWake.notify_one();
        mThread.join();
    }

private:
    // SQLite calls this on the committing thread, within the COMMIT, so it only sets a flag and
    // wakes the other thread. `pages` is the current length of the log, not the size of this
    // commit, so later commits keep asking while the log stays long.
    static int OnCommit(void* self, sqlite3*, const char*, int pages) {
        if (pages >= CheckpointPages) {
            auto* checkpointer = static_cast<Checkpointer*>(self);
            {
                std::lock_guard lock(checkpointer->mMutex);
                checkpointer->mDue = true;
            }
            checkpointer->mWake.notify_one();
        }
        // Any other result would be reported as an error of the commit, although the commit has
        // already taken place.
        return SQLITE_OK;
    }

    void Run() {
        std::unique_lock lock(mMutex);
        for (;;) {
            mWake.wait(lock, [this] { return mStopping || mDue; });
            if (mStopping) {
                return;
            }
            // Cleared before the checkpoint and not after it: a commit that asks while the
            // checkpoint runs sets the flag again and gets another round. The mutex is free
            // meanwhile, so OnCommit() does not hold up the writer.
            mDue = false;
            lock.unlock();
            const int code =
                sqlite3_wal_checkpoint_v2(mConnection->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            // SQLITE_BUSY is an ordinary outcome when something else is in the way, so it is not
            // logged.
            if (code != SQLITE_OK && code != SQLITE_BUSY) {
                // The log only grows meanwhile; the next commit asks again.
                engine::Log::Warning(std::string("Service store checkpoint failed: ") +
                                     sqlite3_errmsg(mConnection->Handle()));
            }
            lock.lock();
        }
    }

    std::unique_ptr<SqliteConnection> mConnection;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mDue = false;
    bool mStopping = false;
    std::thread mThread;
};

// Opens a connection with the settings that SQLite keeps per connection and not in the file. The
// writer, the pooled readers and the checkpointer all come from here, so a new setting belongs
// here too.
std::unique_ptr<SqliteConnection> ServiceStore::Open() const {
    auto connection = std::make_unique<SqliteConnection>(mPath);
    // Without this the REFERENCES clauses of the schema would be parsed but not enforced.
    connection->Execute("PRAGMA foreign_keys = ON");
    // Writes take turns on the store's own lock; this covers another process.
    connection->Execute("PRAGMA busy_timeout = 5000");
    if (!mMemory) {
        // Per connection: with the write-ahead log a commit then costs no sync
        // (a crash may lose the last commits, never a half-written one).
        connection->Execute("PRAGMA synchronous = NORMAL");
    }
    return connection;
}

// A limit of 0 is raised to 1, as Acquire() would otherwise wait forever for a connection nobody
// may open.
ServiceStore::ServiceStore(const std::string& path, std::size_t maxConnections)
    : mPath(path), mMemory(path == ":memory:"), mMaxConnections(std::max<std::size_t>(1, maxConnections)) {
    try {
        mWriter = Open();
        if (!mMemory) {
            // Write-ahead logging (kept in the file): reads go on while a write runs.
            mWriter->Execute("PRAGMA journal_mode = WAL");
        }
        // SQLite reports user_version 0 for a database just created, which is how a new file is
        // told from one that already has its tables.
        std::int64_t version = 0;
        {
            // The inner block ends the statement before the schema work starts on the same
            // connection.
            SqliteStatement statement = mWriter->Prepare("PRAGMA user_version");
            if (statement.Step()) {
                version = statement.Int64(0);
            }
        }
        if (version == 0) {
            // Tables and version number are committed together. If the process stops in between,
            // the file still says version 0 and has no tables, so the next start can begin again.
            SqliteTransaction transaction(*mWriter);
            mWriter->Execute(Schema);
            mWriter->Execute("PRAGMA user_version = " + std::to_string(SchemaVersion));
            transaction.Commit();
        } else if (version != SchemaVersion) {
            throw std::runtime_error("the database " + path + " has schema version " + std::to_string(version) +
                                     "; this service knows version " + std::to_string(SchemaVersion));
        }
        // This comes after the switch to write-ahead logging and the schema. A memory database has
        // no such log, and a second Open() of \":memory:\" would give a separate, empty database.
        if (!mMemory) {
            mCheckpointer = std::make_unique<Checkpointer>(Open(), *mWriter);
        }
    } catch (const SqliteError& error) {
        // SQLite's own texts name no file ("unable to open database file"
        // when the folder refuses the journal files, say).
        if (std::string_view(error.what()).find(path) != std::string_view::npos) {
            // The text already names the database, so the error goes on unchanged; otherwise it is
            // wrapped below with the path added and its code kept.
            throw;
        }
        throw SqliteError("cannot use the database " + path + " (its folder must be writable too): " + error.what(),
                          error.Code());
    }
}

ServiceStore::~ServiceStore() {
    // Before the write connection whose commits it hears of.
    mCheckpointer.reset();
}

// Lends a read connection: an idle one if there is one, else a new one while fewer than
// mMaxConnections exist, else it blocks until Release(). mOpen counts lent and idle connections
// together. With a limit of 4, three lent and none idle, the next caller opens the fourth and the
// one after that waits.
std::unique_ptr<SqliteConnection> ServiceStore::Acquire() {
    std::unique_lock lock(mPoolMutex);
    mPoolReturned.wait(lock, [this] { return !mIdle.empty() || mOpen < mMaxConnections; });
    if (!mIdle.empty()) {
        std::unique_ptr<SqliteConnection> connection = std::move(mIdle.back());
        mIdle.pop_back();
        return connection;
    }
    // The place is claimed before the lock is dropped, so the slow opening blocks nobody and
    // parallel callers still cannot exceed the limit.
    ++mOpen;
    lock.unlock();
    try {
        return Open();
    } catch (...) {
        // The claimed place is given back and one waiter woken, since it may now open a connection
        // itself. Without this each failed opening would shrink the pool for good.
        lock.lock();
        --mOpen;
        mPoolReturned.notify_one();
        throw;
    }
}

// mOpen stays as it is, because the connection remains open and only changes from lent to idle.
void ServiceStore::Release(std::unique_ptr<SqliteConnection> connection) {
    {
        std::lock_guard lock(mPoolMutex);
        mIdle.push_back(std::move(connection));
    }
    mPoolReturned.notify_one();
}

// Ends the open group's transaction and tells its waiting writes how it went. The caller must hold
// the write lock and mGroup must be set, since the writer connection, mGroup and mGroupMembers are
// all touched here without any other protection.
void ServiceStore::CommitGroup() {
    std::optional<SqliteError> failure;
    // A non-zero autocommit state means that no transaction is open, although the group believes
    // it has one.
    if (sqlite3_get_autocommit(mWriter->Handle()) != 0) {
        // SQLite rolled the whole transaction back after an error (a full
        // disk, say): the writes that joined it are gone.
        failure.emplace("the service store lost a transaction to an earlier error", SQLITE_ABORT);
    } else {
        try {
            mWriter->Prepare("COMMIT").Run();
        } catch (const SqliteError& error) {
            failure.emplace(error);
            try {
                // Some failures of COMMIT, such as a busy database, leave the transaction open. It
                // has to be closed here, or the next group's BEGIN would fail.
                mWriter->Prepare("ROLLBACK").Run();
            } catch (const SqliteError&) {
                // Already rolled back by SQLite.
            }
        }
    }
    {
        // The result is published under mGroupMutex and not the write lock, so that waiting writes
        // never stand in the way of the next writer.
        std::lock_guard lock(mGroupMutex);
        mGroup->Done = true;
        mGroup->Failure = std::move(failure);
    }
    mGroupDone.notify_all();
    // With no group set, the next writer begins a new transaction.
    mGroup.reset();
    mGroupMembers = 0;
}

// Ends one writer's turn, with the write lock still held, and decides whether the group commits
// now. `joined` says that the call's changes are part of the group; only then is a group returned
// to wait for. Say A, B and C queue up and the limit is higher than 3: A ends with two waiting, B
// with one, and both leave the group open; C finds none waiting and one COMMIT covers all three.
std::shared_ptr<ServiceStore::Group> ServiceStore::EndWriteTurn(bool joined) {
    // Copied first because CommitGroup() resets mGroup. It is null when the BEGIN of a new group
    // failed, and then there is nothing to commit.
    std::shared_ptr<Group> group = mGroup;
    if (group == nullptr) {
        return nullptr;
    }
    if (joined) {
        ++mGroupMembers;
    }
    // A write that is about to take its turn keeps the group open and
    // commits it (or hands it on) in turn; a ":memory:" store commits each.
    if (mMemory || mGroupMembers >= MaxGroupWrites || mWaitingWriters.load() == 0) {
        // This also runs for a call that was rolled back: earlier writes of the group may have
        // counted on this turn to commit them.
        CommitGroup();
    }
    return joined ? group : nullptr;
}

// Chooses among three ways in: a read of a file database gets a pooled connection and needs no
// write lock, a read of \":memory:\" takes the write lock and the writer's connection, and a write
// takes the lock and joins or opens a group.
ServiceStore::Transaction::Transaction(ServiceStore& store, bool write) : mStore(&store), mWrite(write) {
    if (!write && !store.mMemory) {
        mPooled = store.Acquire();
        mConnection = mPooled.get();
        try {
            mTransaction.emplace(*mConnection, SqliteTransaction::Kind::Read);
        } catch (...) {
            // A constructor that throws gets no destructor call, so the connection has to go back
            // to the pool here.
            store.Release(std::move(mPooled));
            throw;
        }
        return;
    }
    // Counted before blocking, so that the current holder sees this writer in EndWriteTurn() and
    // leaves the group to it. The count drops only once the lock is held; from then on this writer
    // must end its turn on every path, or the group's earlier writes would wait without end.
    ++store.mWaitingWriters;
    mWriteLock = std::unique_lock(store.mWriteMutex);
    --store.mWaitingWriters;
    mConnection = store.mWriter.get();
    if (!write) {
        // ":memory:": the one connection, on its own transaction (no group is open between turns).
        try {
            mTransaction.emplace(*mConnection, SqliteTransaction::Kind::Read);
        } catch (...) {
            mWriteLock.unlock();
            throw;
        }
        return;
    }
    try {
        if (store.mGroup != nullptr && sqlite3_get_autocommit(mConnection->Handle()) != 0) {
            // The group's transaction is gone (SQLite rolled it back after an
            // error): its writes learn so now, and this one starts afresh
            // rather than committing alone at its release.
            store.CommitGroup();
        }
        if (store.mGroup == nullptr) {
            // IMMEDIATE takes SQLite's write lock at once, so a conflict with another process
            // shows up here, before any call has done work. Later writers of the group find mGroup
            // set and skip this.
            mConnection->Prepare("BEGIN IMMEDIATE").Run();
            store.mGroup = std::make_shared<Group>();
        }
        // The savepoint lets this call be undone alone, without losing what other calls have put
        // into the same transaction.
        mConnection->Prepare("SAVEPOINT call").Run();
        mSavepoint = true;
    } catch (...) {
        // The destructor will not run after this throw, so the turn is ended here, which may
        // commit the group for the writes already in it.
        store.EndWriteTurn(false);
        mWriteLock.unlock();
        throw;
    }
}

// Gives back whatever the transaction holds and undoes a write that was not committed. Leaving by
// an exception is therefore enough to roll a call back.
ServiceStore::Transaction::~Transaction() {
    if (!mWrite) {
        // Statements end first, then the transaction, and the connection goes back last, because
        // another thread may take it from the pool at once.
        mConnection->EndStatements();
        mTransaction.reset();
        if (mPooled != nullptr) {
            mStore->Release(std::move(mPooled));
        }
        return;
    }
    // Ownership of the lock shows whether the turn is over. Commit() gives it up after ending the
    // turn; if its RELEASE threw, the lock is still owned and the call is rolled back below.
    if (!mWriteLock.owns_lock()) {
        return;  // committed
    }
    mConnection->EndStatements();
    if (mSavepoint) {
        try {
            // ROLLBACK TO undoes the changes but leaves the savepoint in place, so RELEASE has to
            // follow to remove it before the next call sets its own.
            mConnection->Prepare("ROLLBACK TO call").Run();
            mConnection->Prepare("RELEASE call").Run();
        } catch (const SqliteError&) {
            // SQLite has rolled back by itself after some errors; the group's commit finds out.
        }
    }
    // The lock is still held during this call and is released afterwards, when the member
    // mWriteLock is destroyed.
    mStore->EndWriteTurn(false);
}

// Prepares a statement on this transaction's connection. In a read transaction a statement that
// would change data is a programming error and throws std::logic_error before it has run.
SqliteStatement ServiceStore::Transaction::Prepare(std::string_view sql) {
    SqliteStatement statement = mConnection->Prepare(sql);
    if (!mWrite && !statement.IsReadOnly()) {
        throw std::logic_error("a read transaction may not run: " + std::string(sql));
    }
    return statement;
}

void ServiceStore::Transaction::Commit() {
    // A statement still in scope may not touch the connection once it is handed on.
    mConnection->EndStatements();
    if (!mWrite) {
        // A read has nothing to share with a group, so it ends its own transaction. For
        // \":memory:\" it also hands the write lock on without waiting for the destructor.
        mTransaction->Commit();
        if (mWriteLock.owns_lock()) {
            mWriteLock.unlock();
        }
        return;
    }
    // This merges the call's changes into the group's transaction. They are not committed yet:
    // that happens with the group's COMMIT, here or in a later writer's turn.
    mConnection->Prepare("RELEASE call").Run();
    mSavepoint = false;
    // Must come before the unlock, as it changes the group's state. The returned pointer keeps the
    // group alive for the wait below.
    const std::shared_ptr<Group> group = mStore->EndWriteTurn(true);
    // What the call does after its commit (its reply) holds up no other writer.
    mWriteLock.unlock();
    std::unique_lock lock(mStore->mGroupMutex);
    // If this turn committed the group itself, Done is already true and the wait returns at once.
    mStore->mGroupDone.wait(lock, [&group] { return group->Done; });
    if (group->Failure.has_value()) {
        // The group shares one transaction, so each write waiting on it fails with the same error,
        // even if its own statements went well.
        throw *group->Failure;
    }
}

// Times are stored as integer ticks, which lets SQL compare and sort them directly, as the session
// lookup does with expires_at.
std::int64_t ToStored(const engine::DateTime& time) { return time.Ticks(); }

// A stored number outside DateTime's range is pulled to the nearest end, so -5 reads as tick 0.
// The result is marked as UTC, whatever kind the time had when it was stored.
engine::DateTime FromStored(std::int64_t ticks) {
    return engine::DateTime(std::clamp<std::int64_t>(ticks, 0, engine::DateTime::MaxTicks), engine::DateTimeKind::Utc);
}

// Finds the player by the hash of the ticket. An expired session gives the same empty result as an
// unknown one, and a session whose expires_at equals `now` has already ended.
std::optional<std::string> FindSessionPlayer(ServiceStore::Transaction& tx, const std::vector<std::uint8_t>& ticketHash,
                                             const engine::DateTime& now) {
    SqliteStatement statement =
        tx.Prepare("SELECT player_id FROM sessions WHERE ticket_hash = ?1 AND expires_at > ?2");
    statement.BindBlob(1, ticketHash).Bind(2, ToStored(now));
    if (!statement.Step()) {
        return std::nullopt;
    }
    return statement.Text(0);
}

bool AccountExists(ServiceStore::Transaction& tx, std::string_view playerId) {
    SqliteStatement statement = tx.Prepare("SELECT 1 FROM accounts WHERE player_id = ?1");
    statement.Bind(1, playerId);
    return statement.Step();
}

// Turns a missing account into a 400 refusal for operations that are given a player id. Without it
// a write for an unknown player would fail on the foreign key, as a database error.
void RequireAccount(ServiceStore::Transaction& tx, std::string_view playerId) {
    if (!AccountExists(tx, playerId)) {
        throw ServiceError(400, PlayFabErrorCode::AccountNotFound, "No player has the id " + std::string(playerId) + ".");
    }
}

// A key stored with an empty text gives an empty string, which differs from the empty optional of
// a key that is not stored.
std::optional<std::string> FindTitleData(ServiceStore::Transaction& tx, std::string_view key) {
    SqliteStatement statement = tx.Prepare("SELECT value FROM title_data WHERE key = ?1");
    statement.Bind(1, key);
    if (!statement.Step()) {
        return std::nullopt;
    }
    return statement.Text(0);
}

// No list means every key, in the order of `position`; an empty list asks for nothing and gets
// nothing. Named keys that are not stored are left out without an error, and a key named twice
// gives one entry.
StringMap<std::string> ReadTitleData(ServiceStore::Transaction& tx, const std::optional<StringList>& keys) {
    StringMap<std::string> data;
    if (!keys.has_value()) {
        SqliteStatement statement = tx.Prepare("SELECT key, value FROM title_data ORDER BY position");
        while (statement.Step()) {
            data[statement.Text(0)] = statement.Text(1);
        }
        return data;
    }
    for (const std::string& key : *keys) {
        if (std::optional<std::string> value = FindTitleData(tx, key)) {
            data[key] = std::move(*value);
        }
    }
    return data;
}

// Reads one kind of a player's data, either whole or by key. The two queries select the same
// columns in the same order, which the shared `read` lambda relies on.
StringMap<UserDataRecord> ReadUserData(ServiceStore::Transaction& tx, std::string_view playerId, UserDataKind kind,
                                       const std::optional<StringList>& keys, bool publicOnly) {
    StringMap<UserDataRecord> data;
    auto read = [&](SqliteStatement& statement) {
        while (statement.Step()) {
            const auto permission = static_cast<UserDataPermission>(statement.Int64(2));
            // Private records are skipped silently, so to a reader with publicOnly they look the
            // same as keys that do not exist.
            if (publicOnly && permission != UserDataPermission::Public) {
                continue;
            }
            UserDataRecord record;
            record.Value = statement.Text(1);
            record.Permission = permission;
            record.LastUpdated = FromStored(statement.Int64(3));
            data[statement.Text(0)] = std::move(record);
        }
    };
    if (!keys.has_value()) {
        SqliteStatement statement = tx.Prepare(
            "SELECT key, value, permission, last_updated FROM user_data WHERE player_id = ?1 AND kind = ?2 "
            "ORDER BY key");
        statement.Bind(1, playerId).Bind(2, static_cast<int>(kind));
        read(statement);
        return data;
    }
    // In the order asked for.
    for (const std::string& key : *keys) {
        SqliteStatement statement = tx.Prepare(
            "SELECT key, value, permission, last_updated FROM user_data WHERE player_id = ?1 AND kind = ?2 "
            "AND key = ?3");
        statement.Bind(1, playerId).Bind(2, static_cast<int>(kind)).Bind(3, key);
        read(statement);
    }
    return data;
}

// A player whose data of this kind was never written has no row and counts as version 0.
std::uint32_t UserDataVersion(ServiceStore::Transaction& tx, std::string_view playerId, UserDataKind kind) {
    SqliteStatement statement =
        tx.Prepare("SELECT version FROM user_data_versions WHERE player_id = ?1 AND kind = ?2");
    statement.Bind(1, playerId).Bind(2, static_cast<int>(kind));
    return statement.Step() ? static_cast<std::uint32_t>(statement.Int64(0)) : 0;
}

// Stores the values, then removes keys, then raises the version of this kind and returns it. A key
// found in both `values` and `keysToRemove` ends up removed, because the deletions come later. All
// values written by one call get the same permission and time.
std::uint32_t WriteUserData(ServiceStore::Transaction& tx, std::string_view playerId, UserDataKind kind,
                            const StringMap<std::string>& values, const StringList& keysToRemove,
                            UserDataPermission permission, const engine::DateTime& now) {
    for (const auto& [key, value] : values) {
        SqliteStatement statement = tx.Prepare(
            "INSERT INTO user_data(player_id, kind, key, value, permission, last_updated) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
            "ON CONFLICT(player_id, kind, key) DO UPDATE SET value = excluded.value, "
            "permission = excluded.permission, last_updated = excluded.last_updated");
        statement.Bind(1, playerId)
            .Bind(2, static_cast<int>(kind))
            .Bind(3, key)
            .Bind(4, value)
            .Bind(5, static_cast<int>(permission))
            .Bind(6, ToStored(now));
        statement.Run();
    }
    for (const std::string& key : keysToRemove) {
        SqliteStatement statement =
            tx.Prepare("DELETE FROM user_data WHERE player_id = ?1 AND kind = ?2 AND key = ?3");
        statement.Bind(1, playerId).Bind(2, static_cast<int>(kind)).Bind(3, key);
        statement.Run();
    }
    // The version rises by one per call, however many keys changed and even if none did: the first
    // call gives 1, the second 2.
    SqliteStatement statement = tx.Prepare(
        "INSERT INTO user_data_versions(player_id, kind, version) VALUES(?1, ?2, 1) "
        "ON CONFLICT(player_id, kind) DO UPDATE SET version = version + 1");
    statement.Bind(1, playerId).Bind(2, static_cast<int>(kind));
    statement.Run();
    return UserDataVersion(tx, playerId, kind);
}

// A statistic that was never reset has no row here and is at version 0. Writes and reads must
// agree on that default, which ReadStatistics repeats in its SQL.
std::uint32_t CurrentStatisticVersion(ServiceStore::Transaction& tx, std::string_view name) {
    SqliteStatement statement = tx.Prepare("SELECT version FROM statistic_versions WHERE name = ?1");
    statement.Bind(1, name);
    return statement.Step() ? static_cast<std::uint32_t>(statement.Int64(0)) : 0;
}

// Writes a player's value under the statistic's current version. The first value of a version is
// inserted in either mode. After that, with 50 stored, a new 40 changes nothing under Max, while
// the other mode stores 40 and a new reached_at; a repeated 50 leaves the row alone in both.
void UpdateStatistic(ServiceStore::Transaction& tx, std::string_view playerId, std::string_view name,
                     std::int32_t value, StatisticUpdate update, const engine::DateTime& now) {
    const std::uint32_t version = CurrentStatisticVersion(tx, name);
    // reached_at changes only with the value, so that of two equal values the
    // one reached first ranks higher.
    SqliteStatement statement = tx.Prepare(
        update == StatisticUpdate::Max
            ? "INSERT INTO statistics(player_id, name, version, value, reached_at) VALUES(?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT(name, version, player_id) DO UPDATE SET value = excluded.value, "
              "reached_at = excluded.reached_at WHERE excluded.value > statistics.value"
            : "INSERT INTO statistics(player_id, name, version, value, reached_at) VALUES(?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT(name, version, player_id) DO UPDATE SET value = excluded.value, "
              "reached_at = excluded.reached_at WHERE excluded.value <> statistics.value");
    statement.Bind(1, playerId).Bind(2, name).Bind(3, static_cast<std::int64_t>(version)).Bind(4, value).Bind(
        5, ToStored(now));
    statement.Run();
}

// Starts a new round by raising the version, 0 to 1 at the first reset. No player's row is
// deleted: old values stay under their old version, and the next update inserts a fresh row beside
// them.
std::uint32_t ResetStatistic(ServiceStore::Transaction& tx, std::string_view name) {
    SqliteStatement statement = tx.Prepare(
        "INSERT INTO statistic_versions(name, version) VALUES(?1, 1) "
        "ON CONFLICT(name) DO UPDATE SET version = version + 1");
    statement.Bind(1, name);
    statement.Run();
    return CurrentStatisticVersion(tx, name);
}

// Returns only values of each statistic's current version, so after a reset a statistic is absent
// until the player gets a new value.
std::vector<StatisticValue> ReadStatistics(ServiceStore::Transaction& tx, std::string_view playerId,
                                           const std::optional<StringList>& names) {
    std::vector<StatisticValue> result;
    SqliteStatement statement = tx.Prepare(
        "SELECT s.name, s.value, s.version FROM statistics s "
        "WHERE s.player_id = ?1 AND s.version = COALESCE("
        "(SELECT v.version FROM statistic_versions v WHERE v.name = s.name), 0) ORDER BY s.name");
    statement.Bind(1, playerId);
    while (statement.Step()) {
        StatisticValue value;
        value.StatisticName = statement.Text(0);
        value.Value = ClampToInt32(statement.Int64(1));
        value.Version = static_cast<std::uint32_t>(statement.Int64(2));
        // The filter works on the sorted rows, so the result is in name order and not in the order
        // of `names`. Names without a value are simply missing.
        if (!names.has_value() || std::find(names->begin(), names->end(), value.StatisticName) != names->end()) {
            result.push_back(std::move(value));
        }
    }
    return result;
}

// A player without a balance row has the currency's initial deposit: with a deposit of 100 this
// returns 100, until SetBalance stores, say, 40. A changed deposit therefore also reaches players
// who have no row yet. The result is empty only for a code that is not in currencies.
std::optional<std::int64_t> FindBalance(ServiceStore::Transaction& tx, std::string_view playerId,
                                        std::string_view currency) {
    SqliteStatement statement = tx.Prepare(
        "SELECT COALESCE((SELECT amount FROM balances WHERE player_id = ?1 AND code = c.code), c.initial_deposit) "
        "FROM currencies c WHERE c.code = ?2");
    statement.Bind(1, playerId).Bind(2, currency);
    if (!statement.Step()) {
        return std::nullopt;
    }
    return statement.Int64(0);
}

// Replaces the balance with `amount`, which is the new total and not a difference. The caller
// works out the total in 64 bits, and the check comes before the write.
void SetBalance(ServiceStore::Transaction& tx, std::string_view playerId, std::string_view currency,
                std::int64_t amount) {
    // The allowed range is 0 to 2147483647. Spending 50 out of 30 arrives here as -20 and is
    // refused, and the upper limit keeps ReadBalances from having to clamp what was stored here.
    if (amount < 0 || amount > std::numeric_limits<std::int32_t>::max()) {
        throw ServiceError(400, PlayFabErrorCode::InvalidParams,
                           "The balance of " + std::string(currency) + " would leave its range.");
    }
    SqliteStatement statement = tx.Prepare(
        "INSERT INTO balances(player_id, code, amount) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(player_id, code) DO UPDATE SET amount = excluded.amount");
    statement.Bind(1, playerId).Bind(2, currency).Bind(3, amount);
    statement.Run();
}

// Starts from currencies and not from balances, so each listed currency appears, with the same
// fall back to the initial deposit as in FindBalance.
StringMap<std::int32_t> ReadBalances(ServiceStore::Transaction& tx, std::string_view playerId) {
    StringMap<std::int32_t> balances;
    SqliteStatement statement = tx.Prepare(
        "SELECT c.code, COALESCE((SELECT amount FROM balances b WHERE b.player_id = ?1 AND b.code = c.code), "
        "c.initial_deposit) FROM currencies c ORDER BY c.position");
    statement.Bind(1, playerId);
    while (statement.Step()) {
        balances[statement.Text(0)] = ClampToInt32(statement.Int64(1));
    }
    return balances;
}

// Lists the items by `sequence`, which gives the same order on each read.
std::vector<ItemInstance> ReadInventory(ServiceStore::Transaction& tx, std::string_view playerId) {
    std::vector<ItemInstance> items;
    SqliteStatement statement = tx.Prepare(
        "SELECT item_instance_id, item_id, item_class, catalog_version, display_name, purchase_date, "
        "unit_currency, unit_price FROM inventory WHERE player_id = ?1 ORDER BY sequence");
    statement.Bind(1, playerId);
    while (statement.Step()) {
        ItemInstance item;
        item.ItemInstanceId = statement.Text(0);
        item.ItemId = statement.Text(1);
        item.ItemClass = statement.Text(2);
        item.CatalogVersion = statement.Text(3);
        item.DisplayName = statement.Text(4);
        item.PurchaseDate = FromStored(statement.Int64(5));
        item.UnitCurrency = statement.Text(6);
        // A negative stored price becomes 0; the cast alone would turn -1 into 4294967295.
        item.UnitPrice = static_cast<std::uint32_t>(std::max<std::int64_t>(0, statement.Int64(7)));
        items.push_back(std::move(item));
    }
    return items;
}

// An unknown player gives an empty name, just like one who has not set a name, so this cannot
// serve as a check that the account exists.
std::string ReadDisplayName(ServiceStore::Transaction& tx, std::string_view playerId) {
    SqliteStatement statement = tx.Prepare("SELECT display_name FROM accounts WHERE player_id = ?1");
    statement.Bind(1, playerId);
    return statement.Step() ? statement.Text(0) : std::string();
}

// Builds the profile from what the constraints ask for. Without constraints it holds only the id
// and the display name; statistics and tags have to be requested explicitly.
PlayerProfileModel ReadProfile(ServiceStore::Transaction& tx, std::string_view playerId,
                               const std::optional<PlayerProfileViewConstraints>& constraints) {
    PlayerProfileModel profile;
    profile.PlayerId = std::string(playerId);
    if (!constraints.has_value() || constraints->ShowDisplayName) {
        profile.DisplayName = ReadDisplayName(tx, playerId);
    }
    if (constraints.has_value() && constraints->ShowStatistics) {
        std::vector<StatisticModel> statistics;
        for (const StatisticValue& value : ReadStatistics(tx, playerId, std::nullopt)) {
            StatisticModel model;
            model.Name = value.StatisticName;
            model.Value = value.Value;
            model.Version = static_cast<std::int32_t>(value.Version);
            statistics.push_back(std::move(model));
        }
        // Assigned even when the list is empty, so that statistics that were asked for but not
        // found differ from statistics that were not asked for. The tags below follow the same
        // rule.
        profile.Statistics = std::move(statistics);
    }
    if (constraints.has_value() && constraints->ShowTags) {
        std::vector<TagModel> tags;
        SqliteStatement statement = tx.Prepare("SELECT tag FROM player_tags WHERE player_id = ?1 ORDER BY tag");
        statement.Bind(1, playerId);
        while (statement.Step()) {
            TagModel tag;
            tag.TagValue = statement.Text(0);
            tags.push_back(std::move(tag));
        }
        profile.Tags = std::move(tags);
    }
    return profile;
}

}  // namespace backend

/*
 * Wraps the SQLite C API in owning C++ objects that report SQLite's error codes as SqliteError. A
 * connection compiles each SQL text on first use, keeps it in mStatements and lends it out; the
 * borrower binds values, steps through rows and gives the statement back on destruction. The
 * connection also lists its live statements in mLive, so it can end them itself and leave their
 * owners holding an empty shell. A transaction is a guard over BEGIN and COMMIT that rolls back
 * when destroyed uncommitted.
 */
#include "service/Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace backend {

namespace {

// SQLite creates files with the process's default mode; a new file is made
// first, owner-only, so the hashes it will hold are never world-readable. An
// existing file is left as it is, and one that cannot be written is named.
void CreateOwnerOnlyFile(const std::string& path) {
    // These paths are left for SQLite to interpret; creating them here would put a file with that
    // literal name on disk.
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) {
        return;
    }
    // O_EXCL makes the existence check and the creation one step, so mode 0600 applies just to a
    // file this call made. SQLite then accepts the empty file as a new database.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST) {
        throw SqliteError("cannot create the database file " + path + ": " + std::strerror(errno), SQLITE_CANTOPEN);
    }
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        throw SqliteError("cannot open the database file " + path + " for reading and writing: " +
                              std::strerror(errno),
                          SQLITE_READONLY);
    }
}

}  // namespace

// With inUse set, the statement is borrowed from the connection's cache and the flag lives in the
// cache entry, which must stay in place meanwhile. With inUse null, this object owns the statement
// and finalizes it.
SqliteStatement::SqliteStatement(SqliteConnection& connection, sqlite3_stmt* statement, bool* inUse)
    : mConnection(&connection), mStatement(statement), mInUse(inUse) {
    mConnection->mLive.push_back(this);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : mConnection(other.mConnection), mStatement(other.mStatement), mInUse(other.mInUse) {
    // Takes over the other object's slot in mLive, since the list holds raw addresses and would
    // otherwise point at a moved-from object.
    if (mStatement != nullptr) {
        std::replace(mConnection->mLive.begin(), mConnection->mLive.end(), &other, this);
    }
    other.mStatement = nullptr;
    other.mInUse = nullptr;
}

SqliteStatement::~SqliteStatement() {
    if (mStatement == nullptr) {
        return;  // moved away, or ended with its transaction
    }
    std::erase(mConnection->mLive, this);
    Finish();
}

// Leaves mLive alone, because EndStatements calls this while iterating over that list; the
// destructor removes its own entry first.
void SqliteStatement::Finish() {
    if (mInUse != nullptr) {
        // Resetting ends the statement's hold on its read or write, and clearing the bindings
        // keeps one borrower's values from reaching the next.
        sqlite3_reset(mStatement);
        sqlite3_clear_bindings(mStatement);
        *mInUse = false;
    } else {
        sqlite3_finalize(mStatement);
    }
    mStatement = nullptr;
    mInUse = nullptr;
}

void SqliteStatement::RequireLive() const {
    if (mStatement == nullptr) {
        throw std::logic_error("a statement was used after its transaction ended");
    }
}

// The bind call in the argument has already run by now. On an ended statement SQLite answers
// SQLITE_MISUSE, and checking liveness first turns that into the clearer logic_error.
void SqliteStatement::Check(int code, const char* what) const {
    RequireLive();
    if (code != SQLITE_OK) {
        mConnection->Throw(code, what);
    }
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may go
    // away before Step.
    Check(sqlite3_bind_text64(mStatement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "bind text");
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(mStatement, index, value), "bind integer");
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, std::span<const std::uint8_t> bytes) {
    // A zero-length blob is still a blob, not NULL.
    static const std::uint8_t empty = 0;
    Check(sqlite3_bind_blob64(mStatement, index, bytes.empty() ? &empty : bytes.data(), bytes.size(),
                              SQLITE_TRANSIENT),
          "bind blob");
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    Check(sqlite3_bind_null(mStatement, index), "bind null");
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const std::optional<std::string>& text) {
    return text.has_value() ? Bind(index, std::string_view(*text)) : BindNull(index);
}

// True means a row is ready for the column readers, whose values belong to that row until the next
// Step; false means the statement has finished.
bool SqliteStatement::Step() {
    RequireLive();
    const int code = sqlite3_step(mStatement);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    mConnection->Throw(code, "step");
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

// The count belongs to the connection, not to this statement, so read it before another INSERT,
// UPDATE or DELETE runs there.
int SqliteStatement::Changes() const { return sqlite3_changes(mConnection->Handle()); }

bool SqliteStatement::IsReadOnly() const { return sqlite3_stmt_readonly(mStatement) != 0; }

bool SqliteStatement::IsNull(int column) const { return sqlite3_column_type(mStatement, column) == SQLITE_NULL; }

std::string SqliteStatement::Text(int column) const {
    // The text is fetched before its size because fetching may convert the value: an integer 42
    // becomes "42", size 2. NULL gives an empty string; OptionalText tells the two apart.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mStatement, column));
    const int size = sqlite3_column_bytes(mStatement, column);
    return text == nullptr ? std::string() : std::string(text, static_cast<std::size_t>(size));
}

std::optional<std::string> SqliteStatement::OptionalText(int column) const {
    if (IsNull(column)) {
        return std::nullopt;
    }
    return Text(column);
}

std::int64_t SqliteStatement::Int64(int column) const { return sqlite3_column_int64(mStatement, column); }

std::vector<std::uint8_t> SqliteStatement::Blob(int column) const {
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
    // as an empty vector.
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(mStatement, column));
    const int size = sqlite3_column_bytes(mStatement, column);
    return bytes == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(bytes, bytes + size);
}

SqliteConnection::SqliteConnection(const std::string& path) {
    CreateOwnerOnlyFile(path);
    // SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the connection, so two threads must not
    // use it at the same time.
    const int code = sqlite3_open_v2(path.c_str(), &mDatabase,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle. Its message is copied before the close, and
        // the close happens here because a throwing constructor never reaches the destructor.
        std::string message = mDatabase != nullptr ? sqlite3_errmsg(mDatabase) : sqlite3_errstr(code);
        sqlite3_close(mDatabase);
        mDatabase = nullptr;
        throw SqliteError("cannot open the database " + path + ": " + message, code);
    }
    // Later errors carry the detailed code, with the primary one in the low byte:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    sqlite3_extended_result_codes(mDatabase, 1);
    // SQLite may fall back to a read-only open without an error, which would otherwise surface at
    // the first write.
    if (sqlite3_db_readonly(mDatabase, "main") == 1) {
        sqlite3_close(mDatabase);
        mDatabase = nullptr;
        throw SqliteError("the database file " + path + " is read-only", SQLITE_READONLY);
    }
}

void SqliteConnection::EndStatements() {
    for (SqliteStatement* statement : mLive) {
        statement->Finish();
    }
    mLive.clear();
}

SqliteConnection::~SqliteConnection() {
    // Live statements end first, so their destructors later find nothing to do and never touch
    // this connection. sqlite3_close refuses to close while statements remain unfinalized, hence
    // the cache is emptied before it.
    EndStatements();
    for (auto& [sql, cached] : mStatements) {
        sqlite3_finalize(cached.Statement);
    }
    sqlite3_close(mDatabase);
}

void SqliteConnection::Throw(int code, std::string_view what) const {
    throw SqliteError("SQLite " + std::string(what) + " failed: " + sqlite3_errmsg(mDatabase), code);
}

void SqliteConnection::Execute(std::string_view sql) {
    // sqlite3_exec needs a terminated string, which a string_view doesn't promise. It runs several
    // statements in turn and stops at the first error.
    const std::string text(sql);
    char* error = nullptr;
    const int code = sqlite3_exec(mDatabase, text.c_str(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        std::string message = error != nullptr ? error : sqlite3_errstr(code);
        sqlite3_free(error);
        throw SqliteError("SQLite exec failed: " + message, code);
    }
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql) {
    auto prepare = [this, sql]() {
        sqlite3_stmt* statement = nullptr;
        const int code = sqlite3_prepare_v3(mDatabase, sql.data(), static_cast<int>(sql.size()),
                                            SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (code != SQLITE_OK) {
            Throw(code, "prepare");
        }
        return statement;
    };
    auto found = mStatements.find(sql);
    if (found == mStatements.end()) {
        // Compilation happens before the insertion, so SQL that fails to compile throws without
        // leaving an entry behind.
        found = mStatements.emplace(std::string(sql), CachedStatement{prepare(), false}).first;
    }
    CachedStatement& cached = found->second;
    // If an outer loop still steps through a query and its body prepares the same text, sharing
    // would reset the outer loop's position.
    if (cached.InUse) {
        // The same SQL twice at once (a nested loop): a statement of its own.
        return SqliteStatement(*this, prepare(), nullptr);
    }
    cached.InUse = true;
    return SqliteStatement(*this, cached.Statement, &cached.InUse);
}

std::int64_t SqliteConnection::LastInsertRowId() const { return sqlite3_last_insert_rowid(mDatabase); }

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, Kind kind) : mConnection(connection) {
    // Prepared once per connection like every other statement: every call runs these.
    mConnection.Prepare(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN").Run();
}

SqliteTransaction::~SqliteTransaction() {
    if (!mDone) {
        try {
            mConnection.Prepare("ROLLBACK").Run();
        } catch (const SqliteError&) {
            // SQLite has rolled back by itself after some errors; nothing is left to undo.
        }
    }
}

void SqliteTransaction::Commit() {
    // If this throws, mDone stays false and the destructor still attempts the rollback.
    mConnection.Prepare("COMMIT").Run();
    mDone = true;
}

}  // namespace backend

#pragma once

// A thin layer over SQLite: one connection, statements prepared once and
// reused, values bound by parameter (never pasted into the SQL text) and
// transactions that roll back unless committed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace backend {

// A failed SQLite call, with SQLite's own message.
class SqliteError : public std::runtime_error {
public:
    SqliteError(const std::string& what, int code) : std::runtime_error(what), mCode(code) {}
    int Code() const { return mCode; }

private:
    int mCode;
};

class SqliteConnection;

// One use of a prepared statement: bind, step, read columns. Parameters are
// numbered from 1 (?1, ?2, ...), columns from 0. The statement is reset and
// its bindings cleared when the use ends.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    ~SqliteStatement();

    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    SqliteStatement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    SqliteStatement& Bind(int index, bool value) = delete;
    SqliteStatement& BindBlob(int index, std::span<const std::uint8_t> bytes);
    SqliteStatement& BindNull(int index);
    SqliteStatement& Bind(int index, const std::optional<std::string>& text);

    // True while a row is there to read; false once the statement is done.
    bool Step();
    // Runs a statement that returns no rows (or ignores them).
    void Run();
    // Rows changed by the last Run.
    int Changes() const;
    // Whether the statement only reads (SELECT, and the like).
    bool IsReadOnly() const;

    bool IsNull(int column) const;
    std::string Text(int column) const;
    std::optional<std::string> OptionalText(int column) const;
    std::int64_t Int64(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;

private:
    friend class SqliteConnection;
    // owned: a statement of its own (the cached one was busy), finalised at the end.
    SqliteStatement(SqliteConnection& connection, sqlite3_stmt* statement, bool* inUse);
    void Check(int code, const char* what) const;
    void RequireLive() const;
    // Resets (or finalises) the statement and lets go of it.
    void Finish();

    SqliteConnection* mConnection;
    sqlite3_stmt* mStatement;
    bool* mInUse;  // the cache's flag, or null for a statement of its own
};

// One open database. Not thread-safe: the owner serialises its use.
class SqliteConnection {
public:
    // A file path, or ":memory:". A new file is created readable by the owner
    // only, since the database holds password and ticket hashes. A file that
    // cannot be written is refused (SQLite would open it read-only and fail
    // at the first write), naming the file.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // For fixed SQL without parameters (schema, pragmas).
    void Execute(std::string_view sql);
    // The statement for this SQL, prepared on first use and cached.
    SqliteStatement Prepare(std::string_view sql);

    // Ends every statement in use, so that none touches the connection
    // after its owner hands it on (a statement still in scope when its
    // transaction commits). Using one afterwards throws std::logic_error.
    void EndStatements();

    std::int64_t LastInsertRowId() const;
    sqlite3* Handle() const { return mDatabase; }
    [[noreturn]] void Throw(int code, std::string_view what) const;

private:
    struct CachedStatement {
        sqlite3_stmt* Statement = nullptr;
        bool InUse = false;
    };
    friend class SqliteStatement;
    sqlite3* mDatabase = nullptr;
    std::map<std::string, CachedStatement, std::less<>> mStatements;
    std::vector<SqliteStatement*> mLive;  // statements in use, to end with the owner's turn
};

// BEGIN IMMEDIATE at construction for a write (the write lock is taken at
// once, so two writers never deadlock on an upgrade), plain BEGIN for a read
// (its snapshot starts at the first read); ROLLBACK at destruction unless
// Commit ran.
class SqliteTransaction {
public:
    enum class Kind { Write, Read };
    explicit SqliteTransaction(SqliteConnection& connection, Kind kind = Kind::Write);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();

private:
    SqliteConnection& mConnection;
    bool mDone = false;
};

}  // namespace backend

#pragma once

#include "core/storage/PlayFabJsonDatabaseConnection.h"

#include <optional>
#include <string>

namespace kiln {

// A read-write JSON database in one file (UTF-8 with the BOM), kept in
// memory once opened and rewritten whole after every batch of writes.
// A missing or empty file opens as an empty database; a file that does not
// parse leaves the database closed (every request fails) and is never
// overwritten. Writes are reported only once the file holds them: when the
// file cannot be written, the batch's requests fail and the database in
// memory goes back to what the file holds.
class PlayFabJsonFileDatabaseConnection final : public PlayFabJsonDatabaseConnection {
    KILN_REFLECT(PlayFabJsonFileDatabaseConnection)

public:
    PlayFabJsonFileDatabaseConnection() = default;
    explicit PlayFabJsonFileDatabaseConnection(std::string databaseFile) : _databaseFile(std::move(databaseFile)) {}

    bool IsOpen() const { return mDatabase.has_value(); }

    void OpenDatabase();
    // True when the file now holds the database.
    bool WriteDatabase();

protected:
    void ProcessReadRequests(const DatabaseRequestList& requests) override;
    void ProcessWriteRequests(const DatabaseRequestList& requests) override;

private:
    // The file's path, used as it stands (editor data).
    std::string _databaseFile;
    std::optional<engine::Json> mDatabase;
};

}  // namespace kiln

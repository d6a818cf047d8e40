#pragma once

#include "core/storage/PlayFabJsonDatabaseConnection.h"
#include "engine/storage/TextResources.h"

#include <memory>
#include <optional>

namespace kiln {

// A read-only JSON database in a text asset built into the application.
// Writes are refused: each write request completes with false.
class PlayFabJsonReadOnlyFileDatabaseConnection final : public PlayFabJsonDatabaseConnection {
    KILN_REFLECT(PlayFabJsonReadOnlyFileDatabaseConnection)

public:
    PlayFabJsonReadOnlyFileDatabaseConnection() = default;
    explicit PlayFabJsonReadOnlyFileDatabaseConnection(std::shared_ptr<const engine::TextAsset> database)
        : _database(std::move(database)) {}

    bool IsOpen() const { return mDatabase.has_value(); }
    void OpenDatabase();

protected:
    void ProcessReadRequests(const DatabaseRequestList& requests) override;
    void ProcessWriteRequests(const DatabaseRequestList& requests) override;

private:
    std::shared_ptr<const engine::TextAsset> _database;
    std::optional<engine::Json> mDatabase;
};

}  // namespace kiln

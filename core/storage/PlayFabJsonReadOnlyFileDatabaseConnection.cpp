/*
 * Serves reads from a JSON object parsed out of a text asset, and refuses writes. OpenDatabase
 * fills mDatabase on the first read batch; while it stays without a value, ReadFrom gets null and
 * fails the read requests, and the next batch tries to open again.
 */
#include "core/storage/PlayFabJsonReadOnlyFileDatabaseConnection.h"

#include "core/log/Logger.h"
#include "core/records/StorageError.h"


namespace kiln {

KILN_FIELD_TABLE(PlayFabJsonReadOnlyFileDatabaseConnection, PlayFabJsonDatabaseConnection)

void PlayFabJsonReadOnlyFileDatabaseConnection::OpenDatabase() {
    mDatabase.reset();
    if (_database == nullptr) {
        Logger::Log("No database file specified.");
        return;
    }
    // Unlike the writable file, an empty asset leaves the database closed, so reads of it fail.
    if (_database->Text.empty()) {
        return;
    }
    try {
        engine::Json parsed = engine::ParseJson(_database->Text);
        if (!parsed.is_object()) {
            throw StorageError("the JSON database " + _database->Name + " holds a " + engine::JsonTypeName(parsed) +
                               ", not an object");
        }
        mDatabase = std::move(parsed);
    } catch (const std::exception& e) {
        Logger::LogException(e);
    }
}

void PlayFabJsonReadOnlyFileDatabaseConnection::ProcessReadRequests(const DatabaseRequestList& requests) {
    if (!IsOpen()) {
        OpenDatabase();
    }
    ReadFrom(mDatabase.has_value() ? &*mDatabase : nullptr, requests);
}

void PlayFabJsonReadOnlyFileDatabaseConnection::ProcessWriteRequests(const DatabaseRequestList& requests) {
    // Refused, but completed, so the binding and its database do not wait forever.
    Logger::LogException(StorageError("ReadOnly Json Database does not support Write operations."));
    // The refusal is logged once per batch, and the request's kind is not looked at.
    for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
        request->Complete(false);
    }
}

}  // namespace kiln

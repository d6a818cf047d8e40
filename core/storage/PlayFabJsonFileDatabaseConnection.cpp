/*
 * Keeps a JSON object in memory and mirrors it to one file. Both batch methods open the file on
 * demand; reads are then answered from memory, while writes go to memory first, then to the file
 * in one go, and are completed last. mDatabase is the shared state: holding no value means closed,
 * and a closed database is neither written out nor used for answers. Because opening is tried
 * again for each batch that finds it closed, a file mended in the meantime is picked up.
 */
#include "core/storage/PlayFabJsonFileDatabaseConnection.h"

#include "core/log/Logger.h"
#include "core/records/StorageError.h"
#include "engine/util/TypeName.h"
#include "engine/storage/Files.h"
#include "engine/text/Utf8.h"

#include <filesystem>
#include <system_error>

namespace kiln {

KILN_FIELD_TABLE(PlayFabJsonFileDatabaseConnection, PlayFabJsonDatabaseConnection, KILN_SAVED_FIELD(_databaseFile))

void PlayFabJsonFileDatabaseConnection::OpenDatabase() {
    // Closed first, so that a failure below leaves no older data in place.
    mDatabase.reset();
    try {
        const std::filesystem::path file(_databaseFile);
        std::error_code error;
        std::string text;
        if (std::filesystem::exists(file, error)) {
            text = engine::ReadFileText(file);
        } else {
            Logger::Log("No existing file to load at: " + _databaseFile);
        }
        // Nothing stored yet: an empty database, so the first writes succeed
        // and the file is created by them.
        if (text.empty()) {
            mDatabase = engine::Json::object();
            return;
        }
        engine::Json parsed = engine::ParseJson(text);
        if (!parsed.is_object()) {
            throw StorageError(std::string("the JSON database ") + _databaseFile + " holds a " +
                               engine::JsonTypeName(parsed) + ", not an object");
        }
        mDatabase = std::move(parsed);
    } catch (const std::exception& e) {
        Logger::LogException(e);
    }
}

bool PlayFabJsonFileDatabaseConnection::WriteDatabase() {
    if (!mDatabase.has_value()) {
        return false;  // closed: what the file holds stays
    }
    try {
        const std::filesystem::path file(_databaseFile);
        std::error_code error;
        // A bare name such as data.json has no parent path, so create_directories is skipped for
        // it.
        if (!std::filesystem::exists(file, error) && file.has_parent_path()) {
            std::filesystem::create_directories(file.parent_path());
        }
        engine::WriteFileTextAtomic(file, engine::DumpJson(*mDatabase), engine::Bom::With);
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

void PlayFabJsonFileDatabaseConnection::ProcessWriteRequests(const DatabaseRequestList& requests) {
    if (!IsOpen()) {
        OpenDatabase();
    }
    // Copied after opening and before the first change, so it can undo the whole batch if the file
    // cannot be written.
    std::optional<engine::Json> before = mDatabase;
    DatabaseRequestList applied;
    for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
        auto* write = dynamic_cast<WriteRequest*>(request.get());
        if (write == nullptr) {
            RefuseRequest(*request, engine::TypeName(typeid(WriteRequest)));
            continue;
        }
        try {
            if (!IsOpen()) {
                throw StorageError("the JSON database " + _databaseFile + " is not open");
            }
            // Checked first, so a request is taken whole or not at all, and a
            // text that cannot be written does not fail the whole batch.
            for (const auto& [key, text] : write->Data) {
                if (!engine::IsValidUtf8(key) || !engine::IsValidUtf8(text)) {
                    throw StorageError("the text under key " + key + " is not valid UTF-8");
                }
            }
            for (const auto& [key, text] : write->Data) {
                (*mDatabase)[key] = text;
            }
            // Not completed yet: the outcome depends on the single file write below. If the second
            // of three requests holds bad UTF-8, it fails at once, while the first and third share
            // the result of that write.
            applied.push_back(request);
        } catch (const std::exception& e) {
            Logger::LogException(e);
            request->Complete(false);
        }
    }
    // With nothing applied the data in memory is unchanged, so the file is left alone.
    if (applied.empty()) {
        return;
    }
    const bool written = WriteDatabase();
    if (!written) {
        mDatabase = std::move(before);
    }
    for (const std::shared_ptr<IDatabaseRequest>& request : applied) {
        request->Complete(written);
    }
}

void PlayFabJsonFileDatabaseConnection::ProcessReadRequests(const DatabaseRequestList& requests) {
    if (!IsOpen()) {
        OpenDatabase();
    }
    ReadFrom(mDatabase.has_value() ? &*mDatabase : nullptr, requests);
}

}  // namespace kiln

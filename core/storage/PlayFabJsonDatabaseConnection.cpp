/*
 * Gives the JSON connections their shared read path and their shared refusals. A connection that
 * holds its data as a JSON object passes it to ReadFrom with a batch; ReadFrom fills the result of
 * each read request key by key and completes it, and hands other kinds to RefuseRequest. Errors
 * are logged and turned into a false completion, so a waiting caller gets an answer.
 */
#include "core/storage/PlayFabJsonDatabaseConnection.h"

#include "core/log/Logger.h"
#include "core/records/StorageError.h"
#include "engine/util/TypeName.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

namespace kiln {

KILN_FIELD_TABLE(PlayFabJsonDatabaseConnection, DatabaseConnection)

std::string_view PlayFabJsonDatabaseConnection::RunNotSupportedMessage() const {
    return "Json Database does not support Run operations.";
}

// The error is built only to be logged, not thrown: the caller learns of the refusal through
// onComplete, before this call returns.
void PlayFabJsonDatabaseConnection::Run(const std::string&, const engine::Json&, std::function<void(bool)> onComplete) {
    Logger::LogException(StorageError(std::string(RunNotSupportedMessage())));
    if (onComplete) {
        onComplete(false);
    }
}

void PlayFabJsonDatabaseConnection::RunForResult(const std::string&, const engine::Json&, const engine::TypeDescriptor&,
                                                 std::function<void(std::any)> onComplete) {
    Logger::LogException(StorageError(std::string(RunNotSupportedMessage())));
    if (onComplete) {
        onComplete(std::any());
    }
}

void PlayFabJsonDatabaseConnection::RefuseRequest(IDatabaseRequest& request, std::string_view expected) {
    Logger::LogError(engine::Format(engine::CultureInfo::InvariantCulture(),
                                    "Unsupported request type {0}, expected {1}", engine::TypeNameOf(request),
                                    expected));
    request.Complete(false);
}

void PlayFabJsonDatabaseConnection::ReadFrom(const engine::Json* database, const DatabaseRequestList& requests) {
    for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
        auto* read = dynamic_cast<ReadRequest*>(request.get());
        if (read == nullptr) {
            RefuseRequest(*request, engine::TypeName(typeid(ReadRequest)));
            continue;
        }
        bool success = true;
        // The try covers one request, so a failure here leaves the rest of the batch unaffected.
        // With keys a, b, c and no b stored, the result holds a, c is not looked up, and the
        // request completes with false.
        try {
            if (database == nullptr) {
                throw StorageError("the JSON database is not open");
            }
            for (const std::string& key : read->Data) {
                const auto member = database->find(key);
                if (member == database->end()) {
                    throw StorageError("No matching Key for " + key);
                }
                read->Result.insert_or_assign(key, member->is_string()
                                                       ? std::optional<std::string>(member->get<std::string>())
                                                       : std::nullopt);
            }
        } catch (const std::exception& e) {
            Logger::LogException(e);
            success = false;
        }
        read->Complete(success);
    }
}

}  // namespace kiln

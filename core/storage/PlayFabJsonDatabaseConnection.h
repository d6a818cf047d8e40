#pragma once

#include "core/storage/DatabaseConnection.h"
#include "core/storage/DatabaseRequest.h"
#include "engine/containers/OrderedMap.h"
#include "engine/json/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiln {

// The base of the connections whose data is one JSON object of key to a
// JSON string holding the JSON text of one database field's value. They run
// no server functions: Run logs the refusal and calls back with false (or
// the result type's default).
class PlayFabJsonDatabaseConnection : public DatabaseConnection {
    KILN_REFLECT(PlayFabJsonDatabaseConnection)

public:
    // Keys to read; the result maps each key found to its text (none when
    // the stored value is not a string).
    class ReadRequest : public DatabaseResultRequest<std::vector<std::string>,
                                                     engine::OrderedMap<std::string, std::optional<std::string>>> {};
    // Key to text, to store.
    class WriteRequest : public DatabaseRequest<engine::OrderedMap<std::string, std::string>> {};

    using DatabaseConnection::Run;
    void Run(const std::string& functionName, const engine::Json& functionParameter,
             std::function<void(bool)> onComplete) override;

protected:
    PlayFabJsonDatabaseConnection() = default;

    void RunForResult(const std::string& functionName, const engine::Json& functionParameter,
                      const engine::TypeDescriptor& resultType, std::function<void(std::any)> onComplete) override;
    // The refusal Run logs.
    virtual std::string_view RunNotSupportedMessage() const;

    // Answers each read request of the batch from `database` (null when the
    // database could not be opened): true when every key was found; a
    // missing key fails its request ("No matching Key for " + key), keys
    // found before it stay in its result. Other request kinds are refused.
    static void ReadFrom(const engine::Json* database, const DatabaseRequestList& requests);
    // Logs "Unsupported request type {0}, expected {1}" and completes the
    // request with false.
    static void RefuseRequest(IDatabaseRequest& request, std::string_view expected);
};

}  // namespace kiln

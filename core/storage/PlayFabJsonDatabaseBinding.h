#pragma once

#include "core/storage/PlayFabDatabaseBinding.h"
#include "core/storage/PlayFabJsonDatabaseConnection.h"

#include <memory>
#include <vector>

namespace kiln {

// Maps the keys of a JSON database onto database fields. A write stores under
// each key the client JSON plug-in's text of its field's value (the empty
// text for an absent value); a fetch asks for every key and decodes the
// texts on a worker (see PlayFabDatabaseBinding).
class PlayFabJsonDatabaseBinding final : public PlayFabDatabaseBinding<PlayFabJsonDatabaseConnection> {
    KILN_REFLECT(PlayFabJsonDatabaseBinding)

public:
    PlayFabJsonDatabaseBinding(std::shared_ptr<PlayFabJsonDatabaseConnection> connection,
                               std::vector<DataKey> dataMappings, engine::WorkerPool& pool,
                               engine::MainThreadDispatcher& dispatcher);
    ~PlayFabJsonDatabaseBinding() override;

protected:
    void Initialize() override;
    void OnWrite(Database& database) override;
    void OnFetch() override;
    void Clear() override;
    bool TryDeserialize() override;

private:
    PlayFabJsonDatabaseConnection& RequireConnection() const;

    std::shared_ptr<PlayFabJsonDatabaseConnection::WriteRequest> mWriteDataRequest;
    std::shared_ptr<PlayFabJsonDatabaseConnection::ReadRequest> mReadDataRequest;
    // The requests' completions hold this weakly, so a reply that arrives
    // after the binding is gone reaches nothing.
    std::shared_ptr<PlayFabJsonDatabaseBinding*> mLifeToken;
};

}  // namespace kiln

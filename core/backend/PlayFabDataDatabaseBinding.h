#pragma once

#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/storage/PlayFabDatabaseBinding.h"

#include <memory>
#include <vector>

namespace kiln {

// A binding over the back-end data connection for the title data or one of
// the four kinds of user data: it reads its mappings' keys (alone, or packed
// by the connection into the combined call, which decodes the same) and
// writes the mapped fields back as JSON texts. The request type and the write
// permission are editor data of the binding asset, set before it is prepared.
class PlayFabDataDatabaseBinding final : public PlayFabDatabaseBinding<PlayFabDataDatabaseConnection> {
    KILN_REFLECT(PlayFabDataDatabaseBinding)

public:
    using DataRequestType = PlayFabDataDatabaseConnection::DataRequestType;

    PlayFabDataDatabaseBinding(std::shared_ptr<PlayFabDataDatabaseConnection> connection,
                               std::vector<DataKey> dataMappings, engine::WorkerPool& pool,
                               engine::MainThreadDispatcher& dispatcher);
    ~PlayFabDataDatabaseBinding() override;

    DataRequestType RequestType() const { return _requestType; }

protected:
    void OnWrite(Database& database) override;
    void Clear() override;
    void OnFetch() override;
    void Initialize() override;
    bool TryDeserialize() override;

private:
    PlayFabDataDatabaseConnection& RequireConnection() const;

    DataRequestType _requestType = DataRequestType::TitleData;
    bool _writePermissionPublic = false;
    std::shared_ptr<PlayFabDataDatabaseConnection::UserDataRequest> mUserDataRequest;
    std::shared_ptr<PlayFabDataDatabaseConnection::UserDataRequest> mWriteDataRequest;
    // The requests' completions hold it weakly, so a reply that arrives
    // after the binding is gone reaches nothing.
    std::shared_ptr<PlayFabDataDatabaseBinding*> mLifeToken = std::make_shared<PlayFabDataDatabaseBinding*>(this);
};

}  // namespace kiln

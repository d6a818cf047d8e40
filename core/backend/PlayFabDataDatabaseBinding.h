#pragma once

#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/backend/PlayFabDatabaseBinding.h"

#include <memory>

namespace kiln {

// A binding over the back-end data connection for the title data or one of
// the four kinds of user data: it reads its mappings' keys (alone, or packed
// by the connection into the combined call, which decodes the same) and
// writes the mapped fields back as JSON texts. Which keys, fields, request
// type and write permission are editor data of the binding asset.
class PlayFabDataDatabaseBinding : public PlayFabDatabaseBinding<PlayFabDataDatabaseConnection> {
    KILN_REFLECT(PlayFabDataDatabaseBinding)

public:
    using DataRequestType = PlayFabDataDatabaseConnection::DataRequestType;

    explicit PlayFabDataDatabaseBinding(std::shared_ptr<PlayFabDataDatabaseConnection> connection = nullptr);

    DataRequestType RequestType() const { return _requestType; }

protected:
    void OnWrite(Database& database) override;
    void Clear() override;
    void OnFetch() override;
    void Initialize() override;
    DeserializeTask TryDeserialize() override;

private:
    DataRequestType _requestType = DataRequestType::TitleData;
    bool _writePermissionPublic = false;
    std::shared_ptr<PlayFabDataDatabaseConnection::UserDataRequest> mUserDataRequest;
    std::shared_ptr<PlayFabDataDatabaseConnection::UserDataRequest> mWriteDataRequest;
};

}  // namespace kiln

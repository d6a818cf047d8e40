/*
 * Builds the requests for a set of mapped keys, queues them on the connection and turns the stored
 * reply into field values. Initialize makes one reusable read request and one reusable write
 * request, and it must run before a fetch or write because both dereference them. OnFetch fills in
 * the keys and queues the read; once the reply is stored in the request, TryDeserialize decodes it
 * on a worker. OnWrite goes the other way, turning fields into JSON texts or key removals.
 */
#include "core/backend/PlayFabDataDatabaseBinding.h"

#include "backend/client/PlayFabClientModels.h"
#include "core/log/Logger.h"
#include "core/records/StorageError.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/util/TypeName.h"

#include <stdexcept>

namespace kiln {

KILN_FIELD_TABLE(PlayFabDataDatabaseBinding, DatabaseBinding,
    KILN_SAVED_FIELD(_dataMappings),
    KILN_SAVED_FIELD(_requestType),
    KILN_SAVED_FIELD(_writePermissionPublic))

namespace {

using DataRequestType = PlayFabDataDatabaseConnection::DataRequestType;
using Connection = PlayFabDataDatabaseConnection;
using UserDataRequest = PlayFabDataDatabaseConnection::UserDataRequest;

// These four kinds share one request record and one result record; title data has its own pair, so
// callers test for it separately.
bool IsUserKind(DataRequestType type) {
    return type == DataRequestType::UserData || type == DataRequestType::UserReadOnlyData ||
           type == DataRequestType::UserPublisherData || type == DataRequestType::UserPublisherReadOnlyData;
}

std::string TypeNameOrNull(const backend::PlayFabRequestCommon* data) {
    return data != nullptr ? engine::TypeNameOf(*data) : std::string("null");
}

// The stored text under the key, or null when the reply lacks it.
const std::string* FindText(const backend::StringMap<std::string>& data, const std::string& key) {
    const auto found = data.find(key);
    return found == data.end() ? nullptr : &found->second;
}

// User data wraps each text in a record, so this overload points at its Value. The pointer stays
// good only as long as the reply's map does.
const std::string* FindText(const backend::StringMap<backend::UserDataRecord>& data, const std::string& key) {
    const auto found = data.find(key);
    return found == data.end() ? nullptr : &found->second.Value;
}

// Absent values: an empty optional or a JSON null are removed, not written.
bool IsNull(const engine::TypeDescriptor& type, const void* value) {
    // Decided by the declared type of the field: an empty string or a zero is a present value and
    // gets written.
    switch (type.Kind()) {
        case engine::TypeKind::Optional:
            return type.OptionalValue(value) == nullptr;
        case engine::TypeKind::Json:
            return static_cast<const engine::Json*>(value)->is_null();
        default:
            return false;
    }
}

template <typename T>
const T& Require(const std::optional<T>& part, const char* name) {
    // The result refers into the reply, so the reply must outlive its use. A missing part throws,
    // which TryDeserialize turns into a logged failure.
    if (!part.has_value()) {
        throw StorageError(std::string("The combined reply carries no ") + name + ".");
    }
    return *part;
}

}  // namespace

PlayFabDataDatabaseBinding::PlayFabDataDatabaseBinding(std::shared_ptr<PlayFabDataDatabaseConnection> connection,
                                                       std::vector<DataKey> dataMappings, engine::WorkerPool& pool,
                                                       engine::MainThreadDispatcher& dispatcher)
    : PlayFabDatabaseBinding(std::move(connection), std::move(dataMappings), pool, dispatcher) {}

// The decode reads this binding's members: it must end first.
PlayFabDataDatabaseBinding::~PlayFabDataDatabaseBinding() { WaitForDecode(); }

PlayFabDataDatabaseConnection& PlayFabDataDatabaseBinding::RequireConnection() const {
    // OnFetch and OnWrite call this inside their try blocks, so a missing connection ends as a
    // logged, failed operation and not as an exception to the caller.
    if (Connection() == nullptr) {
        throw std::logic_error("PlayFabDataDatabaseBinding " + Name() + " has no connection");
    }
    return *Connection();
}

void PlayFabDataDatabaseBinding::Initialize() {
    PlayFabDatabaseBinding::Initialize();
    // The token holds the raw this pointer. A successful lock() is what proves that the pointer
    // may still be followed; a plain capture of this would lose that check.
    const std::weak_ptr<PlayFabDataDatabaseBinding*> life = mLifeToken;

    mWriteDataRequest = std::make_shared<UserDataRequest>();
    TrackRequest(mWriteDataRequest);
    mWriteDataRequest->RequestType = _requestType;
    auto update = std::make_shared<backend::UpdateUserDataRequest>();
    update->Data.emplace();
    update->KeysToRemove.emplace();
    update->Permission = _writePermissionPublic ? backend::UserDataPermission::Public : backend::UserDataPermission::Private;
    mWriteDataRequest->Data = std::move(update);
    mWriteDataRequest->OnComplete = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->OnWriteComplete(success);
        }
    };

    mUserDataRequest = std::make_shared<UserDataRequest>();
    TrackRequest(mUserDataRequest);
    mUserDataRequest->RequestType = _requestType;
    mUserDataRequest->OnComplete = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->OnReadRequestCompleted(success);
        }
    };
    // The record type chosen here must match the cast in OnFetch, so a new request type needs a
    // branch in both places.
    if (_requestType == DataRequestType::TitleData) {
        auto read = std::make_shared<backend::GetTitleDataRequest>();
        read->Keys.emplace();
        mUserDataRequest->Data = std::move(read);
    } else if (IsUserKind(_requestType)) {
        auto read = std::make_shared<backend::GetUserDataRequest>();
        read->Keys.emplace();
        mUserDataRequest->Data = std::move(read);
    } else {
        // Only logged at this point; a later OnFetch throws for the same type and reports the
        // fetch as failed.
        Logger::LogError("Unsupported request type " + DataRequestTypeName(_requestType));
    }
}

void PlayFabDataDatabaseBinding::OnFetch() {
    try {
        // Points at the Keys of whichever record type applies, so the fill loop is written once
        // for both.
        std::optional<backend::StringList>* keys = nullptr;
        if (_requestType == DataRequestType::TitleData) {
            auto* read = dynamic_cast<backend::GetTitleDataRequest*>(mUserDataRequest->Data.get());
            if (read == nullptr) {
                throw StorageError("Invalid request type " + TypeNameOrNull(mUserDataRequest->Data.get()));
            }
            keys = &read->Keys;
        } else if (IsUserKind(_requestType)) {
            auto* read = dynamic_cast<backend::GetUserDataRequest*>(mUserDataRequest->Data.get());
            if (read == nullptr) {
                throw StorageError("Invalid request type " + TypeNameOrNull(mUserDataRequest->Data.get()));
            }
            keys = &read->Keys;
        } else {
            throw StorageError("Unimplemented request type " + DataRequestTypeName(_requestType));
        }
        // The request is reused, so the previous list is replaced first: mappings for A and B give
        // [A, B] on each fetch, not [A, B, A, B] on the second.
        keys->emplace();
        for (const DataKey& mapping : _dataMappings) {
            (*keys)->push_back(mapping.Key());
        }
        RequireConnection().QueueReadRequest(mUserDataRequest);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        OnFetchComplete(false);
    }
}

// On the worker: the read result and the mappings stay as they are until it
// reports (a Clear waits for it).
bool PlayFabDataDatabaseBinding::TryDeserialize() {
    try {
        const Connection::ResultRecord& result = mUserDataRequest->Result;
        const std::string typeName = DataRequestTypeName(_requestType);
        // Every mapping's stored text by its key, from whichever reply came.
        std::function<const std::string*(const std::string&)> textOf;
        // The reply's type shows how the connection sent the read: a combined result if it was
        // packed with others, a single-call result otherwise. textOf hides the difference from the
        // mapping loop. Its lambdas refer into the reply, which the request's Result keeps alive
        // meanwhile.
        if (const auto* combined = dynamic_cast<const backend::GetPlayerCombinedInfoResult*>(result.get())) {
            const auto& payload = Require(combined->InfoResultPayload, "InfoResultPayload");
            if (_requestType == DataRequestType::TitleData) {
                const auto& data = Require(payload.TitleData, "TitleData");
                textOf = [&data](const std::string& key) { return FindText(data, key); };
            } else if (_requestType == DataRequestType::UserData) {
                const auto& data = Require(payload.UserData, "UserData");
                textOf = [&data](const std::string& key) { return FindText(data, key); };
            } else if (_requestType == DataRequestType::UserReadOnlyData) {
                const auto& data = Require(payload.UserReadOnlyData, "UserReadOnlyData");
                textOf = [&data](const std::string& key) { return FindText(data, key); };
            } else {
                // The publisher kinds end here, as no branch above reads them from a combined
                // reply. The connection sends those reads alone, so they normally arrive as
                // GetUserDataResult.
                throw StorageError("Unsupported request type " + typeName + " for GetPlayerCombinedInfoResultPayload.");
            }
        } else if (const auto* title = dynamic_cast<const backend::GetTitleDataResult*>(result.get())) {
            if (_requestType != DataRequestType::TitleData) {
                throw StorageError("Unsupported request type " + typeName + " for GetTitleDataResult.");
            }
            textOf = [title](const std::string& key) { return FindText(title->Data, key); };
        } else if (const auto* user = dynamic_cast<const backend::GetUserDataResult*>(result.get())) {
            if (!IsUserKind(_requestType)) {
                throw StorageError("Unsupported request type " + typeName + " for GetUserDataResult.");
            }
            textOf = [user](const std::string& key) { return FindText(user->Data, key); };
        } else {
            // A null Result also lands here, because each cast of a null pointer fails; the
            // message then says "null".
            throw StorageError("Unsupported data type " +
                               (result != nullptr ? engine::TypeNameOf(*result) : std::string("null")) + ".");
        }
        for (const DataKey& mapping : _dataMappings) {
            const std::string* text = textOf(mapping.Key());
            if (text == nullptr && _requestType == DataRequestType::TitleData) {
                continue;  // a title-data key the reply leaves out keeps its field's value
            }
            // For user data a missing key is passed on as nullopt, unlike title data. If the reply
            // holds A but not B, A's field gets its text and B's field is deserialized from an
            // absent value.
            Deserialize(mapping.Field(), text != nullptr ? std::optional<std::string>(*text) : std::nullopt);
        }
        return true;
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        return false;
    }
}

void PlayFabDataDatabaseBinding::OnWrite(Database& database) {
    try {
        // The connection has write operations for these two kinds alone, so the others fail before
        // anything is queued.
        if (_requestType != DataRequestType::UserData && _requestType != DataRequestType::UserPublisherData) {
            throw StorageError("Request type " + DataRequestTypeName(_requestType) + " does not support write.");
        }
        auto* update = dynamic_cast<backend::UpdateUserDataRequest*>(mWriteDataRequest->Data.get());
        if (update == nullptr) {
            throw StorageError("Invalid request type " + TypeNameOrNull(mWriteDataRequest->Data.get()));
        }
        // Both collections restart empty; otherwise a key removed by the last write would still be
        // listed for removal after its field got a value again.
        update->Data.emplace();
        update->KeysToRemove.emplace();
        for (const DataKey& mapping : _dataMappings) {
            const engine::FieldInfo* field = GetField(mapping.Field());
            if (field == nullptr) {
                continue;
            }
            const void* value = field->Address(static_cast<const engine::Reflected&>(database));
            // An absent value under key A puts A in KeysToRemove and leaves Data without it; a
            // present one is serialized into Data under A.
            if (IsNull(field->Type(), value)) {
                update->KeysToRemove->push_back(mapping.Key());
                continue;
            }
            // Plain indexing would let the second of two mappings with one key overwrite the
            // first. The throw comes before the request is queued, so nothing of this write is
            // sent.
            if (update->Data->contains(mapping.Key())) {
                throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                            mapping.Key());
            }
            (*update->Data)[mapping.Key()] = engine::ClientJsonPlugin::SerializeObject(field->Type(), value);
        }
        RequireConnection().QueueWriteRequest(mWriteDataRequest);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        // Failures before queueing get the same completion as a failed reply, so a write that
        // never left still ends.
        OnWriteComplete(false);
    }
}

void PlayFabDataDatabaseBinding::Clear() {
    // The base call goes first because the worker reads Result by reference, and resetting it
    // during a decode would take the reply away. The null checks below allow a Clear before
    // Initialize.
    PlayFabDatabaseBinding::Clear();
    if (mUserDataRequest != nullptr) {
        mUserDataRequest->Result = nullptr;
    }
    if (mWriteDataRequest != nullptr) {
        mWriteDataRequest->Result = nullptr;
    }
}

}  // namespace kiln

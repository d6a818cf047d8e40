/*
 * Moves mapped database fields through a JSON connection, using one write request and one read
 * request that are created once and reused. A write serializes the fields into its request and
 * queues it. A fetch queues the mapped keys, and a successful reply starts a decode on a worker,
 * where TryDeserialize stages values for a later Apply. Initialize must have run before either,
 * since it creates both requests.
 */
#include "core/storage/PlayFabJsonDatabaseBinding.h"

#include "core/log/Logger.h"
#include "core/records/StorageError.h"
#include "engine/json/ClientJsonPlugin.h"

namespace kiln {

KILN_FIELD_TABLE(PlayFabJsonDatabaseBinding, DatabaseBinding, KILN_SAVED_FIELD(_dataMappings))

namespace {

// An empty optional or a JSON null: the field holds no value.
bool HoldsNone(const engine::FieldInfo& field, const Database& database) {
    const engine::TypeDescriptor& type = field.Type();
    const void* value = field.Address(database);
    if (type.Kind() == engine::TypeKind::Optional) {
        return type.OptionalValue(value) == nullptr;
    }
    return type.Kind() == engine::TypeKind::Json && static_cast<const engine::Json*>(value)->is_null();
}

}  // namespace

// The token holds a pointer to this binding. Request callbacks keep it only weakly, so it expires
// with the binding.
PlayFabJsonDatabaseBinding::PlayFabJsonDatabaseBinding(std::shared_ptr<PlayFabJsonDatabaseConnection> connection,
                                                       std::vector<DataKey> dataMappings, engine::WorkerPool& pool,
                                                       engine::MainThreadDispatcher& dispatcher)
    : PlayFabDatabaseBinding(std::move(connection), std::move(dataMappings), pool, dispatcher),
      mLifeToken(std::make_shared<PlayFabJsonDatabaseBinding*>(this)) {}

// The wait has to happen here as well as in the base: by the time the base destructor runs, this
// class's TryDeserialize and requests are gone.
PlayFabJsonDatabaseBinding::~PlayFabJsonDatabaseBinding() { WaitForDecode(); }

// Throws instead of returning null, so the catch blocks of OnWrite and OnFetch turn a missing
// connection into a failed completion.
PlayFabJsonDatabaseConnection& PlayFabJsonDatabaseBinding::RequireConnection() const {
    if (Connection() == nullptr) {
        throw StorageError("binding " + Name() + " has no connection");
    }
    return *Connection();
}

void PlayFabJsonDatabaseBinding::Initialize() {
    PlayFabDatabaseBinding::Initialize();
    // A connection can still hold a request after the binding has ended; the lock then fails and
    // the completion is dropped.
    const std::weak_ptr<PlayFabJsonDatabaseBinding*> life = mLifeToken;
    mWriteDataRequest = std::make_shared<PlayFabJsonDatabaseConnection::WriteRequest>();
    TrackRequest(mWriteDataRequest);
    mWriteDataRequest->OnComplete = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->OnWriteComplete(success);
        }
    };
    mReadDataRequest = std::make_shared<PlayFabJsonDatabaseConnection::ReadRequest>();
    TrackRequest(mReadDataRequest);
    mReadDataRequest->OnComplete = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->OnReadRequestCompleted(success);
        }
    };
}

void PlayFabJsonDatabaseBinding::OnWrite(Database& database) {
    try {
        mWriteDataRequest->Data.clear();
        for (const DataKey& mapping : _dataMappings) {
            const engine::FieldInfo* field = GetField(mapping.Field());
            if (field == nullptr) {
                continue;
            }
            std::string text = HoldsNone(*field, database)
                                   ? std::string()
                                   : engine::ClientJsonPlugin::SerializeObject(field->Type(), field->Address(database));
            // try_emplace leaves the first entry in place and reports false for a second mapping
            // with the same key. Throwing before the request is queued means that nothing of this
            // write is sent.
            if (!mWriteDataRequest->Data.try_emplace(mapping.Key(), std::move(text)).second) {
                throw StorageError("two mappings write the key " + mapping.Key());
            }
        }
        RequireConnection().QueueWriteRequest(mWriteDataRequest);
    } catch (const std::exception& e) {
        Logger::LogException(e);
        // Write has already set its busy flag, so without this report later writes would be
        // refused until a Reset.
        OnWriteComplete(false);
    }
}

void PlayFabJsonDatabaseBinding::OnFetch() {
    try {
        mReadDataRequest->Data.clear();
        // Leftovers of an earlier reply must go, or a key missing from the new one could decode to
        // its old value.
        mReadDataRequest->Result.clear();
        for (const DataKey& mapping : _dataMappings) {
            mReadDataRequest->Data.push_back(mapping.Key());
        }
        RequireConnection().QueueReadRequest(mReadDataRequest);
    } catch (const std::exception& e) {
        Logger::LogException(e);
        OnFetchComplete(false);
    }
}

void PlayFabJsonDatabaseBinding::Clear() {
    // This comes first because it waits for the worker, which reads Result; clearing Result
    // earlier would race with the decode.
    PlayFabDatabaseBinding::Clear();
    // The request is null when a Reset comes before the first Prepare.
    if (mReadDataRequest) {
        mReadDataRequest->Result.clear();
    }
}

// One text that fails to decode fails the whole fetch. Values staged before it stay until Clear
// drops them.
bool PlayFabJsonDatabaseBinding::TryDeserialize() {
    try {
        for (const DataKey& mapping : _dataMappings) {
            const auto text = mReadDataRequest->Result.find(mapping.Key());
            Deserialize(mapping.Field(), text == mReadDataRequest->Result.end() ? std::nullopt : text->second);
        }
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

}  // namespace kiln

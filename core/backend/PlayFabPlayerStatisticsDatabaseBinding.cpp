/*
 * Copies the player's statistics from a back-end reply into one map field of a game database.
 * Preparation builds the read request and looks up the target field; each fetch queues that
 * request, and a successful read starts a decode on a worker. The decode checks the field's type
 * and fills a staging map, from which Apply later rewrites the database field. The worker uses the
 * request's result and the staging map, so clearing or destroying the binding waits for it first.
 */
#include "core/backend/PlayFabPlayerStatisticsDatabaseBinding.h"

#include "core/log/Logger.h"
#include "core/records/StorageError.h"
#include "core/storage/Database.h"
#include "engine/util/TypeName.h"

#include <stdexcept>

namespace kiln {

KILN_FIELD_TABLE(PlayFabPlayerStatisticsDatabaseBinding, DatabaseBinding,
    KILN_SAVED_FIELD(_mappingField),
    KILN_SAVED_FIELD(_statisticNames))

PlayFabPlayerStatisticsDatabaseBinding::PlayFabPlayerStatisticsDatabaseBinding(
    std::shared_ptr<PlayFabDataDatabaseConnection> connection, engine::WorkerPool& pool,
    engine::MainThreadDispatcher& dispatcher)
    : mDecodeTask(pool, dispatcher) {
    _connection = std::move(connection);
}

// The decode job uses this binding through a raw pointer, so the members must stay until it has
// ended.
PlayFabPlayerStatisticsDatabaseBinding::~PlayFabPlayerStatisticsDatabaseBinding() { mDecodeTask.Wait(); }

void PlayFabPlayerStatisticsDatabaseBinding::Initialize() {
    mReadDataRequest = std::make_shared<PlayFabDataDatabaseConnection::PlayerStatisticsRequest>();
    TrackRequest(mReadDataRequest);
    auto read = std::make_shared<backend::GetPlayerStatisticsRequest>();
    // No names asks the service for every statistic; no versions lets the
    // connection pack the read.
    if (!_statisticNames.empty()) {
        // The names are copied into the request once, so a later change to the configured list
        // does not reach it.
        read->StatisticNames = _statisticNames;
    }
    mReadDataRequest->Data = std::move(read);
    // The completion holds only a weak token. Once the binding and its token are destroyed, the
    // lock fails and a late reply is dropped.
    const std::weak_ptr<PlayFabPlayerStatisticsDatabaseBinding*> life = mLifeToken;
    mReadDataRequest->OnComplete = [life](bool success) {
        if (const auto self = life.lock()) {
            (*self)->OnDataReadRequestCompleted(success);
        }
    };
}

void PlayFabPlayerStatisticsDatabaseBinding::OnPrepare(Database& database) {
    Initialize();
    const engine::FieldTable& table = engine::FieldTable::Of(database);
    // A missing field gives only a warning here and leaves the pointer null, which Deserialize and
    // Apply each test before they use it.
    mMappingFieldInfo = table.Find(_mappingField);
    if (mMappingFieldInfo == nullptr) {
        Logger::LogWarning("No matching field on database " + table.TypeName() + " matching " + _mappingField +
                           ".");
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::OnFetch() {
    try {
        if (Connection() == nullptr) {
            throw std::logic_error("PlayFabPlayerStatisticsDatabaseBinding " + Name() + " has no connection");
        }
        // Every fetch queues the same request object, and the decode reads the reply from it.
        Connection()->QueueReadRequest(mReadDataRequest);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        // Ending the fetch as a failure here matters because no completion callback may follow an
        // exception.
        OnFetchComplete(false);
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::OnDataReadRequestCompleted(bool success) {
    if (success) {
        RunDeserializeTask();
    } else {
        // Without a reply there is nothing to decode, so the fetch ends here and the staged
        // statistics stay unchanged.
        OnFetchComplete(false);
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::RunDeserializeTask() {
    mDecodeTask.Run([this] { return TryDeserialize(); }, [this](bool result) { OnFetchComplete(result); });
}

// Accepts either the combined reply or a plain statistics reply and turns every standard exception
// into false, so that the fetch ends as failed and the error does not leave the worker.
bool PlayFabPlayerStatisticsDatabaseBinding::TryDeserialize() {
    try {
        const PlayFabDataDatabaseConnection::ResultRecord& result = mReadDataRequest->Result;
        // This points into the reply and is not a copy, so it is valid only while the request
        // keeps its result.
        const std::vector<backend::StatisticValue>* statistics = nullptr;
        if (const auto* combined = dynamic_cast<const backend::GetPlayerCombinedInfoResult*>(result.get())) {
            // The statistics are all this binding reads, so a combined reply without them is a
            // failure and not an empty success.
            if (!combined->InfoResultPayload.has_value() || !combined->InfoResultPayload->PlayerStatistics.has_value()) {
                throw StorageError("The combined reply carries no PlayerStatistics.");
            }
            statistics = &*combined->InfoResultPayload->PlayerStatistics;
        } else if (const auto* single = dynamic_cast<const backend::GetPlayerStatisticsResult*>(result.get())) {
            statistics = &single->Statistics;
        } else {
            throw StorageError("Unsupported data type " +
                               (result != nullptr ? engine::TypeNameOf(*result) : std::string("null")) + ".");
        }
        // An empty list succeeds without running Deserialize, so the mapping checks there are not
        // made and the staging map is not touched.
        if (!statistics->empty()) {
            Deserialize(*statistics);
        }
        return true;
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        return false;
    }
}

// Checks the mapping before it changes anything, so a wrong configuration leaves the staging map
// as it was.
void PlayFabPlayerStatisticsDatabaseBinding::Deserialize(const std::vector<backend::StatisticValue>& statistics) {
    if (_mappingField.empty()) {
        throw std::invalid_argument("MappingField is not set.");
    }
    if (mMappingFieldInfo == nullptr) {
        throw std::invalid_argument("MappingField '" + _mappingField + "' does not map to a valid database field.");
    }
    // Types are compared by the address of their descriptors, so the field must be declared as
    // exactly StatisticMap; a map with another value type, such as a 64-bit integer, is refused.
    if (&mMappingFieldInfo->Type() != &engine::TypeOf<StatisticMap>()) {
        throw std::invalid_argument("MappingField '" + _mappingField +
                                    "' does not map to required Dictionary<string,int> field.");
    }
    // Old names must go first, or the duplicate test below would reject a statistic that was
    // already staged by the previous refresh.
    mRequestDataDictionary.clear();
    for (const backend::StatisticValue& statistic : statistics) {
        // Two entries named "wins", with 3 and 5, fail the whole decode; neither value is silently
        // preferred.
        if (!mRequestDataDictionary.try_emplace(statistic.StatisticName, statistic.Value).second) {
            throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                        statistic.StatisticName);
        }
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::Apply(Database& database) {
    if (mMappingFieldInfo == nullptr) {
        Logger::LogWarning("Cannot apply data due to missing mapping field.");
        return;
    }
    try {
        StatisticMap& map = mMappingFieldInfo->Value<StatisticMap>(database);
        // The field is replaced and not merged, so a statistic absent from the staging map
        // disappears from the database.
        map.clear();
        for (const auto& [name, value] : mRequestDataDictionary) {
            map.try_emplace(name, value);
        }
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::Clear() {
    // The wait comes first because the worker may still be filling the staging map or reading the
    // result that is released below.
    mDecodeTask.Wait();
    mRequestDataDictionary.clear();
    if (mReadDataRequest != nullptr) {
        mReadDataRequest->Result = nullptr;
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::OnWrite(Database&) {
    Logger::LogException(StorageError(
        "Player Statistic Bindings do not support write. Changes to PlayerStatistics should be executed through Cloud "
        "Script functions."));
    // Completing with false ends the write at once; nothing is sent.
    OnWriteComplete(false);
}

}  // namespace kiln

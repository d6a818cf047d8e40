#include "core/backend/PlayFabPlayerStatisticsDatabaseBinding.h"

#include "backend/client/PlayFabClientModels.h"
#include "core/backend/BackgroundDecode.h"
#include "core/backend/PlayFabBindingFields.h"
#include "core/records/StorageLog.h"
#include "core/storage/Database.h"
#include "engine/util/TypeName.h"

#include <stdexcept>

namespace kiln {

KILN_FIELD_TABLE(PlayFabPlayerStatisticsDatabaseBinding, DatabaseBinding,
    KILN_SAVED_FIELD(_mappingField),
    KILN_SAVED_FIELD(_statisticNames))

namespace {

struct DecodedStatistics {
    bool Succeeded = false;
    PlayFabPlayerStatisticsDatabaseBinding::StatisticMap Values;
};

// The staged map of a reply's statistics, in reply order.
void Deserialize(const std::vector<backend::StatisticValue>& statistics, const std::string& mappingField,
                 const engine::FieldInfo* mappingFieldInfo,
                 PlayFabPlayerStatisticsDatabaseBinding::StatisticMap& staged) {
    if (mappingField.empty()) {
        throw std::invalid_argument("MappingField is not set.");
    }
    if (mappingFieldInfo == nullptr) {
        throw std::invalid_argument("MappingField '" + mappingField + "' does not map to a valid database field.");
    }
    if (&mappingFieldInfo->Type() != &engine::TypeOf<PlayFabPlayerStatisticsDatabaseBinding::StatisticMap>()) {
        throw std::invalid_argument("MappingField '" + mappingField +
                                    "' does not map to required Dictionary<string,int> field.");
    }
    staged.clear();
    for (const backend::StatisticValue& statistic : statistics) {
        if (!staged.try_emplace(statistic.StatisticName, statistic.Value).second) {
            throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                        statistic.StatisticName);
        }
    }
}

}  // namespace

PlayFabPlayerStatisticsDatabaseBinding::PlayFabPlayerStatisticsDatabaseBinding(
    std::shared_ptr<PlayFabDataDatabaseConnection> connection) {
    _connection = std::move(connection);
}

void PlayFabPlayerStatisticsDatabaseBinding::Initialize() {
    mReadDataRequest = std::make_shared<PlayFabDataDatabaseConnection::PlayerStatisticsRequest>();
    auto read = std::make_shared<backend::GetPlayerStatisticsRequest>();
    // No names asks the service for every statistic; no versions lets the
    // connection pack the read.
    if (!_statisticNames.empty()) {
        read->StatisticNames = _statisticNames;
    }
    mReadDataRequest->Data = std::move(read);
    const std::weak_ptr<bool> life = mLife;
    mReadDataRequest->OnComplete = [this, life](bool success) {
        if (!life.expired()) {
            OnDataReadRequestCompleted(success);
        }
    };
}

void PlayFabPlayerStatisticsDatabaseBinding::OnPrepare(Database& database) {
    Initialize();
    const engine::FieldTable& table = engine::FieldTable::Of(database);
    mMappingFieldInfo = PlayFabBindingFields::FindField(table, _mappingField);
    if (mMappingFieldInfo == nullptr) {
        StorageLog::LogWarning("No matching field on database " + table.TypeName() + " matching " + _mappingField +
                               ".");
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::OnFetch() {
    try {
        if (Connection() == nullptr) {
            throw std::logic_error("PlayFabPlayerStatisticsDatabaseBinding " + Name() + " has no connection");
        }
        Connection()->QueueReadRequest(mReadDataRequest);
    } catch (const std::exception& exception) {
        StorageLog::LogException(exception);
        OnFetchComplete(false);
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::OnDataReadRequestCompleted(bool success) {
    if (success) {
        RunDeserializeTask();
    } else {
        OnFetchComplete(false);
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::RunDeserializeTask() {
    const std::weak_ptr<bool> life = mLife;
    const std::uint64_t generation = mDecodeGeneration;
    RunDecodeTask<DecodedStatistics>(
        // The binding's TryDeserialize, on copies of what it reads.
        [result = mReadDataRequest->Result, mappingField = _mappingField, field = mMappingFieldInfo] {
            DecodedStatistics decoded;
            try {
                const std::vector<backend::StatisticValue>* statistics = nullptr;
                if (const auto* combined = dynamic_cast<const backend::GetPlayerCombinedInfoResult*>(result.get())) {
                    if (combined->InfoResultPayload.has_value() &&
                        combined->InfoResultPayload->PlayerStatistics.has_value()) {
                        statistics = &*combined->InfoResultPayload->PlayerStatistics;
                    } else {
                        throw StorageError("The combined reply carries no PlayerStatistics.");
                    }
                } else if (const auto* single = dynamic_cast<const backend::GetPlayerStatisticsResult*>(result.get())) {
                    statistics = &single->Statistics;
                } else {
                    throw StorageError("Unsupported data type " +
                                       (result != nullptr ? engine::TypeNameOf(*result) : std::string("null")) + ".");
                }
                if (!statistics->empty()) {
                    Deserialize(*statistics, mappingField, field, decoded.Values);
                }
                decoded.Succeeded = true;
            } catch (const std::exception& exception) {
                StorageLog::LogException(exception);
            }
            return decoded;
        },
        [this, life, generation](DecodedStatistics decoded) {
            if (life.expired() || generation != mDecodeGeneration) {
                return;
            }
            mRequestDataDictionary = std::move(decoded.Values);
            OnFetchComplete(decoded.Succeeded);
        });
}

void PlayFabPlayerStatisticsDatabaseBinding::Apply(Database& database) {
    if (mMappingFieldInfo == nullptr) {
        StorageLog::LogWarning("Cannot apply data due to missing mapping field.");
        return;
    }
    try {
        StatisticMap& map = mMappingFieldInfo->Value<StatisticMap>(database);
        map.clear();
        for (const auto& [name, value] : mRequestDataDictionary) {
            map.try_emplace(name, value);
        }
    } catch (const std::exception& exception) {
        StorageLog::LogException(exception);
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::Clear() {
    ++mDecodeGeneration;
    mRequestDataDictionary.clear();
    if (mReadDataRequest != nullptr) {
        mReadDataRequest->Result = nullptr;
    }
}

void PlayFabPlayerStatisticsDatabaseBinding::OnWrite(Database&) {
    StorageLog::LogException(StorageError(
        "Player Statistic Bindings do not support write. Changes to PlayerStatistics should be executed through Cloud "
        "Script functions."));
    OnWriteComplete(false);
}

}  // namespace kiln

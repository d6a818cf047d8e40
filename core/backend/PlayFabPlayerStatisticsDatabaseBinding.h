#pragma once

#include "backend/client/PlayFabClientModels.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/storage/BindingDecodeTask.h"
#include "core/storage/DatabaseBinding.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kiln {

// Reads the player's statistics into one database field, a map from
// statistic name to value (versions are dropped). Reads go through the
// back-end data connection, usually packed into the combined call; writes
// always fail (statistics change through cloud functions). The mapped field
// and the statistic names (none: all of them) are editor data.
class PlayFabPlayerStatisticsDatabaseBinding : public DatabaseBindingOf<PlayFabDataDatabaseConnection> {
    KILN_REFLECT(PlayFabPlayerStatisticsDatabaseBinding)

public:
    using StatisticMap = engine::OrderedMap<std::string, std::int32_t>;

    // The decode runs on a worker of `pool` and reports through `dispatcher`;
    // both must outlive the binding.
    PlayFabPlayerStatisticsDatabaseBinding(std::shared_ptr<PlayFabDataDatabaseConnection> connection,
                                           engine::WorkerPool& pool, engine::MainThreadDispatcher& dispatcher);
    ~PlayFabPlayerStatisticsDatabaseBinding() override;

protected:
    void OnPrepare(Database& database) override;
    void OnWrite(Database& database) override;
    void Apply(Database& database) override;
    void Clear() override;
    void OnFetch() override;

private:
    void Initialize();
    void OnDataReadRequestCompleted(bool success);
    void RunDeserializeTask();
    // On the worker: stages the statistics of the read result.
    bool TryDeserialize();
    void Deserialize(const std::vector<backend::StatisticValue>& statistics);

    std::string _mappingField;
    std::vector<std::string> _statisticNames;
    const engine::FieldInfo* mMappingFieldInfo = nullptr;
    std::shared_ptr<PlayFabDataDatabaseConnection::PlayerStatisticsRequest> mReadDataRequest;
    StatisticMap mRequestDataDictionary;
    std::shared_ptr<PlayFabPlayerStatisticsDatabaseBinding*> mLifeToken =
        std::make_shared<PlayFabPlayerStatisticsDatabaseBinding*>(this);
    // Last, so that it goes first: the decode reads the members above.
    BindingDecodeTask mDecodeTask;
};

}  // namespace kiln

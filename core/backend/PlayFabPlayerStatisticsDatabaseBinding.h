#pragma once

#include "core/backend/PlayFabDataDatabaseConnection.h"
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

    explicit PlayFabPlayerStatisticsDatabaseBinding(std::shared_ptr<PlayFabDataDatabaseConnection> connection = nullptr);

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

    std::string _mappingField;
    std::vector<std::string> _statisticNames;
    const engine::FieldInfo* mMappingFieldInfo = nullptr;
    std::shared_ptr<PlayFabDataDatabaseConnection::PlayerStatisticsRequest> mReadDataRequest;
    StatisticMap mRequestDataDictionary;
    // A decode that ends after the binding was cleared (a reset) no longer counts.
    std::uint64_t mDecodeGeneration = 0;
    std::shared_ptr<bool> mLife = std::make_shared<bool>(true);
};

}  // namespace kiln

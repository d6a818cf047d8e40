#pragma once

#include "backend/client/PlayFabBaseModels.h"
#include "backend/client/PlayFabClientModels.h"
#include "backend/client/PlayFabCloudScriptModels.h"
#include "backend/client/PlayFabError.h"
#include "core/storage/DatabaseConnection.h"
#include "core/storage/DatabaseRequest.h"
#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kiln {

// The connection through which databases kept on the back-end service read,
// write and run cloud functions. Each pass sends every write as one update
// call; the reads that must go alone as single calls; and the other reads of
// the pass packed into one GetPlayerCombinedInfo call when there are two or
// more of them. Every call carries its request id (sequential from 0) as
// custom data, and its reply is matched back to the request by it. One
// attempt per request: callers that want a retry queue again.
//
// Calls go to the installed client library (PlayFabClientLibrary). A data
// asset shared by every database clone, so its pools and its id counter live
// as long as the application. Main thread only.
class PlayFabDataDatabaseConnection : public DatabaseConnection {
    KILN_REFLECT(PlayFabDataDatabaseConnection)

public:
    using DatabaseConnection::Run;

    enum class DataRequestType : int {
        TitleData = 0,
        UserData = 1,
        UserReadOnlyData = 2,
        UserPublisherData = 3,
        UserPublisherReadOnlyData = 4,
    };

    // A client-library request record and what its call returned; the result
    // is shared, since a combined reply serves every request packed into it.
    using RequestRecord = std::shared_ptr<backend::PlayFabRequestCommon>;
    using ResultRecord = std::shared_ptr<const backend::PlayFabResultCommon>;

    class PlayFabDatabaseRequest : public DatabaseResultRequest<RequestRecord, ResultRecord> {
    protected:
        PlayFabDatabaseRequest() = default;
    };

    // Title data or one of the four kinds of user data: for a read, Data is
    // a GetTitleDataRequest (TitleData) or a GetUserDataRequest; for a write,
    // an UpdateUserDataRequest (UserData or UserPublisherData).
    class UserDataRequest final : public PlayFabDatabaseRequest {
    public:
        DataRequestType RequestType = DataRequestType::TitleData;
    };
    // Data: a GetUserInventoryRequest.
    class InventoryRequest final : public PlayFabDatabaseRequest {};
    // Data: a GetPlayerStatisticsRequest; with StatisticNameVersions it goes alone.
    class PlayerStatisticsRequest final : public PlayFabDatabaseRequest {};
    // Data: a GetPlayerProfileRequest.
    class PlayerProfileRequest final : public PlayFabDatabaseRequest {};
    // Data: a GetAccountInfoRequest.
    class PlayerAccountRequest final : public PlayFabDatabaseRequest {};
    // Data: a GetPlayerCombinedInfoRequest with its own parameters; goes alone.
    class CombinedPlayerInfoRequest final : public PlayFabDatabaseRequest {};
    // Data: one of the four leaderboard requests; goes alone.
    class LeaderboardRequest final : public PlayFabDatabaseRequest {};

    // A cloud function run through Run: the callback hears whether it ran
    // without an execution error, or (with a result type) its returned value.
    class RunRequest final : public IDatabaseRequest {
    public:
        backend::ExecuteFunctionRequest Data;
        std::shared_ptr<const backend::ExecuteFunctionResult> Result;
        std::function<void(bool)> OnComplete;
        // With a result type, the typed callback is used instead: the value
        // boxed as that type, or an empty box for its default.
        const engine::TypeDescriptor* ResultType = nullptr;
        std::function<void(std::any)> OnCompleteWithResult;

        void Complete(bool success) override;
    };

    // The reads of one pass carried by one combined call.
    class PackagedCombinedPlayerInfoRequest final
        : public DatabaseResultRequest<backend::GetPlayerCombinedInfoRequest,
                                       std::shared_ptr<const backend::GetPlayerCombinedInfoResult>> {
    public:
        PackagedCombinedPlayerInfoRequest();

        // Empties the request for reuse (reporting requests left in it).
        void Prepare();
        void ResetRequest();
        // Adds the request's parameters to the combined call and carries it;
        // a kind that cannot be packed is logged and completed with false.
        void PackageRequest(const std::shared_ptr<IDatabaseRequest>& request);
        // Hands the combined result (null after a failure) to every carried
        // request and completes it.
        void CompletePackagedRequests(bool success);

        const std::vector<std::shared_ptr<PlayFabDatabaseRequest>>& PackagedRequests() const {
            return mPackagedRequests;
        }

    private:
        void MergeProfileConstraints(const backend::PlayerProfileViewConstraints& source);

        std::vector<std::shared_ptr<PlayFabDatabaseRequest>> mPackagedRequests;
        // Each carried request's generation when it was packed.
        std::vector<std::uint64_t> mPackagedGenerations;
        // The boolean fields of the constraints record, found on first use.
        std::vector<const engine::FieldInfo*> mProfileViewConstraintFields;
    };

    PlayFabDataDatabaseConnection();
    ~PlayFabDataDatabaseConnection() override;

    // Makes the two completion callbacks handed to every call.
    void OnEnable() override;

    // Runs a cloud function as the signed-in player. The callback hears true
    // when the function ran without an execution error, whatever it returned.
    void Run(const std::string& functionName, const engine::Json& functionParameter,
             std::function<void(bool)> onComplete) override;

    // The next request id; ids wrap past the largest value.
    std::uint32_t TakeNextRequestId() { return mCurrentRequestId++; }

    // Requests waiting for their reply, by id.
    const std::map<std::uint32_t, std::shared_ptr<IDatabaseRequest>>& ActiveRequests() const {
        return mActiveRequestPool;
    }

protected:
    // The typed Run: the callback hears the returned value read as the result
    // type; the type's default when the call failed, the function raised, it
    // returned nothing, or its value does not read as that type (logged).
    void RunForResult(const std::string& functionName, const engine::Json& functionParameter,
                      const engine::TypeDescriptor& resultType, std::function<void(std::any)> onComplete) override;

    void ProcessReadRequests(const DatabaseRequestList& requests) override;
    void ProcessWriteRequests(const DatabaseRequestList& requests) override;

private:
    std::shared_ptr<RunRequest> TakeRunRequest();
    void SendRunRequest(const std::shared_ptr<RunRequest>& request);
    void ProcessIndividualRequest(const std::shared_ptr<IDatabaseRequest>& request);
    // Sends one request's call under the id; throws for what cannot be sent.
    void SendIndividual(IDatabaseRequest& request, std::uint32_t id);

    void OnRequestCompleted(const ResultRecord& result);
    void OnRequestFailed(const backend::PlayFabError& error);
    void CompleteRequestWithCustomData(const std::any& customData, const ResultRecord& result);

    std::function<void(const backend::PlayFabError&)> mRequestFailedDelegate;
    std::function<void(const ResultRecord&)> mRequestCompletedDelegate;
    std::map<std::uint32_t, std::shared_ptr<IDatabaseRequest>> mActiveRequestPool;
    // The generation of each active request when it was sent.
    std::map<std::uint32_t, std::uint64_t> mActiveGenerations;
    void Activate(std::uint32_t id, const std::shared_ptr<IDatabaseRequest>& request) {
        mActiveRequestPool[id] = request;
        mActiveGenerations[id] = request->Generation();
    }
    std::uint32_t mCurrentRequestId = 0;
    std::vector<std::shared_ptr<RunRequest>> mRunRequestPool;
    std::vector<std::shared_ptr<PackagedCombinedPlayerInfoRequest>> mCombinedPlayerInfoRequestPool;
    // The completion callbacks hold it weakly, so replies after the
    // connection is gone reach nothing.
    std::shared_ptr<bool> mLife = std::make_shared<bool>(true);
};

KILN_ENUM(PlayFabDataDatabaseConnection::DataRequestType, TitleData, UserData, UserReadOnlyData, UserPublisherData,
          UserPublisherReadOnlyData)

// The value name of a request type ("UserReadOnlyData"), or its number.
std::string DataRequestTypeName(PlayFabDataDatabaseConnection::DataRequestType type);

}  // namespace kiln

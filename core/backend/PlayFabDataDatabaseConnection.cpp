/*
 * Sends reads, writes and cloud function calls to the client API and routes replies back to their
 * requests. A send takes an id that travels as custom data; both reply delegates end in one lookup
 * by that id, which stores the result, completes the request and removes its entry. Reads that can
 * share a call are packed into one combined request, and its reply is shared among them.
 * Generation numbers kept beside the requests let a late reply to an abandoned one be dropped. A
 * send that throws completes its request with false on the spot.
 */
#include "core/backend/PlayFabDataDatabaseConnection.h"

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "core/log/Logger.h"
#include "core/records/PlayFabSerializationHelper.h"
#include "core/records/StorageError.h"
#include "engine/util/TypeName.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace kiln {

KILN_FIELD_TABLE(PlayFabDataDatabaseConnection, DatabaseConnection)

namespace {

using Connection = PlayFabDataDatabaseConnection;
using DataRequestType = Connection::DataRequestType;
using CompletedDelegate = std::function<void(const Connection::ResultRecord&)>;

std::string TypeNameOrNull(const backend::PlayFabRequestCommon* data) {
    return data != nullptr ? engine::TypeNameOf(*data) : std::string("null");
}

// The request record a request carries, as the record its operation takes.
template <typename TRequest>
const TRequest& DataAs(const backend::PlayFabRequestCommon* data) {
    // The pointer form of the cast gives null both for missing data and for a wrong type, so the
    // two end in the same StorageError, naming either "null" or the actual type.
    const auto* typed = dynamic_cast<const TRequest*>(data);
    if (typed == nullptr) {
        throw StorageError("Mismatched request data type " + TypeNameOrNull(data) + ".");
    }
    return *typed;
}

// Calls one client operation with the request id as custom data; the reply
// reaches the connection's two delegates.
template <typename TRequest, typename TResult, typename Api>
void CallOperation(Api& api,
                   void (Api::*operation)(const TRequest&, backend::ResultCallback<TResult>, backend::ErrorCallback,
                                          std::any, const backend::ExtraHeaders&),
                   const TRequest& request, std::uint32_t id, const CompletedDelegate& completed,
                   const backend::ErrorCallback& failed) {
    (api.*operation)(
        request, [completed](std::shared_ptr<const TResult> result) { completed(result); }, failed, std::any(id),
        backend::ExtraHeaders{});
}

// The list merge of a combined call: absent source adds nothing; otherwise
// each key the destination lacks is appended, in order of first appearance.
void MergeList(const std::optional<backend::StringList>& source, std::optional<backend::StringList>& destination) {
    if (!source.has_value()) {
        return;
    }
    // Created only when there is a source list, so a part whose requests name no keys keeps an
    // absent list absent.
    if (!destination.has_value()) {
        destination.emplace();
    }
    // Merging [a, b] into [b, c] gives [b, c, a]. The search also sees keys added by this loop, so
    // a key repeated in the source goes in once.
    for (const std::string& key : *source) {
        if (std::find(destination->begin(), destination->end(), key) == destination->end()) {
            destination->push_back(key);
        }
    }
}

[[noreturn]] void ThrowUnsupported(const IDatabaseRequest& request) {
    throw StorageError("Unsupported request type " + engine::TypeNameOf(request));
}

[[noreturn]] void ThrowUnimplementedRead(DataRequestType type) {
    throw StorageError("Unimplemented read request type " + DataRequestTypeName(type) + ".");
}

// The reads that never share a combined call.
bool MustGoAlone(const IDatabaseRequest& request) {
    if (dynamic_cast<const Connection::CombinedPlayerInfoRequest*>(&request) != nullptr ||
        dynamic_cast<const Connection::LeaderboardRequest*>(&request) != nullptr) {
        return true;
    }
    // PackageRequest has no branch for the two publisher kinds, so they would fail there if they
    // were not taken out first.
    if (const auto* userData = dynamic_cast<const Connection::UserDataRequest*>(&request)) {
        return userData->RequestType == DataRequestType::UserPublisherData ||
               userData->RequestType == DataRequestType::UserPublisherReadOnlyData;
    }
    // Packing carries over statistic names but not versions, so a request that asks for particular
    // versions would lose them in a combined call. DataAs throws here if the record has another
    // type; ProcessReadRequests catches that.
    if (const auto* statistics = dynamic_cast<const Connection::PlayerStatisticsRequest*>(&request)) {
        return DataAs<backend::GetPlayerStatisticsRequest>(statistics->Data.get()).StatisticNameVersions.has_value();
    }
    return false;
}

}  // namespace

std::string DataRequestTypeName(DataRequestType type) {
    const engine::EnumInfo& info = KilnEnumInfo(static_cast<DataRequestType*>(nullptr));
    // A value without an enum entry comes out as its number, so error messages can be built even
    // for a value nobody named.
    const engine::EnumEntry* entry = info.FindValue(static_cast<std::int64_t>(type));
    return entry != nullptr ? entry->Name : std::to_string(static_cast<int>(type));
}

// ---- Run requests ----

void Connection::RunRequest::Complete(bool success) {
    // ResultType tells the two kinds of run apart: Run leaves it null and its caller hears a bool,
    // while RunForResult sets it and its caller hears a std::any.
    if (ResultType == nullptr) {
        if (OnComplete) {
            OnComplete(success);
        }
        return;
    }
    std::any value;
    // After a failure the value stays empty, yet the callback below is still called, so the caller
    // learns the outcome from an empty std::any.
    if (success && Result != nullptr) {
        try {
            value = PlayFabSerializationHelper::DeserializeFunctionResult(*ResultType, *Result);
        } catch (const std::exception& exception) {
            // A value that does not read as the type: the caller hears the default.
            Logger::LogException(exception);
            value.reset();
        }
    }
    if (OnCompleteWithResult) {
        OnCompleteWithResult(std::move(value));
    }
}

// ---- Packaged requests ----

Connection::PackagedCombinedPlayerInfoRequest::PackagedCombinedPlayerInfoRequest() {
    // Completing the package means completing what it carries. The closure captures this and is
    // stored in the same object, so a copied package would call back into the original.
    OnComplete = [this](bool success) { CompletePackagedRequests(success); };
}

void Connection::PackagedCombinedPlayerInfoRequest::Prepare() {
    // CompletePackagedRequests empties these lists, so a package that comes back from the pool is
    // expected to have none left.
    if (!mPackagedRequests.empty()) {
        Logger::LogError("Uncompleted packaged requests in pool.");
    }
    mPackagedRequests.clear();
    mPackagedGenerations.clear();
    ResetRequest();
}

// A pooled package still holds the flags and keys of its last call. Unless they are reset, the
// next call would ask for parts that none of its requests want.
void Connection::PackagedCombinedPlayerInfoRequest::ResetRequest() {
    Result = nullptr;
    backend::GetPlayerCombinedInfoRequestParams& parameters = Data.InfoRequestParameters;
    parameters.GetUserReadOnlyData = false;
    parameters.GetUserVirtualCurrency = false;
    parameters.GetCharacterInventories = false;
    parameters.GetCharacterList = false;
    parameters.GetPlayerProfile = false;
    parameters.GetPlayerStatistics = false;
    parameters.GetTitleData = false;
    parameters.GetUserAccountInfo = false;
    parameters.GetUserData = false;
    parameters.GetUserInventory = false;
    for (std::optional<backend::StringList>* list : {&parameters.PlayerStatisticNames, &parameters.TitleDataKeys,
                                                     &parameters.UserDataKeys, &parameters.UserReadOnlyDataKeys}) {
        // A list that exists is emptied but stays present, so MergeList can append to it without
        // creating it again.
        if (list->has_value()) {
            (*list)->clear();
        }
    }
    // Replaces old constraints with default ones. This matters because MergeProfileConstraints
    // only turns flags on and would never undo those of an earlier call.
    if (parameters.ProfileConstraints.has_value()) {
        parameters.ProfileConstraints.emplace();
    }
}

// Translates one single read into flags and key lists of the shared call. A failure stays with
// that request: it is completed with false and not recorded, and the packing of the others goes
// on.
void Connection::PackagedCombinedPlayerInfoRequest::PackageRequest(const std::shared_ptr<IDatabaseRequest>& request) {
    backend::GetPlayerCombinedInfoRequestParams& parameters = Data.InfoRequestParameters;
    try {
        std::shared_ptr<PlayFabDatabaseRequest> carried = std::dynamic_pointer_cast<PlayFabDatabaseRequest>(request);
        if (carried == nullptr) {
            ThrowUnsupported(*request);
        }
        const backend::PlayFabRequestCommon* data = carried->Data.get();
        // In each branch that reads the record, DataAs throws before a list is merged or a flag is
        // set, so a rejected request leaves no trace in the combined parameters.
        if (const auto* userData = dynamic_cast<const UserDataRequest*>(carried.get())) {
            switch (userData->RequestType) {
                case DataRequestType::UserReadOnlyData:
                    MergeList(DataAs<backend::GetUserDataRequest>(data).Keys, parameters.UserReadOnlyDataKeys);
                    parameters.GetUserReadOnlyData = true;
                    break;
                case DataRequestType::UserData:
                    MergeList(DataAs<backend::GetUserDataRequest>(data).Keys, parameters.UserDataKeys);
                    parameters.GetUserData = true;
                    break;
                case DataRequestType::TitleData:
                    MergeList(DataAs<backend::GetTitleDataRequest>(data).Keys, parameters.TitleDataKeys);
                    parameters.GetTitleData = true;
                    break;
                default:
                    ThrowUnimplementedRead(userData->RequestType);
            }
        } else if (dynamic_cast<const InventoryRequest*>(carried.get()) != nullptr) {
            // Two flags for one request, because a single inventory call returns both the items
            // and the virtual currency balances, and the combined call asks for them separately.
            parameters.GetUserInventory = true;
            parameters.GetUserVirtualCurrency = true;
        } else if (dynamic_cast<const PlayerStatisticsRequest*>(carried.get()) != nullptr) {
            MergeList(DataAs<backend::GetPlayerStatisticsRequest>(data).StatisticNames,
                      parameters.PlayerStatisticNames);
            parameters.GetPlayerStatistics = true;
        } else if (dynamic_cast<const PlayerProfileRequest*>(carried.get()) != nullptr) {
            const auto& profile = DataAs<backend::GetPlayerProfileRequest>(data);
            if (profile.ProfileConstraints.has_value()) {
                MergeProfileConstraints(*profile.ProfileConstraints);
            }
            parameters.GetPlayerProfile = true;
        } else if (dynamic_cast<const PlayerAccountRequest*>(carried.get()) != nullptr) {
            parameters.GetUserAccountInfo = true;
        } else {
            ThrowUnsupported(*carried);
        }
        // The lists run in parallel: entry i of one belongs to entry i of the other. Both are
        // extended only once the merge has succeeded, and the generation is read before carried is
        // moved away.
        mPackagedGenerations.push_back(carried->Generation());
        mPackagedRequests.push_back(std::move(carried));
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        request->Complete(false);
    }
}

void Connection::PackagedCombinedPlayerInfoRequest::MergeProfileConstraints(
    const backend::PlayerProfileViewConstraints& source) {
    std::optional<backend::PlayerProfileViewConstraints>& destination = Data.InfoRequestParameters.ProfileConstraints;
    if (!destination.has_value()) {
        destination.emplace();
    }
    // Looked up by reflection once and kept for the life of the package. A new public bool in the
    // constraints record is then merged without any change here.
    if (mProfileViewConstraintFields.empty()) {
        for (const engine::FieldInfo& field : backend::PlayerProfileViewConstraints::StaticFieldTable().Fields()) {
            if (field.IsPublic() && field.Type().Kind() == engine::TypeKind::Bool) {
                mProfileViewConstraintFields.push_back(&field);
            }
        }
    }
    // The union of the profile parts every packed request asks for.
    for (const engine::FieldInfo* field : mProfileViewConstraintFields) {
        // If one request asks for the display name and another for the avatar, both flags end up
        // true. A false is never copied, so the packing order does not matter.
        if (field->Value<bool>(source)) {
            field->Value<bool>(*destination) = true;
        }
    }
}

void Connection::PackagedCombinedPlayerInfoRequest::CompletePackagedRequests(bool success) {
    // Taken out first: a completion may start the next fetch at once.
    std::vector<std::shared_ptr<PlayFabDatabaseRequest>> carried;
    carried.swap(mPackagedRequests);
    std::vector<std::uint64_t> generations;
    generations.swap(mPackagedGenerations);
    for (std::size_t i = 0; i < carried.size(); ++i) {
        const std::shared_ptr<PlayFabDatabaseRequest>& request = carried[i];
        // A request packed at generation 4 whose owner has moved on to 5 gets neither Result nor
        // completion, so this reply cannot overwrite what a newer fetch stored.
        if (request->Generation() != generations[i]) {
            continue;  // abandoned by its owner since it was packed
        }
        // The carried requests share one reply object, and each reader takes its own part from it.
        // After a failed call this is null.
        request->Result = Result;
        request->Complete(success);
    }
}

// ---- The connection ----

Connection::PlayFabDataDatabaseConnection() { PlayFabDataDatabaseConnection::OnEnable(); }

Connection::~PlayFabDataDatabaseConnection() = default;

void Connection::OnEnable() {
    // The delegates are handed to the client API and may be called after the connection is gone.
    // The weak pointer is captured next to this so that they can check before touching it.
    const std::weak_ptr<bool> life = mLife;
    mRequestFailedDelegate = [this, life](const backend::PlayFabError& error) {
        if (!life.expired()) {
            OnRequestFailed(error);
        }
    };
    mRequestCompletedDelegate = [this, life](const ResultRecord& result) {
        if (!life.expired()) {
            OnRequestCompleted(result);
        }
    };
}

void Connection::Run(const std::string& functionName, const engine::Json& functionParameter,
                     std::function<void(bool)> onComplete) {
    // A simulated failure is answered inside this very call, before an id or a pooled request is
    // taken.
    if (PlayFabErrorHelper::SimulateFailure) {
        PlayFabErrorHelper::Log(PlayFabErrorHelper::SimulatedFailureError());
        if (onComplete) {
            onComplete(false);
        }
        return;
    }
    std::shared_ptr<RunRequest> request = TakeRunRequest();
    request->Data.FunctionName = functionName;
    request->Data.FunctionParameter = functionParameter;
    request->OnComplete = std::move(onComplete);
    SendRunRequest(request);
}

void Connection::RunForResult(const std::string& functionName, const engine::Json& functionParameter,
                              const engine::TypeDescriptor& resultType, std::function<void(std::any)> onComplete) {
    if (PlayFabErrorHelper::SimulateFailure) {
        PlayFabErrorHelper::Log(PlayFabErrorHelper::SimulatedFailureError());
        if (onComplete) {
            // The empty value is the same failure answer that RunRequest::Complete gives, so
            // callers handle both in one way.
            onComplete({});
        }
        return;
    }
    std::shared_ptr<RunRequest> request = TakeRunRequest();
    request->Data.FunctionName = functionName;
    request->Data.FunctionParameter = functionParameter;
    // Only the address is kept until the reply is decoded, so the descriptor must outlive the
    // call.
    request->ResultType = &resultType;
    request->OnCompleteWithResult = std::move(onComplete);
    SendRunRequest(request);
}

// Hands out the request that has waited longest in the pool, or a new one. Pooled requests come
// with callbacks and ResultType cleared, and Run relies on that: it never sets ResultType itself.
std::shared_ptr<Connection::RunRequest> Connection::TakeRunRequest() {
    if (mRunRequestPool.empty()) {
        return std::make_shared<RunRequest>();
    }
    std::shared_ptr<RunRequest> request = std::move(mRunRequestPool.front());
    mRunRequestPool.erase(mRunRequestPool.begin());
    return request;
}

void Connection::SendRunRequest(const std::shared_ptr<RunRequest>& request) {
    request->Result = nullptr;
    const std::uint32_t id = TakeNextRequestId();
    try {
        // Set for each send, since a pooled request still holds the entity of its previous run.
        // With no library installed this gives an empty key, and the CloudScript() call after it
        // throws.
        request->Data.Entity = PlayFabClientLibrary::SignedInEntity();
        CallOperation(PlayFabClientLibrary::CloudScript(), &backend::PlayFabCloudScriptAPI::ExecuteFunction,
                      request->Data, id, mRequestCompletedDelegate, mRequestFailedDelegate);
        // Reached only if the operation did not throw, so a failed send is completed by the catch
        // below and not by a later reply.
        Activate(id, request);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        // Complete needs the callbacks and ResultType, so they are cleared after it. The request
        // is pooled last, so a callback that starts another run cannot be given this same object
        // while it is still in use.
        request->Complete(false);
        request->OnComplete = nullptr;
        request->OnCompleteWithResult = nullptr;
        request->ResultType = nullptr;
        mRunRequestPool.push_back(request);
    }
}

void Connection::ProcessWriteRequests(const DatabaseRequestList& requests) {
    // Writes are not packed: each has its own id and its own call, and one that fails is completed
    // with false while the loop goes on to the next.
    for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
        if (PlayFabErrorHelper::SimulateFailure) {
            PlayFabErrorHelper::Log(PlayFabErrorHelper::SimulatedFailureError());
            request->Complete(false);
            continue;
        }
        const std::uint32_t id = TakeNextRequestId();
        try {
            const auto* userData = dynamic_cast<const UserDataRequest*>(request.get());
            if (userData == nullptr) {
                ThrowUnsupported(*request);
            }
            using Api = backend::PlayFabClientAPI;
            // Both kinds take the same record, UpdateUserDataRequest, and differ only in the
            // operation called.
            switch (userData->RequestType) {
                case DataRequestType::UserPublisherData:
                    CallOperation(PlayFabClientLibrary::Client(), &Api::UpdateUserPublisherData,
                                  DataAs<backend::UpdateUserDataRequest>(userData->Data.get()), id,
                                  mRequestCompletedDelegate, mRequestFailedDelegate);
                    break;
                case DataRequestType::UserData:
                    CallOperation(PlayFabClientLibrary::Client(), &Api::UpdateUserData,
                                  DataAs<backend::UpdateUserDataRequest>(userData->Data.get()), id,
                                  mRequestCompletedDelegate, mRequestFailedDelegate);
                    break;
                default:
                    throw StorageError("Unimplemented write request type " +
                                       DataRequestTypeName(userData->RequestType) + ".");
            }
            Activate(id, request);
        } catch (const std::exception& exception) {
            Logger::LogException(exception);
            request->Complete(false);
        }
    }
}

void Connection::ProcessReadRequests(const DatabaseRequestList& requests) {
    // Each request is still completed with false, because its owner waits for an answer.
    if (PlayFabErrorHelper::SimulateFailure) {
        for (const std::shared_ptr<IDatabaseRequest>& request : requests) {
            PlayFabErrorHelper::Log(PlayFabErrorHelper::SimulatedFailureError());
            request->Complete(false);
        }
        return;
    }
    // From the last request to the first, the ones that go alone are sent
    // and taken out; the rest keep their order.
    DatabaseRequestList remaining(requests.begin(), requests.end());
    // Going backwards keeps the lower indexes valid across an erase. With [title, leaderboard,
    // inventory, publisher], the publisher read is sent first, then the leaderboard, and [title,
    // inventory] is left to be packed.
    for (std::size_t index = remaining.size(); index-- > 0;) {
        // A copy, not a reference, because the erase below removes the list's own entry while the
        // request is still needed.
        const std::shared_ptr<IDatabaseRequest> request = remaining[index];
        try {
            if (!MustGoAlone(*request)) {
                continue;
            }
            // Erased before the send, since ProcessIndividualRequest completes its own failures.
            // The erase in the catch serves the other case, where MustGoAlone throws while the
            // entry is still in the list.
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(index));
            ProcessIndividualRequest(request);
        } catch (const std::exception& exception) {
            Logger::LogException(exception);
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(index));
            request->Complete(false);
        }
    }
    // A single read left over uses its own operation, so its reply is not a combined result;
    // readers such as TryDeserialize have to accept both forms.
    if (remaining.size() == 1) {
        ProcessIndividualRequest(remaining.front());
        return;
    }
    if (remaining.empty()) {
        return;
    }
    std::shared_ptr<PackagedCombinedPlayerInfoRequest> packaged;
    if (mCombinedPlayerInfoRequestPool.empty()) {
        packaged = std::make_shared<PackagedCombinedPlayerInfoRequest>();
    } else {
        packaged = std::move(mCombinedPlayerInfoRequestPool.back());
        mCombinedPlayerInfoRequestPool.pop_back();
    }
    // Has to come before packing, as it clears the lists and flags that PackageRequest fills.
    packaged->Prepare();
    for (const std::shared_ptr<IDatabaseRequest>& request : remaining) {
        packaged->PackageRequest(request);
    }
    const std::uint32_t id = TakeNextRequestId();
    try {
        CallOperation(PlayFabClientLibrary::Client(), &backend::PlayFabClientAPI::GetPlayerCombinedInfo,
                      packaged->Data, id, mRequestCompletedDelegate, mRequestFailedDelegate);
        Activate(id, packaged);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        // Passes the failure on to the carried requests and empties the package's lists, after
        // which it can go back to the pool.
        packaged->Complete(false);
        mCombinedPlayerInfoRequestPool.push_back(packaged);
    }
}

// Sends one read and registers it under its id. Exceptions from either step are caught here and
// complete the request with false.
void Connection::ProcessIndividualRequest(const std::shared_ptr<IDatabaseRequest>& request) {
    const std::uint32_t id = TakeNextRequestId();
    try {
        SendIndividual(*request, id);
        Activate(id, request);
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        request->Complete(false);
    }
}

// Picks the operation from the request's class and, for user data, from its RequestType. It never
// completes the request: on a mismatch it throws and leaves that to ProcessIndividualRequest.
void Connection::SendIndividual(IDatabaseRequest& request, std::uint32_t id) {
    const auto* read = dynamic_cast<const PlayFabDatabaseRequest*>(&request);
    if (read == nullptr) {
        ThrowUnsupported(request);
    }
    const backend::PlayFabRequestCommon* data = read->Data.get();
    const CompletedDelegate& completed = mRequestCompletedDelegate;
    const backend::ErrorCallback& failed = mRequestFailedDelegate;
    using Api = backend::PlayFabClientAPI;

    if (const auto* userData = dynamic_cast<const UserDataRequest*>(read)) {
        // There is no default case; a value that matches none of them falls through to the throw
        // after the switch.
        switch (userData->RequestType) {
            case DataRequestType::TitleData:
                CallOperation(PlayFabClientLibrary::Client(), &Api::GetTitleData,
                              DataAs<backend::GetTitleDataRequest>(data), id, completed, failed);
                return;
            case DataRequestType::UserData:
                CallOperation(PlayFabClientLibrary::Client(), &Api::GetUserData,
                              DataAs<backend::GetUserDataRequest>(data), id, completed, failed);
                return;
            case DataRequestType::UserReadOnlyData:
                CallOperation(PlayFabClientLibrary::Client(), &Api::GetUserReadOnlyData,
                              DataAs<backend::GetUserDataRequest>(data), id, completed, failed);
                return;
            case DataRequestType::UserPublisherData:
                CallOperation(PlayFabClientLibrary::Client(), &Api::GetUserPublisherData,
                              DataAs<backend::GetUserDataRequest>(data), id, completed, failed);
                return;
            case DataRequestType::UserPublisherReadOnlyData:
                CallOperation(PlayFabClientLibrary::Client(), &Api::GetUserPublisherReadOnlyData,
                              DataAs<backend::GetUserDataRequest>(data), id, completed, failed);
                return;
        }
        ThrowUnimplementedRead(userData->RequestType);
    }
    if (dynamic_cast<const InventoryRequest*>(read) != nullptr) {
        CallOperation(PlayFabClientLibrary::Client(), &Api::GetUserInventory,
                      DataAs<backend::GetUserInventoryRequest>(data), id, completed, failed);
    } else if (dynamic_cast<const PlayerStatisticsRequest*>(read) != nullptr) {
        CallOperation(PlayFabClientLibrary::Client(), &Api::GetPlayerStatistics,
                      DataAs<backend::GetPlayerStatisticsRequest>(data), id, completed, failed);
    } else if (dynamic_cast<const PlayerProfileRequest*>(read) != nullptr) {
        CallOperation(PlayFabClientLibrary::Client(), &Api::GetPlayerProfile,
                      DataAs<backend::GetPlayerProfileRequest>(data), id, completed, failed);
    } else if (dynamic_cast<const PlayerAccountRequest*>(read) != nullptr) {
        CallOperation(PlayFabClientLibrary::Client(), &Api::GetAccountInfo,
                      DataAs<backend::GetAccountInfoRequest>(data), id, completed, failed);
    } else if (dynamic_cast<const CombinedPlayerInfoRequest*>(read) != nullptr) {
        CallOperation(PlayFabClientLibrary::Client(), &Api::GetPlayerCombinedInfo,
                      DataAs<backend::GetPlayerCombinedInfoRequest>(data), id, completed, failed);
    } else if (dynamic_cast<const LeaderboardRequest*>(read) != nullptr) {
        // The request class does not say which leaderboard is wanted, so the type of the carried
        // record decides among the four operations. Missing data fails each cast and is reported
        // as "null".
        if (const auto* board = dynamic_cast<const backend::GetLeaderboardRequest*>(data)) {
            CallOperation(PlayFabClientLibrary::Client(), &Api::GetLeaderboard, *board, id, completed, failed);
        } else if (const auto* friends = dynamic_cast<const backend::GetFriendLeaderboardRequest*>(data)) {
            CallOperation(PlayFabClientLibrary::Client(), &Api::GetFriendLeaderboard, *friends, id, completed,
                          failed);
        } else if (const auto* around = dynamic_cast<const backend::GetLeaderboardAroundPlayerRequest*>(data)) {
            CallOperation(PlayFabClientLibrary::Client(), &Api::GetLeaderboardAroundPlayer, *around, id, completed,
                          failed);
        } else if (const auto* friendsAround =
                       dynamic_cast<const backend::GetFriendLeaderboardAroundPlayerRequest*>(data)) {
            CallOperation(PlayFabClientLibrary::Client(), &Api::GetFriendLeaderboardAroundPlayer, *friendsAround, id,
                          completed, failed);
        } else {
            throw StorageError("Unimplemented leaderboard request type " + TypeNameOrNull(data) + ".");
        }
    } else {
        ThrowUnsupported(request);
    }
}

void Connection::OnRequestCompleted(const ResultRecord& result) {
    // The API returns the id in the reply's custom data, the same value that CallOperation passed
    // in.
    CompleteRequestWithCustomData(result->CustomData, result);
}

void Connection::OnRequestFailed(const backend::PlayFabError& error) {
    PlayFabErrorHelper::Log(error);
    // The null result is what marks a failure in the shared routine, which then completes the
    // request with false.
    CompleteRequestWithCustomData(error.CustomData, nullptr);
}

void Connection::CompleteRequestWithCustomData(const std::any& customData, const ResultRecord& result) {
    // The pointer form returns null on any other type instead of throwing. The match is exact, so
    // an id sent as another integer type would not be found here.
    const std::uint32_t* id = std::any_cast<std::uint32_t>(&customData);
    if (id == nullptr) {
        Logger::LogError("No custom data associated with request.");
        return;
    }
    const auto found = mActiveRequestPool.find(*id);
    // An id whose entry is already gone, such as one answered before, is logged and goes no
    // further.
    if (found == mActiveRequestPool.end()) {
        Logger::LogError("No active request found matching " + std::to_string(*id));
        return;
    }
    // Copied because the completion below may send new requests and change both tables. The final
    // erase therefore goes by id and not by these iterators, and the shared pointer keeps the
    // request alive until then.
    const std::uint32_t requestId = *id;
    const std::shared_ptr<IDatabaseRequest> request = found->second;
    const auto generation = mActiveGenerations.find(requestId);
    if (generation != mActiveGenerations.end() && generation->second != request->Generation()) {
        // Abandoned by its owner since it was sent, and maybe sent again
        // since: this reply is not the current fetch's.
        mActiveRequestPool.erase(found);
        mActiveGenerations.erase(generation);
        return;
    }

    bool success = false;
    auto* packaged = dynamic_cast<PackagedCombinedPlayerInfoRequest*>(request.get());
    auto* run = dynamic_cast<RunRequest*>(request.get());
    if (result != nullptr) {
        // A plain read accepts whatever reply came and leaves the type check to its reader. A
        // package or a run needs its exact result type; when the cast gives null, success stays
        // false.
        if (auto* read = dynamic_cast<PlayFabDatabaseRequest*>(request.get())) {
            read->Result = result;
            success = true;
        } else if (packaged != nullptr) {
            packaged->Result = std::dynamic_pointer_cast<const backend::GetPlayerCombinedInfoResult>(result);
            success = packaged->Result != nullptr;
        } else if (run != nullptr) {
            run->Result = std::dynamic_pointer_cast<const backend::ExecuteFunctionResult>(result);
            if (run->Result != nullptr) {
                PlayFabErrorHelper::Log(*run->Result);
                // The call can succeed while the cloud function itself fails: the reply then
                // arrives with Error set, and the run counts as failed.
                success = !run->Result->Error.has_value();
            }
        } else {
            success = true;
        }
    }
    // Runs before the request is pooled, so a callback that starts another call cannot be handed
    // this same object halfway through its completion.
    request->Complete(success);

    if (packaged != nullptr) {
        // Lets go of the package's share of the reply, so an idle package does not hold it; the
        // carried requests have references of their own.
        packaged->Result = nullptr;
        mCombinedPlayerInfoRequestPool.push_back(std::static_pointer_cast<PackagedCombinedPlayerInfoRequest>(request));
    } else if (run != nullptr) {
        // Pooled without its callbacks, so it keeps nothing of the caller alive.
        run->Result = nullptr;
        run->OnComplete = nullptr;
        run->OnCompleteWithResult = nullptr;
        run->ResultType = nullptr;
        mRunRequestPool.push_back(std::static_pointer_cast<RunRequest>(request));
    }
    mActiveRequestPool.erase(requestId);
    mActiveGenerations.erase(requestId);
}

}  // namespace kiln

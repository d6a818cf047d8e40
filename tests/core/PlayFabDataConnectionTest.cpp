/*
 * Runs a data connection against a service double that records its calls, and checks which calls a
 * set of queued requests turns into, what their callers hear back, and how failures end. A test
 * builds requests with the fixture's helpers, queues them, runs one processing pass that sends
 * them, and then lets frames go by so that the replies arrive. On completion a request copies its
 * success and result into an Outcome owned by the test. Run calls go out directly, without waiting
 * for a pass. The recorded calls and the log are cleared wherever a later check counts them or
 * expects them to be empty.
 */
#include "tests/core/BackendFixtures.h"

#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "core/backend/PlayFabErrorHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiln::testing {
namespace {

using backend::PlayFabErrorCode;
using Connection = PlayFabDataDatabaseConnection;
using DataRequestType = Connection::DataRequestType;
using engine::Json;
using engine::LogType;
using Strings = std::vector<std::string>;

// What a request was completed with.
struct Outcome {
    // A count and not a flag, so that a request completed twice is told from one completed once,
    // and 0 means it was not completed.
    int Calls = 0;
    bool Success = false;
    // Null until a completion hands over a result, and expected to be null after a failed call.
    Connection::ResultRecord Result;
};

// A record the typed Run reads a function's value into.
struct Reward : engine::Reflected {
    KILN_REFLECT(Reward)
    std::string Item;
    std::int32_t Count = 0;
};
inline KILN_FIELD_TABLE(Reward, engine::Reflected, KILN_FIELD(Item), KILN_FIELD(Count))

class DataConnectionTest : public BackendTest {
protected:
    // Wraps data in a request of kind TKind and ties its completion to outcome. The outcome is
    // held by reference, so it has to outlive the request; the tests declare it as a local before
    // the pass runs.
    template <typename TKind, typename TData>
    std::shared_ptr<TKind> Request(TData data, Outcome& outcome) {
        auto request = std::make_shared<TKind>();
        request->Data = std::make_shared<TData>(std::move(data));
        // The request owns this callback, so capturing the shared pointer would form a cycle and
        // the request would never be freed. A raw pointer is enough, since the request is alive
        // while it is being completed.
        request->OnComplete = [&outcome, raw = request.get()](bool success) {
            ++outcome.Calls;
            outcome.Success = success;
            // Read at the moment of completion, so the connection has to set Result before it
            // calls OnComplete.
            outcome.Result = raw->Result;
        };
        return request;
    }

    // Title data has a payload type of its own, while user, publisher and read-only data share
    // GetUserDataRequest and differ only in RequestType.
    std::shared_ptr<Connection::UserDataRequest> UserData(DataRequestType type, Strings keys, Outcome& outcome) {
        std::shared_ptr<Connection::UserDataRequest> request;
        if (type == DataRequestType::TitleData) {
            backend::GetTitleDataRequest data;
            data.Keys = std::move(keys);
            request = Request<Connection::UserDataRequest>(std::move(data), outcome);
        } else {
            backend::GetUserDataRequest data;
            data.Keys = std::move(keys);
            request = Request<Connection::UserDataRequest>(std::move(data), outcome);
        }
        // Request fills in only the data and the callback, so the kind must be set here, before
        // the request is queued. Without it publisher and read-only reads could not be told from
        // plain user data.
        request->RequestType = type;
        return request;
    }

    std::shared_ptr<Connection::PlayerStatisticsRequest> Statistics(Strings names, bool versioned, Outcome& outcome) {
        backend::GetPlayerStatisticsRequest data;
        data.StatisticNames = std::move(names);
        if (versioned) {
            // An empty list is enough: the presence of StatisticNameVersions, not its content,
            // makes the read go alone as GetPlayerStatistics in the last case of the packing test.
            data.StatisticNameVersions.emplace();
        }
        return Request<Connection::PlayerStatisticsRequest>(std::move(data), outcome);
    }

    // Takes the two constraints separately, so that two profile reads can each ask for something
    // the other does not.
    std::shared_ptr<Connection::PlayerProfileRequest> Profile(bool showName, bool showTags, Outcome& outcome) {
        backend::GetPlayerProfileRequest data;
        data.ProfileConstraints.emplace();
        data.ProfileConstraints->ShowDisplayName = showName;
        data.ProfileConstraints->ShowTags = showTags;
        return Request<Connection::PlayerProfileRequest>(std::move(data), outcome);
    }

    // One processing pass, now.
    void Pass() { Db->ProcessRequests(10.0f); }

    // Runs the pass and lets every reply come in.
    void PassAndReply() {
        // The pass only sends. Requests stay active until later frames bring the replies, so
        // checking straight after the pass would be too early.
        Pass();
        Frames(3);
    }

    // The packing test puts a new connection here for each case. Its queueing functions reach the
    // connection through this member, and so use the new one.
    std::shared_ptr<Connection> Db = std::make_shared<Connection>();
};

// Each case queues its reads, runs one pass and compares the operations in the order they were
// sent. Where a packed call is expected, its whole parameter object is compared, so a parameter
// set without need fails the case as well as a missing one.
TEST_F(DataConnectionTest, PacksTheReadsOfAPassIntoOneCombinedCallWhenItCan) {
    struct Case {
        const char* Name;
        // Hands each read its own slot of the outcomes. Slots a case does not use keep a count of
        // 0 and are passed over in the checks.
        std::function<void(std::vector<Outcome>&)> Queue;
        Strings Operations;
        // The parameters of the last call, when it is the packed one.
        std::function<backend::GetPlayerCombinedInfoRequestParams()> Packed;
    };
    // Turns a function that fills in parameters into one that returns them, so a case names only
    // what it expects to be set and the rest must stay at its default.
    const auto params = [](auto fill) {
        return [fill] {
            backend::GetPlayerCombinedInfoRequestParams p;
            fill(p);
            return p;
        };
    };
    const std::vector<Case> cases = {
        {"one user-data read goes alone",
         [&](std::vector<Outcome>& o) { Db->QueueReadRequest(UserData(DataRequestType::UserData, {"a"}, o[0])); },
         {"GetUserData"}, nullptr},
        {"user data and statistics",
         [&](std::vector<Outcome>& o) {
             // Two reads are enough to be packed, even when they are of different kinds; the
             // single read of the case before went out as its own operation.
             Db->QueueReadRequest(UserData(DataRequestType::UserData, {"a", "b"}, o[0]));
             Db->QueueReadRequest(Statistics({"Laps"}, false, o[1]));
         },
         {"GetPlayerCombinedInfo"}, params([](auto& p) {
             p.GetUserData = true;
             p.UserDataKeys = Strings{"a", "b"};
             p.GetPlayerStatistics = true;
             p.PlayerStatisticNames = Strings{"Laps"};
         })},
        {"overlapping keys are merged once",
         [&](std::vector<Outcome>& o) {
             Db->QueueReadRequest(UserData(DataRequestType::UserData, {"a", "b"}, o[0]));
             // Only c is new here, so it goes behind a and b. Merged keys keep the order in which
             // they were first asked for.
             Db->QueueReadRequest(UserData(DataRequestType::UserData, {"b", "c", "a"}, o[1]));
         },
         {"GetPlayerCombinedInfo"}, params([](auto& p) {
             p.GetUserData = true;
             p.UserDataKeys = Strings{"a", "b", "c"};
         })},
        {"profiles and account: constraints are the union",
         [&](std::vector<Outcome>& o) {
             // One profile wants the display name and the other the tags. The single packed call
             // has to set both, or one of the two callers would miss its part.
             Db->QueueReadRequest(Profile(true, false, o[0]));
             Db->QueueReadRequest(Profile(false, true, o[1]));
             Db->QueueReadRequest(Request<Connection::PlayerAccountRequest>(backend::GetAccountInfoRequest{}, o[2]));
         },
         {"GetPlayerCombinedInfo"}, params([](auto& p) {
             p.GetPlayerProfile = true;
             p.ProfileConstraints.emplace();
             p.ProfileConstraints->ShowDisplayName = true;
             p.ProfileConstraints->ShowTags = true;
             p.GetUserAccountInfo = true;
         })},
        {"the ones that go alone, last first, whatever else is queued",
         [&](std::vector<Outcome>& o) {
             // The slots show the order. The reads that go alone are sent from the back of the
             // queue: 4, 3, 2, 1. What can be packed, slots 0, 5 and 6, is gathered on the way and
             // sent as one call after them.
             Db->QueueReadRequest(UserData(DataRequestType::TitleData, {"t"}, o[0]));
             Db->QueueReadRequest(Statistics({"Laps"}, true, o[1]));
             Db->QueueReadRequest(UserData(DataRequestType::UserPublisherData, {"p"}, o[2]));
             // A combined read queued by a caller is not merged with the packed one, so
             // GetPlayerCombinedInfo is expected twice: second for this request and last for the
             // packed reads.
             Db->QueueReadRequest(Request<Connection::CombinedPlayerInfoRequest>(
                 backend::GetPlayerCombinedInfoRequest{}, o[3]));
             Db->QueueReadRequest(Request<Connection::LeaderboardRequest>(backend::GetLeaderboardRequest{}, o[4]));
             Db->QueueReadRequest(UserData(DataRequestType::UserReadOnlyData, {"r"}, o[5]));
             Db->QueueReadRequest(Request<Connection::InventoryRequest>(backend::GetUserInventoryRequest{}, o[6]));
         },
         {"GetLeaderboard", "GetPlayerCombinedInfo", "GetUserPublisherData", "GetPlayerStatistics",
          "GetPlayerCombinedInfo"},
         params([](auto& p) {
             p.GetTitleData = true;
             p.TitleDataKeys = Strings{"t"};
             p.GetUserReadOnlyData = true;
             p.UserReadOnlyDataKeys = Strings{"r"};
             // One inventory read sets two parameters, because an inventory reply carries the
             // items as well as the currency balances.
             p.GetUserInventory = true;
             p.GetUserVirtualCurrency = true;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Service.Calls.clear();
        // A fresh connection each time, so every packed request is new.
        Db = std::make_shared<Connection>();
        // Seven slots fit the largest case. The vector must not grow once requests are queued, as
        // their callbacks hold references to its elements.
        std::vector<Outcome> outcomes(7);
        c.Queue(outcomes);
        PassAndReply();
        EXPECT_EQ(Service.Operations(), c.Operations);
        if (c.Packed) {
            // The packed call goes out after the ones that go alone, so it is the last one
            // recorded.
            EXPECT_EQ(Service.Calls.back().Body["InfoRequestParameters"],
                      engine::ClientJsonPlugin::ToJson(c.Packed()));
        }
        for (const Outcome& outcome : outcomes) {
            if (outcome.Calls > 0) {
                EXPECT_EQ(outcome.Calls, 1);
                EXPECT_TRUE(outcome.Success);
                EXPECT_NE(outcome.Result, nullptr);
            }
        }
        EXPECT_TRUE(Db->ActiveRequests().empty());
    }
}

// Two passes over one connection: the first shows that the members of a packed call get the same
// result object, the second that they also fail together and that nothing of the first pass is
// left over.
TEST_F(DataConnectionTest, PackedRequestsShareTheCombinedResultAndItsFailure) {
    Outcome a, b;
    Db->QueueReadRequest(UserData(DataRequestType::UserData, {"a"}, a));
    Db->QueueReadRequest(Statistics({}, false, b));
    PassAndReply();
    ASSERT_TRUE(a.Success && b.Success);
    EXPECT_EQ(a.Result, b.Result);
    // Members receive the combined type and not the reply of a single read, so a caller has to
    // look for its own part inside it.
    EXPECT_NE(dynamic_cast<const backend::GetPlayerCombinedInfoResult*>(a.Result.get()), nullptr);

    // The packed request is reused for the next pass, which fails.
    Service.FailNext("GetPlayerCombinedInfo", 503, PlayFabErrorCode::ServiceUnavailable);
    // Reset, so that the counts below belong to the second pass alone.
    a = {};
    b = {};
    Db->QueueReadRequest(UserData(DataRequestType::TitleData, {"t"}, a));
    Db->QueueReadRequest(Request<Connection::InventoryRequest>(backend::GetUserInventoryRequest{}, b));
    PassAndReply();
    // The first pass had switched user data on and added the key a. Both have to be undone before
    // the packed request is used again, or this call would ask for data that nobody queued. The
    // key list goes out as an empty array and not as null.
    EXPECT_EQ(Service.Calls.back().Body["InfoRequestParameters"]["GetUserData"], false);
    EXPECT_EQ(Service.Calls.back().Body["InfoRequestParameters"]["UserDataKeys"], Json::array());
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(b.Calls, 1);
    EXPECT_FALSE(a.Success || b.Success);
    // A failed call hands on no result, so a caller has to look at the success flag before it
    // reads one.
    EXPECT_EQ(a.Result, nullptr);
    EXPECT_EQ(b.Result, nullptr);
    EXPECT_TRUE(Log.Contains(LogType::Warning, "ServiceUnavailable - HTTP: Service Unavailable"));
    // A failed packed call must complete its members just as a good one does, so no complaint
    // about requests still in its pool may appear.
    EXPECT_FALSE(Log.Contains(LogType::Error, "Uncompleted packaged requests in pool."));
}

// Ids count up from 0 over every call of the connection, failed ones included.
TEST_F(DataConnectionTest, RequestIdsAreSequentialAcrossEveryKindOfCall) {
    Outcome refused, write, alone, packedA, packedB;
    auto refusedWrite = Request<Connection::UserDataRequest>(backend::UpdateUserDataRequest{}, refused);
    // Read-only data has no write operation, so this request fails within the pass, yet it uses up
    // an id.
    refusedWrite->RequestType = DataRequestType::UserReadOnlyData;
    auto goodWrite = Request<Connection::UserDataRequest>(backend::UpdateUserDataRequest{}, write);
    goodWrite->RequestType = DataRequestType::UserData;
    // In this pass the writes are numbered before the reads: the refused one takes 0 and the good
    // one 1. The leaderboard goes alone and takes 2, although it is queued between the two user
    // reads, which share the packed request with id 3.
    Db->QueueWriteRequest(refusedWrite);
    Db->QueueWriteRequest(goodWrite);
    Db->QueueReadRequest(UserData(DataRequestType::UserData, {"a"}, packedA));
    Db->QueueReadRequest(Request<Connection::LeaderboardRequest>(backend::GetLeaderboardRequest{}, alone));
    Db->QueueReadRequest(Statistics({"Laps"}, false, packedB));
    Pass();
    // Run takes id 4 and becomes active at once, with no pass in between. Its callback is an empty
    // function, so nobody hears the outcome.
    Db->Run("Heartbeat", nullptr, std::function<void(bool)>());

    std::vector<std::uint32_t> ids;
    for (const auto& [id, request] : Db->ActiveRequests()) {
        ids.push_back(id);
    }
    // No frame has run, so the four requests that were sent are still waiting. Id 0 is absent
    // because the refused write was already completed.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    const auto& active = Db->ActiveRequests();
    EXPECT_EQ(active.at(1), goodWrite);
    EXPECT_NE(dynamic_cast<Connection::LeaderboardRequest*>(active.at(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<Connection::PackagedCombinedPlayerInfoRequest*>(active.at(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<Connection::RunRequest*>(active.at(4).get()), nullptr);
    // Ids 0 to 4 are used up by now.
    EXPECT_EQ(Db->TakeNextRequestId(), 5u);
    EXPECT_EQ(refused.Calls, 1);
    EXPECT_FALSE(refused.Success);
}

// Only plain user data and publisher data can be written. A refused request is still completed
// once, as a failure, and one exception names its kind, so the caller is not left waiting.
TEST_F(DataConnectionTest, WritesGoToTheUpdateOfTheirKindOrFail) {
    struct Case {
        DataRequestType Type;
        const char* Operation;  // null: refused
        const char* Message;
    };
    const Case cases[] = {
        {DataRequestType::UserData, "UpdateUserData", nullptr},
        {DataRequestType::UserPublisherData, "UpdateUserPublisherData", nullptr},
        {DataRequestType::UserReadOnlyData, nullptr, "Unimplemented write request type UserReadOnlyData."},
        {DataRequestType::TitleData, nullptr, "Unimplemented write request type TitleData."},
    };
    for (const Case& c : cases) {
        Service.Calls.clear();
        Log.Clear();
        Outcome outcome;
        backend::UpdateUserDataRequest data;
        // The value is Json text in itself, a string with its quotes. It has to arrive in the body
        // as that very text, not parsed into a bare v.
        data.Data = backend::StringMap<std::string>{{"k", "\"v\""}};
        auto request = Request<Connection::UserDataRequest>(std::move(data), outcome);
        request->RequestType = c.Type;
        Db->QueueWriteRequest(request);
        PassAndReply();
        EXPECT_EQ(outcome.Calls, 1);
        EXPECT_EQ(outcome.Success, c.Operation != nullptr);
        if (c.Operation != nullptr) {
            EXPECT_EQ(Service.Operations(), Strings{c.Operation});
            EXPECT_EQ(Service.Calls[0].Body["Data"], (Json{{"k", "\"v\""}}));
        } else {
            EXPECT_TRUE(Service.Calls.empty());
            EXPECT_EQ(Log.Count(LogType::Exception), 1);
            EXPECT_TRUE(Logged(LogType::Exception, c.Message));
        }
    }

    // A request of another kind on the write queue.
    Outcome outcome;
    Db->QueueWriteRequest(Request<Connection::InventoryRequest>(backend::GetUserInventoryRequest{}, outcome));
    // Cleared after queueing, so the one exception counted below must come from the pass. The kind
    // of a request is judged there and not when it is queued.
    Log.Clear();
    PassAndReply();
    EXPECT_EQ(outcome.Calls, 1);
    EXPECT_FALSE(outcome.Success);
    EXPECT_EQ(Log.Count(LogType::Exception), 1);
    EXPECT_TRUE(Logged(LogType::Exception, "Unsupported request type InventoryRequest"));
}

// Run with a flag hears whether the function ran without an execution error;
// the typed Run hears the returned value, or the type's default.
TEST_F(DataConnectionTest, RunReportsTheFunctionsOutcomeOrValue) {
    Service.Handlers["ExecuteFunction"] = [](const Json& body) {
        const std::string name = body["FunctionName"];
        Json result = {{"FunctionName", name}};
        // An error raised by the function is part of a reply that itself succeeded, and such a
        // reply carries no FunctionResult. That differs from a failed call, which is set up below.
        if (name == "Raises") {
            result["Error"] = {{"Error", "JavascriptException"}, {"Message", "no"}, {"StackTrace", ""}};
        } else {
            result["FunctionResult"] = body["FunctionParameter"];
        }
        return result;
    };
    // Hits only the next call, which is the first Run below; the others reach the handler.
    Service.FailNext("ExecuteFunction", 500, PlayFabErrorCode::Unknown);

    std::vector<std::string> heard;
    // The name is copied into the callback, which runs long after the argument is gone, while the
    // list is shared by reference so that all answers land in one order.
    const auto flag = [&](const std::string& name) {
        return std::function<void(bool)>([&heard, name](bool ok) { heard.push_back(name + (ok ? " true" : " false")); });
    };
    Db->Run("Fails", Json(true), flag("call fails"));
    // The function returns false but ran without an error, so the flag is true: the returned value
    // plays no part in it.
    Db->Run("Echo", Json(false), flag("returns false"));
    Db->Run("Raises", Json(true), flag("raises"));
    // A typed caller cannot tell a failure from a real default. Here 7 comes back as 7, but the
    // function that raises and the text that is no number both give 0.
    Db->Run<std::int32_t>("Echo", Json(7), [&](std::int32_t value) { heard.push_back("int " + std::to_string(value)); });
    Db->Run<std::int32_t>("Raises", Json(7), [&](std::int32_t value) { heard.push_back("raised " + std::to_string(value)); });
    Db->Run<std::int32_t>("Echo", Json("abc"), [&](std::int32_t value) { heard.push_back("unreadable " + std::to_string(value)); });
    Db->Run<Reward>("Echo", Json{{"Item", "Wheel"}, {"Count", 2}},
                    [&](Reward value) { heard.push_back("reward " + value.Item + " " + std::to_string(value.Count)); });
    Frames(3);
    EXPECT_EQ(heard, (Strings{"call fails false", "returns false true", "raises false", "int 7", "raised 0",
                              "unreadable 0", "reward Wheel 2"}));
    EXPECT_EQ(Log.Count(LogType::Exception), 1);  // the unreadable value
    EXPECT_TRUE(Db->ActiveRequests().empty());

    // The second Run, the one that returns false; the failed call is recorded too, at index 0. The
    // caller passed no entity, so the connection has added it.
    const Json& body = Service.Calls[1].Body;
    EXPECT_EQ(body["Entity"], (Json{{"Id", "E-1"}, {"Type", "title_player_account"}}));
    EXPECT_EQ(body["FunctionName"], "Echo");
    EXPECT_EQ(body["FunctionParameter"], false);
    EXPECT_TRUE(body["GeneratePlayStreamEvent"].is_null());
}

TEST_F(DataConnectionTest, SimulatedFailuresCompleteEverythingAtOnceWithoutSending) {
    // The switch is static, so it applies to the whole program and not just to Db.
    PlayFabErrorHelper::SimulateFailure = true;
    Outcome read, other, write;
    Db->QueueReadRequest(UserData(DataRequestType::UserData, {"a"}, read));
    Db->QueueReadRequest(Statistics({}, false, other));
    auto update = Request<Connection::UserDataRequest>(backend::UpdateUserDataRequest{}, write);
    update->RequestType = DataRequestType::UserData;
    Db->QueueWriteRequest(update);
    // No frames are run before the checks, so every completion has to happen inside the pass or
    // inside Run itself.
    Pass();
    // Both start at a value that a failure must change, true to false and 5 to 0. Otherwise a
    // callback that was never called would go unnoticed.
    bool ran = true;
    std::int32_t value = 5;
    Db->Run("Heartbeat", nullptr, [&](bool ok) { ran = ok; });
    Db->Run<std::int32_t>("Heartbeat", nullptr, [&](std::int32_t v) { value = v; });

    EXPECT_EQ(read.Calls + other.Calls + write.Calls, 3);
    EXPECT_FALSE(read.Success || other.Success || write.Success);
    EXPECT_FALSE(ran);
    EXPECT_EQ(value, 0);
    // One warning each for the two reads, the write and the two Run calls. The reads count
    // separately here, although they could have shared a packed call.
    EXPECT_EQ(Log.Count(LogType::Warning), 5);  // "ServiceUnavailable - HTTP: Simulating Failures" each
    // Gives a call that was merely delayed the time to show up before the service is checked.
    Frames(3);
    EXPECT_TRUE(Service.Calls.empty());
}

}  // namespace
}  // namespace kiln::testing

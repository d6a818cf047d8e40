// Cloud functions of the local service: the heartbeat pair, the game's
// functions by name, and what ExecuteFunction refuses.

#include "BackendServiceFixture.h"

#include <gtest/gtest.h>

namespace backend::testing {
namespace {

using engine::Json;

// Runs cloud functions through ExecuteFunction and tells two layers of failure apart: the call
// itself can be refused, or it can succeed and carry an Error inside its result. Beat wraps the
// heartbeat calls, sending the client's own ticket with a device id and a version, and returns the
// answer with its expiry time. The cases share the harness clock, which they move by hand, so
// expiry times can be compared exactly. Handlers are found by name and can be replaced at run time
// through Register.
class BackendCloudFunctionsTest : public BackendServiceTest {
protected:
    CallResult<ExecuteFunctionResult> Run(PlayFabClientAPI& client, const std::string& name, Json parameter) {
        return RunFunction(client, name, std::move(parameter));
    }

    // {"HeartbeatResult", "UTCExpireTime"} of one call.
    std::pair<std::string, engine::DateTime> Beat(PlayFabClientAPI& client, const std::string& function,
                                                  const std::string& deviceId, int clientVersion = 1) {
        auto outcome = Run(client, function,
                           Json{{"SessionTicket", client.SessionTicket()}, {"DeviceId", deviceId},
                                {"ClientVersion", clientVersion}});
        EXPECT_TRUE(outcome.Succeeded());
        // On failure an empty answer and a default time come back, so the caller's comparison
        // fails with a readable message and at() does not throw on a missing member.
        if (!outcome.Succeeded() || outcome.Result->Error.has_value()) {
            return {"", engine::DateTime()};
        }
        const Json& result = outcome.Result->FunctionResult;
        return {result.at("HeartbeatResult").get<std::string>(),
                engine::DateTime::Parse(result.at("UTCExpireTime").get<std::string>())};
    }
};
KILN_BACKEND_BOTH_TRANSPORTS(BackendCloudFunctionsTest);

TEST_P(BackendCloudFunctionsTest, OneDeviceHoldsThePlayersHeartbeat) {
    PlayFabClientAPI& phone = NewPlayer("phone");
    PlayFabClientAPI& tablet = NewClient();
    // Linking the tablet before it logs in is what puts both devices on one account. Without the
    // link its log-in would create a second player, and the two heartbeats would never compete.
    LinkAndroidDeviceIDRequest link;
    link.AndroidDeviceId = "tablet";
    ASSERT_TRUE(Call(phone, &PlayFabClientAPI::LinkAndroidDeviceID, link).Succeeded());
    ASSERT_EQ(LogIn(tablet, "tablet")->PlayFabId, phone.PlayFabId());

    const engine::DateTime start = mHarness.Now();
    const engine::TimeSpan lifetime = Service().Settings().HeartbeatLifetime;
    EXPECT_EQ(Beat(phone, "Heartbeat", "phone"), std::make_pair(std::string("Valid"), start + lifetime));
    // The refused device is told when the holder's heartbeat runs out, so it knows how long it may
    // have to wait.
    EXPECT_EQ(Beat(tablet, "Heartbeat", "tablet"), std::make_pair(std::string("DeviceError"), start + lifetime));

    // Two minutes pass so that a renewal can be told from the first grant: the new expiry counts
    // from the current time and not from the old expiry.
    mHarness.Advance(engine::TimeSpan(0, 0, 2, 0));
    EXPECT_EQ(Beat(phone, "Heartbeat", "phone").second, mHarness.Now() + lifetime);  // renewed
    // Only the holder can give it up.
    EXPECT_EQ(Beat(tablet, "ReleaseHeartbeat", "tablet").first, "DeviceError");
    // "Invalid" is the successful answer here: the holder's heartbeat has ended, and the tablet
    // gets it on the next line.
    EXPECT_EQ(Beat(phone, "ReleaseHeartbeat", "phone").first, "Invalid");
    EXPECT_EQ(Beat(tablet, "Heartbeat", "tablet").first, "Valid");

    // An expired heartbeat is free for the next device.
    mHarness.Advance(lifetime);
    // The clock moved by exactly one lifetime since the tablet's grant, so a heartbeat is already
    // free at its expiry time and not just after it.
    EXPECT_EQ(Beat(phone, "Heartbeat", "phone").first, "Valid");
}

TEST_P(BackendCloudFunctionsTest, AHeartbeatVouchesOnlyForItsOwnSessionAndVersion) {
    PlayFabClientAPI& client = NewPlayer("device");
    PlayFabClientAPI& other = NewPlayer("someone-else");
    // The call is signed in as one player while the parameter carries another player's ticket. The
    // mismatch is reported as a heartbeat answer and not as an error.
    auto forged = Run(client, "Heartbeat",
                      Json{{"SessionTicket", other.SessionTicket()}, {"DeviceId", "device"}, {"ClientVersion", 1}});
    ASSERT_TRUE(forged.Succeeded());
    EXPECT_EQ(forged.Result->FunctionResult.at("HeartbeatResult"), "NotAuthenticated");

    // Three broken parameters: none at all, one without DeviceId, and one whose ticket is a
    // number.
    for (const Json& bad : {Json(nullptr), Json{{"SessionTicket", client.SessionTicket()}, {"ClientVersion", 1}},
                            Json{{"SessionTicket", 5}, {"DeviceId", "device"}, {"ClientVersion", 1}}}) {
        auto refused = Run(client, "Heartbeat", bad);
        ASSERT_TRUE(refused.Succeeded());
        ASSERT_TRUE(refused.Result->Error.has_value()) << bad.dump();
        EXPECT_EQ(refused.Result->Error->Error, "InvalidArguments");
    }

    // The clients are tied to the service that Start replaces, so they are dropped first. The
    // references client and other must not be used from here on.
    mClients.clear();
    BackendServiceSettings settings = mHarness.DefaultSettings();
    settings.MinimumClientVersion = 3;
    mHarness.Start(settings);
    PlayFabClientAPI& old = NewPlayer("old-client");
    // With a minimum of 3, version 2 is turned away and version 3 is accepted: the limit is
    // inclusive.
    EXPECT_EQ(Beat(old, "Heartbeat", "old-client", 2).first, "VersionError");
    EXPECT_EQ(Beat(old, "Heartbeat", "old-client", 3).first, "Valid");
}

TEST_P(BackendCloudFunctionsTest, TheGamesFunctionsAreRegisteredAndRefuseAParameterOfTheWrongShape) {
    PlayFabClientAPI& client = NewPlayer("gamer");
    for (const char* name : GameFunctionNames) {
        auto outcome = Run(client, name, Json("not an object"));
        ASSERT_TRUE(outcome.Succeeded()) << name;
        ASSERT_TRUE(outcome.Result->Error.has_value()) << name;
        EXPECT_EQ(outcome.Result->Error->Error, "InvalidArguments") << name;
        EXPECT_EQ(outcome.Result->FunctionName, name);
    }
    auto unknown = Run(client, "NoSuchFunction", Json::object());
    ASSERT_TRUE(unknown.Succeeded());
    EXPECT_EQ(unknown.Result->Error->Error, "FunctionNotFound");

    // Registering a name again replaces its handler: the Echo and Player members below can only
    // come from this lambda. The player id is taken from the call, so it is that of the signed-in
    // session.
    Service().Functions().Register("SubmitTrackResult", [](ServiceCall& call, const Json& parameter) {
        return Json{{"Retry", false}, {"Player", call.PlayerId}, {"Echo", parameter}};
    });
    auto registered = Run(client, "SubmitTrackResult", Json{{"TrackId", "usa_easy_01"}});
    ASSERT_TRUE(registered.Succeeded());
    EXPECT_FALSE(registered.Result->Error.has_value());
    EXPECT_EQ(registered.Result->FunctionResult.at("Player"), client.PlayFabId());
    EXPECT_EQ(registered.Result->FunctionResult.at("Echo").at("TrackId"), "usa_easy_01");
}

TEST_P(BackendCloudFunctionsTest, AFunctionRunsOnlyAsTheSignedInPlayer) {
    PlayFabClientAPI& client = NewPlayer("me");
    PlayFabClientAPI& other = NewPlayer("them");
    ExecuteFunctionRequest request;
    request.Entity = other.Entity();
    request.FunctionName = "Heartbeat";
    EXPECT_EQ(Call(CloudScriptOf(client), &PlayFabCloudScriptAPI::ExecuteFunction, request).Code(),
              PlayFabErrorCode::InvalidParams);
    // The entity is now the caller's own, which leaves the empty name as the only reason for the
    // refusal.
    request.Entity = client.Entity();
    request.FunctionName = "";
    EXPECT_EQ(Call(CloudScriptOf(client), &PlayFabCloudScriptAPI::ExecuteFunction, request).Code(),
              PlayFabErrorCode::InvalidParams);
}

}  // namespace
}  // namespace backend::testing

// The library's state and the rules every call follows: the signed-in player,
// callbacks in a later pump on the main thread, calls refused before sending,
// replies that never come, and replies that cannot be read.

#include "PlayFabClientFixture.h"

#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace backend::testing {
namespace {

using engine::Json;

// Drives the client library against the scripted endpoint and checks what a caller sees: who is
// signed in, which callback runs, when and on which thread, and what was sent. A test usually
// signs in through the fixture, scripts the next answer, makes a call and pumps the dispatcher
// until the outcome is in. GetTime stands for an ordinary call that needs a session. The sign-in
// is itself recorded by the endpoint, so tests compare call counts with an earlier count or
// include it in the total.
class PlayFabClientTest : public PlayFabClientFixture {
protected:
    // Makes one call and pumps it to its end. The callbacks refer to the local outcome, so it has
    // to finish before the function returns. The custom data "mine" lets tests check that it comes
    // back with an error.
    Outcome GetTime(const ExtraHeaders& extraHeaders = {}) {
        Outcome outcome;
        mClient->GetTime(GetTimeRequest(), Into<GetTimeResult>(outcome), ErrorInto(outcome), std::string("mine"),
                         extraHeaders);
        // The scripted endpoint may answer during the call itself, yet no callback may run before
        // the next pump. Otherwise a caller could be re-entered before its own call had returned.
        EXPECT_FALSE(outcome.Done()) << "called back inside the call";
        EXPECT_TRUE(PumpUntilDone(outcome));
        return outcome;
    }
};

// Follows one client through sign-in, a replacement sign-in and a sign-out. The signed-in state is
// checked through the getters and also through what the endpoint receives.
TEST_F(PlayFabClientTest, LogInSignsThePlayerInUntilTheCredentialsAreForgotten) {
    EXPECT_FALSE(mClient->IsClientLoggedIn());
    SignInThroughScript("P-7", "ticket-7");
    EXPECT_TRUE(mClient->IsClientLoggedIn());
    EXPECT_EQ(mClient->PlayFabId(), "P-7");
    EXPECT_EQ(mClient->SessionTicket(), "ticket-7");
    EXPECT_EQ(mClient->Entity().Id, "E-P-7");
    EXPECT_EQ(mClient->Entity().Type, "title_player_account");

    mEndpoint.AnswerWith(EncodeSuccessReply({{"Time", "2024-01-02T03:04:05Z"}}));
    EXPECT_FALSE(GetTime().Error.has_value());
    // Shows that the stored ticket is really sent, not just remembered.
    EXPECT_EQ(mEndpoint.Calls.back().FindHeader("X-Authorization"), "ticket-7");

    // A second log-in as another player replaces the library's player: the
    // session layer above decides whether to accept it.
    SignInThroughScript("P-8", "ticket-8");
    EXPECT_EQ(mClient->PlayFabId(), "P-8");
    EXPECT_EQ(mClient->SessionTicket(), "ticket-8");

    mClient->ForgetAllCredentials();
    EXPECT_FALSE(mClient->IsClientLoggedIn());
    EXPECT_EQ(mClient->PlayFabId(), "");
    EXPECT_EQ(mClient->SessionTicket(), "");
    EXPECT_EQ(mClient->Entity().Id, "");
    // The title belongs to the client and not to the player, so it outlives the credentials.
    EXPECT_EQ(mClient->TitleId(), TitleId);

    // The endpoint has already recorded the earlier calls, so the count has to stay the same, not
    // be zero.
    const std::size_t callsBefore = mEndpoint.Calls.size();
    const Outcome outcome = GetTime();
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::NotAuthenticated);
    // Zero is the status of a call that got no HTTP reply, here because it was refused before
    // sending.
    EXPECT_EQ(outcome.Error->HttpCode, 0);
    EXPECT_EQ(std::any_cast<std::string>(outcome.Error->CustomData), "mine");
    EXPECT_EQ(mEndpoint.Calls.size(), callsBefore) << "a call without a session was sent";
}

TEST_F(PlayFabClientTest, LogInReplyWithoutAPlayerOrAUsableTicketSignsNobodyIn) {
    // In turn: no ticket, a ticket with a line break that would start a new header when sent back,
    // an empty player id, and no player id. The replies are successes in form, so the client has
    // to check the content before it changes its state.
    const std::vector<Json> results = {
        {{"PlayFabId", "P-1"}},
        {{"PlayFabId", "P-1"}, {"SessionTicket", "tic\r\nX-Evil: 1"}},
        {{"PlayFabId", ""}, {"SessionTicket", "ticket"}},
        {{"SessionTicket", "ticket"}},
    };
    for (const Json& result : results) {
        SCOPED_TRACE(result.dump());
        mEndpoint.AnswerWith(EncodeSuccessReply(result));
        Outcome outcome;
        mClient->LoginWithCustomID(LoginWithCustomIDRequest(), Into<LoginResult>(outcome), ErrorInto(outcome));
        ASSERT_TRUE(PumpUntilDone(outcome));
        ASSERT_TRUE(outcome.Error.has_value());
        // Unusable content in a success reply counts as the service's failure, not as a mistake in
        // the request.
        EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::ServiceUnavailable);
        EXPECT_EQ(outcome.Result, nullptr);
        EXPECT_FALSE(mClient->IsClientLoggedIn());
    }
}

TEST_F(PlayFabClientTest, ErrorReplyReachesTheFailureCallbackWithItsCodeAndStatus) {
    SignInThroughScript();
    PlayFabErrorDetails details;
    details["SessionTicket"] = {"expired"};
    mEndpoint.AnswerWith(EncodeErrorReply(401, PlayFabErrorCode::NotAuthenticated, "Ticket expired", details));

    const Outcome outcome = GetTime();
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Result, nullptr);
    EXPECT_EQ(outcome.Callbacks, 1);
    EXPECT_EQ(outcome.Error->HttpCode, 401);
    EXPECT_EQ(outcome.Error->HttpStatus, "Unauthorized");
    EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::NotAuthenticated);
    EXPECT_EQ(outcome.Error->ErrorMessage, "Ticket expired");
    // The report is the message followed by a line for each detail, with the field name before its
    // text.
    EXPECT_EQ(outcome.Error->GenerateErrorReport(), "Ticket expired\nSessionTicket: expired");
    EXPECT_EQ(std::any_cast<std::string>(outcome.Error->CustomData), "mine");
    // The client keeps its ticket even after a 401; signing out is left to the code above it.
    EXPECT_TRUE(mClient->IsClientLoggedIn()) << "an error reply is not a sign-out";
}

// The data connection hands one pair of callbacks, typed by the common
// result, to every operation it calls, and finds its request by custom data.
TEST_F(PlayFabClientTest, OneCommonResultCallbackServesEveryOperation) {
    // Signing in also clears the scripted answer, so the three calls below get a success with
    // empty data. Each result record must therefore be readable from an empty object.
    SignInThroughScript();
    std::vector<std::uint32_t> completedIds;
    std::vector<std::string> completedTypes;
    const std::function<void(std::shared_ptr<const PlayFabResultCommon>)> completed =
        [&](std::shared_ptr<const PlayFabResultCommon> result) {
            // any_cast needs the exact type stored, which is why the calls pass std::uint32_t{7}
            // and not a plain 7; an int would throw here.
            completedIds.push_back(std::any_cast<std::uint32_t>(result->CustomData));
            // The callback holds only a pointer to the common base, so the name shows that the
            // full result type survived behind it.
            completedTypes.push_back(engine::FieldTable::Of(*result).TypeName());
        };
    const ErrorCallback failed = [](const PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; };

    // Wraps a member function as a free-standing operation that can be stored and called like any
    // other. The path checked at the end proves that it still reaches the read-only variant.
    const PlayFabOperation<GetUserDataRequest, GetUserDataResult> getUserData =
        BindOperation(*mClient, &PlayFabClientAPI::GetUserReadOnlyData);
    getUserData(GetUserDataRequest(), completed, failed, std::uint32_t{7}, {});
    mClient->GetPlayerStatistics(GetPlayerStatisticsRequest(), completed, failed, std::uint32_t{8});
    mCloudScript->ExecuteFunction(ExecuteFunctionRequest(), completed, failed, std::uint32_t{9});
    for (int frame = 0; frame < 3; ++frame) {
        mDispatcher.Pump();
    }
    EXPECT_EQ(completedIds, (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_EQ(completedTypes,
              (std::vector<std::string>{"GetUserDataResult", "GetPlayerStatisticsResult", "ExecuteFunctionResult"}));
    // One sign-in and three operations. Index 0 is the sign-in, so the bound operation is at index
    // 1.
    ASSERT_EQ(mEndpoint.Calls.size(), 4u);
    EXPECT_EQ(mEndpoint.Calls[1].Path, "/Client/GetUserReadOnlyData");
}

TEST_F(PlayFabClientTest, ResultThatDoesNotFitItsRecordIsAMalformedReply) {
    SignInThroughScript();
    // The envelope is a valid success, but the field is not a date. The error has to name both the
    // path and the field, so that a log line alone locates the bad reply.
    mEndpoint.AnswerWith(EncodeSuccessReply({{"Time", "yesterday"}}));
    const Outcome outcome = GetTime();
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::ServiceUnavailable);
    EXPECT_NE(outcome.Error->ErrorMessage.find("/Client/GetTime"), std::string::npos) << outcome.Error->ErrorMessage;
    EXPECT_NE(outcome.Error->ErrorMessage.find("Time"), std::string::npos);
}

TEST_F(PlayFabClientTest, LateReplyArrivesOnTheMainThreadInThePumpAfterIt) {
    SignInThroughScript();
    IPlayFabEndpoint::Reply kept;
    // Keeps the reply instead of calling it, which leaves the call open for as long as the test
    // wants.
    mEndpoint.Answer = [&kept](const PlayFabCall&, IPlayFabEndpoint::Reply reply) { kept = std::move(reply); };
    Outcome outcome;
    std::thread::id calledOn;
    mClient->GetTime(
        GetTimeRequest(),
        [&](std::shared_ptr<const GetTimeResult> result) {
            calledOn = std::this_thread::get_id();
            outcome.Result = std::move(result);
            ++outcome.Callbacks;
        },
        ErrorInto(outcome));
    // Pumping without a reply must neither finish the call nor fail it.
    for (int frame = 0; frame < 3; ++frame) {
        mDispatcher.Pump();
    }
    EXPECT_FALSE(outcome.Done());
    ASSERT_TRUE(kept);

    // The reply is given on another thread, as a real transport might do. The join makes sure it
    // has been handed over before the next check, so that check can't pass merely because the
    // thread was slow.
    std::thread service([&kept] { kept(EncodeSuccessReply({{"Time", "2024-01-02T03:04:05.5Z"}})); });
    service.join();
    EXPECT_FALSE(outcome.Done());
    // A single pump has to be enough once the reply is there.
    mDispatcher.Pump();
    ASSERT_TRUE(outcome.Done());
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    ASSERT_NE(outcome.Result, nullptr);
    // Outcome keeps the common base, so the cast restores the type that was asked for. The
    // fraction .5 must arrive as 500 milliseconds.
    EXPECT_EQ(std::static_pointer_cast<const GetTimeResult>(outcome.Result)->Time,
              engine::DateTime(2024, 1, 2, 3, 4, 5, 500, engine::DateTimeKind::Utc));
}

TEST_F(PlayFabClientTest, NoReplyIsAConnectionError) {
    SignInThroughScript();
    struct Case {
        const char* Name;
        std::function<void(const PlayFabCall&, IPlayFabEndpoint::Reply)> Answer;
        bool LogsException;
    };
    // An empty reply and an exception in the endpoint look the same to the caller. They differ in
    // the log: the exception is recorded once, while a dropped reply records none.
    const std::vector<Case> cases = {
        {"dropped", [](const PlayFabCall&, IPlayFabEndpoint::Reply reply) { reply(std::nullopt); }, false},
        {"endpoint throws",
         [](const PlayFabCall&, IPlayFabEndpoint::Reply) -> void { throw std::runtime_error("database is locked"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Created anew for each case, so the count of one doesn't carry over into the next.
        engine::LogCapture log;
        mEndpoint.Answer = c.Answer;
        const Outcome outcome = GetTime();
        ASSERT_TRUE(outcome.Error.has_value());
        EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::ConnectionError);
        EXPECT_EQ(outcome.Error->HttpCode, 0);
        EXPECT_EQ(outcome.Callbacks, 1);
        EXPECT_EQ(log.Count(engine::LogType::Exception), c.LogsException ? 1 : 0);
    }
}

TEST_F(PlayFabClientTest, SecondAnswerToOneCallIsIgnored) {
    SignInThroughScript();
    engine::LogCapture log;
    // Both replies are given within one call, the success first. The first one decides the
    // outcome, and the second must show up only as one logged error.
    mEndpoint.Answer = [](const PlayFabCall&, IPlayFabEndpoint::Reply reply) {
        reply(EncodeSuccessReply({{"Time", "2024-01-02T03:04:05Z"}}));
        reply(EncodeErrorReply(500, PlayFabErrorCode::Unknown, "again"));
    };
    const Outcome outcome = GetTime();
    // Gives a wrongly queued second callback the chance to run before the count is checked.
    for (int frame = 0; frame < 3; ++frame) {
        mDispatcher.Pump();
    }
    EXPECT_EQ(outcome.Callbacks, 1);
    EXPECT_FALSE(outcome.Error.has_value());
    EXPECT_EQ(log.Count(engine::LogType::Error), 1);
}

TEST_F(PlayFabClientTest, ExtraHeadersTravelButCannotReplaceTheLibrarysOwn) {
    SignInThroughScript("P-1", "ticket-1");
    mEndpoint.AnswerWith(EncodeSuccessReply({{"Time", "2024-01-02T03:04:05Z"}}));
    // Two of the names differ from the library's own only in letter case. Header names ignore
    // case, so a case-sensitive comparison would let the forged ticket through beside the real
    // one.
    const Outcome outcome =
        GetTime({{"X-Purchase-Id", "buy-1"}, {"x-authorization", "forged"}, {"content-type", "text/plain"}});
    ASSERT_FALSE(outcome.Error.has_value());
    const PlayFabCall& call = mEndpoint.Calls.back();
    EXPECT_EQ(call.FindHeader("X-Purchase-Id"), "buy-1");
    EXPECT_EQ(call.FindHeader("X-Authorization"), "ticket-1");
    EXPECT_EQ(call.FindHeader("Content-Type"), "application/json");
    // The total catches duplicates that FindHeader might hide: had the two refused headers been
    // appended, there would be six.
    EXPECT_EQ(call.Headers.size(), 4u);
}

TEST_F(PlayFabClientTest, RequestThatCannotBeWrittenIsRefusedWithoutSending) {
    SignInThroughScript();
    const std::size_t callsBefore = mEndpoint.Calls.size();

    // A line break in a value would end the header and start another one, so the call is refused
    // and the value is not cut or escaped.
    const Outcome badHeader = GetTime({{"X-Note", "one\r\nX-Evil: two"}});
    ASSERT_TRUE(badHeader.Error.has_value());
    EXPECT_EQ(badHeader.Error->Error, PlayFabErrorCode::InvalidParams);

    UpdateUserTitleDisplayNameRequest request;
    // The bytes 0xff and 0xfe never occur in UTF-8, so this text can't be written as JSON.
    request.DisplayName = "\xff\xfe";  // not UTF-8
    Outcome badText;
    mClient->UpdateUserTitleDisplayName(request, Into<UpdateUserTitleDisplayNameResult>(badText), ErrorInto(badText));
    // A refusal follows the same rule as a reply: it is reported in a later pump, not inside the
    // call.
    EXPECT_FALSE(badText.Done());
    ASSERT_TRUE(PumpUntilDone(badText));
    ASSERT_TRUE(badText.Error.has_value());
    EXPECT_EQ(badText.Error->Error, PlayFabErrorCode::InvalidParams);
    EXPECT_EQ(badText.Error->HttpCode, 0);

    // One check covers both refused requests.
    EXPECT_EQ(mEndpoint.Calls.size(), callsBefore);
}

// Covers both moments at which a reply can meet a destroyed client: one reply is queued before the
// destruction and one is given after it. Neither may run a callback, whose target could be gone by
// then.
TEST_F(PlayFabClientTest, DestroyingTheClientAbandonsCallsInFlight) {
    SignInThroughScript();
    std::vector<IPlayFabEndpoint::Reply> kept;
    mEndpoint.Answer = [&kept](const PlayFabCall&, IPlayFabEndpoint::Reply reply) { kept.push_back(reply); };
    Outcome answeredLater;
    Outcome answeredBefore;
    mClient->GetTime(GetTimeRequest(), Into<GetTimeResult>(answeredLater), ErrorInto(answeredLater));
    mClient->GetTime(GetTimeRequest(), Into<GetTimeResult>(answeredBefore), ErrorInto(answeredBefore));
    // Nothing has been pumped yet, so this also shows that the endpoint is reached during the call
    // and only the callback waits. The indexing below depends on both replies being kept.
    ASSERT_EQ(kept.size(), 2u);
    kept[1](EncodeSuccessReply({{"Time", "2024-01-02T03:04:05Z"}}));  // posted, not yet run

    // The cloud script API was built on the client, so it goes first.
    mCloudScript.reset();
    mClient.reset();
    // The kept reply outlives the client, and calling it now must be harmless.
    kept[0](EncodeSuccessReply({{"Time", "2024-01-02T03:04:05Z"}}));
    for (int frame = 0; frame < 3; ++frame) {
        mDispatcher.Pump();
    }
    EXPECT_FALSE(answeredLater.Done());
    EXPECT_FALSE(answeredBefore.Done());
}

// A call from another thread throws straight away instead of reporting through the failure
// callback. Both callbacks are null, so the exception is the only signal the test can see.
TEST_F(PlayFabClientTest, CallOffTheMainThreadIsABrokenContract) {
    SignInThroughScript();
    bool threw = false;
    std::thread other([&] {
        // The exception has to be caught inside the thread, since one that escapes a std::thread
        // ends the process. The flag is read only after the join, so the threads don't race on it.
        try {
            mClient->GetTime(GetTimeRequest(), nullptr, nullptr);
        } catch (const std::logic_error&) {
            threw = true;
        }
    });
    other.join();
    EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace backend::testing

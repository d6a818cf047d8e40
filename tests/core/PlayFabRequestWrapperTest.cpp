/*
 * Runs requests through the wrappers against a scripted service and checks what is sent, how long
 * the wrapper waits, what it logs and how the run ends. A wrapper runs either as a routine that
 * the host steps frame by frame or as a task from RunAsync that reports to callbacks. A failed
 * attempt is followed by a wait and another call, up to three attempts, or ends the run at once,
 * depending on the error and the request. Function wrappers also share a list of the functions now
 * out, which has to be empty again once their runs are over.
 */
#include "tests/core/BackendFixtures.h"

#include "core/backend/PlayFabAPIRequestWrapper.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "core/backend/PlayFabFunctionRequestWrapper.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kiln::testing {
namespace {

using backend::PlayFabError;
using backend::PlayFabErrorCode;
using Policy = PlayFabErrorHelper::ErrorRetryPolicy;
using engine::LogType;
using TimeWrapper = PlayFabAPIRequestWrapper<backend::GetTimeRequest, backend::GetTimeResult>;


class RequestWrapperTest : public BackendTest {
protected:
    // GetTime through the client, noting the real time at which each
    // failure reached the wrapper.
    TimeWrapper::Operation TimeTarget() {
        // Captures this, so the fixture must outlive the wrapper that holds the operation. The
        // time is noted before the failure is passed on, because onFailure may begin the retry
        // wait at once.
        return [this](const backend::GetTimeRequest& request, backend::ResultCallback<backend::GetTimeResult> onSuccess,
                      backend::ErrorCallback onFailure, std::any customData, const backend::ExtraHeaders& headers) {
            Client.GetTime(
                request, std::move(onSuccess),
                [this, onFailure = std::move(onFailure)](const PlayFabError& error) {
                    FailureTimes.push_back(Now());
                    onFailure(error);
                },
                std::move(customData), headers);
        };
    }

    // The waits between each failure and the next call, less `latency`.
    std::vector<double> Waits(double latency) const {
        // Pairs failure i with call i + 1: with no latency, a failure at 0.5 s and the next call
        // at 2.5 s give a wait of 2. A last failure with no later call adds nothing, so three
        // failed calls give two waits. Writing i + 1 < size keeps the unsigned arithmetic right
        // for an empty list, where size - 1 would wrap.
        std::vector<double> waits;
        for (std::size_t i = 0; i + 1 < Service.Calls.size() && i < FailureTimes.size(); ++i) {
            waits.push_back(Service.Calls[i + 1].RealTime - FailureTimes[i] - latency);
        }
        return waits;
    }

    std::vector<std::string> InfoLines() const {
        std::vector<std::string> lines;
        for (const engine::LogLine& line : Log.Lines()) {
            if (line.Type == LogType::Info) {
                lines.push_back(line.Message);
            }
        }
        return lines;
    }

    std::vector<double> FailureTimes;
};

// How a failing call is retried: attempts, waits and the exact lines, in both
// running forms. The routine form counts its wait down once per frame,
// beginning in the frame that sees the failure, so the next call goes one
// frame after the wait; the task form's real-time delay is exact.
TEST_F(RequestWrapperTest, RetriesByThePolicyOfTheError) {
    // Waits also fixes the number of calls, one more than its length, and the last of Lines tells
    // whether the run succeeded, so Lines must not be empty.
    struct Case {
        const char* Name;
        std::function<void(ScriptedService&)> Script;
        std::vector<double> Waits;
        std::vector<std::string> Lines;
    };
    const std::string retry2 = "Automatically retrying request in 2. Attempt 1 of 3.";
    // Sometimes and Always both wait 2 s at first; only the second wait tells them apart, 4 s
    // against 2 s. The 404 carries the same error code as the 503 and yet is not retried, so there
    // the HTTP status decides. The last case has one fault only, so its second attempt succeeds.
    const std::vector<Case> cases = {
        {"503 ServiceUnavailable: Sometimes",
         [](ScriptedService& s) { s.FailNext("GetTime", 503, PlayFabErrorCode::ServiceUnavailable, 3); },
         {2.0, 4.0},
         {retry2, "Automatically retrying request in 4. Attempt 2 of 3.", "Failing request on attempt 3 of 3."}},
        {"no reply: Always", [](ScriptedService& s) { s.DropNext("GetTime", 3); }, {2.0, 2.0},
         {retry2, "Automatically retrying request in 2. Attempt 2 of 3.", "Failing request on attempt 3 of 3."}},
        {"404: Never", [](ScriptedService& s) { s.FailNext("GetTime", 404, PlayFabErrorCode::ServiceUnavailable); },
         {},
         {"Failing request on attempt 1 of 3."}},
        {"succeeds on the second attempt",
         [](ScriptedService& s) { s.FailNext("GetTime", 400, PlayFabErrorCode::OverLimit); }, {2.0}, {retry2}},
    };
    for (bool taskForm : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (taskForm ? " (task)" : " (routine)"));
            // Waits pairs the two lists by index from their start, so both are emptied for each
            // case, and the log too. The script comes after, just before the new wrapper.
            Service.Calls.clear();
            FailureTimes.clear();
            Log.Clear();
            c.Script(Service);
            TimeWrapper wrapper(TimeTarget(), backend::GetTimeRequest{});
            int successes = 0;
            std::vector<PlayFabError> failures;
            if (taskForm) {
                wrapper.RunAsync([&](const auto&) { ++successes; },
                                 [&](const PlayFabError& error) { failures.push_back(error); });
            } else {
                Host->StartRoutine(wrapper.Run());
            }
            ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }));
            Frames(12);  // nothing more is sent

            EXPECT_EQ(Service.Count("GetTime"), static_cast<int>(c.Waits.size()) + 1);
            const std::vector<double> waits = Waits(taskForm ? 0.0 : Step);
            // An exact comparison of doubles: it holds only while Step, the clock and the waits
            // add up without rounding.
            EXPECT_EQ(waits, c.Waits);
            EXPECT_EQ(InfoLines(), c.Lines);
            // rfind with position 0 only looks at the start of the line. A list that ends in a
            // retry line means that the retry succeeded.
            const bool succeeded = c.Lines.back().rfind("Failing", 0) != 0;
            EXPECT_EQ(wrapper.Success(), succeeded);
            EXPECT_EQ(wrapper.Error().has_value(), !succeeded);
            if (taskForm) {
                EXPECT_EQ(successes, succeeded ? 1 : 0);
                // Failed attempts on the way are not reported; the caller hears one failure for
                // the whole run.
                ASSERT_EQ(failures.size(), succeeded ? 0u : 1u);
            }
        }
    }
}

TEST_F(RequestWrapperTest, RetryWaitsRunOnWhileTheGameIsPaused) {
    // At scale 0 the game clock stands still, so waits of 2 s and 4 s can only come from real
    // time; a wait in game time would never end.
    engine::Time::SetTimeScale(0.0f);
    Service.FailNext("GetTime", 503, PlayFabErrorCode::ServiceUnavailable, 3);
    TimeWrapper wrapper(TimeTarget(), backend::GetTimeRequest{});
    Host->StartRoutine(wrapper.Run());
    ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }, 100));
    EXPECT_EQ(Service.Count("GetTime"), 3);
    EXPECT_EQ(Waits(Step), (std::vector<double>{2.0, 4.0}));
}

TEST_F(RequestWrapperTest, SimulatedFailuresNeverReachTheService) {
    struct Case {
        bool Authentication;
        std::vector<std::string> Lines;
        PlayFabErrorCode Code;
    };
    // The plain simulated failure goes the way of the 503 above: two waits, three attempts. A
    // simulated authentication failure ends the run on the first attempt.
    const Case cases[] = {
        {false,
         {"Automatically retrying request in 2. Attempt 1 of 3.", "Automatically retrying request in 4. Attempt 2 of 3.",
          "Failing request on attempt 3 of 3."},
         PlayFabErrorCode::ServiceUnavailable},
        {true, {"Failing request on attempt 1 of 3."}, PlayFabErrorCode::NotAuthenticated},
    };
    for (const Case& c : cases) {
        Log.Clear();
        PlayFabErrorHelper::SimulateFailure = true;
        PlayFabErrorHelper::SimulateAuthenticationFailure = c.Authentication;
        TimeWrapper wrapper(TimeTarget(), backend::GetTimeRequest{});
        std::vector<PlayFabError> failures;
        wrapper.RunAsync(nullptr, [&](const PlayFabError& error) { failures.push_back(error); });
        ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }));
        EXPECT_TRUE(Service.Calls.empty());
        EXPECT_EQ(InfoLines(), c.Lines);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].Error, c.Code);
        EXPECT_EQ(Log.Count(LogType::Warning), static_cast<int>(c.Lines.size()));  // each attempt logged once
    }
}

// A second run of a running wrapper fails only its own caller: the run in
// flight keeps its one call and its outcome.
TEST_F(RequestWrapperTest, ASecondRunOfARunningWrapperIsRefusedWithoutDisturbingTheFirst) {
    Service.HoldReplies = true;
    TimeWrapper wrapper(TimeTarget(), backend::GetTimeRequest{});
    int successes = 0;
    wrapper.RunAsync([&](const auto&) { ++successes; }, nullptr);
    Frame();

    std::vector<PlayFabError> refused;
    wrapper.RunAsync(nullptr, [&](const PlayFabError& error) { refused.push_back(error); });
    // The routine form is refused as well, but has no callback to tell; the checks below show that
    // the wrapper stayed as it was. The refusal may not be stored in the wrapper, as Error belongs
    // to the run in flight.
    Host->StartRoutine(wrapper.Run());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Error, PlayFabErrorCode::APIClientRequestRateLimitExceeded);
    EXPECT_EQ(refused[0].ErrorMessage,
              "KilnPlayFab: Attempting to execute API request whilst another instance already running.");
    EXPECT_TRUE(wrapper.IsRunning());
    EXPECT_FALSE(wrapper.Error().has_value());

    Service.HoldReplies = false;
    Service.ReleaseHeld();
    ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }));
    Frames(12);
    EXPECT_EQ(Service.Count("GetTime"), 1);
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(wrapper.Success());
}

// A call that cannot even be made (no client library after shut-down) fails
// the run once, in both forms, and never throws out of the frame loop.
TEST_F(RequestWrapperTest, ACallThatCannotBeMadeFailsTheRunWithoutRetry) {
    // The operation throws instead of calling either callback. The wrapper has to turn this into
    // an error itself: the exception's text becomes ErrorMessage, the code is Unknown, and no
    // further attempt is made.
    const TimeWrapper::Operation unavailable = [](const backend::GetTimeRequest&,
                                                  backend::ResultCallback<backend::GetTimeResult>,
                                                  backend::ErrorCallback, std::any, const backend::ExtraHeaders&) {
        throw std::logic_error("PlayFabClientLibrary: no client library installed");
    };
    TimeWrapper task(unavailable, backend::GetTimeRequest{});
    std::vector<PlayFabError> failures;
    task.RunAsync(nullptr, [&](const PlayFabError& error) { failures.push_back(error); });
    TimeWrapper routine(unavailable, backend::GetTimeRequest{});
    Host->StartRoutine(routine.Run());
    ASSERT_TRUE(FramesUntil([&] { return !task.IsRunning() && !routine.IsRunning(); }));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].ErrorMessage, "PlayFabClientLibrary: no client library installed");
    ASSERT_TRUE(routine.Error().has_value());
    EXPECT_EQ(routine.Error()->Error, PlayFabErrorCode::Unknown);
    EXPECT_EQ(Log.Count(LogType::Info), 2);  // "Failing request on attempt 1 of 3." once per form
}

// No reply and a 503 are both retried for GetTime. For a purchase a lost reply leaves open whether
// the item was bought, and a second request could buy it twice, so the request type overrides the
// policy of the error.
TEST_F(RequestWrapperTest, APurchaseIsNeverRetried) {
    using PurchaseWrapper = PlayFabAPIRequestWrapper<backend::PurchaseItemRequest, backend::PurchaseItemResult>;
    for (auto script : {std::function<void()>([this] { Service.DropNext("PurchaseItem"); }),
                        std::function<void()>(
                            [this] { Service.FailNext("PurchaseItem", 503, PlayFabErrorCode::ServiceUnavailable); })}) {
        Service.Calls.clear();
        script();
        PurchaseWrapper wrapper(backend::BindOperation(Client, &backend::PlayFabClientAPI::PurchaseItem),
                                backend::PurchaseItemRequest{});
        Host->StartRoutine(wrapper.Run());
        ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }));
        Frames(20);
        EXPECT_EQ(Service.Count("PurchaseItem"), 1);
        EXPECT_EQ(wrapper.EffectiveRetryPolicy(*wrapper.Error()), Policy::Never);
        EXPECT_TRUE(Log.Contains(LogType::Info, "Failing request on attempt 1 of 3."));
    }
}

TEST_F(RequestWrapperTest, CancellingEndsTheRunWithItsLastError) {
    Service.FailNext("GetTime", 503, PlayFabErrorCode::ServiceUnavailable, 3);
    TimeWrapper wrapper(TimeTarget(), backend::GetTimeRequest{});
    std::vector<PlayFabError> failures;
    wrapper.RunAsync(nullptr, [&](const PlayFabError& error) { failures.push_back(error); });
    // The cancel falls into the first retry wait. The run has to end within 3 frames, not after
    // the 2 s, and hands over the error of the failed attempt instead of one that speaks of the
    // cancel.
    ASSERT_TRUE(FramesUntil([&] { return FailureTimes.size() == 1; }));
    wrapper.Cancel();
    ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }, 3));
    Frames(20);
    EXPECT_EQ(Service.Count("GetTime"), 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Error, PlayFabErrorCode::ServiceUnavailable);
}

// The routine form stops at a cancel during the retry wait just as the task form does.
TEST_F(RequestWrapperTest, CancellingTheRoutineDuringTheRetryWaitSendsNothingMore) {
    // Three faults are scripted, but the count of one shows that the other two never met a
    // request. The outcome is read from the wrapper because this form has no callback.
    Service.FailNext("GetTime", 503, PlayFabErrorCode::ServiceUnavailable, 3);
    TimeWrapper wrapper(TimeTarget(), backend::GetTimeRequest{});
    Host->StartRoutine(wrapper.Run());
    ASSERT_TRUE(FramesUntil([&] { return FailureTimes.size() == 1; }));
    Frames(1);  // inside the 2 s wait
    wrapper.Cancel();
    ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }, 3));
    Frames(40);
    EXPECT_EQ(Service.Count("GetTime"), 1);
    ASSERT_TRUE(wrapper.Error().has_value());
    EXPECT_EQ(wrapper.Error()->Error, PlayFabErrorCode::ServiceUnavailable);
}

TEST_F(RequestWrapperTest, ARunCancelledBeforeAnyReplyReportsNoResult) {
    Service.HoldReplies = true;
    TimeWrapper wrapper(TimeTarget(), backend::GetTimeRequest{});
    std::vector<PlayFabError> failures;
    wrapper.RunAsync(nullptr, [&](const PlayFabError& error) { failures.push_back(error); });
    // With no reply there is no earlier error to hand over, so the wrapper makes one with the code
    // ConnectionError. The caller is still told exactly once.
    wrapper.Cancel();
    ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }, 3));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].ErrorMessage, "KilnPlayFab: No result from PlayFabAPIRequestWrapper.RunAsync.");
    EXPECT_EQ(failures[0].Error, PlayFabErrorCode::ConnectionError);
}

// Answers for the functions: each call that does not raise returns a running number, so a test can
// see which execution it got.
class FunctionWrapperTest : public BackendTest {
protected:
    FunctionWrapperTest() {
        Service.Handlers["ExecuteFunction"] = [this](const engine::Json& body) {
            const std::string name = body["FunctionName"];
            if (name == "Raises") {
                // An error in the function comes inside an ordinary reply, not as a failed
                // request. The wrapper has to look into the reply to find it.
                return engine::Json{{"FunctionName", name},
                                    {"Error", {{"Error", "JavascriptException"}, {"Message", "no"}, {"StackTrace", "s"}}}};
            }
            return engine::Json{{"FunctionName", name}, {"FunctionResult", {{"Calls", ++Executed}}}};
        };
    }
    int Executed = 0;
};

TEST_F(FunctionWrapperTest, RunsAsTheSignedInPlayerAndReadsTheReturnedObject) {
    // The last argument becomes GeneratePlayStreamEvent. Entity is filled in from the signed-in
    // player without the caller naming it.
    PlayFabFunctionRequestWrapper wrapper("EvaluateChallenges", engine::Json{{"Track", "T1"}}, true);
    Host->StartRoutine(wrapper.Run());
    ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }));
    ASSERT_TRUE(wrapper.Success());
    EXPECT_EQ(wrapper.FunctionResult(), (engine::Json{{"Calls", 1}}));
    ASSERT_EQ(Service.Calls.size(), 1u);
    const engine::Json& body = Service.Calls[0].Body;
    EXPECT_EQ(body["Entity"], (engine::Json{{"Id", "E-1"}, {"Type", "title_player_account"}}));
    EXPECT_EQ(body["FunctionName"], "EvaluateChallenges");
    EXPECT_EQ(body["FunctionParameter"], (engine::Json{{"Track", "T1"}}));
    EXPECT_EQ(body["GeneratePlayStreamEvent"], true);
    // The name must be off the shared list after the reply; one left behind would make later calls
    // of this function count as duplicates.
    EXPECT_TRUE(PlayFabFunctionRequestWrapper::sActiveFunctions().empty());
}

TEST_F(FunctionWrapperTest, AFunctionThatRaisesIsAFailureThatIsNotRetried) {
    PlayFabFunctionRequestWrapper wrapper("Raises", nullptr, false);
    Host->StartRoutine(wrapper.Run());
    ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }));
    Frames(20);
    EXPECT_EQ(Service.Count("ExecuteFunction"), 1);
    ASSERT_TRUE(wrapper.Error().has_value());
    EXPECT_EQ(wrapper.Error()->Error, PlayFabErrorCode::CloudScriptAPIRequestError);
    EXPECT_TRUE(Log.Contains(LogType::Error,
                             "CloudScriptAPIRequestError - KilnPlayFab: An error occurred during execution. See Log."));
    EXPECT_EQ(Log.Count(LogType::Error), 2);  // the function's own error, then the wrapper's
    // A run that failed has no result to give, so callers have to look at Success before they ask
    // for it.
    EXPECT_THROW(wrapper.FunctionResult(), std::logic_error);
    EXPECT_TRUE(PlayFabFunctionRequestWrapper::sActiveFunctions().empty());
}

// While one call of a function is out, the same function from another
// wrapper is refused with the duplicate error and retried after the wait,
// and goes through once the first reply is in.
TEST_F(FunctionWrapperTest, TheSameFunctionNeverRunsTwiceAtOnce) {
    Service.HoldReplies = true;
    PlayFabFunctionRequestWrapper first("SubmitTrackResult", engine::Json{{"Time", 1}}, false);
    PlayFabFunctionRequestWrapper second("SubmitTrackResult", engine::Json{{"Time", 2}}, false);
    PlayFabFunctionRequestWrapper other("EvaluateChallenges", nullptr, false);
    // RunAsync makes its first attempt inside the call itself, so the three starts are decided in
    // order before any frame. The rule goes by function name: the different parameter does not let
    // the second through, while the other function is not held up.
    first.RunAsync();
    second.RunAsync();
    other.RunAsync();
    EXPECT_EQ(Service.Count("ExecuteFunction"), 2);  // the first and the other one
    EXPECT_EQ(PlayFabFunctionRequestWrapper::sActiveFunctions(),
              (std::vector<std::string>{"SubmitTrackResult", "EvaluateChallenges"}));
    EXPECT_TRUE(Log.Contains(LogType::Error,
                             "APIClientRequestRateLimitExceeded - KilnPlayFab: Attempting to execute API request "
                             "whilst another instance already running."));
    // This differs from a second run of one wrapper, which gets the same error code but is refused
    // without a retry.
    EXPECT_TRUE(Log.Contains(LogType::Info, "Automatically retrying request in 2. Attempt 1 of 3."));

    Frames(4);  // the first reply comes in before the second's retry
    Service.HoldReplies = false;
    Service.ReleaseHeld();
    ASSERT_TRUE(FramesUntil([&] { return !first.IsRunning() && !second.IsRunning() && !other.IsRunning(); }));
    EXPECT_TRUE(first.Success());
    EXPECT_TRUE(second.Success());
    ASSERT_EQ(Service.Count("ExecuteFunction"), 3);
    // Calls 0 and 1 are the first and the other function. The third is the second wrapper's retry,
    // sent with its own parameter; its refused attempt never reached the service.
    EXPECT_EQ(Service.Calls[2].Body["FunctionParameter"], (engine::Json{{"Time", 2}}));
    EXPECT_TRUE(PlayFabFunctionRequestWrapper::sActiveFunctions().empty());
}

TEST_F(FunctionWrapperTest, ASimulatedFailureReleasesTheFunctionAtOnce) {
    PlayFabErrorHelper::SimulateFailure = true;
    // An authentication failure is not retried, so one attempt ends the run. The name is already
    // gone from the list when RunAsync returns, before a frame has passed.
    PlayFabErrorHelper::SimulateAuthenticationFailure = true;
    PlayFabFunctionRequestWrapper wrapper("SubmitTrackResult", nullptr, false);
    wrapper.RunAsync();
    EXPECT_TRUE(PlayFabFunctionRequestWrapper::sActiveFunctions().empty());
    ASSERT_TRUE(FramesUntil([&] { return !wrapper.IsRunning(); }));
    EXPECT_EQ(wrapper.Error()->Error, PlayFabErrorCode::NotAuthenticated);
    EXPECT_TRUE(Service.Calls.empty());
}

}  // namespace
}  // namespace kiln::testing

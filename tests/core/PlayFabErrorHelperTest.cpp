#include <gtest/gtest.h>

#include "core/backend/PlayFabErrorHelper.h"
#include "engine/log/LogCapture.h"

#include <string>

namespace kiln {
namespace {

using backend::PlayFabErrorCode;
using Policy = PlayFabErrorHelper::ErrorRetryPolicy;
using backend::PlayFabError;
using engine::LogType;

PlayFabError MakeError(int httpCode, PlayFabErrorCode code, std::string status = "", std::string message = "") {
    PlayFabError error;
    error.HttpCode = httpCode;
    error.Error = code;
    error.HttpStatus = std::move(status);
    error.ErrorMessage = std::move(message);
    return error;
}

TEST(PlayFabErrorHelper, RetryPolicyIsTheSmallerOfStatusAndCode) {
    struct Case {
        int HttpCode;
        PlayFabErrorCode Code;
        Policy Expected;
    };
    const Case cases[] = {
        {0, PlayFabErrorCode::ConnectionError, Policy::Always},
        {0, PlayFabErrorCode::Success, Policy::Always},
        {200, PlayFabErrorCode::ConnectionError, Policy::Always},
        {400, PlayFabErrorCode::ServiceUnavailable, Policy::Sometimes},
        {503, PlayFabErrorCode::ServiceUnavailable, Policy::Sometimes},
        {408, PlayFabErrorCode::APIConcurrentRequestLimitExceeded, Policy::Sometimes},
        {400, PlayFabErrorCode::ConnectionError, Policy::Sometimes},
        {503, PlayFabErrorCode::InvalidParams, Policy::Never},
        {404, PlayFabErrorCode::ServiceUnavailable, Policy::Never},
        {0, PlayFabErrorCode::Unknown, Policy::Never},
        {401, PlayFabErrorCode::NotAuthenticated, Policy::Never},
        {502, PlayFabErrorCode::DataUpdateRateExceeded, Policy::Sometimes},
        {504, PlayFabErrorCode::OverLimit, Policy::Sometimes},
        {500, PlayFabErrorCode::ConnectionError, Policy::Never},
        {408, PlayFabErrorCode::Success, Policy::Always},
        {502, PlayFabErrorCode::ConnectionError, Policy::Always},
        {504, PlayFabErrorCode::ConnectionError, Policy::Always},
        {0, PlayFabErrorCode::DownstreamServiceUnavailable, Policy::Sometimes},
        {0, PlayFabErrorCode::InvalidAPIEndpoint, Policy::Sometimes},
        {0, PlayFabErrorCode::ConcurrentEditError, Policy::Sometimes},
        {0, PlayFabErrorCode::APIClientRequestRateLimitExceeded, Policy::Sometimes},
        {0, PlayFabErrorCode::OverLimit, Policy::Sometimes},
        {0, PlayFabErrorCode::DataUpdateRateExceeded, Policy::Sometimes},
        {0, PlayFabErrorCode::NotAuthenticated, Policy::Never},
        {0, PlayFabErrorCode::CloudScriptAPIRequestError, Policy::Never},
        {401, PlayFabErrorCode::ServiceUnavailable, Policy::Never},
        {500, PlayFabErrorCode::Success, Policy::Never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.HttpCode << " " << static_cast<int>(c.Code));
        EXPECT_EQ(PlayFabErrorHelper::RetryPolicy(c.HttpCode, c.Code), c.Expected);
        backend::PlayFabError error;
        error.HttpCode = c.HttpCode;
        error.Error = c.Code;
        EXPECT_EQ(PlayFabErrorHelper::RetryPolicy(error), c.Expected);
        EXPECT_EQ(PlayFabErrorHelper::CanRetryError(error), c.Expected != Policy::Never);
        EXPECT_EQ(PlayFabErrorHelper::CanRetryError(c.HttpCode, c.Code), c.Expected != Policy::Never);
    }
}

TEST(PlayFabErrorHelper, AuthenticationAndConnectionTests) {
    for (PlayFabErrorCode code : {PlayFabErrorCode::NotAuthenticated, PlayFabErrorCode::EntityTokenMissing,
                                  PlayFabErrorCode::EntityTokenInvalid, PlayFabErrorCode::EntityTokenExpired,
                                  PlayFabErrorCode::EntityTokenRevoked}) {
        EXPECT_TRUE(PlayFabErrorHelper::IsAuthenticationError(MakeError(401, code)));
    }
    EXPECT_FALSE(PlayFabErrorHelper::IsAuthenticationError(MakeError(401, PlayFabErrorCode::InvalidParams)));

    // Any reply with an HTTP status counts, as does no reply at all.
    EXPECT_TRUE(PlayFabErrorHelper::IsLocalConnectionError(MakeError(500, PlayFabErrorCode::Unknown)));
    EXPECT_TRUE(PlayFabErrorHelper::IsLocalConnectionError(MakeError(0, PlayFabErrorCode::ConnectionError)));
    EXPECT_FALSE(PlayFabErrorHelper::IsLocalConnectionError(MakeError(0, PlayFabErrorCode::ServiceUnavailable)));
}

TEST(PlayFabErrorHelper, LogsInTheFixedFormAtTheLevelOfThePolicy) {
    struct Case {
        PlayFabError Error;
        LogType Level;
        std::string Text;
    };
    const Case cases[] = {
        {MakeError(503, PlayFabErrorCode::ServiceUnavailable, "Service Unavailable"), LogType::Warning,
         "ServiceUnavailable - HTTP: Service Unavailable"},
        {MakeError(0, PlayFabErrorCode::ConnectionError, "", "No reply."), LogType::Warning,
         "ConnectionError - No reply."},
        {MakeError(401, PlayFabErrorCode::NotAuthenticated, "Unauthorized"), LogType::Warning,
         "NotAuthenticated - HTTP: Unauthorized"},
        // Sometimes without a status, and Never, are error lines.
        {MakeError(0, PlayFabErrorCode::ServiceUnavailable, "", "Busy."), LogType::Error,
         "ServiceUnavailable - Busy."},
        {MakeError(404, PlayFabErrorCode::InvalidParams, "Not Found"), LogType::Error,
         "InvalidParams - HTTP: Not Found"},
    };
    for (const Case& c : cases) {
        engine::LogCapture log;
        PlayFabErrorHelper::Log(c.Error);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].Type, c.Level);
        EXPECT_EQ(log.Lines()[0].Message, c.Text);
    }

    engine::LogCapture log;
    PlayFabErrorHelper::LogPlayfab = false;
    PlayFabErrorHelper::Log(cases[0].Error);
    PlayFabErrorHelper::LogPlayfab = true;
    EXPECT_TRUE(log.Lines().empty());
}

TEST(PlayFabErrorHelper, LogsTheExecutionErrorOfAFunction) {
    backend::ExecuteFunctionResult result;
    result.FunctionName = "SubmitTrackResult";
    engine::LogCapture log;
    PlayFabErrorHelper::Log(result);
    EXPECT_TRUE(log.Lines().empty());

    result.Error = backend::FunctionExecutionError{};
    result.Error->Error = "JavascriptException";
    result.Error->Message = "bad track";
    result.Error->StackTrace = "at line 3";
    PlayFabErrorHelper::Log(result);
    EXPECT_TRUE(log.Contains(LogType::Error,
                             "Error in FunctionSubmitTrackResult: "
                             "{\"Error\":\"JavascriptException\",\"Message\":\"bad track\",\"StackTrace\":\"at line 3\"} "
                             "\n Message: bad track \n StackTrace: at line 3"));
}

TEST(PlayFabErrorHelper, SimulatedErrorsAreFixedRecords) {
    const PlayFabError& general = PlayFabErrorHelper::SimulatedFailureError();
    EXPECT_EQ(general.Error, PlayFabErrorCode::ServiceUnavailable);
    EXPECT_EQ(general.HttpCode, 400);
    EXPECT_EQ(general.ErrorMessage, "Simulating Failures");
    EXPECT_EQ(general.HttpStatus, "Simulating Failures");
    EXPECT_EQ(&general, &PlayFabErrorHelper::SimulatedFailureError());

    PlayFabErrorHelper::SimulateAuthenticationFailure = true;
    const PlayFabError& authentication = PlayFabErrorHelper::SimulatedFailureError();
    PlayFabErrorHelper::SimulateAuthenticationFailure = false;
    EXPECT_EQ(authentication.Error, PlayFabErrorCode::NotAuthenticated);
    EXPECT_EQ(authentication.HttpCode, 401);
    EXPECT_EQ(authentication.ErrorMessage, "Simulating Authentication Failures");
}

}  // namespace
}  // namespace kiln

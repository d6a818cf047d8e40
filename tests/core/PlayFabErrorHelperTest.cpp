/*
 * Checks how a failed call is rated for retrying from its HTTP status and its PlayFab error code,
 * and that the overloads taking a whole error agree with that rating.
 */
#include <gtest/gtest.h>

#include "core/backend/PlayFabErrorHelper.h"

namespace kiln {
namespace {

using backend::PlayFabErrorCode;
using Policy = PlayFabErrorHelper::ErrorRetryPolicy;

// Status and code are rated separately and the more cautious rating wins, in the order Never,
// Sometimes, Always. ConnectionError alone allows Always, as the row with 200 shows, but with 400
// the result drops to Sometimes and with 500 to Never. In the same way InvalidParams turns a 503
// into Never.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.HttpCode << " " << static_cast<int>(c.Code));
        EXPECT_EQ(PlayFabErrorHelper::RetryPolicy(c.HttpCode, c.Code), c.Expected);
        backend::PlayFabError error;
        error.HttpCode = c.HttpCode;
        error.Error = c.Code;
        EXPECT_EQ(PlayFabErrorHelper::RetryPolicy(error), c.Expected);
        // Sometimes still counts as retryable; only Never rules a retry out.
        EXPECT_EQ(PlayFabErrorHelper::CanRetryError(error), c.Expected != Policy::Never);
    }
}

}  // namespace
}  // namespace kiln

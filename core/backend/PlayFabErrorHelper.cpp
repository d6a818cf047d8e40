/*
 * Rates a failed call by its HTTP status and, separately, by its PlayFab error code, then keeps
 * the more cautious of the two answers. A status or code without a case of its own rates Never, so
 * it rules out a retry whatever the other one says. The overloads taking an error only unpack it,
 * so both forms reach the same two tables.
 */
#include "core/backend/PlayFabErrorHelper.h"

#include <algorithm>

namespace kiln {
namespace {

using ErrorRetryPolicy = PlayFabErrorHelper::ErrorRetryPolicy;
using backend::PlayFabErrorCode;

ErrorRetryPolicy HttpPolicy(int httpCode) {
    switch (httpCode) {
        case 0:  // no reply
        case 200:
        case 408:
        case 502:
        case 503:
        case 504:
            return ErrorRetryPolicy::Always;
        case 400:
            return ErrorRetryPolicy::Sometimes;
        default:
            return ErrorRetryPolicy::Never;
    }
}

ErrorRetryPolicy CodePolicy(PlayFabErrorCode code) {
    switch (code) {
        // Always is the neutral value here: it leaves the verdict to the HTTP status, so Success
        // with 400 gives Sometimes.
        case PlayFabErrorCode::Success:
        case PlayFabErrorCode::ConnectionError:
            return ErrorRetryPolicy::Always;
        case PlayFabErrorCode::ServiceUnavailable:
        case PlayFabErrorCode::DownstreamServiceUnavailable:
        case PlayFabErrorCode::InvalidAPIEndpoint:
        case PlayFabErrorCode::ConcurrentEditError:
        case PlayFabErrorCode::APIClientRequestRateLimitExceeded:
        case PlayFabErrorCode::OverLimit:
        case PlayFabErrorCode::DataUpdateRateExceeded:
        case PlayFabErrorCode::APIConcurrentRequestLimitExceeded:
            return ErrorRetryPolicy::Sometimes;
        default:
            return ErrorRetryPolicy::Never;
    }
}

}  // namespace

ErrorRetryPolicy PlayFabErrorHelper::RetryPolicy(int httpCode, PlayFabErrorCode playFabErrorCode) {
    // With 503 (Always, 2), ServiceUnavailable (Sometimes, 1) gives Sometimes, while an unlisted
    // code gives Never.
    return std::min(HttpPolicy(httpCode), CodePolicy(playFabErrorCode));
}

ErrorRetryPolicy PlayFabErrorHelper::RetryPolicy(const backend::PlayFabError& error) {
    return RetryPolicy(error.HttpCode, error.Error);
}

bool PlayFabErrorHelper::CanRetryError(int httpCode, PlayFabErrorCode playFabErrorCode) {
    return RetryPolicy(httpCode, playFabErrorCode) != ErrorRetryPolicy::Never;
}

bool PlayFabErrorHelper::CanRetryError(const backend::PlayFabError& error) {
    return CanRetryError(error.HttpCode, error.Error);
}

}  // namespace kiln

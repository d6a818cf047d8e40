#pragma once

#include "backend/client/PlayFabError.h"

namespace kiln {

// The one place that classifies back-end errors. So far: the retry policy,
// which decides whether a failed call may be tried again.
class PlayFabErrorHelper {
public:
    // The order matters: combining two policies takes the smaller.
    enum class ErrorRetryPolicy : int { Never = 0, Sometimes = 1, Always = 2 };

    PlayFabErrorHelper() = delete;

    // The smaller of the policy of the HTTP status and that of the error code.
    static ErrorRetryPolicy RetryPolicy(int httpCode, backend::PlayFabErrorCode playFabErrorCode);
    static ErrorRetryPolicy RetryPolicy(const backend::PlayFabError& error);
    // The policy is not Never.
    static bool CanRetryError(int httpCode, backend::PlayFabErrorCode playFabErrorCode);
    static bool CanRetryError(const backend::PlayFabError& error);
};

}  // namespace kiln

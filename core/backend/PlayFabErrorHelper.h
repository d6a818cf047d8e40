#pragma once

#include "backend/client/PlayFabCloudScriptModels.h"
#include "backend/client/PlayFabError.h"

namespace kiln {

// The one place that classifies back-end errors: how an error may be retried,
// whether it is about authentication or the connection, how it is logged,
// and the switches that make every back-end call of the game fail on purpose.
// Main thread only.
class PlayFabErrorHelper {
public:
    // The order matters: combining two policies takes the smaller.
    enum class ErrorRetryPolicy : int { Never = 0, Sometimes = 1, Always = 2 };

    PlayFabErrorHelper() = delete;

    // When false, neither Log writes anything.
    static inline bool LogPlayfab = true;
    // When true, every back-end call fails at once with SimulatedFailureError
    // instead of reaching the service.
    static inline bool SimulateFailure = false;
    // Chooses which simulated error SimulatedFailureError gives.
    static inline bool SimulateAuthenticationFailure = false;

    // The smaller of the policy of the HTTP status and that of the code.
    static ErrorRetryPolicy RetryPolicy(const backend::PlayFabError& error);
    static ErrorRetryPolicy RetryPolicy(int httpCode, backend::PlayFabErrorCode playFabErrorCode);
    static bool CanRetryError(const backend::PlayFabError& error);
    static bool CanRetryError(int httpCode, backend::PlayFabErrorCode playFabErrorCode);

    static bool IsAuthenticationError(const backend::PlayFabError& error);
    // True for any error that carries an HTTP status, and for ConnectionError without one.
    static bool IsLocalConnectionError(const backend::PlayFabError& error);

    // "{code} - HTTP: {status}" when the error has an HTTP status, else
    // "{code} - {error report}"; a warning when the error is worth retrying
    // or is about authentication, an error line otherwise.
    static void Log(const backend::PlayFabError& error);
    // A function that ran but raised: its name, error, message and stack
    // trace as one error line. Nothing when it ran without error.
    static void Log(const backend::ExecuteFunctionResult& result);

    // HTTP 401 NotAuthenticated when SimulateAuthenticationFailure is set,
    // else HTTP 400 ServiceUnavailable. The same two records every time.
    static const backend::PlayFabError& SimulatedFailureError();
};

}  // namespace kiln

/*
 * Holds what the request wrappers share independently of their record types, so it is compiled
 * once and not in each template instance: two ready-made errors and the log lines for retrying and
 * giving up.
 */
#include "core/backend/PlayFabAPIRequestWrapper.h"

#include "core/log/Logger.h"

namespace kiln {

namespace {

backend::PlayFabError MakeError(backend::PlayFabErrorCode code, const char* message) {
    backend::PlayFabError error;
    error.Error = code;
    // Zero because these errors are made on the client, with no HTTP reply behind them.
    error.HttpCode = 0;
    error.ErrorMessage = message;
    return error;
}

}  // namespace

const backend::PlayFabError PlayFabAPIRequestWrapperBase::sAbortDuplicatesError =
    MakeError(backend::PlayFabErrorCode::APIClientRequestRateLimitExceeded,
              "KilnPlayFab: Attempting to execute API request whilst another instance already running.");

const backend::PlayFabError PlayFabAPIRequestWrapperBase::sNoResultError = MakeError(
    backend::PlayFabErrorCode::ConnectionError, "KilnPlayFab: No result from PlayFabAPIRequestWrapper.RunAsync.");

void PlayFabAPIRequestWrapperBase::LogRetry(float waitSeconds, int attempts, int retryLimit) {
    // The wait as a plain number: "2", "4".
    Logger::Log("Automatically retrying request in {0}. Attempt {1} of {2}.", {waitSeconds, attempts, retryLimit});
}

// The attempt can be below the limit: an error that must not be retried logs "attempt 1 of 3".
void PlayFabAPIRequestWrapperBase::LogGiveUp(int attempts, int retryLimit) {
    Logger::Log("Failing request on attempt {0} of {1}.", {attempts, retryLimit});
}

}  // namespace kiln

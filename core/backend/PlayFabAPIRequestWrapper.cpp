#include "core/backend/PlayFabAPIRequestWrapper.h"

#include "core/records/StorageLog.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

namespace kiln {

namespace {

backend::PlayFabError MakeError(backend::PlayFabErrorCode code, const char* message) {
    backend::PlayFabError error;
    error.Error = code;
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
    StorageLog::Log(engine::Format(engine::CultureInfo::InvariantCulture(),
                                   "Automatically retrying request in {0}. Attempt {1} of {2}.", waitSeconds, attempts,
                                   retryLimit));
}

void PlayFabAPIRequestWrapperBase::LogGiveUp(int attempts, int retryLimit) {
    StorageLog::Log("Failing request on attempt " + std::to_string(attempts) + " of " + std::to_string(retryLimit) +
                    ".");
}

}  // namespace kiln

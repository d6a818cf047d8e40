#include "core/backend/PlayFabErrorHelper.h"

#include "core/log/Logger.h"
#include "engine/json/ClientJsonPlugin.h"

#include <algorithm>
#include <string>

namespace kiln {

namespace {

using ErrorRetryPolicy = PlayFabErrorHelper::ErrorRetryPolicy;
using backend::PlayFabErrorCode;

ErrorRetryPolicy HttpPolicy(int httpCode) {
    switch (httpCode) {
        case 0:  // no reply at all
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

backend::PlayFabError MakeSimulatedError(PlayFabErrorCode code, int httpCode, const std::string& text) {
    backend::PlayFabError error;
    error.Error = code;
    error.HttpCode = httpCode;
    error.ErrorMessage = text;
    error.HttpStatus = text;
    return error;
}

}  // namespace

ErrorRetryPolicy PlayFabErrorHelper::RetryPolicy(const backend::PlayFabError& error) {
    return RetryPolicy(error.HttpCode, error.Error);
}

ErrorRetryPolicy PlayFabErrorHelper::RetryPolicy(int httpCode, PlayFabErrorCode playFabErrorCode) {
    return std::min(HttpPolicy(httpCode), CodePolicy(playFabErrorCode));
}

bool PlayFabErrorHelper::CanRetryError(const backend::PlayFabError& error) {
    return RetryPolicy(error) != ErrorRetryPolicy::Never;
}

bool PlayFabErrorHelper::CanRetryError(int httpCode, PlayFabErrorCode playFabErrorCode) {
    return RetryPolicy(httpCode, playFabErrorCode) != ErrorRetryPolicy::Never;
}

bool PlayFabErrorHelper::IsAuthenticationError(const backend::PlayFabError& error) {
    switch (error.Error) {
        case PlayFabErrorCode::NotAuthenticated:
        case PlayFabErrorCode::EntityTokenMissing:
        case PlayFabErrorCode::EntityTokenInvalid:
        case PlayFabErrorCode::EntityTokenExpired:
        case PlayFabErrorCode::EntityTokenRevoked:
            return true;
        default:
            return false;
    }
}

bool PlayFabErrorHelper::IsLocalConnectionError(const backend::PlayFabError& error) {
    return error.HttpCode != 0 || error.Error == PlayFabErrorCode::ConnectionError;
}

void PlayFabErrorHelper::Log(const backend::PlayFabError& error) {
    if (!LogPlayfab) {
        return;
    }
    const ErrorRetryPolicy policy = RetryPolicy(error);
    const bool warning = policy == ErrorRetryPolicy::Always || IsAuthenticationError(error) ||
                         (policy == ErrorRetryPolicy::Sometimes && error.HttpCode != 0);
    const std::string code = backend::PlayFabErrorCodeName(error.Error);
    const std::string text = error.HttpCode != 0 ? code + " - HTTP: " + error.HttpStatus
                                                 : code + " - " + error.GenerateErrorReport();
    if (warning) {
        Logger::LogWarning(text);
    } else {
        Logger::LogError(text);
    }
}

void PlayFabErrorHelper::Log(const backend::ExecuteFunctionResult& result) {
    if (!LogPlayfab || !result.Error.has_value()) {
        return;
    }
    const backend::FunctionExecutionError& error = *result.Error;
    // The error record as its JSON text, so all three of its parts show.
    const std::string record = engine::ClientJsonPlugin::SerializeObject(error);
    Logger::LogError("Error in Function" + result.FunctionName + ": " + record + " \n Message: " + error.Message +
                         " \n StackTrace: " + error.StackTrace);
}

const backend::PlayFabError& PlayFabErrorHelper::SimulatedFailureError() {
    static const backend::PlayFabError general =
        MakeSimulatedError(PlayFabErrorCode::ServiceUnavailable, 400, "Simulating Failures");
    static const backend::PlayFabError authentication =
        MakeSimulatedError(PlayFabErrorCode::NotAuthenticated, 401, "Simulating Authentication Failures");
    return SimulateAuthenticationFailure ? authentication : general;
}

}  // namespace kiln

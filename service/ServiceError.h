#pragma once

#include "backend/client/PlayFabError.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace backend {

// A call the service refuses: it ends as an error reply with this HTTP status,
// code and message, and whatever the call had changed is rolled back.
class ServiceError : public std::runtime_error {
public:
    ServiceError(int httpCode, PlayFabErrorCode code, const std::string& message,
                 std::optional<PlayFabErrorDetails> details = std::nullopt)
        : std::runtime_error(message), HttpCode(httpCode), Code(code), Details(std::move(details)) {}

    int HttpCode;
    PlayFabErrorCode Code;
    std::optional<PlayFabErrorDetails> Details;
};

// The usual refusal of a bad request: 400 InvalidParams, naming the field.
inline ServiceError InvalidParams(const std::string& field, const std::string& message) {
    PlayFabErrorDetails details;
    details[field].push_back(message);
    return ServiceError(400, PlayFabErrorCode::InvalidParams, message, std::move(details));
}

}  // namespace backend

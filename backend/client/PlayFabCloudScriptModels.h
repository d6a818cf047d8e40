#pragma once

// The records of the cloud-script ExecuteFunction operation (the conventions
// of PlayFabClientModels.h hold).

#include "backend/client/PlayFabBaseModels.h"
#include "engine/json/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace backend {

struct ExecuteFunctionRequest : PlayFabRequestCommon {
    KILN_REFLECT(ExecuteFunctionRequest)
    std::optional<EntityKey> Entity;  // who the function runs as: the signed-in player
    std::string FunctionName;
    engine::Json FunctionParameter;  // any JSON value; records go in through ClientJsonPlugin::ToJson
    std::optional<bool> GeneratePlayStreamEvent;
};

// What a function that ran but raised reports.
struct FunctionExecutionError : engine::Reflected {
    KILN_REFLECT(FunctionExecutionError)
    std::string Error;
    std::string Message;
    std::string StackTrace;
};

// A function that raised still succeeds as a call: its error is in Error.
struct ExecuteFunctionResult : PlayFabResultCommon {
    KILN_REFLECT(ExecuteFunctionResult)
    std::optional<FunctionExecutionError> Error;
    std::int32_t ExecutionTimeMilliseconds = 0;
    std::string FunctionName;
    engine::Json FunctionResult;  // what the function returned; null when nothing
    std::optional<bool> FunctionResultTooLarge;
};

}  // namespace backend

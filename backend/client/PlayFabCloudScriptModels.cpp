/*
 * Defines the field tables for the records that the header marks with KILN_REFLECT. Each table
 * names its record, its base and the members it lists, so a new member needs an entry here to be
 * listed.
 */
#include "backend/client/PlayFabCloudScriptModels.h"

namespace backend {

KILN_FIELD_TABLE(ExecuteFunctionRequest, PlayFabRequestCommon,
    KILN_FIELD(Entity),
    KILN_FIELD(FunctionName),
    KILN_FIELD(FunctionParameter),
    KILN_FIELD(GeneratePlayStreamEvent))
KILN_FIELD_TABLE(FunctionExecutionError, engine::Reflected,
    KILN_FIELD(Error),
    KILN_FIELD(Message),
    KILN_FIELD(StackTrace))
KILN_FIELD_TABLE(ExecuteFunctionResult, PlayFabResultCommon,
    KILN_FIELD(Error),
    KILN_FIELD(ExecutionTimeMilliseconds),
    KILN_FIELD(FunctionName),
    KILN_FIELD(FunctionResult),
    KILN_FIELD(FunctionResultTooLarge))

}  // namespace backend

#pragma once

#include "backend/client/PlayFabCloudScriptModels.h"
#include "core/backend/PlayFabAPIRequestWrapper.h"
#include "engine/json/Json.h"

#include <any>
#include <deque>
#include <string>
#include <vector>

namespace kiln {

// A request wrapper for one cloud function. One process-wide list holds the
// names of the functions in flight, so that the same function never runs
// twice at once: while one call of a function is out, a call of the same
// function from any wrapper fails with sAbortDuplicatesError (policy
// Sometimes, so it is retried after the wait) and nothing is sent.
class PlayFabFunctionRequestWrapper
    : public PlayFabAPIRequestWrapper<backend::ExecuteFunctionRequest, backend::ExecuteFunctionResult> {
    using Base = PlayFabAPIRequestWrapper<backend::ExecuteFunctionRequest, backend::ExecuteFunctionResult>;

public:
    // The cloud-script ExecuteFunction of the installed client library
    // (PlayFabClientLibrary), the target of every instance.
    static const Operation& sFunctionRequestDelegate();
    // When false, the same function may run several times at once.
    static inline bool AbortDuplicates = true;
    // The function names whose calls are in flight, in call order.
    static const std::vector<std::string>& sActiveFunctions();
    // A function that ran but raised: not retried (policy Never).
    static const backend::PlayFabError sKilnPlayFabFunctionError;

    // The request runs as the player signed in now.
    PlayFabFunctionRequestWrapper(std::string functionName, engine::Json functionParameter,
                                  bool generatePlayStreamEvent, std::any customData = {});
    ~PlayFabFunctionRequestWrapper() override;

    // The returned value of the last successful run, which must be a JSON
    // object; std::logic_error otherwise.
    const engine::Json& FunctionResult() const;

protected:
    void Call() override;
    void OnPlayFabAPIRequestSuccess(std::shared_ptr<const backend::ExecuteFunctionResult> result) override;
    void OnPlayFabAPIRequestError(const backend::PlayFabError& error) override;

private:
    // Takes out of the list the name this wrapper's oldest call put there.
    void ReleaseFunctionName();

    // The names this wrapper's calls in flight put in the list, oldest first.
    std::deque<std::string> mRegisteredNames;
};

}  // namespace kiln

#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "backend/client/PlayFabClientAPI.h"
#include "engine/routines/Routine.h"

namespace kiln {

// One back-end operation bound to one request record, run one call at a
// time: the shape of a request wrapper (Request, IsRunning, Success, Result,
// Error, Run, RunAsync) without the automatic retries, which the retrying
// request wrapper adds when it replaces this. A run makes exactly one call;
// its outcome stays until the next run. Main thread only.
//
// Callbacks hold the shared state, not the object, so an answer that comes
// after the object is gone does nothing.
template <typename TRequest, typename TResult>
class SingleAttemptRequest {
public:
    using Operation = backend::PlayFabOperation<TRequest, TResult>;
    using SuccessHandler = std::function<void(const std::shared_ptr<const TResult>& result)>;
    using FailureHandler = std::function<void(const backend::PlayFabError& error)>;

    // std::invalid_argument for an empty operation.
    SingleAttemptRequest(Operation target, TRequest request, std::any customData = {})
        : mState(std::make_shared<State>()) {
        if (!target) {
            throw std::invalid_argument("SingleAttemptRequest: the operation is empty");
        }
        mState->Target = std::move(target);
        mState->Request = std::move(request);
        mState->CustomData = std::move(customData);
    }
    SingleAttemptRequest(const SingleAttemptRequest&) = delete;
    SingleAttemptRequest& operator=(const SingleAttemptRequest&) = delete;

    // The owner may change the record between runs; a call takes a copy.
    TRequest& Request() { return mState->Request; }
    const TRequest& Request() const { return mState->Request; }

    bool IsRunning() const { return mState->Running; }
    bool Success() const { return mState->Result != nullptr; }
    // The last run's outcome: a result or an error, neither while it runs.
    const std::shared_ptr<const TResult>& Result() const { return mState->Result; }
    const std::optional<backend::PlayFabError>& Error() const { return mState->Error; }

    // The routine form: makes the call and ends once its answer is in.
    // Starting a run while one runs is a broken contract (std::logic_error).
    engine::Routine Run() {
        Start(nullptr, nullptr);
        return WaitForAnswer(mState);
    }

    // The callback form: makes the call and returns; the handlers, either
    // of which may be empty, hear the outcome.
    void RunAsync(SuccessHandler onSuccess, FailureHandler onFailure) {
        Start(std::move(onSuccess), std::move(onFailure));
    }

private:
    struct State {
        Operation Target;
        TRequest Request;
        std::any CustomData;
        bool Running = false;
        std::shared_ptr<const TResult> Result;
        std::optional<backend::PlayFabError> Error;
        SuccessHandler OnSuccess;
        FailureHandler OnFailure;
    };

    void Start(SuccessHandler onSuccess, FailureHandler onFailure) {
        State& state = *mState;
        if (state.Running) {
            throw std::logic_error("SingleAttemptRequest: a run is already in progress");
        }
        state.Running = true;
        state.Result = nullptr;
        state.Error.reset();
        state.OnSuccess = std::move(onSuccess);
        state.OnFailure = std::move(onFailure);
        std::weak_ptr<State> weak = mState;
        state.Target(
            state.Request,
            [weak](std::shared_ptr<const TResult> result) {
                if (auto alive = weak.lock(); alive && alive->Running) {
                    alive->Result = result;
                    SuccessHandler handler = Finish(*alive);
                    if (handler) {
                        handler(result);  // a copy: the handler may start the next run
                    }
                }
            },
            [weak](const backend::PlayFabError& error) {
                if (auto alive = weak.lock(); alive && alive->Running) {
                    alive->Error = error;
                    FailureHandler handler = std::move(alive->OnFailure);
                    Finish(*alive);
                    if (handler) {
                        handler(error);
                    }
                }
            },
            state.CustomData, {});
    }

    // Ends the run; gives the success handler and drops the failure handler.
    static SuccessHandler Finish(State& state) {
        state.Running = false;
        state.OnFailure = nullptr;
        return std::exchange(state.OnSuccess, nullptr);
    }

    // Holds the state, so the routine never reads a destroyed object. The
    // wait is a named local holding a plain pointer: g++ 12 destroys
    // temporaries made inside a co_await operand twice.
    static engine::Routine WaitForAnswer(std::shared_ptr<State> state) {
        const State* running = state.get();
        engine::WaitUntil answered([running] { return !running->Running; });
        co_await std::move(answered);
    }

    std::shared_ptr<State> mState;
};

}  // namespace kiln

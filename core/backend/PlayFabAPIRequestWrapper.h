#pragma once

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabClientModels.h"
#include "backend/client/PlayFabError.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "engine/loop/Engine.h"
#include "engine/routines/Routine.h"
#include "engine/tasks/Cancellation.h"

#include <algorithm>
#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace kiln {

// What every request wrapper shares whatever its records: the fixed errors
// it reports and the log lines of its retries.
class PlayFabAPIRequestWrapperBase {
public:
    using ErrorRetryPolicy = PlayFabErrorHelper::ErrorRetryPolicy;

    // A run started while the same wrapper runs, or a cloud function started
    // while the same function is in flight.
    static const backend::PlayFabError sAbortDuplicatesError;
    // A run that ended with neither a result nor an error (cancelled).
    static const backend::PlayFabError sNoResultError;

    static constexpr int DefaultRetryLimit = 3;
    static constexpr float DefaultRetrySeconds = 2.0f;
    static constexpr float DefaultFailureIntervalSeconds = 2.0f;

protected:
    // "Automatically retrying request in 2. Attempt 1 of 3."
    static void LogRetry(float waitSeconds, int attempts, int retryLimit);
    // "Failing request on attempt 3 of 3."
    static void LogGiveUp(int attempts, int retryLimit);
};

// Calls one operation of the client library with one request record and
// retries a failed call by the error's retry policy: at most RetryLimit
// attempts; the wait before the next attempt starts at RetrySeconds and grows
// by FailureIntervalSeconds after each failure whose policy is Sometimes
// (waits of 2 s then 4 s), and stays after an Always failure (2 s then 2 s).
// Waits count real time, so retries go on while the game's time scale is 0.
//
// Two ways to run it: Run(), a routine hosted on a component (or awaited by
// another routine), after which the owner reads Success, Result and Error; or
// RunAsync, which hands the outcome to callbacks. Main thread only.
//
// Purchases (PurchaseItem) are never retried, whatever the error: a call
// whose reply was lost may still have charged the player.
//
// A run started while the wrapper runs is refused (sAbortDuplicatesError)
// without touching the run in flight. The owner keeps the wrapper alive while
// its routine runs; replies and task-form steps that arrive after the wrapper
// is gone are dropped.
template <typename TRequest, typename TResult>
class PlayFabAPIRequestWrapper : public PlayFabAPIRequestWrapperBase {
public:
    using Operation = backend::PlayFabOperation<TRequest, TResult>;
    using SuccessCallback = std::function<void(const std::shared_ptr<const TResult>& result)>;
    using FailureCallback = std::function<void(const backend::PlayFabError& error)>;

    PlayFabAPIRequestWrapper(Operation target, TRequest request, std::any customData = {})
        : mTarget(std::move(target)), mRequest(std::move(request)), mCustomData(std::move(customData)) {
        const std::weak_ptr<bool> life = mLife;
        mSuccessCallback = [this, life](std::shared_ptr<const TResult> result) {
            if (!life.expired()) {
                OnPlayFabAPIRequestSuccess(std::move(result));
            }
        };
        mFailureCallback = [this, life](const backend::PlayFabError& error) {
            if (!life.expired()) {
                OnPlayFabAPIRequestError(error);
            }
        };
    }
    virtual ~PlayFabAPIRequestWrapper() = default;
    PlayFabAPIRequestWrapper(const PlayFabAPIRequestWrapper&) = delete;
    PlayFabAPIRequestWrapper& operator=(const PlayFabAPIRequestWrapper&) = delete;

    // The retrying run as a routine.
    engine::Routine Run();

    // The retrying run with callbacks (each optional), on the wrapper's own
    // cancellation source or on the caller's token.
    void RunAsync(SuccessCallback onSuccess = nullptr, FailureCallback onFailure = nullptr) {
        RunAsync(GetCancellationToken(), std::move(onSuccess), std::move(onFailure));
    }
    void RunAsync(engine::CancellationToken cancellationToken, SuccessCallback onSuccess = nullptr,
                  FailureCallback onFailure = nullptr);

    // Cancels the wrapper's source, if it has one, and forgets it; the next
    // run makes a fresh one.
    void Cancel() {
        if (mCancellationSource.has_value()) {
            mCancellationSource->Cancel();
            mCancellationSource.reset();
        }
    }
    engine::CancellationToken GetCancellationToken() {
        if (!mCancellationSource.has_value()) {
            mCancellationSource.emplace();
        }
        return mCancellationSource->Token();
    }

    void Reset() {
        mResult.reset();
        mError.reset();
    }

    bool Success() const { return mResult != nullptr; }
    const std::shared_ptr<const TResult>& Result() const { return mResult; }
    const std::optional<backend::PlayFabError>& Error() const { return mError; }
    bool IsRunning() const { return mIsRunning; }
    // The owner may change the record between runs.
    TRequest& Request() { return mRequest; }
    const TRequest& Request() const { return mRequest; }
    const Operation& Target() const { return mTarget; }
    const std::any& CustomData() const { return mCustomData; }
    void SetCustomData(std::any customData) { mCustomData = std::move(customData); }
    int RetryLimit() const { return mRetryLimit; }
    float RetrySeconds() const { return mRetrySeconds; }
    float FailureIntervalSeconds() const { return mFailureIntervalSeconds; }

    // The policy by which this wrapper retries an error: the error's own,
    // but never more than Never for purchases.
    ErrorRetryPolicy EffectiveRetryPolicy(const backend::PlayFabError& error) const {
        return std::min(PlayFabErrorHelper::RetryPolicy(error), mRetryPolicyCap);
    }

protected:
    // One attempt.
    virtual void Call() {
        if (PlayFabErrorHelper::SimulateFailure) {
            OnPlayFabAPIRequestError(PlayFabErrorHelper::SimulatedFailureError());
            return;
        }
        try {
            mTarget(mRequest, mSuccessCallback, mFailureCallback, mCustomData, {});
        } catch (const std::exception& exception) {
            // A call that cannot be made (say, a retry after the client library
            // went at shut-down) fails this attempt; it must not throw out of
            // the frame loop.
            backend::PlayFabError error;
            error.Error = backend::PlayFabErrorCode::Unknown;
            error.HttpCode = 0;
            error.ErrorMessage = exception.what();
            OnPlayFabAPIRequestError(error);
        }
    }
    virtual void OnPlayFabAPIRequestSuccess(std::shared_ptr<const TResult> result) { mResult = std::move(result); }
    virtual void OnPlayFabAPIRequestError(const backend::PlayFabError& error) {
        PlayFabErrorHelper::Log(error);
        mError = error;
    }

private:
    struct AsyncRun {
        engine::CancellationToken Token;
        SuccessCallback OnSuccess;
        FailureCallback OnFailure;
        int Attempts = 0;
        float Wait = 0.0f;
    };

    // A run started while this one runs fails only its own caller.
    void RefuseDuplicateRun() const { PlayFabErrorHelper::Log(sAbortDuplicatesError); }

    void AwaitOutcome(std::shared_ptr<AsyncRun> run);
    void EvaluateAttempt(std::shared_ptr<AsyncRun> run);
    void FinishAsync(const AsyncRun& run);

    Operation mTarget;
    TRequest mRequest;
    std::any mCustomData;
    std::shared_ptr<const TResult> mResult;
    std::optional<backend::PlayFabError> mError;
    const int mRetryLimit = DefaultRetryLimit;
    const float mRetrySeconds = DefaultRetrySeconds;
    const float mFailureIntervalSeconds = DefaultFailureIntervalSeconds;
    const ErrorRetryPolicy mRetryPolicyCap =
        std::is_same_v<TRequest, backend::PurchaseItemRequest> ? ErrorRetryPolicy::Never : ErrorRetryPolicy::Always;
    bool mIsRunning = false;
    std::optional<engine::CancellationTokenSource> mCancellationSource;
    backend::ResultCallback<TResult> mSuccessCallback;
    backend::ErrorCallback mFailureCallback;
    // Callbacks and task-form steps hold it weakly.
    std::shared_ptr<bool> mLife = std::make_shared<bool>(true);
};

template <typename TRequest, typename TResult>
engine::Routine PlayFabAPIRequestWrapper<TRequest, TResult>::Run() {
    const engine::CancellationToken token = GetCancellationToken();
    if (mIsRunning) {
        RefuseDuplicateRun();
        co_return;
    }
    mIsRunning = true;
    int attempts = 0;
    float wait = mRetrySeconds;
    do {
        Reset();
        Call();
        while (mResult == nullptr && !mError.has_value()) {
            co_await engine::WaitForNextFrame{};
            if (token.IsCancellationRequested()) {
                break;
            }
        }
        if (mResult != nullptr || token.IsCancellationRequested()) {
            mIsRunning = false;
        } else if (mError.has_value()) {
            const ErrorRetryPolicy policy = EffectiveRetryPolicy(*mError);
            ++attempts;
            if (attempts < mRetryLimit && policy != ErrorRetryPolicy::Never) {
                LogRetry(wait, attempts, mRetryLimit);
                float delay = wait;
                do {
                    delay -= engine::Time::unscaledDeltaTime();
                    co_await engine::WaitForNextFrame{};
                    if (token.IsCancellationRequested()) {
                        break;
                    }
                } while (delay > 0.0f);
                if (token.IsCancellationRequested()) {
                    // Cancelled while waiting to retry: no further attempt,
                    // and the last attempt's error stays, as in RunAsync.
                    mIsRunning = false;
                    break;
                }
                if (policy == ErrorRetryPolicy::Sometimes) {
                    wait += mFailureIntervalSeconds;
                }
            } else {
                mIsRunning = false;
                LogGiveUp(attempts, mRetryLimit);
            }
        }
    } while (mIsRunning);
    if (mResult == nullptr && !mError.has_value()) {
        OnPlayFabAPIRequestError(sNoResultError);
    }
}

template <typename TRequest, typename TResult>
void PlayFabAPIRequestWrapper<TRequest, TResult>::RunAsync(engine::CancellationToken cancellationToken,
                                                           SuccessCallback onSuccess, FailureCallback onFailure) {
    if (mIsRunning) {
        RefuseDuplicateRun();
        if (onFailure) {
            onFailure(sAbortDuplicatesError);
        }
        return;
    }
    auto run = std::make_shared<AsyncRun>();
    run->Token = std::move(cancellationToken);
    run->OnSuccess = std::move(onSuccess);
    run->OnFailure = std::move(onFailure);
    run->Wait = mRetrySeconds;
    mIsRunning = true;
    Reset();
    Call();
    AwaitOutcome(std::move(run));
}

// Looks for the outcome once per turn of the main thread.
template <typename TRequest, typename TResult>
void PlayFabAPIRequestWrapper<TRequest, TResult>::AwaitOutcome(std::shared_ptr<AsyncRun> run) {
    if (mResult != nullptr || mError.has_value()) {
        EvaluateAttempt(std::move(run));
        return;
    }
    const std::weak_ptr<bool> life = mLife;
    engine::Engine::Current().dispatcher().Post([this, life, run = std::move(run)]() mutable {
        if (life.expired()) {
            return;
        }
        if (run->Token.IsCancellationRequested() && mResult == nullptr && !mError.has_value()) {
            mIsRunning = false;
            FinishAsync(*run);
            return;
        }
        AwaitOutcome(std::move(run));
    });
}

template <typename TRequest, typename TResult>
void PlayFabAPIRequestWrapper<TRequest, TResult>::EvaluateAttempt(std::shared_ptr<AsyncRun> run) {
    if (mResult != nullptr || run->Token.IsCancellationRequested() || !mError.has_value()) {
        mIsRunning = false;
        FinishAsync(*run);
        return;
    }
    const ErrorRetryPolicy policy = EffectiveRetryPolicy(*mError);
    ++run->Attempts;
    if (run->Attempts >= mRetryLimit || policy == ErrorRetryPolicy::Never) {
        mIsRunning = false;
        LogGiveUp(run->Attempts, mRetryLimit);
        FinishAsync(*run);
        return;
    }
    LogRetry(run->Wait, run->Attempts, mRetryLimit);
    const int milliseconds = static_cast<int>(run->Wait * 1000.0f);
    const std::weak_ptr<bool> life = mLife;
    const engine::CancellationToken token = run->Token;
    engine::Engine::Current().dispatcher().Delay(
        milliseconds, token, [this, life, policy, run = std::move(run)](bool canceled) mutable {
            if (life.expired()) {
                return;
            }
            if (canceled) {
                // Cancelled while waiting to retry: no further attempt; the
                // caller hears the last attempt's error.
                mIsRunning = false;
                FinishAsync(*run);
                return;
            }
            if (policy == ErrorRetryPolicy::Sometimes) {
                run->Wait += mFailureIntervalSeconds;
            }
            Reset();
            Call();
            AwaitOutcome(std::move(run));
        });
}

template <typename TRequest, typename TResult>
void PlayFabAPIRequestWrapper<TRequest, TResult>::FinishAsync(const AsyncRun& run) {
    // Copies: a callback may start the next run, which resets both.
    if (mResult != nullptr) {
        const std::shared_ptr<const TResult> result = mResult;
        if (run.OnSuccess) {
            run.OnSuccess(result);
        }
    } else if (mError.has_value()) {
        const backend::PlayFabError error = *mError;
        if (run.OnFailure) {
            run.OnFailure(error);
        }
    } else {
        OnPlayFabAPIRequestError(sNoResultError);
        if (run.OnFailure) {
            run.OnFailure(sNoResultError);
        }
    }
}

}  // namespace kiln

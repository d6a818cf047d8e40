#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

// What a worker job's future holds when its token was cancelled before it started.
class OperationCanceledError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read-only view of a source's cancellation flag; cheap to copy and safe to
// read from any thread. Stays valid after its source is gone. A default token
// belongs to no source and is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;

    bool IsCancellationRequested() const { return mFlag && mFlag->load(std::memory_order_acquire); }
    bool CanBeCanceled() const { return mFlag != nullptr; }

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<const std::atomic<bool>> flag) : mFlag(std::move(flag)) {}

    std::shared_ptr<const std::atomic<bool>> mFlag;
};

// Owns the flag its tokens observe. Cancel may be called from any thread and
// more than once; a cancelled source stays cancelled. Held through explicit
// ownership (a member, std::optional or unique_ptr), so it neither copies nor moves.
class CancellationTokenSource {
public:
    CancellationTokenSource() : mFlag(std::make_shared<std::atomic<bool>>(false)) {}
    CancellationTokenSource(const CancellationTokenSource&) = delete;
    CancellationTokenSource& operator=(const CancellationTokenSource&) = delete;

    CancellationToken Token() const { return CancellationToken(mFlag); }
    void Cancel() { mFlag->store(true, std::memory_order_release); }
    bool IsCancellationRequested() const { return mFlag->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> mFlag;
};

}  // namespace engine

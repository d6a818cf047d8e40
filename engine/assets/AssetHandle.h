#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/assets/AssetTypes.h"
#include "engine/assets/SceneLoading.h"
#include "engine/routines/Routine.h"

namespace engine {

template <typename T = void>
class AssetHandle;

namespace detail {

class AssetSystemState;

// One operation of the asset system, shared by every handle to it. It counts
// its uses: the operation that made it holds one, every load of the same
// asset and type while it lives adds one, and each Release takes one away.
// When none is left it is torn down (what it holds is given back) and every
// handle to it reads invalid. Main thread only.
class AssetOperation : public IAsyncOperation, public FrameWork, public std::enable_shared_from_this<AssetOperation> {
public:
    using Callback = std::function<void(const std::shared_ptr<AssetOperation>&)>;

    explicit AssetOperation(std::string debugName) : mDebugName(std::move(debugName)) {}
    ~AssetOperation() override;
    AssetOperation(const AssetOperation&) = delete;
    AssetOperation& operator=(const AssetOperation&) = delete;

    // A torn-down operation counts as done, so that waits on it end.
    bool IsDone() const override { return mDone || !mAlive; }
    bool IsAlive() const { return mAlive; }
    AsyncOperationStatus Status() const { return mStatus; }
    float PercentComplete() const { return mDone ? 1.0f : mPercent; }
    std::exception_ptr Exception() const { return mException; }
    int ReferenceCount() const { return mAlive ? mReferenceCount : 0; }
    const std::string& DebugName() const { return mDebugName; }
    // The address it loads (empty for operations that load no asset).
    const std::string& Address() const { return mAddress; }

    virtual Object* ObjectResult() const { return nullptr; }
    virtual const std::vector<ResourceLocation>* LocationsResult() const { return nullptr; }
    virtual const SceneInstance* SceneResult() const { return nullptr; }

    // Called at completion in the order added; when the operation is done
    // already, at once. Gives an id for RemoveCompleted.
    int AddCompleted(Callback callback);
    void RemoveCompleted(int id);
    // Finishes the work now, skipping any remaining wait.
    void WaitForCompletion();

    void Acquire();
    void Release();

    bool Tick(int frame) override;

protected:
    friend class AssetSystemState;

    // The work; throws to fail. Runs once, on the main thread.
    virtual void Execute() = 0;
    // Gives back what the operation holds; runs when the last use goes.
    virtual void Teardown() {}

    void Run();
    void Complete(std::exception_ptr failure);

    AssetSystemState* mSystem = nullptr;
    std::string mAddress;  // the asset it loads, when it loads one
    int mStartFrame = 0;
    int mReadyFrame = 0;

private:
    std::string mDebugName;
    AsyncOperationStatus mStatus = AsyncOperationStatus::None;
    std::exception_ptr mException;
    float mPercent = 0.0f;
    int mReferenceCount = 1;
    bool mAlive = true;
    bool mDone = false;
    bool mRunning = false;
    int mNextCallbackId = 1;
    std::vector<std::pair<int, Callback>> mCallbacks;
};

template <typename T>
struct HandleResult {
    // Objects: a pointer, null until done or when the load failed.
    using Type = T*;
    static T* From(const AssetOperation* operation) {
        return operation != nullptr ? dynamic_cast<T*>(operation->ObjectResult()) : nullptr;
    }
};

template <>
struct HandleResult<std::vector<ResourceLocation>> {
    using Type = const std::vector<ResourceLocation>&;
    static const std::vector<ResourceLocation>& From(const AssetOperation* operation);
};

template <>
struct HandleResult<SceneInstance> {
    using Type = const SceneInstance&;
    static const SceneInstance& From(const AssetOperation* operation);
};

}  // namespace detail

// A handle to an operation of the asset system. Copies are plain copies of
// one use; Release gives that use back (docs/architecture.md, "Assets").
// An empty handle, or one whose operation has been torn down, is invalid: it
// reads done (so that waits on it end), status None and no result.
template <>
class AssetHandle<void> {
public:
    AssetHandle() = default;

    bool IsValid() const { return mOperation != nullptr && mOperation->IsAlive(); }
    bool IsDone() const { return mOperation == nullptr || mOperation->IsDone(); }
    AsyncOperationStatus Status() const { return IsValid() ? mOperation->Status() : AsyncOperationStatus::None; }
    float PercentComplete() const { return IsValid() ? mOperation->PercentComplete() : 0.0f; }
    std::exception_ptr OperationException() const { return IsValid() ? mOperation->Exception() : nullptr; }
    // The loaded object (null for operations whose result is no object).
    Object* Result() const { return IsValid() ? mOperation->ObjectResult() : nullptr; }
    int ReferenceCount() const { return mOperation != nullptr ? mOperation->ReferenceCount() : 0; }
    const std::string& DebugName() const;

    int AddCompleted(std::function<void(const AssetHandle<>&)> callback);
    void RemoveCompleted(int id);
    // Does the remaining work now (a held scene is not activated by it) and
    // gives the result.
    Object* WaitForCompletion();
    // Gives one use back; on an invalid handle an error is logged.
    void Release();

    // For WaitForOperation in routines.
    std::shared_ptr<const IAsyncOperation> Operation() const { return mOperation; }

    friend bool operator==(const AssetHandle& a, const AssetHandle& b) { return a.mOperation == b.mOperation; }

protected:
    friend class detail::AssetSystemState;
    template <typename U>
    friend class AssetHandle;
    explicit AssetHandle(std::shared_ptr<detail::AssetOperation> operation) : mOperation(std::move(operation)) {}

    std::shared_ptr<detail::AssetOperation> mOperation;
};

template <typename T>
class AssetHandle : public AssetHandle<void> {
public:
    using ResultType = typename detail::HandleResult<T>::Type;

    AssetHandle() = default;
    // The typed view of an untyped handle (the same use).
    explicit AssetHandle(const AssetHandle<void>& untyped) : AssetHandle<void>(untyped) {}

    ResultType Result() const { return detail::HandleResult<T>::From(IsValid() ? mOperation.get() : nullptr); }
    ResultType WaitForCompletion() {
        AssetHandle<void>::WaitForCompletion();
        return Result();
    }
    int AddCompleted(std::function<void(const AssetHandle<T>&)> callback) {
        return AssetHandle<void>::AddCompleted(
            [callback = std::move(callback)](const AssetHandle<>& handle) { callback(AssetHandle<T>(handle)); });
    }

private:
    friend class detail::AssetSystemState;
    explicit AssetHandle(std::shared_ptr<detail::AssetOperation> operation) : AssetHandle<void>(std::move(operation)) {}
};

}  // namespace engine

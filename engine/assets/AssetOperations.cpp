// The parts of the asset system every operation shares: the operation base,
// handles, scene loads and scene instances.

#include "engine/assets/AssetSystemState.h"
#include "engine/log/Log.h"
#include "engine/loop/Report.h"

namespace engine {

namespace detail {

AssetOperation::~AssetOperation() = default;

// On a finished operation the callback runs before this returns, and the id then refers to nothing
// stored. Completion sets the done flag before it calls anyone, so a callback added from inside
// another runs at once, ahead of those still waiting.
int AssetOperation::AddCompleted(Callback callback) {
    if (!callback) {
        throw std::invalid_argument("AddCompleted: empty callback");
    }
    const int id = mNextCallbackId++;
    if (mDone) {
        try {
            callback(shared_from_this());
        } catch (...) {
            ReportException("Completed callback of " + mDebugName, std::current_exception());
        }
        return id;
    }
    mCallbacks.emplace_back(id, std::move(callback));
    return id;
}

void AssetOperation::RemoveCompleted(int id) {
    std::erase_if(mCallbacks, [id](const auto& entry) { return entry.first == id; });
}

// Ignores the ready frame and runs the work inside this call. A later Tick finds the operation
// done and does nothing more.
void AssetOperation::WaitForCompletion() {
    if (mAlive && !mDone) {
        Run();
    }
}

void AssetOperation::Acquire() {
    if (mAlive) {
        ++mReferenceCount;
    }
}

// The check for a dead operation keeps the count from dropping below zero. Without a system there
// is nobody to do the teardown, so the operation is only marked dead.
void AssetOperation::Release() {
    if (!mAlive) {
        return;
    }
    if (--mReferenceCount == 0) {
        if (mSystem != nullptr) {
            mSystem->TearDown(*this);
        } else {
            mAlive = false;
        }
    }
}

// Returns true once no further ticks are needed, including after a teardown or an early wait.
bool AssetOperation::Tick(int frame) {
    if (!mAlive || mDone) {
        return true;
    }
    if (frame <= mReadyFrame) {
        // With start 10 and ready 12, frames 10, 11 and 12 read 0, 1/3 and 2/3, and the work runs
        // on frame 13. The added one avoids a division by zero when both frames are equal and
        // keeps the value below 1.
        mPercent = static_cast<float>(frame - mStartFrame) / static_cast<float>(mReadyFrame - mStartFrame + 1);
        return false;
    }
    Run();
    return true;
}

// The running flag stops the work from being entered again when Execute itself leads back here,
// for example through a wait on the same operation.
void AssetOperation::Run() {
    if (mDone || !mAlive || mRunning) {
        return;
    }
    // Held across the work and the callbacks, which may release the last use.
    const std::shared_ptr<AssetOperation> self = shared_from_this();
    mRunning = true;
    std::exception_ptr failure;
    try {
        Execute();
    } catch (...) {
        // A throw from the work becomes the operation's failure and does not reach the caller of
        // Tick or WaitForCompletion.
        failure = std::current_exception();
    }
    mRunning = false;
    // A fault may have torn the operation down: then it never completes.
    if (mAlive) {
        Complete(failure);
    }
}

void AssetOperation::Complete(std::exception_ptr failure) {
    const std::shared_ptr<AssetOperation> self = shared_from_this();
    // The outcome is stored before the failure report and the callbacks, so both see a finished
    // operation.
    mDone = true;
    mPercent = 1.0f;
    mStatus = failure ? AsyncOperationStatus::Failed : AsyncOperationStatus::Succeeded;
    mException = failure;
    if (failure && mSystem != nullptr) {
        mSystem->ReportFailure(*this);
    }
    // Moved to a local list so that callbacks can add or remove entries without disturbing the
    // loop.
    std::vector<std::pair<int, Callback>> callbacks = std::move(mCallbacks);
    mCallbacks.clear();
    for (auto& [id, callback] : callbacks) {
        // An earlier callback may have released the last use; the remaining ones are then dropped.
        if (!mAlive) {
            break;
        }
        // Caught for each callback, so one that throws does not keep the next from running.
        try {
            callback(self);
        } catch (...) {
            ReportException("Completed callback of " + mDebugName, std::current_exception());
        }
    }
}

const std::vector<ResourceLocation>& HandleResult<std::vector<ResourceLocation>>::From(const AssetOperation* operation) {
    // A static empty list, so the returned reference stays valid when there is no operation or no
    // result.
    static const std::vector<ResourceLocation> kNone;
    const std::vector<ResourceLocation>* result = operation != nullptr ? operation->LocationsResult() : nullptr;
    return result != nullptr ? *result : kNone;
}

const SceneInstance& HandleResult<SceneInstance>::From(const AssetOperation* operation) {
    static const SceneInstance kNone;
    const SceneInstance* result = operation != nullptr ? operation->SceneResult() : nullptr;
    return result != nullptr ? *result : kNone;
}

PreparedScene::~PreparedScene() {
    // The weak link lets a prepared scene outlive the system, in which case nothing is discarded.
    // Otherwise the call is made for activated scenes and for those Tick discarded already.
    if (const std::shared_ptr<AssetSystemState> system = System.lock()) {
        system->DiscardScene(*this);
    }
}

}  // namespace detail

// Handles.

const std::string& AssetHandle<void>::DebugName() const {
    // Unlike the status and result, the name remains readable after a teardown, which the error in
    // Release uses.
    static const std::string kNone;
    return mOperation != nullptr ? mOperation->DebugName() : kNone;
}

int AssetHandle<void>::AddCompleted(std::function<void(const AssetHandle<>&)> callback) {
    if (!IsValid()) {
        Log::Error("AssetHandle::AddCompleted: the handle is invalid");
        // Zero is never a real id, since operations number their callbacks from 1.
        return 0;
    }
    if (!callback) {
        throw std::invalid_argument("AssetHandle::AddCompleted: empty callback");
    }
    // The handle is made anew from the argument. Capturing this one would make the operation hold
    // a reference to itself until its callbacks were cleared.
    return mOperation->AddCompleted(
        [callback = std::move(callback)](const std::shared_ptr<detail::AssetOperation>& operation) {
            callback(AssetHandle<>(operation));
        });
}

void AssetHandle<void>::RemoveCompleted(int id) {
    if (mOperation != nullptr) {
        mOperation->RemoveCompleted(id);
    }
}

Object* AssetHandle<void>::WaitForCompletion() {
    if (IsValid()) {
        mOperation->WaitForCompletion();
    }
    // Validity is checked again here because a completion callback may have released the last use.
    // A failed load gives null.
    return Result();
}

void AssetHandle<void>::Release() {
    if (!IsValid()) {
        Log::Error("AssetHandle::Release: the handle is invalid (never loaded, or released already)" +
                   (mOperation != nullptr ? ": " + mOperation->DebugName() : std::string()));
        return;
    }
    mOperation->Release();
}

// Scene loads.

SceneLoadOperation::SceneLoadOperation(Passkey, std::weak_ptr<detail::AssetSystemState> system, std::string sceneName,
                                       std::shared_ptr<detail::PreparedScene> prepared, bool allowActivation,
                                       int readyFrame)
    : mSystem(std::move(system)),
      mSceneName(std::move(sceneName)),
      mPrepared(std::move(prepared)),
      mStage(mPrepared != nullptr ? Stage::Held : Stage::Loading),
      mAllowActivation(allowActivation),
      mReadyFrame(readyFrame),
      mStartFrame(detail::AssetSystemState::Frame()),
      mAllowFrame(mStartFrame) {
    // Already prepared scenes start where loading ends; the last tenth stands for activation.
    if (mPrepared != nullptr) {
        mProgress = 0.9f;
    }
}

SceneLoadOperation::~SceneLoadOperation() = default;

void SceneLoadOperation::SetAllowSceneActivation(bool allow) {
    // Only the change from disallowed to allowed moves the frame; otherwise repeated calls would
    // keep postponing the activation.
    if (allow && !mAllowActivation) {
        // Allowed now, live on a later frame.
        mAllowFrame = detail::AssetSystemState::Frame();
    }
    mAllowActivation = allow;
}

Scene SceneLoadOperation::scene() const {
    return mPrepared != nullptr && mPrepared->Activated ? mPrepared->Live : Scene();
}

// Failures end here too, so full progress means finished, not successful.
void SceneLoadOperation::Finish(AsyncOperationStatus status) {
    mStage = Stage::Done;
    mStatus = status;
    mProgress = 1.0f;
}

// Moves from Loading through Held to Done, and one call may pass through several stages. With
// start 5 and ready 7, frames 5 to 7 read 0, 0.3 and 0.6, and frame 8 prepares the scene.
bool SceneLoadOperation::Tick(int frame) {
    if (mStage == Stage::Done) {
        return true;
    }
    const std::shared_ptr<detail::AssetSystemState> system = mSystem.lock();
    if (system == nullptr) {
        Finish(AsyncOperationStatus::Failed);
        return true;
    }
    if (mStage == Stage::Loading) {
        if (frame <= mReadyFrame) {
            mProgress = 0.9f * static_cast<float>(frame - mStartFrame) / static_cast<float>(mReadyFrame - mStartFrame + 1);
            return false;
        }
        try {
            // An unknown name fails here, on the operation, once the wait is over.
            if (mLocation == nullptr) {
                throw AssetError("no scene of the content is named \"" + mSceneName + "\"");
            }
            mPrepared = system->PrepareScene(*mLocation, mMode);
        } catch (...) {
            detail::AssetSystemState::FailSceneOperation(*this, "LoadSceneByNameAsync(\"" + mSceneName + "\")",
                                                         std::current_exception());
            return true;
        }
        mProgress = 0.9f;
        mStage = Stage::Held;
    }
    // Strictly later frames only: permission given on frame 20 takes effect on 21 at the earliest.
    if (!mAllowActivation || frame <= mAllowFrame) {
        return false;
    }
    try {
        system->ActivateScene(*mPrepared);
    } catch (...) {
        // The prepared scene is given back before the failure is recorded.
        system->DiscardScene(*mPrepared);
        detail::AssetSystemState::FailSceneOperation(*this, "Activation of scene \"" + mSceneName + "\"",
                                                     std::current_exception());
        return true;
    }
    Finish(AsyncOperationStatus::Succeeded);
    return true;
}

const std::string& SceneInstance::name() const {
    static const std::string kNone;
    return mPrepared != nullptr ? mPrepared->Name : kNone;
}

Scene SceneInstance::scene() const {
    return mPrepared != nullptr && mPrepared->Activated ? mPrepared->Live : Scene();
}

// Always gives an operation, never null: without a live system it is one that has failed already.
std::shared_ptr<SceneLoadOperation> SceneInstance::ActivateAsync() const {
    const std::shared_ptr<detail::AssetSystemState> system =
        mPrepared != nullptr ? mPrepared->System.lock() : nullptr;
    if (system == nullptr) {
        auto failed = detail::AssetSystemState::MakeSceneOperation({}, name(), nullptr, true);
        detail::AssetSystemState::FailSceneOperation(
            *failed, "SceneInstance::ActivateAsync",
            std::make_exception_ptr(AssetError("the instance holds no loaded scene")));
        return failed;
    }
    // Repeated calls share one activation while someone holds it. The link is weak because the
    // operation owns the prepared scene, and a strong one would keep both alive.
    if (std::shared_ptr<SceneLoadOperation> existing = mPrepared->Activation.lock()) {
        return existing;
    }
    std::shared_ptr<SceneLoadOperation> activation =
        detail::AssetSystemState::MakeSceneOperation(system, mPrepared->Name, mPrepared, true);
    mPrepared->Activation = activation;
    // A scene that is live already needs no frame work, so its operation is finished without being
    // scheduled.
    if (mPrepared->Activated) {
        activation->Finish(AsyncOperationStatus::Succeeded);
    } else {
        system->Schedule(activation);
    }
    return activation;
}

}  // namespace engine

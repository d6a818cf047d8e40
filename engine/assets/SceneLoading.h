#pragma once

#include <memory>
#include <string>

#include "engine/assets/AssetTypes.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace detail {
class AssetSystemState;
struct PreparedScene;
}  // namespace detail

// A scene load, or the activation of a scene already loaded. The scene's
// objects are read on a later frame; progress() then reads 0.9 and, while
// activation is held (allowSceneActivation() false), stays there. Once
// activation is allowed the scene goes live on a later frame: its objects run
// their Awake and OnEnable, progress() reads 1 and IsDone() true. A load that
// fails is done with status Failed (the error is logged) and no scene.
class SceneLoadOperation final : public IAsyncOperation, public detail::FrameWork {
    struct Passkey {};

public:
    SceneLoadOperation(Passkey, std::weak_ptr<detail::AssetSystemState> system, std::string sceneName,
                       std::shared_ptr<detail::PreparedScene> prepared, bool allowActivation, int readyFrame);
    ~SceneLoadOperation() override;

    bool IsDone() const override { return mStage == Stage::Done; }
    float progress() const { return mProgress; }
    AsyncOperationStatus Status() const { return mStatus; }

    bool allowSceneActivation() const { return mAllowActivation; }
    void SetAllowSceneActivation(bool allow);

    // Loads run in request order whatever their priority; it is kept for
    // callers that read it back.
    int priority() const { return mPriority; }
    void SetPriority(int priority) { mPriority = priority; }

    const std::string& sceneName() const { return mSceneName; }
    // Invalid until the scene is live (and after it is unloaded).
    Scene scene() const;

    bool Tick(int frame) override;

private:
    friend class detail::AssetSystemState;
    friend class SceneInstance;
    enum class Stage { Loading, Held, Done };

    void Finish(AsyncOperationStatus status);

    std::weak_ptr<detail::AssetSystemState> mSystem;
    std::string mSceneName;
    std::shared_ptr<detail::PreparedScene> mPrepared;  // null until read, for loads by name
    const ResourceLocation* mLocation = nullptr;        // what a load by name reads
    LoadSceneMode mMode = LoadSceneMode::Single;
    Stage mStage;
    bool mAllowActivation;
    int mReadyFrame;  // read on a later frame than this
    int mStartFrame;
    int mAllowFrame;  // live on a later frame than this
    int mPriority = 0;
    float mProgress = 0.0f;
    AsyncOperationStatus mStatus = AsyncOperationStatus::None;
};

// What a scene handle of the asset system gives: the loaded scene, live once
// activated (at once when it was loaded with activateOnLoad).
class SceneInstance {
public:
    SceneInstance() = default;

    // The scene's name (its file name without ".scene.json"); empty when the
    // load failed.
    const std::string& name() const;
    // Invalid until activated.
    Scene scene() const;
    // Makes the scene live on a later frame; asked again, the same
    // operation. On an empty instance: an error and a failed operation.
    std::shared_ptr<SceneLoadOperation> ActivateAsync() const;

private:
    friend class detail::AssetSystemState;
    explicit SceneInstance(std::shared_ptr<detail::PreparedScene> prepared) : mPrepared(std::move(prepared)) {}

    std::shared_ptr<detail::PreparedScene> mPrepared;
};

}  // namespace engine

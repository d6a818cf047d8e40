/*
 * Runs a loading screen that switches scenes, as a state machine advanced by OnUpdate. Once the
 * screen is in, OnTransitionInComplete starts the loads; UpdateLoading and UpdateActivating wait
 * for them, and ScenesActivated leads into the shared steps: optional preloading, finalising,
 * optional cache clearing, an optional wait for input, then one request for the next transition.
 * One variant loads scenes by name and the other by asset reference; they differ in how loads are
 * started, tested and activated. mSceneLoadingState links it all, and the two routines also write
 * it when they finish.
 */
#include "ui/controllers/SwitchSceneControllers.h"

#include "core/log/Logger.h"
#include "engine/assets/AssetSystem.h"
#include "engine/assets/SceneLoading.h"
#include "engine/math/Mathf.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Input.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

KILN_FIELD_TABLE(SwitchSceneController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_scene), KILN_FIELD(_additiveScenes),
                 KILN_FIELD(_clearSceneViewCache), KILN_FIELD(_preloadControllers), KILN_FIELD(_postLoadTransition),
                 KILN_FIELD(_requireInput))
KILN_FIELD_TABLE(SwitchAddressableSceneController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_scene),
                 KILN_FIELD(_additiveScenes), KILN_FIELD(_clearSceneViewCache), KILN_FIELD(_preloadControllers),
                 KILN_FIELD(_postLoadTransition), KILN_FIELD(_requireInput))

namespace {

// Engine loads hold at this progress while their activation is held back.
constexpr float kLoadedProgress = 0.9f;
constexpr float kLoadingProgressSpan = 0.8f;
constexpr int kScenePriority = 100;

float LoadingProgress(float sum, std::size_t count) {
    return engine::Mathf::InverseLerp(0.0f, kLoadingProgressSpan, sum / static_cast<float>(count));
}

UIViewCache* CacheOf(IUIScreenManager* screenManager) {
    return screenManager != nullptr ? screenManager->GetUIViewCache() : nullptr;
}

}  // namespace

// --- shared steps ---

void SceneSwitchControllerBase::OnBeforeTransitionIn() {
    // Clears what an earlier showing left behind, since a state still at Complete with its request
    // queued would keep the screen from loading again.
    mSceneLoadingState = SceneLoadingState::Idle;
    mPostLoadQueued = false;
}

void SceneSwitchControllerBase::OnUpdate() {
    switch (mSceneLoadingState) {
        // These states wait for something outside OnUpdate: Idle for OnTransitionInComplete, the
        // other two for their routines to set the next state.
        case SceneLoadingState::Idle:
        case SceneLoadingState::Preloading:
        case SceneLoadingState::ClearingCache: break;
        case SceneLoadingState::Loading: UpdateLoading(); break;
        case SceneLoadingState::Activating: UpdateActivating(); break;
        case SceneLoadingState::Finalising:
            // Asked again at each update until it returns true, so finalising may last several
            // frames.
            if (Finalised()) {
                mProgress = 1.0f;
                UIViewCache* cache = CacheOf(ScreenManager());
                if (_clearSceneViewCache && cache != nullptr && View() != nullptr) {
                    // Set before the routine starts, because the routine writes the next state at
                    // its end and a later assignment here could overwrite it.
                    mSceneLoadingState = SceneLoadingState::ClearingCache;
                    View()->StartRoutine(ClearCache(cache));
                } else {
                    // Reached when clearing is off, or when there is no cache to clear or no view
                    // to run the routine on.
                    mSceneLoadingState = _requireInput ? SceneLoadingState::WaitingForInput : SceneLoadingState::Complete;
                }
            }
            break;
        case SceneLoadingState::WaitingForInput:
            if (engine::Input::anyKeyDown()) {
                mSceneLoadingState = SceneLoadingState::Complete;
            }
            break;
        case SceneLoadingState::Complete:
            // Queued once: a request that neither removes this screen nor
            // takes its focus would otherwise be begun again every frame.
            if (!mPostLoadQueued) {
                mPostLoadQueued = true;
                Transition(PostLoadRequest());
            }
            break;
    }
}

void SceneSwitchControllerBase::ScenesActivated() {
    mProgress = kLoadedProgress;
    // The routine runs on the view, so without a view preloading is skipped instead of leaving the
    // state stuck in Preloading.
    if (!_preloadControllers.empty() && View() != nullptr) {
        mSceneLoadingState = SceneLoadingState::Preloading;
        View()->StartRoutine(PreloadControllers(ScreenManager()));
    } else {
        mSceneLoadingState = SceneLoadingState::Finalising;
    }
}

engine::Routine SceneSwitchControllerBase::PreloadControllers(IUIScreenManager* screenManager) {
    // Works on a copy, because the routine is suspended between controllers and a change to the
    // member list meanwhile would upset the loop.
    const std::vector<engine::Ref<UIController>> controllers = _preloadControllers;
    for (const engine::Ref<UIController>& preload : controllers) {
        UIController* controller = preload.Get();
        if (controller == nullptr) {
            Logger::LogError("Invalid preload controller specified.");
            continue;
        }
        if (screenManager != nullptr) {
            // Controllers are preloaded one after another: the next starts only when this one has
            // finished.
            co_await controller->Preload(*screenManager);
        }
    }
    // Also reached when every entry was invalid or there is no screen manager, so the screen still
    // moves on.
    mSceneLoadingState = SceneLoadingState::Finalising;
}

engine::Routine SceneSwitchControllerBase::ClearCache(UIViewCache* viewCache) {
    co_await viewCache->DestroyAll(true);
    // Same choice as OnUpdate makes when no clearing is needed; the two must stay in step.
    mSceneLoadingState = _requireInput ? SceneLoadingState::WaitingForInput : SceneLoadingState::Complete;
}

// --- by name ---

void SwitchSceneControllerBase::OnTransitionInComplete() {
    mProgress = 0.0f;
    mAsyncOperations.clear();
    const std::string& scene = _scene.SceneName();
    // An empty name means no main scene is loaded; the additive scenes are still handled.
    if (!scene.empty()) {
        mAsyncOperations.push_back(engine::SceneManager::LoadSceneAsync(scene, engine::LoadSceneMode::Single));
    }
    for (const SceneField& additive : _additiveScenes) {
        if (additive.SceneName().empty()) {
            continue;
        }
        std::shared_ptr<engine::SceneLoadOperation> operation =
            engine::SceneManager::LoadSceneAsync(additive.SceneName(), engine::LoadSceneMode::Additive);
        // Holds the additive scene back once loaded, until UpdateActivating releases it.
        operation->SetAllowSceneActivation(false);
        mAsyncOperations.push_back(std::move(operation));
    }
    // With no scenes at all the list is empty, and the next updates pass straight through Loading
    // and Activating.
    mSceneLoadingState = SceneLoadingState::Loading;
}

void SwitchSceneControllerBase::OnBeforeTransitionOut() { mAsyncOperations.clear(); }

void SwitchSceneControllerBase::UpdateLoading() {
    float sum = 0.0f;
    bool allLoaded = true;
    for (const auto& operation : mAsyncOperations) {
        sum += operation->progress();
        if (operation->progress() < kLoadedProgress) {
            allLoaded = false;
            // Stops at the first unfinished load, so later ones count as zero. With three loads,
            // the first at 0.9 and the second at 0.3, the sum is 1.2, the average 0.4 and the
            // shown progress 0.5.
            break;
        }
    }
    if (!mAsyncOperations.empty()) {
        mProgress = LoadingProgress(sum, mAsyncOperations.size());
    }
    if (allLoaded) {
        mSceneLoadingState = SceneLoadingState::Activating;
    }
}

void SwitchSceneControllerBase::UpdateActivating() {
    // Activates in list order, one at a time: an unfinished scene ends the call, and the next
    // update starts over from the front. The main scene, added first, is therefore done before any
    // additive scene is released.
    for (const auto& operation : mAsyncOperations) {
        operation->SetAllowSceneActivation(true);
        if (!operation->IsDone()) {
            return;
        }
    }
    // Additive scenes alone leave the cache's current scene unchanged.
    if (!_scene.SceneName().empty()) {
        if (UIViewCache* cache = CacheOf(ScreenManager())) {
            cache->CurrentScene = _scene.SceneName();
        }
    }
    ScenesActivated();
}

// --- by reference ---

void SwitchAddressableSceneControllerBase::OnTransitionInComplete() {
    mProgress = 0.0f;
    mAddressableAsyncOperations.clear();
    mActivationOperations.clear();
    engine::AssetSystem& assets = engine::AssetSystem::Current();
    // When the main scene is valid its handle comes first in the list; UpdateActivating relies on
    // this when it reads front().
    if (_scene.RuntimeKeyIsValid()) {
        mAddressableAsyncOperations.push_back(
            assets.LoadSceneAsync(_scene.RuntimeKey(), engine::LoadSceneMode::Single, false, kScenePriority));
    }
    for (const engine::AssetReference& additive : _additiveScenes) {
        mAddressableAsyncOperations.push_back(
            assets.LoadSceneAsync(additive.RuntimeKey(), engine::LoadSceneMode::Additive, false, kScenePriority));
    }
    mSceneLoadingState = SceneLoadingState::Loading;
}

void SwitchAddressableSceneControllerBase::OnBeforeTransitionOut() {
    mAddressableAsyncOperations.clear();
    mActivationOperations.clear();
}

void SwitchAddressableSceneControllerBase::UpdateLoading() {
    float sum = 0.0f;
    bool allDone = true;
    for (const auto& handle : mAddressableAsyncOperations) {
        sum += handle.PercentComplete();
        // Done includes failed, so a load that fails does not hold the screen; it is sorted out
        // below.
        if (!handle.IsDone()) {
            allDone = false;
            break;
        }
    }
    if (!mAddressableAsyncOperations.empty()) {
        mProgress = LoadingProgress(sum, mAddressableAsyncOperations.size());
    }
    if (!allDone) {
        return;
    }
    // Reached once per switch, because the state changes right after. Failed loads are logged and
    // skipped while the others are activated together, not in turn as in the by-name variant.
    for (const auto& handle : mAddressableAsyncOperations) {
        if (handle.Status() == engine::AsyncOperationStatus::Succeeded) {
            mActivationOperations.push_back(handle.Result().ActivateAsync());
        } else {
            Logger::LogError("Controller " + name() + " could not load a scene.");
        }
    }
    mSceneLoadingState = SceneLoadingState::Activating;
}

void SwitchAddressableSceneControllerBase::UpdateActivating() {
    for (const auto& operation : mActivationOperations) {
        // A null operation counts as finished.
        if (operation != nullptr && !operation->IsDone()) {
            return;
        }
    }
    // The key check matters because without a main scene front() would be an additive one. The
    // name is taken from the loaded scene, as the reference supplies only a key.
    if (_scene.RuntimeKeyIsValid() && !mAddressableAsyncOperations.empty() &&
        mAddressableAsyncOperations.front().Status() == engine::AsyncOperationStatus::Succeeded) {
        if (UIViewCache* cache = CacheOf(ScreenManager())) {
            cache->CurrentScene = mAddressableAsyncOperations.front().Result().name();
        }
    }
    ScenesActivated();
}

}  // namespace kiln

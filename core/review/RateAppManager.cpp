/*
 * Runs a store review in two steps: preparing requests the review information, and showing
 * launches the dialog with it. Each step starts a routine that polls the store's operation once
 * per frame and then reports the outcome through the callback. The first step leaves its results
 * in the shared State and the second reads them there, so showing needs a preparation that has
 * already succeeded.
 */
#include "core/review/RateAppManager.h"

#include "core/log/Logger.h"
#include "engine/device/Device.h"
#include "engine/device/PlatformName.h"
#include "engine/loop/Engine.h"

namespace kiln {
namespace {

void Report(const RateAppManager::Callback& callback, bool success) {
    // Calling an empty std::function throws, so this test is what lets callers leave the callback
    // out.
    if (callback) {
        callback(success);
    }
}

void WarnUnsupported(engine::RuntimePlatform platform) {
    Logger::LogWarning("ShowRateApp Unsupported platform: {0}.", {engine::RuntimePlatformName(platform)});
}

// Resumed once per frame until the store's operation is done.
engine::Routine AwaitOperation(std::shared_ptr<engine::ReviewOperation> operation,
                               std::function<void(const engine::ReviewOperation&)> onDone) {
    // The routine holds its own shared pointer to the operation, which keeps it alive across
    // frames until onDone has read it.
    while (!operation->IsDone()) {
        co_await engine::WaitForNextFrame{};
    }
    onDone(*operation);
}

void Start(engine::Routine routine) { engine::Engine::Current().routines().Start(nullptr, std::move(routine)); }

}  // namespace

// Created up front, so the accessors can be called before anything is prepared and then give null.
RateAppManager::RateAppManager() : mState(std::make_shared<State>()) {}

void RateAppManager::PrepareRateApp(Callback onPrepareRateAppComplete) {
    const engine::RuntimePlatform platform = engine::Device::platform();
    if (platform == engine::RuntimePlatform::IOS) {
        return;
    }
    if (platform != engine::RuntimePlatform::Android) {
        WarnUnsupported(platform);
        Report(onPrepareRateAppComplete, false);
        return;
    }
    mState->ReviewManager = std::make_unique<engine::StoreReviewManager>();
    auto request = mState->ReviewManager->RequestReviewFlow();
    Start(AwaitOperation(std::move(request), [state = mState, callback = std::move(onPrepareRateAppComplete)](
                                                 const engine::ReviewOperation& done) {
        // An error leaves ReviewInfo as it was, which is null after a first attempt.
        if (done.Error() != engine::ReviewErrorCode::NoError) {
            Logger::LogError(engine::ReviewErrorCodeName(done.Error()));
            Report(callback, false);
            return;
        }
        state->ReviewInfo = done.Result();
        Report(callback, true);
    }));
}

void RateAppManager::ShowRateApp(Callback onRateAppComplete) {
    const engine::RuntimePlatform platform = engine::Device::platform();
    if (platform == engine::RuntimePlatform::IOS) {
        return;
    }
    if (platform != engine::RuntimePlatform::Android) {
        WarnUnsupported(platform);
        Report(onRateAppComplete, false);
        return;
    }
    // ReviewManager is set as soon as preparing starts but ReviewInfo not until the request
    // succeeds, so showing during that first wait also ends here.
    if (mState->ReviewManager == nullptr || mState->ReviewInfo == nullptr) {
        Logger::LogWarning("RateAppHandler not prepared: {0}.", {engine::RuntimePlatformName(platform)});
        Report(onRateAppComplete, false);
        return;
    }
    auto launch = mState->ReviewManager->LaunchReviewFlow(*mState->ReviewInfo);
    Start(AwaitOperation(std::move(launch), [callback = std::move(onRateAppComplete)](const engine::ReviewOperation& done) {
        if (done.Error() != engine::ReviewErrorCode::NoError) {
            Logger::LogError(engine::ReviewErrorCodeName(done.Error()));
            Report(callback, false);
            return;
        }
        // True says that the operation ended without an error, not that the user left a rating.
        Report(callback, true);
    }));
}

}  // namespace kiln

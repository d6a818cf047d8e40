/*
 * Brings the game up from its first scene in two steps. Awake loads the splash synchronously under
 * this object; Start then runs a routine that makes the application object, has it configured and
 * keeps it for callers to fetch. A failure in either step ends in ShowError, whose flag also stops
 * Start from beginning the second step after the first has failed. The component types that the
 * templates name have to be registered before a template is made.
 */
#include "core/app/Bootstrapper.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "engine/assets/AssetSystem.h"
#include "engine/device/InstallAttribution.h"
#include "engine/log/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {

namespace {

// The asset system's exception handler: failed asset operations go to the
// game's log as exception lines.
void CustomExceptionHandler(const engine::AssetHandle<>& /*handle*/, std::exception_ptr exception) {
    // Rethrowing a null exception_ptr is undefined behaviour, so it is turned away first.
    if (!exception) {
        return;
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        Logger::LogException(e);
    } catch (...) {
        Logger::LogError("An asset operation failed with an unknown exception.");
    }
}

}  // namespace

KilnApplication* Bootstrapper::Application() const { return mApplication.Get(); }

void Bootstrapper::Awake() {
    if (!engine::AssetSystem::HasCurrent()) {
        Logger::LogError("Bootstrapper: no asset system is running.");
        ShowError();
        return;
    }
    engine::AssetSystem& assets = engine::AssetSystem::Current();
    assets.SetExceptionHandler(CustomExceptionHandler);

    mLoadingViewHandle = assets.InstantiateAsync(std::string(LoadingSplashAddress), transform());
    engine::GameObject* splash = mLoadingViewHandle.WaitForCompletion();
    // ShowError sets mFailed, so Start will not go on to make the application.
    if (splash == nullptr) {
        ShowError();
        return;
    }
    mInitialLoadingView = splash;
    if (_enableViewComponents) {
        _enableViewComponents(*splash);
    }
}

void Bootstrapper::Start() {
    if (!mFailed) {
        StartRoutine(MakeApplication());
    }
}

engine::Routine Bootstrapper::MakeApplication() {
    // Lets a frame pass with the splash in place before the application begins to load.
    co_await engine::WaitForNextFrame{};

    // Configured at completion, before the copy's first Start can run; a
    // copy that cannot be configured goes at once, before it starts.
    auto configured = std::make_shared<bool>(false);
    mApplicationHandle = engine::AssetSystem::Current().InstantiateAsync(std::string(ApplicationAddress));
    // Captures copies of the configure function and the shared flag, not this object, so the
    // handler stays usable if the Bootstrapper is destroyed while the template loads.
    mApplicationHandle.AddCompleted(
        [configure = _configureApplication, configured](const engine::AssetHandle<engine::GameObject>& done) {
            engine::GameObject* object = done.Result();
            if (object == nullptr) {
                return;
            }
            auto* application = object->GetComponent<KilnApplication>();
            try {
                // Thrown inside the try on purpose: a missing component and a failing configure
                // function share one path, which logs the error and destroys the copy.
                if (application == nullptr) {
                    throw std::invalid_argument("Bootstrapper: the \"Application\" template has no KilnApplication");
                }
                if (configure) {
                    configure(*application);
                }
                *configured = true;
            } catch (const std::exception& exception) {
                Logger::LogException(exception);
                engine::Object::DestroyImmediate(object);
            }
        });
    while (!mApplicationHandle.IsDone()) {
        co_await engine::WaitForNextFrame{};
    }

    engine::GameObject* object = mApplicationHandle.Result();
    KilnApplication* application = object != nullptr ? object->GetComponent<KilnApplication>() : nullptr;
    // The flag is still false when no object was made, the component was missing or configuring
    // threw, so a finished handle alone does not count as success.
    if (mApplicationHandle.Status() != engine::AsyncOperationStatus::Succeeded || application == nullptr ||
        !*configured) {
        if (mApplicationHandle.IsValid()) {
            mApplicationHandle.Release();
        }
        ShowError();
        co_return;
    }
    mApplication = application;
    // Set last and only on success: lines logged while the application is being made, and after a
    // failed start, are not cut by this filter.
    engine::Log::SetFilter(engine::LogType::Error);
}

void Bootstrapper::ShowError() {
    mFailed = true;
    if (_errorObject) {
        _errorObject->SetActive(true);
    }
}

void Bootstrapper::OnDestroy() {
    // The handle was never assigned if Awake found no asset system.
    if (mLoadingViewHandle.IsValid()) {
        mLoadingViewHandle.Release();
    }
}

void RegisterApplicationComponents() {
    if (!engine::ComponentRegistry::IsRegistered("KilnApplication")) {
        engine::ComponentRegistry::Register<KilnApplication>("KilnApplication");
    }
    // The analytics package's component sits under the application object.
    if (!engine::ComponentRegistry::IsRegistered("InstallAttribution")) {
        engine::ComponentRegistry::Register<engine::InstallAttribution>("InstallAttribution");
    }
}

}  // namespace kiln

#include "core/app/Bootstrapper.h"

#include <exception>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "engine/log/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {

KilnApplication* Bootstrapper::Application() const { return mApplication.Get(); }

// The asset system's exception handler (failed asset operations to
// Logger::LogException) is set here once the asset system exists.
void Bootstrapper::Awake() {
    if (!_loadingSplash) {
        return;
    }
    engine::GameObject* splash = _loadingSplash->Instantiate(*transform());
    if (splash == nullptr) {
        ShowError();
        return;
    }
    mInitialLoadingView = splash;
}

void Bootstrapper::Start() {
    if (!mFailed) {
        StartRoutine(MakeApplication());
    }
}

engine::Routine Bootstrapper::MakeApplication() {
    co_await engine::WaitForNextFrame{};
    engine::GameObject* object = nullptr;
    try {
        object = engine::GameObject::Create("Application");
        auto* application = object->AddComponent<KilnApplication>();
        if (_configureApplication) {
            _configureApplication(*application);
        }
        mApplication = application;
    } catch (const std::exception& exception) {
        Logger::LogException(exception);
        engine::Object::DestroyImmediate(object);
        ShowError();
        co_return;
    }
    engine::Log::SetFilter(engine::LogType::Error);
}

void Bootstrapper::ShowError() {
    mFailed = true;
    if (_errorObject) {
        _errorObject->SetActive(true);
    }
}

void Bootstrapper::OnDestroy() {
    if (_loadingSplash && mInitialLoadingView) {
        _loadingSplash->Release(mInitialLoadingView.Get());
    }
}

}  // namespace kiln

#pragma once

#include <functional>
#include <string_view>

#include "engine/assets/AssetHandle.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace kiln {

class KilnApplication;

// The one object of the first scene. When it wakes it makes the
// "LoadingSplash" template under itself at once (a synchronous load); one
// frame after it starts it makes the "Application" template at the scene
// root and waits for it, frame by frame; from then on only error and
// exception lines pass the engine log. When either template cannot be made
// it shows _errorObject and the game does not start. Needs a current
// engine::AssetSystem.
class Bootstrapper final : public engine::Component {
public:
    static constexpr std::string_view LoadingSplashAddress = "LoadingSplash";
    static constexpr std::string_view ApplicationAddress = "Application";

    // ---- Set in the first scene ----
    engine::Ref<engine::GameObject> _errorObject;
    // Enables the view components on the active objects under the splash.
    // The views are the UI layer's, which this layer cannot see: whoever
    // builds the first scene sets it (app/kiln sets kiln::EnableViewComponents).
    std::function<void(engine::GameObject& splash)> _enableViewComponents;
    // Gives the new application object the services the "Application"
    // template cannot hold (they are code, not data). Runs as soon as the
    // copy exists, before its start-up.
    std::function<void(KilnApplication& application)> _configureApplication;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Bootstrapper>(*this); }

    // Null until made, and when making it failed.
    KilnApplication* Application() const;
    engine::GameObject* InitialLoadingView() const { return mInitialLoadingView.Get(); }

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine MakeApplication();
    void ShowError();

    engine::Ref<engine::GameObject> mInitialLoadingView;
    engine::AssetHandle<engine::GameObject> mLoadingViewHandle;
    engine::AssetHandle<engine::GameObject> mApplicationHandle;
    engine::Ref<KilnApplication> mApplication;
    bool mFailed = false;
};

// Registers the application's components with the component registry, so
// that templates can name them ("KilnApplication"). Safe to call again.
void RegisterApplicationComponents();

}  // namespace kiln

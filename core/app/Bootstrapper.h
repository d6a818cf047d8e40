#pragma once

#include <functional>
#include <memory>

#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace kiln {

class KilnApplication;

// Makes and releases the first scene's loading splash; the views and the
// asset system supply it.
class ILoadingSplashLoader {
public:
    virtual ~ILoadingSplashLoader() = default;
    // The splash below `parent`, its views enabled; null when it cannot be made.
    virtual engine::GameObject* Instantiate(engine::Transform& parent) = 0;
    virtual void Release(engine::GameObject* instance) = 0;
};

// The one object of the first scene: shows the loading splash at once, makes
// the application object one frame later, and from then on lets only error
// and exception lines through the engine log. When the splash or the
// application cannot be made it shows _errorObject and the game does not start.
class Bootstrapper final : public engine::Component {
public:
    // ---- Set in the first scene ----
    engine::Ref<engine::GameObject> _errorObject;
    // Unset: no splash.
    std::shared_ptr<ILoadingSplashLoader> _loadingSplash;
    // Gives the new application object the fields the "Application" template
    // holds, before its start-up runs.
    std::function<void(KilnApplication& application)> _configureApplication;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Bootstrapper>(*this); }

    // Null until made, and when making it failed.
    KilnApplication* Application() const;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine MakeApplication();
    void ShowError();

    engine::Ref<engine::GameObject> mInitialLoadingView;
    engine::Ref<KilnApplication> mApplication;
    bool mFailed = false;
};

}  // namespace kiln

#pragma once

namespace engine {
class Transform;
}

namespace kiln {

class KilnApplication;
class UIViewCache;
class UIOverlayController;
class UIOverlayTransitionController;

// What controllers ask of the screen manager (UIScreenManager implements it).
class IUIScreenManager {
public:
    virtual ~IUIScreenManager() = default;

    // The application object; null before Initialize.
    virtual KilnApplication* Application() const = 0;
    // The view cache on the root canvas (the manager's UIViewCache).
    virtual UIViewCache* GetUIViewCache() const = 0;
    virtual engine::Transform* RootViewTransform() const = 0;

    // Null: the manager's default overlay transition.
    virtual void ShowOverlay(UIOverlayController& controller,
                             const UIOverlayTransitionController* overlayTransitionController = nullptr) = 0;
    virtual void HideOverlay(UIOverlayController& controller,
                             const UIOverlayTransitionController* overlayTransitionController = nullptr) = 0;
};

}  // namespace kiln

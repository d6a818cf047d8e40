#pragma once

#include "engine/assets/DataAsset.h"
#include "engine/routines/Routine.h"
#include "ui/views/UIViewCache.h"

namespace engine {
class Transform;
}

namespace kiln {

class IUIScreenManager;
class UIView;

// Base of screen and overlay controllers: a data asset made in the editor that
// lives for the whole run and takes a view from the view cache for each
// appearance.
class UIController : public engine::DataAsset {
    KILN_REFLECT(UIController)

public:
    // The cache scope of the controller's view.
    virtual UIViewCache::UIViewLoadOption LoadOption() const = 0;
    // Loads the view ahead of use.
    virtual engine::Routine Preload(IUIScreenManager& screenManager) = 0;
    // The view for one appearance; null when none can be had.
    virtual UIView* InstanceView(IUIScreenManager& screenManager, engine::Transform* viewParent) = 0;

protected:
    UIController() = default;
};

}  // namespace kiln

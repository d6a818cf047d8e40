/*
 * Makes the snap, canvas alpha and animated transitions known to the engine's type registry, each
 * in a screen and an overlay form; a further kind needs a Register line of its own here.
 */
#include "ui/transitions/RegisterTransitionControllers.h"

#include "engine/fields/TypeRegistry.h"
#include "ui/transitions/AnimatedTransitionController.h"
#include "ui/transitions/CanvasAlphaTransitionController.h"
#include "ui/transitions/SnapTransitionController.h"

namespace kiln {

void RegisterTransitionControllers() {
    engine::TypeRegistry::Register<SnapTransitionController>();
    engine::TypeRegistry::Register<SnapOverlayTransitionController>();
    engine::TypeRegistry::Register<CanvasAlphaTransitionController>();
    engine::TypeRegistry::Register<CanvasAlphaOverlayTransitionController>();
    engine::TypeRegistry::Register<AnimatedTransitionController>();
    engine::TypeRegistry::Register<AnimatedOverlayTransitionController>();
}

}  // namespace kiln

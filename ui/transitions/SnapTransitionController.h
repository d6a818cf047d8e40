#pragma once

#include "ui/transitions/UIOverlayTransitionController.h"
#include "ui/transitions/UITransitionController.h"

namespace kiln {

// No animation: each leaving phase takes _frameDelay updates and each arriving
// phase as many updates as the leaving side took (at least one).
class SnapTransitionController : public UITransitionController {
    KILN_REFLECT(SnapTransitionController)

public:
    SnapTransitionController() = default;

    int _frameDelay = 0;

protected:
    void OnReset() override { mFramesDelayed = 0; }
    bool OnUpdateTransitionOut() override { return ++mFramesDelayed >= _frameDelay; }
    bool OnUpdateLosingFocus() override { return ++mFramesDelayed >= _frameDelay; }
    bool OnUpdateRegainingFocus() override { return --mFramesDelayed <= 0; }
    bool OnUpdateTransitionIn() override { return --mFramesDelayed <= 0; }

private:
    int mFramesDelayed = 0;
};

class SnapOverlayTransitionController : public UIOverlayTransitionController {
    KILN_REFLECT(SnapOverlayTransitionController)

public:
    SnapOverlayTransitionController() = default;

    int _frameDelay = 0;

protected:
    void OnReset() override { mFramesDelayed = 0; }
    bool OnUpdateTransitionOut() override { return ++mFramesDelayed >= _frameDelay; }
    bool OnUpdateTransitionIn() override { return --mFramesDelayed <= 0; }

private:
    int mFramesDelayed = 0;
};

}  // namespace kiln

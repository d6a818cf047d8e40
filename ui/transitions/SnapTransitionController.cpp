/*
 * Lists _frameDelay as the saved setting of both snap transitions; their frame counters are not
 * saved.
 */
#include "ui/transitions/SnapTransitionController.h"

namespace kiln {

KILN_FIELD_TABLE(SnapTransitionController, UITransitionController, KILN_SAVED_FIELD(_frameDelay))
KILN_FIELD_TABLE(SnapOverlayTransitionController, UIOverlayTransitionController, KILN_SAVED_FIELD(_frameDelay))

}  // namespace kiln
